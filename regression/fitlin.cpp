/*
 * Straight-line model unit: FITMODEL passes the data to regress::LINFIT or WLINFIT, which fill B
 * and V, and REGFUNC evaluates a + b.x from B[0] and B[1].
 */
#include "regression/fitlin.h"

#include "regression/regress.h"

namespace fitlin {

std::string FUNCNAME() { return "y = a + b.x"; }
int32_t FIRSTPARAM() { return 0; }
int32_t LASTPARAM() { return 1; }

std::string PARAMNAME(int32_t I) {
    switch (I) {
        case 0: return "a";
        case 1: return "b";
        default: return "";
    }
}

double REGFUNC(double X, const PVECTOR& B) { return B[0] + B[1] * X; }

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V) {
    switch (METHOD) {
        case 0: return regress::LINFIT(X, Y, N, B, V);
        case 1: return regress::WLINFIT(X, Y, W, N, B, V);
        default: return -1;
    }
}

}  // namespace fitlin
