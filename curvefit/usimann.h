#pragma once
// Simulated annealing inside box bounds, with per-coordinate step control.
#include <cstdint>

#include "curvefit/utypes.h"
#include "rtl/textio.h"

namespace usimann {

// Settings.
extern int32_t SA_NT;       // step-control intervals per temperature (5)
extern int32_t SA_NS;       // sweeps per step-control interval (15)
extern double SA_RT;        // temperature factor (0.9)
extern int32_t SA_NCYCLES;  // annealing cycles per call (1)

inline constexpr int32_t N_EVAL = 50;  // moves used to set the start temperature
inline constexpr double SFACT = 2.0;   // step-change factor
inline constexpr double MINTEMP = 1e-30;
inline constexpr double MINFUNC = 1e-30;
inline constexpr const char* HDR1 = "Simulated annealing: Cycle ";
inline constexpr const char* HDR2 = "Iter         T              F        Inc    Acc";

// Log: written to LOGFILE (which must then be open) when the flag is set; a run closes the file
// and clears the flag. Nothing in the program sets the flag.
extern bool WRITELOGFILE;
extern rtl::TextWriter LOGFILE;

// Seeds the library generator from the clock, then runs SA_NCYCLES cycles from X within
// XMIN..XMAX. On return X is the best point kept and F_MIN its value. Sets OPTOK first.
void SIMANN(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, const utypes::TVector& XMIN,
            const utypes::TVector& XMAX, int32_t LB, int32_t UB, double& F_MIN);

// One annealing cycle.
void SIMANNCYCLE(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, const utypes::TVector& XMIN,
                 const utypes::TVector& XMAX, int32_t LB, int32_t UB, double& F_MIN);

// Start temperature: the median uphill step of N_EVAL random moves times 1/ln 2 (1 without one).
// Leaves X at the last random point.
double INITTEMP(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, const utypes::TVector& XMIN,
                const utypes::TVector& RANGE, int32_t LB, int32_t UB);

// Metropolis test; N_INC counts uphill (and level) moves, N_ACC those accepted.
bool ACCEPT(double DELTAF, double T, int32_t& N_INC, int32_t& N_ACC);

}  // namespace usimann
