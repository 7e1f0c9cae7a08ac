/*
 * Polynomial model unit whose degree DEG, set by INITMODEL and read by FUNCNAME, LASTPARAM,
 * REGFUNC and FITMODEL, fixes the parameters b0..bDEG.
 */
#include "regression/fitpoly.h"

#include "regression/polynom.h"
#include "regression/regress.h"
#include "rtl/files.h"

namespace fitpoly {

int32_t DEG = 2;

void INITMODEL(const PVECTOR& CSTPAR) {
    if (!CSTPAR.holds(0, 0)) return;
    const double v = CSTPAR[0];
    // A value out of the 32-bit range, or NaN, leaves DEG unchanged, as does a rounded degree
    // below 2; e.g. 3.5 gives 4 and is taken, 1.4 gives 1 and is ignored.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return;
    const auto D = static_cast<int32_t>(rtl::roundHalfEven(v));
    if (D > 1) DEG = D;
}

std::string FUNCNAME() {
    std::string s = "y = b0 + b1.x";
    // DEG 3 gives "y = b0 + b1.x + b2.x^2 + b3.x^3".
    for (int32_t i = 2; i <= DEG; ++i) {
        const std::string d = std::to_string(i);
        s.append(" + b").append(d).append(".x^").append(d);
    }
    return s;
}

int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return DEG; }
std::string PARAMNAME(int32_t I) { return std::string("b").append(std::to_string(I)); }

double REGFUNC(double X, const PVECTOR& B) { return polynom::POLY(X, B, DEG); }

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V) {
    switch (METHOD) {
        case 0: return regress::POLFIT(X, Y, N, DEG, B, V);
        case 1: return regress::WPOLFIT(X, Y, W, N, DEG, B, V);
        default: return -1;
    }
}

}  // namespace fitpoly
