#pragma once
// Multiple-regression driver: reads one regression input file, fits the multiple linear
// model through the singular value decomposition and writes the regression report
// (the input name with ".out" for its extension).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "regression/matrices.h"
#include "regression/regress.h"

namespace DRegmult {

using matrices::PMATRIX;
using matrices::PVECTOR;

inline constexpr int32_t MAXSTRSIZE = 500;       // most explanatory variables
inline constexpr int32_t MAXOBS = matrices::MAX_FLT;  // most observations
// Names of the explanatory variables, indices 1..MAXSTRSIZE (0 unused).
using PSTRVECTOR2 = std::array<std::string, MAXSTRSIZE + 1>;

// Results of MAIN besides the fit's own codes (MAT_NON_CONV, MAT_BAD_ARG, ...).
inline constexpr int32_t RUN_OK = 0;               // report written
inline constexpr int32_t RUN_INPUT_ERROR = -20;    // input missing, unreadable or malformed

// Settings, written by the caller before each run.
extern std::string INFNAME;
// Input text: when not empty, the run reads it instead of the file INFNAME, by the same rules
// (INFNAME still names the report and appears in it).
extern std::string INTEXT;
// When set, the report is not written: its text (CR LF lines) is left in REPORTTEXT.
extern bool REPORTTOTEXT;
extern std::string REPORTTEXT;
extern int32_t PARAMI;         // 1: model with the constant term b0
extern bool INTERACTIEF;       // show the driver's messages through messageHook
extern int32_t VARIANCEMODEL;  // 0 unweighted; 1..5 weighted, every row carries a weight
// Shows a message to the user (only when INTERACTIEF); unset: messages are dropped.
extern std::function<void(const std::string&)> messageHook;

// State of the last run.
extern std::string TITLE, YNAME;
extern PSTRVECTOR2 XNAME;
extern int32_t N;
extern regress::TREGTEST REGTEST;
extern int32_t ERRCODE;
// Directions the last fit kept: the number of parameters, or fewer when the maps are
// collinear and the coefficients are those of smallest norm (0 after a failed run).
extern int32_t RANK;
extern std::string LASTERROR;  // why the last run wrote no report ("" after a report)

// Runs one regression from the settings and writes the report on success (or leaves it in
// REPORTTEXT). Never ends the
// process: RUN_OK when the report was written; RUN_INPUT_ERROR when the input file is
// missing, declares fewer than 2 variables, holds a bad number or too few rows; the fit's
// code otherwise (MAT_BAD_ARG when the input exceeds the limits: N < 1, more than MAXOBS
// observations, more than MAXSTRSIZE variables, fewer observations than parameters).
// Every vector is released and every file closed on return. An error while writing the
// report is raised (rtl::RunError).
int32_t MAIN();

// Allocates CSTPAR with bound 1 and sets CSTPAR[1] := PARAMI.
void READSETTINGS(const std::string& INFNAME, PVECTOR& CSTPAR);

// Reads the input file; 0 when read (CSTPAR[0] := number of variables), -1 when the file is
// missing or declares fewer than 2 variables, -2 when it declares more than MAXSTRSIZE
// variables, fewer than 1 or more than MAXOBS observations. A bad number or a missing row
// raises rtl::RunError("Invalid input").
int32_t READINPUTFILE(const std::string& INFNAME, std::string& TITLE, PSTRVECTOR2& XNAME,
                      std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y, PVECTOR& WWW,
                      const PVECTOR& CSTPAR);

// Reads the input from text (as READINPUTFILE reads the file; errors name INFNAME).
int32_t readInputText(const std::string& text, const std::string& INFNAME, std::string& TITLE,
                      PSTRVECTOR2& XNAME, std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y,
                      PVECTOR& WWW, const PVECTOR& CSTPAR);

// The report of a successful fit, CR LF lines, into out (replaced).
void reportTextOf(std::string& out, const std::string& INFNAME, const std::string& TITLE,
                  const PSTRVECTOR2& XNAME, const std::string& YNAME, int32_t N, const PVECTOR& Y,
                  const PVECTOR& CSTPAR, const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B,
                  const PMATRIX& V, const regress::TREGTEST& TEST);

// Writes the report of a successful fit.
void WRITEOUTPUTFILE(const std::string& INFNAME, const std::string& TITLE, const PSTRVECTOR2& XNAME,
                     const std::string& YNAME, int32_t N, const PVECTOR& Y, const PVECTOR& CSTPAR,
                     const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B, const PMATRIX& V,
                     const regress::TREGTEST& TEST);

// Report name of an input name: the file-name part up to its first '.', then ".out"; a
// '.' in a folder name does not count, and a name without '.' just gets ".out" appended.
std::string reportFileName(const std::string& INFNAME);

// ---- One run as a value: settings in, result out, no global state ----------------------

// Settings of one run (the unit's settings of the same names).
struct Settings {
    std::string INFNAME;        // names the report and appears in it
    int32_t PARAMI = 1;         // 1: model with the constant term b0
    int32_t VARIANCEMODEL = 0;  // 0 unweighted; 1..5 weighted (W below)
};

// The numbers of one run, handed over directly.
struct Data {
    std::string TITLE, YNAME;
    std::vector<std::string> XNAME;  // names of the NVAR explanatory variables
    int32_t NVAR = 0;
    int32_t N = 0;
    std::vector<const double*> X;    // X[j]: the N values of variable j+1
    const double* Y = nullptr;       // the N responses
    const double* W = nullptr;       // the N weights of a weighted run
};

// What a run gives back.
struct Result {
    int32_t code = RUN_OK;    // RUN_OK (fitted) or the fit's code (MAT_NON_CONV, MAT_BAD_ARG, ...)
    std::string message;      // why there is no report; "" after a fit
    int32_t p = 0;            // coefficients of the model
    int32_t n = 0;            // observations
    int32_t rank = 0;         // singular values kept (p unless the maps are collinear)
    regress::TREGTEST test;   // the regression tests, with n - rank residual degrees of freedom
    std::string report;       // the report text (CR LF lines), when asked for
};

// Work space of runs, kept between them; one per thread.
struct Work {
    regress::MULFITWORK fit;
    std::vector<double> b, v, ycalc, s, sb, t, prob;
    // the text of each row's observed value with that value: the rows of most runs repeat
    std::vector<double> observedValue;
    std::vector<char> observedSet;
    std::string observedText;  // 14 characters per row
};

// Fits the data and, when withReport, leaves the report text in result.report. The unweighted
// fit by the singular value road touches no global state and may run on several threads at
// once; a weighted run or regress::REGALGO = GAUSS_JORDAN goes through the model catalogue and
// must not overlap another run.
void run(const Settings& settings, const Data& data, Result& result, Work& work, bool withReport = true);
// The report of a run made without one, from the same settings, data and work space (a run
// through the catalogue always makes its report).
void formatReport(const Settings& settings, const Data& data, Result& result, Work& work);

}  // namespace DRegmult
