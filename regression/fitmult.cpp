/*
 * Multiple linear regression unit whose shape lives in NVAR and CONSTERM. INITMODEL sets them and
 * the other functions read them, so a change of model takes an INITMODEL call first. FITMODEL
 * hands the matrix U, with both values, to regress::MULFIT or WMULFIT.
 */
#include "regression/fitmult.h"


#include "regression/regress.h"
#include "rtl/files.h"

namespace fitmult {

int32_t NVAR = 2;
bool CONSTERM = true;

void INITMODEL(const PVECTOR& CSTPAR) {
    if (!CSTPAR.holds(0, 1)) return;
    const double v = CSTPAR[0];
    // A count that does not fit 32 bits is no count; it leaves the fit to refuse it.
    if (v >= -2147483648.0 && v <= 2147483647.0)
        NVAR = static_cast<int32_t>(rtl::roundHalfEven(v));
    else
        NVAR = -1;
    CONSTERM = CSTPAR[1] == 1.0;
}

std::string funcNameOf(int32_t nvar, bool constTerm) {
    std::string s = "y = ";
    if (constTerm) s += "b0 + ";
    // b1.x1 is written for any nvar; e.g. funcNameOf(3, false) gives "y = b1.x1 + b2.x2 + b3.x3".
    s += "b1.x1";
    for (int32_t i = 2; i <= nvar; ++i) {
        const std::string d = std::to_string(i);
        s += " + b" + d + ".x" + d;
    }
    return s;
}

std::string FUNCNAME() { return funcNameOf(NVAR, CONSTERM); }

int32_t FIRSTPARAM() { return CONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return NVAR; }
std::string PARAMNAME(int32_t I) {
    std::string s = "b";
    s += std::to_string(I);
    return s;
}

double REGFUNC(const PVECTOR& X, const PVECTOR& B) {
    double y = CONSTERM ? B[0] : 0.0;
    for (int32_t i = 1; i <= NVAR; ++i) y = y + B[i] * X[i];
    return y;
}

int32_t FITMODEL(int32_t METHOD, const PMATRIX& U, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B, const PMATRIX& V) {
    switch (METHOD) {
        case 0: return regress::MULFIT(U, Y, N, NVAR, CONSTERM, B, V);
        case 1: return regress::WMULFIT(U, Y, W, N, NVAR, CONSTERM, B, V);
        default: return -1;
    }
}

}  // namespace fitmult
