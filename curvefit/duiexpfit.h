#pragma once
// Variogram-fit driver: reads an experimental semivariogram, fits
// y = Ymin + A(1 - exp(-k.x)) by weighted least squares and writes the report.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "curvefit/umodels.h"

namespace duiexpfit {

inline constexpr int32_t MAXSTRSIZE = 500;
using TSTRVECTOR2 = std::array<std::string, MAXSTRSIZE + 1>;  // indices 1..MAXSTRSIZE

inline constexpr int32_t LASTPARAM = 2;

// Settings, set by the caller before MAIN.
extern std::string INFNAME;
extern bool GAUSSMODEL;           // square every x on input
extern bool WEIGHTEDREGRESSION;   // the caller's record only; the fit is always weighted
extern umodels::TMODEL MODEL;     // IEXPO_CONSTERM: fit Ymin
extern bool INTERACTIEF;          // report a missing input file through the message hook
// Names read from the last input file.
extern TSTRVECTOR2 XNAME;
extern std::string YNAME;

// The failure flag lives with the caller: MAIN reports it through this hook (true = failed)
// and leaves it alone when the input file is missing or holds no rows.
void setFitErrorHook(std::function<void(bool)> hook);
// Shows a message (only asked for when INTERACTIEF is true).
void setMessageHook(std::function<void(const std::string&)> hook);

// Runs one fit from the settings and writes the report; the thin wrapper over run that reads
// the settings above, keeps the names read, LASTB and LASTBVALID, and reports the failure flag.
void MAIN();

// ---- One run as a value ----------------------------------------------------------------

struct Settings {
    std::string INFNAME;
    bool GAUSSMODEL = false;     // square every x on input
    umodels::TMODEL MODEL;       // IEXPO_CONSTERM: fit Ymin
    bool INTERACTIEF = false;    // report a missing input file through the message hook
};

struct Result {
    // 0: report written; -1: input file missing or without rows (nothing written, the failure
    // flag left alone); 1: an error was raised (message), the failure flag set.
    int32_t code = -1;
    bool FITERROR = false;  // what the failure flag becomes (codes 0 and 1)
    int32_t fitCode = 0;    // code 0: the optimiser's error code (utypes), 0 when the fit converged
    std::string message;
    std::array<double, LASTPARAM + 1> B{};  // the estimates of the report (code 0)
    bool namesRead = false;                 // the input file was there: the names below are its
    TSTRVECTOR2 XNAME;
    std::string YNAME;
};

// One fit and its report. The fit uses the curve-fitting library's settings (bounds, optimiser),
// so runs must not overlap.
Result run(const Settings& settings);

// The estimates of the last report MAIN wrote, at full precision (B[0..2]); LASTBVALID is false
// until MAIN writes a report and again at the start of every call.
extern std::array<double, LASTPARAM + 1> LASTB;
extern bool LASTBVALID;

}  // namespace duiexpfit
