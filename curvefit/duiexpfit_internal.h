#pragma once
// The variogram-fit driver's steps: reading the input, the fit and the report. Only the driver
// and its tests use them.
#include <cstdint>
#include <string>

#include "curvefit/duiexpfit.h"
#include "curvefit/utypes.h"

namespace duiexpfit {

// 0 when read, -1 when the file does not exist. X, Y, W get indices 0..N.
int32_t READINPUTFILE(const std::string& INFNAME, std::string& TITLE, TSTRVECTOR2& XNAME, std::string& YNAME,
                      int32_t& N, utypes::TVector& X, utypes::TVector& Y, utypes::TVector& W);

void GENINCEXPFIT(utypes::TREGMODE MODE, const utypes::TVector& X, const utypes::TVector& Y,
                  const utypes::TVector& S, int32_t LB, int32_t UB, bool CONSTERM, int32_t MAXITER, double TOL,
                  const utypes::TVector& B, const utypes::TMatrix& V);
void APPROXFIT(utypes::TREGMODE MODE, const utypes::TVector& X, const utypes::TVector& Y,
               const utypes::TVector& S, int32_t LB, int32_t UB, const utypes::TVector& B);
int32_t FIRSTPARAM();
double INCEXPFIT_FUNC(double X, const utypes::TVector& B);
void INCEXPFIT_DERIV(double X, double Y, const utypes::TVector& B, const utypes::TVector& D);

// Report name: INFNAME up to its first '.', then ".out".
std::string reportFileName(const std::string& INFNAME);
// Two-sided (1 - ALPHA) Student multiplier with Df degrees of freedom; 0 when Df < 1.
double studentTc(double ALPHA, int32_t Df);

}  // namespace duiexpfit
