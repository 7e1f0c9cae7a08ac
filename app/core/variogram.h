#pragma once
// Experimental semivariogram of the residuals at the points: lag bounds, the pair file and the
// lag statistics, and the check of the lag span against the grid.
#include <cstdint>
#include <string>

#include "core/canvas.h"
#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr const char* PAIRFILENAME = "exppointvariogram.txt";

// The caption and font colour of the lag-span check for the two spin values.
struct CriteriumLabel {
    std::string caption;  // e.g. "50*100.00=5000.00; should be <=2500.00"
    TColor color = clBlack;
};
CriteriumLabel criterium(const AUXGRIDREC& grid1, int32_t nrLags, double lagSize);

// Takes NOLAGS, LAGWIDTH and MAXLAG from the two spin values, sets the lag bounds, writes every
// pair of points with a residual to pairFile ("distance squared-difference", CR LF) and fills
// VARIOGRAM rows 1-3 of lags 1..NOLAGS (mean distance, pair count, semivariance; 0, 0, 0 when
// empty). Reports the progress after every point and lets events through there.
// The file is written under a temporary name and replaces pairFile at the end; a file error
// raises RunError and leaves pairFile as it was.
// The pairs are computed on `threads` threads (0: one per core) in blocks of rows that do not depend
// on the count; the blocks write their lines at their place in the file and sum their pairs in
// pair order, the calling thread adds the blocks' sums in block order and reports, so the file
// and the lags do not depend on the count.
void expVariogram(const Grids& grids, const PointsState& points, VariogramState& variogram, int32_t nrLags,
                  double lagSize, const std::string& pairFile, ui::Status& status, ui::Services& services,
                  int threads = 0);

}  // namespace untmain
