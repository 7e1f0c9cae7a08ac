#pragma once
// Simulated annealing inside box bounds, on the library's own random generator. It logs
// under optim's settings: optim::WRITELOGFILE and optim::LOGFILENAME.
#include <cstdint>

#include "regression/matrices.h"
#include "regression/optim.h"
#include "rtl/textio.h"

namespace simopt {

using matrices::PVECTOR;
using optim::TFUNCNVAR;

// Settings.
extern int32_t SA_NT;       // 5: step-control intervals per temperature
extern int32_t SA_NS;       // 15: sweeps per interval
extern double SA_RT;        // 0.9: temperature factor
extern int32_t SA_NCYCLES;  // 1: cycles per call (at least one runs)

inline constexpr int32_t N_EVAL = 50;  // moves that set the start temperature
inline constexpr int32_t N_FACT = 2;   // step-change factor

extern rtl::TextWriter LOGFILE;

// Minimises FUNC over XMIN[i] <= X[i] <= XMAX[i], i = Lbound..Ubound, after re-seeding the
// generator from the millisecond tick. X receives the best point, F_MIN its value.
// optim::OPT_OK, optim::OPT_NON_CONV (more than MAXITER temperatures in a cycle), or
// optim::OPT_BAD_ARG when the range does not fit the vectors.
int32_t SIMANN(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& XMAX,
               int32_t Lbound, int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN);

// One annealing cycle from X; writes its iteration lines to Log when optim::WRITELOGFILE.
int32_t SIMANNCYCLE(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& XMAX,
                    int32_t Lbound, int32_t Ubound, int32_t MAXITER, double TOL,
                    rtl::TextWriter& Log, double& F_MIN);

// Start temperature from N_EVAL random moves: median uphill change / ln 2, or 1 when no
// move went uphill. X is left at the last random point.
double INITTEMP(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& XMIN, const PVECTOR& RANGE,
                int32_t Lbound, int32_t Ubound);

// True when every STEP[i] < max(TOL, |X[i]|.TOL).
bool PARAMCONV(const PVECTOR& X, const PVECTOR& STEP, int32_t Lbound, int32_t Ubound, double TOL);

// Metropolis test; an uphill (or level) move counts in N_INC, an accepted one of those in N_ACC.
bool ACCEPT(double DELTAF, double T, int32_t& N_INC, int32_t& N_ACC);

// Creates (or empties) optim::LOGFILENAME as LOGFILE.
void CREATELOGFILE();

}  // namespace simopt
