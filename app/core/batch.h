#pragma once
// The batch run's entries: "autorun.txt" read line by line into the values that the steps'
// controls take, and the lag size that the batch sets for the experimental variogram.
#include <cstdint>
#include <string>
#include <vector>

#include "core/workflow.h"

namespace untmain {

inline constexpr const char* AUTORUNFILENAME = "autorun.txt";
inline constexpr int32_t BATCHNRLAGS = 25;

struct AutorunSettings {
    std::vector<std::string> grids;  // one file name per grid line, without the blanks at its end
    std::string pointFile;           // the same
    std::string separator;           // for edtSEP
    std::string header, xColumn, yColumn, zColumn;  // for edtHeader, edtX, edtY, edtZ
    bool logit = false;
    std::string cpText;   // the Cp tolerance as fixed text 5:3 ("1.700"), for edtCpcrit
    std::string cpError;  // the refusal of the Cp line; the run ends with it when it gets there
    bool exponential = false;  // else Gaussian
};

// Reads the file: the grid count in free format, then one value per line. Throws RunError when
// the file cannot be read, is empty, its grid count is no integer or lies outside 1..MAXNOAUX, it
// ends before the variogram model line (a grid count larger than the grid lines given), or that
// line names neither "Exponential" nor "Gaussian"; nothing has run then. A Cp line that does not
// begin with a number is kept in cpError, naming the line.
AutorunSettings readAutorun(const std::string& fileName);

// The separator line: a single blank or a single tab as it is, else trimmed.
std::string batchSeparator(const std::string& line);

// The logit line: on when "TRUE" stands within its first seven characters.
bool batchLogit(const std::string& line);

// Lag size for BATCHNRLAGS lags spanning half of the shorter side of grid 1 (32-bit).
float batchLagSize(const AUXGRIDREC& grid1);

}  // namespace untmain
