/*
 * Model unit for a rational function with a numerator of degree DEG1 and a denominator 1 + q1.x +
 * ... of degree DEG2. INITMODEL sets the shared DEG1, DEG2 and CONSTERM that the other functions
 * read. FITMODEL linearizes y(1 + Σq.x^j) = Σp.x^i into one multiple fit whose coefficients are
 * the parameters themselves.
 */
#include "regression/fitfrac.h"

#include "regression/polynom.h"
#include "regression/regress.h"
#include "rtl/files.h"

namespace fitfrac {

using namespace matrices;

int32_t DEG1 = 1;
int32_t DEG2 = 1;
bool CONSTERM = true;

namespace {
// CSTPAR value rounded half to even; 0 when it does not fit 32 bits.
int32_t roundedCount(double v) {
    // A NaN fails the test as well, so it leaves the degree unchanged.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return 0;
    return static_cast<int32_t>(rtl::roundHalfEven(v));
}
}  // namespace

void INITMODEL(const PVECTOR& CSTPAR) {
    if (!CSTPAR.holds(0, 2)) return;
    const int32_t D1 = roundedCount(CSTPAR[0]);
    const int32_t D2 = roundedCount(CSTPAR[1]);
    if (D1 > 0) DEG1 = D1;
    if (D2 > 0) DEG2 = D2;
    CONSTERM = CSTPAR[2] == 1.0;
}

std::string FUNCNAME() {
    std::string s = "y = (";
    if (CONSTERM) s += "p0 + ";
    s += "p1.x";
    for (int32_t i = 2; i <= DEG1; ++i) {
        const std::string d = std::to_string(i);
        s.append(" + p").append(d).append(".x^").append(d);
    }
    s += ") / (1 + q1.x";
    for (int32_t j = 2; j <= DEG2; ++j) {
        const std::string d = std::to_string(j);
        s.append(" + q").append(d).append(".x^").append(d);
    }
    s += ")";
    return s;
}

int32_t FIRSTPARAM() { return CONSTERM ? 0 : 1; }
int32_t LASTPARAM() { return DEG1 + DEG2; }

std::string PARAMNAME(int32_t I) {
    // Numerator parameters come first: with DEG1 = 2, index 3 names q1.
    if (I <= DEG1) return std::string("p").append(std::to_string(I));
    return std::string("q").append(std::to_string(I - DEG1));
}

double REGFUNC(double X, const PVECTOR& B) { return polynom::RFRAC(X, B, DEG1, DEG2); }

void DERIVPROC(double X, double Y, const PVECTOR& B, const PVECTOR& D) {
    double SUM = 0.0;
    // Horner's rule for q1.x + ... + qDEG2.x^DEG2: with DEG2 = 2 it gives (q2.x + q1).x.
    for (int32_t i = DEG1 + DEG2; i >= DEG1 + 1; --i) SUM = (SUM + B[i]) * X;
    const double DEN = 1.0 + SUM;
    D[0] = 1.0 / DEN;
    for (int32_t i = 1; i <= DEG1; ++i) D[i] = D[i - 1] * X;
    // Y is the model value: ∂y/∂qj = −x^j.y / DEN, while ∂y/∂pi = x^i / DEN.
    D[DEG1 + 1] = -X * Y / DEN;
    for (int32_t i = DEG1 + 2; i <= DEG1 + DEG2; ++i) D[i] = D[i - 1] * X;
}

int32_t FITMODEL(int32_t METHOD, const PVECTOR& X, const PVECTOR& Y, const PVECTOR& W, int32_t N,
                 const PVECTOR& B) {
    if (METHOD != 0 && METHOD != 1) {
        // Without the constant term B[0] is cleared whatever the code.
        if (!CONSTERM && B.holds(0, 0)) B[0] = 0.0;
        return -1;
    }
    const int32_t M = DEG1 + DEG2;
    if (N < 1 || !X.holds(1, N) || !Y.holds(1, N) || !B.holds(0, M)) return MAT_BAD_ARG;
    PMATRIX U, V;
    DIMMATRIX(U, M, N);
    DIMMATRIX(V, M, M);
    if (U.isNull() || V.isNull()) return MAT_BAD_ARG;

    // Columns x..x^DEG1 carry the p's and −x.y..−x^DEG2.y the q's, since y = p0 + Σp.x^i −
    // Σq.x^j.y.
    for (int32_t k = 1; k <= N; ++k) {
        U[1][k] = X[k];
        for (int32_t i = 2; i <= DEG1; ++i) U[i][k] = U[i - 1][k] * X[k];
        U[DEG1 + 1][k] = -X[k] * Y[k];
        for (int32_t i = DEG1 + 2; i <= M; ++i) U[i][k] = U[i - 1][k] * X[k];
    }
    const int32_t code = METHOD == 0 ? regress::MULFIT(U, Y, N, M, CONSTERM, B, V)
                                     : regress::WMULFIT(U, Y, W, N, M, CONSTERM, B, V);
    // So the p0 slot holds 0 for a model without it.
    if (!CONSTERM) B[0] = 0.0;
    DELMATRIX(U, M, N);
    DELMATRIX(V, M, M);
    return code;
}

}  // namespace fitfrac
