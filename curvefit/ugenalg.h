#pragma once
// Genetic algorithm inside box bounds: every individual has two allele vectors C1, C2 and a
// mixing vector D; its phenotype is P = (1 - D).C2 + D.C1.
#include <cstdint>

#include "curvefit/utypes.h"
#include "rtl/textio.h"

namespace ugenalg {

// Settings.
extern int32_t GA_NP;  // population size (200)
extern int32_t GA_NG;  // generations (40)
extern double GA_SR;   // survival rate (0.6)
extern double GA_MR;   // mutation rate (0.1)
extern double GA_HR;   // homozygosis rate (0.5)

// Crossings tried for one child before it becomes a copy of its better parent.
inline constexpr int32_t MAXCROSS = 100;

// Log, as in usimann.
extern bool WRITELOGFILE;
extern rtl::TextWriter LOGFILE;

// Seeds the library generator from the clock and evolves GA_NG generations within XMIN..XMAX.
// On return X is the best phenotype found and F_MIN its value. Sets OPTOK first.
void GENALG(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, const utypes::TVector& XMIN,
            const utypes::TVector& XMAX, int32_t LB, int32_t UB, double& F_MIN);

// Steps; individuals are rows 1..GA_NP.
void MUTATE(int32_t I, const utypes::TMatrix& C1, const utypes::TMatrix& C2, const utypes::TMatrix& D,
            const utypes::TMatrix& P, const utypes::TVector& XMIN, const utypes::TVector& RANGE, int32_t LB,
            int32_t UB);
void CROSS(int32_t I1, int32_t I2, int32_t I, const utypes::TMatrix& C1, const utypes::TMatrix& C2,
           const utypes::TMatrix& D, const utypes::TMatrix& P, int32_t LB, int32_t UB);
void HOMOZYGOTE(int32_t I, const utypes::TMatrix& C1, const utypes::TMatrix& C2, const utypes::TMatrix& P,
                int32_t LB, int32_t UB);
double GA_FUNC(utypes::TFUNCNVAR FUNC, int32_t I, const utypes::TMatrix& P, int32_t LB, int32_t UB);
// Evaluates every individual, sorts the rows by value and keeps the best.
void COMPFUNC(utypes::TFUNCNVAR FUNC, const utypes::TVector& X, const utypes::TMatrix& C1,
              const utypes::TMatrix& C2, const utypes::TMatrix& D, const utypes::TMatrix& P,
              const utypes::TVector& F, int32_t LB, int32_t UB, int32_t& ITER, double& F_MIN);
// Rows 1..NS survive; the others become children of two survivors; then mutation and homozygosis.
void GENPOP(utypes::TFUNCNVAR FUNC, int32_t NS, const utypes::TMatrix& C1, const utypes::TMatrix& C2,
            const utypes::TMatrix& D, const utypes::TMatrix& P, const utypes::TVector& F,
            const utypes::TVector& XMIN, const utypes::TVector& RANGE, int32_t LB, int32_t UB);

}  // namespace ugenalg
