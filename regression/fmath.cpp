/*
 * Scalar math routines that report failure through the thread-local MATHERR. Each guarded routine
 * resets it to FN_OK; on a bad argument or an out-of-range result it returns DEFAULTVAL, which
 * records the code and gives MAXNUM or 0. Gamma and ln Gamma combine recurrences, rational
 * approximations, small-argument series and Stirling's series. IBETA builds the incomplete beta on
 * these through a power series or two continued fractions, and the Student and Snedecor tail
 * functions call IBETA. A multiply-with-carry generator seeded by RMARIN feeds uniform and
 * Gaussian draws; its state and the cached Gaussian are plain globals, not per thread.
 */
#include "regression/fmath.h"

#include <cmath>

namespace fmath {

namespace {

// Entry i is i times entry i - 1, so FACTARRAY[i] holds i! as a double for i from 0 to NFACT.
constexpr std::array<double, NFACT + 1> makeFactorials() {
    std::array<double, NFACT + 1> f{};
    f[0] = 1.0;
    f[1] = 1.0;
    f[2] = 2.0;
    for (int i = 3; i <= NFACT; ++i) f[i] = i * f[i - 1];
    return f;
}

// Stirling's series for Gamma.
constexpr TABCOEF STIR = {7.147391378143611E-4,  -2.363848809501759E-5, -5.95023755405633E-4,
                          6.989332260623193E-5,  7.840334842744753E-4,  -2.2947197478731854E-4,
                          -2.6813271618763043E-3, 3.472222222230075E-3, 8.333333333333331E-2, 0.0};
// Small-argument series of Gamma, positive and negative side.
constexpr TABCOEF S_SMALL = {-1.19394505138151E-3, 7.22059947803691E-3, -9.622023360406271E-3,
                             -4.2197733607059154E-2, 0.1665386113720805, -4.200263503403344E-2,
                             -0.655878071520254, 0.5772156649015329, 1.0, 0.0};
constexpr TABCOEF SN_SMALL = {1.1333741672438944E-3, 7.22083726189317E-3, 9.621911155035977E-3,
                              -4.219773343731192E-2, -0.16653861139444134, -4.200263503402113E-2,
                              0.6558780715202537, 0.5772156649015329, -1.0, 0.0};
// Stirling's series for ln Gamma.
constexpr TABCOEF P_STIRL = {4.885026142432271E-3, -1.880801938119377E-3, 8.412723297322498E-4,
                             -5.952345851765688E-4, 7.936507795855071E-4, -2.7777777777503497E-3,
                             8.333333333333331E-2, 0.0, 0.0, 0.0};
// Gamma(2 + t), 0 <= t < 1.
constexpr TABCOEF P_GAMMA = {4.212760487471622E-5, 4.5429319606080093E-4, 4.092666828394036E-3,
                             2.3853632434611083E-2, 0.11130628160193616, 0.36295154366402393,
                             0.8378004301573126, 1.0, 0.0, 0.0};
constexpr TABCOEF Q_GAMMA = {-1.3971485174761705E-5, 2.346584059160635E-4, -1.2377992466531523E-3,
                             -7.955933682494738E-4, 2.773706565840073E-2, -4.633887671244534E-2,
                             -0.22435109056703292, 0.41501609505884557, 1.0, 0.0};
// ln Gamma(2 + t), 0 <= t < 1.
constexpr TABCOEF P_LNGAMMA = {-2163.690827643813, -87238.71522843512, -1104326.8146914642,
                               -6111225.012005215, -16255680.625437006, -20039374.181038152,
                               -8875666.783650704, 0.0, 0.0, 0.0};
constexpr TABCOEF Q_LNGAMMA = {-513.948148443537,   -34035.708405343044, -622744.116406622,
                               -4814940.379411882,  -17854332.87045078,  -31386464.076561827,
                               -20993367.17757896,  0.0, 0.0, 0.0};

// Stirling's series for large arguments, highest coefficient first.
constexpr double STIR_BIG[6] = {6.972813758365857E-5,   7.840392217200666E-4, -2.2947209362139917E-4,
                                -2.6813271604938273E-3, 3.472222222222222E-3, 8.333333333333333E-2};

// True for whole numbers and for infinities; false for NaN.
bool isInteger(double x) { return x == std::trunc(x); }

}  // namespace

// Being thread_local, each thread reads only the codes of its own calls.
thread_local int32_t MATHERR = FN_OK;
std::array<double, NFACT + 1> FACTARRAY = makeFactorials();
// Generator state: two 16-bit values X1 and X2, each with its carry C1 or C2.
int32_t X1 = 1802, X2 = 9373, C1 = 0, C2 = 0;
double GAUSS_SAVE = 0.0;
bool GAUSS_SET = false;

double DEFAULTVAL(int32_t ErrCode) {
    MATHERR = ErrCode;
    // Only FN_SING and FN_OVERFLOW give MAXNUM; e.g. EXPO below MINLOG returns 0 with
    // FN_UNDERFLOW.
    return (ErrCode == FN_SING || ErrCode == FN_OVERFLOW) ? MAXNUM : 0.0;
}

double FMAX(double X, double Y) { return X >= Y ? X : Y; }
int32_t IMIN(int32_t X, int32_t Y) { return X <= Y ? X : Y; }
void FSWAP(double& X, double& Y) {
    const double t = X;
    X = Y;
    Y = t;
}
// Zero counts as positive.
int32_t SGN(double X) { return X < 0.0 ? -1 : 1; }

double EXPO(double X) {
    MATHERR = FN_OK;
    // The range tests come before std::exp, so it never overflows; NaN fails both comparisons and
    // reaches the third test.
    if (X < MINLOG) return DEFAULTVAL(FN_UNDERFLOW);
    if (X > MAXLOG) return DEFAULTVAL(FN_OVERFLOW);
    if (std::isnan(X)) return DEFAULTVAL(FN_DOMAIN);
    return std::exp(X);
}

double EXP10(double X) {
    MATHERR = FN_OK;
    // 10^X is e^(X.ln 10), and the range test applies to that exponent; e.g. X = 2 gives
    // e^4.605..., which is 100.
    const double XLN10 = X * LN10;
    if (XLN10 < MINLOG) return DEFAULTVAL(FN_UNDERFLOW);
    if (XLN10 > MAXLOG) return DEFAULTVAL(FN_OVERFLOW);
    if (std::isnan(XLN10)) return DEFAULTVAL(FN_DOMAIN);
    return std::exp(XLN10);
}

double LOG(double X) {
    MATHERR = FN_OK;
    if (X < 0.0 || std::isnan(X)) return DEFAULTVAL(FN_DOMAIN);
    if (X == 0.0) return DEFAULTVAL(FN_SING);
    return std::log(X);
}

double POWER(double X, double Y) {
    MATHERR = FN_OK;
    // Any negative base is a domain error, whole exponent or not; POWER(-2, 2) returns 0 with
    // FN_DOMAIN.
    if (X < 0.0 || std::isnan(X) || std::isnan(Y)) return DEFAULTVAL(FN_DOMAIN);
    if (X == 0.0) {
        if (Y == 0.0) return 1.0;
        if (Y > 0.0) return 0.0;
        return DEFAULTVAL(FN_SING);
    }
    if (Y == 0.0) return 1.0;
    // X^Y = e^(Y.ln X), range-tested on the exponent as in EXPO.
    const double YLNX = std::log(X) * Y;
    if (YLNX < MINLOG) return DEFAULTVAL(FN_UNDERFLOW);
    if (YLNX > MAXLOG) return DEFAULTVAL(FN_OVERFLOW);
    return std::exp(YLNX);
}

double PYTHAG(double X, double Y) {
    MATHERR = FN_OK;
    // Dividing by the larger magnitude keeps the square from overflowing; PYTHAG(3, 4) = 4.sqrt(1
    // + 0.5625) = 5.
    const double AX = std::fabs(X), AY = std::fabs(Y);
    if (AX > AY) {
        const double r = AY / AX;
        return AX * std::sqrt(1.0 + r * r);
    }
    if (AY == 0.0) return 0.0;
    const double r = AX / AY;
    return AY * std::sqrt(1.0 + r * r);
}

void SINCOS(double X, double& SINX, double& COSX) {
    MATHERR = FN_OK;
    SINX = std::sin(X);
    COSX = std::cos(X);
}

double ARCCOS(double X) {
    MATHERR = FN_OK;
    if (X < -1.0 || X > 1.0 || std::isnan(X)) return DEFAULTVAL(FN_DOMAIN);
    // The endpoints are handled apart because sqrt(1 - X^2) is 0 there.
    if (X == 1.0) return 0.0;
    if (X == -1.0) return PI;
    // arccos X = pi/2 - arctan(X/sqrt(1 - X^2)).
    return PIDIV2 - std::atan(X / std::sqrt(1.0 - X * X));
}

// Horner's rule over COEF[0..N], highest power first; COEF {1, 3}, N 1, X 2 gives 1.2 + 3 = 5.
double POLEVL(double X, const TABCOEF& COEF, int32_t N) {
    double ANS = COEF[0];
    for (int32_t I = 1; I <= N; ++I) ANS = ANS * X + COEF[I];
    return ANS;
}

// The same with an implied leading coefficient 1, so COEF[0..N-1] hold the lower ones; COEF {3}, N
// 1, X 2 gives 2 + 3 = 5.
double P1EVL(double X, const TABCOEF& COEF, int32_t N) {
    double ANS = X + COEF[0];
    for (int32_t I = 1; I <= N - 1; ++I) ANS = ANS * X + COEF[I];
    return ANS;
}

int32_t SGNGAMMA(double X) {
    if (X > 0.0) return 1;
    // Parity of Trunc(|X|) without converting to an integer type (no overflow for huge X).
    return std::fmod(std::trunc(std::fabs(X)), 2.0) == 1.0 ? 1 : -1;
}

double STIRF(double X) {
    const double W = 1.0 / X;
    double P;
    // Above 1024, the STIR_BIG coefficients are evaluated by Horner's rule in 1/X instead of the
    // STIR table.
    if (X > 1024.0) {
        P = STIR_BIG[0];
        for (int i = 1; i < 6; ++i) P = P * W + STIR_BIG[i];
    } else {
        P = POLEVL(W, STIR, 8);
    }
    // Gamma(x) is taken as sqrt(2.pi).x^(x - 1/2).e^-x.(1 + P(1/x)/x).
    return SQRT2PI * std::exp((X - 0.5) * std::log(X) - X) * (1.0 + W * P);
}

// Z is the product that the caller's recurrence gathered; it is divided by X1 times a series in
// |X1|, with the table chosen by the sign of X1.
double GAMSMALL(double X1, double Z) {
    if (X1 == 0.0) return DEFAULTVAL(FN_SING);
    if (X1 < 0.0) {
        X1 = -X1;
        return Z / (X1 * POLEVL(X1, SN_SMALL, 8));
    }
    return Z / (X1 * POLEVL(X1, S_SMALL, 8));
}

double STIRFL(double X) {
    const double Q = (X - 0.5) * std::log(X) - X + LNSQRT2PI;
    // Above 1e10 the series correction is left off.
    if (X > 1e10) return Q;
    return Q + POLEVL(1.0 / (X * X), P_STIRL, 6) / X;
}

double GAMMA(double X) {
    MATHERR = FN_OK;
    if (std::isnan(X)) return DEFAULTVAL(FN_DOMAIN);
    const int32_t SGNGAM = SGNGAMMA(X);
    if (X == 0.0 || (X < 0.0 && isInteger(X))) return SGNGAM * DEFAULTVAL(FN_SING);
    if (X > MAXGAM) return DEFAULTVAL(FN_OVERFLOW);
    // Below -MAXGAM Stirling's value of |X| overflows; Gamma itself is below the smallest float.
    if (X < -MAXGAM) return SGNGAM * DEFAULTVAL(FN_UNDERFLOW);
    const double A = std::fabs(X);
    // Above 13 in magnitude Stirling's series is used; negatives go through the reflection
    // Gamma(-a) = -pi/(a.sin(pi.a).Gamma(a)), with the sign taken from SGNGAM.
    if (A > 13.0) {
        if (X > 0.0) return SGNGAM * STIRF(X);
        double N = std::trunc(A);
        double Z = A - N;
        // Z becomes the signed distance from A to the nearest integer, so sin(pi.Z) keeps its
        // precision while |sin(pi.Z)| equals |sin(pi.A)|.
        if (Z > 0.5) {
            N = N + 1.0;
            Z = A - N;
        }
        Z = std::fabs(std::sin(PI * Z) * A) * STIRF(A);
        // A Z this small would make pi/Z exceed MAXNUM.
        if (Z <= PI / MAXNUM) return SGNGAM * DEFAULTVAL(FN_OVERFLOW);
        return SGNGAM * PI / Z;
    }
    double Z = 1.0;
    double X1 = X;
    // Gamma(x) = (x - 1).Gamma(x - 1) moves X1 into [2, 3) while Z collects the factors; GAMMA(5)
    // leaves Z = 4.3.2 = 24 with X1 = 2, which is returned at once.
    while (X1 >= 3.0) {
        X1 = X1 - 1.0;
        Z = Z * X1;
    }
    while (X1 < -0.03125) {
        Z = Z / X1;
        X1 = X1 + 1.0;
    }
    // Within 1/32 of 0 the small-argument series is used instead of dividing by a value near 0.
    if (X1 <= 0.03125) return GAMSMALL(X1, Z);
    while (X1 < 2.0) {
        Z = Z / X1;
        X1 = X1 + 1.0;
    }
    if (X1 == 2.0) return Z;
    X1 = X1 - 2.0;
    // E.g. GAMMA(4.5): Z = 3.5 . 2.5 = 8.75 and t = 0.5, so the result is 8.75 . Gamma(2.5) from
    // the rational form.
    return Z * POLEVL(X1, P_GAMMA, 7) / POLEVL(X1, Q_GAMMA, 8);
}

double LNGAMMA(double X) {
    MATHERR = FN_OK;
    if (std::isnan(X)) return DEFAULTVAL(FN_DOMAIN);
    // The result is ln|Gamma(X)|; its sign comes from SGNGAMMA.
    if (X == 0.0 || (X < 0.0 && isInteger(X))) return DEFAULTVAL(FN_SING);
    if (X > MAXLGM) return DEFAULTVAL(FN_OVERFLOW);
    const double A = std::fabs(X);
    if (A > 34.0) {
        if (X < 0.0) {
            double N = std::trunc(A);
            double Z = A - N;
            if (Z > 0.5) {
                N = N + 1.0;
                // Here Z is N - A, so the distance to the nearest integer stays positive.
                Z = N - A;
            }
            Z = std::sin(PI * Z) * A;
            if (Z == 0.0) return DEFAULTVAL(FN_OVERFLOW);
            // ln|Gamma(-a)| = ln pi - ln(a.sin(pi.z)) - ln Gamma(a).
            return LNPI - std::log(Z) - STIRFL(A);
        }
        return STIRFL(X);
    }
    // Below 13, the recurrence used in GAMMA brings X1 into [2, 3); the absolute value of Z keeps
    // its logarithm defined for negative X.
    if (X < 13.0) {
        double Z = 1.0;
        double X1 = X;
        while (X1 >= 3.0) {
            X1 = X1 - 1.0;
            Z = Z * X1;
        }
        while (X1 < 2.0) {
            if (std::fabs(X1) <= 0.03125) return std::log(std::fabs(GAMSMALL(X1, Z)));
            Z = Z / X1;
            X1 = X1 + 1.0;
        }
        Z = std::fabs(Z);
        if (X1 == 2.0) return std::log(Z);
        X1 = X1 - 2.0;
        return std::log(Z) + X1 * POLEVL(X1, P_LNGAMMA, 6) / P1EVL(X1, Q_LNGAMMA, 7);
    }
    return STIRFL(X);
}

// I_x(a,b) = x^a.Gamma(a + b)/(Gamma(a).Gamma(b)).S, where S = 1/a plus terms that each multiply T
// by (n - b).x/n; the loop stops once a term V falls below MACHEP/a.
double PSERIES(double A, double B, double X) {
    const double AI = 1.0 / A;
    double U = (1.0 - B) * X;
    double V = U / (A + 1.0);
    const double T1 = V;
    double T = U;
    int32_t N = 2;
    double S = 0.0;
    const double Z = MACHEP * AI;
    while (std::fabs(V) > Z) {
        U = (N - B) * X / N;
        T = T * U;
        V = T / (A + N);
        S = S + V;
        N = N + 1;
    }
    S = S + T1;
    S = S + AI;
    U = A * std::log(X);
    // The direct product is used only while Gamma(a + b) and x^a stay within range; otherwise the
    // same product is formed in logarithms.
    if (A + B < MAXGAM && std::fabs(U) < MAXLOG) {
        // Sequenced as written: MATHERR ends with the code of the last guarded call.
        const double XA = POWER(X, A);
        const double GAB = GAMMA(A + B);
        const double GA = GAMMA(A);
        const double GB = GAMMA(B);
        return XA * (S * GAB / (GA * GB));
    }
    // A series that sums to no positive value leaves no logarithm: its integral is nil.
    if (!(S > 0.0)) return 0.0;
    const double LAB = LNGAMMA(A + B);
    const double LA = LNGAMMA(A);
    const double LB = LNGAMMA(B);
    T = LAB - LA - LB + U + std::log(S);
    return T < MINLOG ? 0.0 : std::exp(T);
}

namespace {

// The continued fraction common to CFRAC1 and CFRAC2; 'second' selects the factor updates.
double contFrac(double X, double K1, double K2, double K3, double K4, double K5, double K6,
                double K7, double K8, bool second) {
    // Convergents P/Q come from the three-term recurrence, two steps per pass, one for each
    // alternating factor pair.
    double PKM2 = 0.0, QKM2 = 1.0, PKM1 = 1.0, QKM1 = 1.0;
    double ANS = 1.0, R = 1.0;
    const double THRESH = 3.0f * MACHEP;
    int32_t N = 0;
    do {
        double XK = -(X * K1 * K2) / (K3 * K4);
        double PK = PKM1 + PKM2 * XK;
        double QK = QKM1 + QKM2 * XK;
        PKM2 = PKM1;
        PKM1 = PK;
        QKM2 = QKM1;
        QKM1 = QK;

        XK = (X * K5 * K6) / (K7 * K8);
        PK = PKM1 + PKM2 * XK;
        QK = QKM1 + QKM2 * XK;
        PKM2 = PKM1;
        PKM1 = PK;
        QKM2 = QKM1;
        QKM1 = QK;

        // A zero QK keeps the previous ratio.
        if (QK != 0.0) R = PK / QK;
        double T;
        if (R != 0.0) {
            T = std::fabs((ANS - R) / R);
            ANS = R;
        } else {
            // A zero ratio gives no relative change, so T = 1 forces another pass.
            T = 1.0;
        }
        if (T < THRESH) return ANS;

        K1 += 1.0;
        if (second) K2 -= 1.0; else K2 += 1.0;
        K3 += 2.0;
        K4 += 2.0;
        K5 += 1.0;
        if (second) K6 += 1.0; else K6 -= 1.0;
        K7 += 2.0;
        K8 += 2.0;

        // Scaling all four by the same factor leaves both ratios unchanged while keeping the
        // values within range.
        if (std::fabs(QK) + std::fabs(PK) > BIG) {
            PKM2 *= BIGINV;
            PKM1 *= BIGINV;
            QKM2 *= BIGINV;
            QKM1 *= BIGINV;
        }
        if (std::fabs(QK) < BIGINV || std::fabs(PK) < BIGINV) {
            PKM2 *= BIG;
            PKM1 *= BIG;
            QKM2 *= BIG;
            QKM1 *= BIG;
        }
        N = N + 1;
    } while (N <= 400);
    MATHERR = FN_PLOSS;
    return ANS;
}

}  // namespace

double CFRAC1(double A, double B, double X) {
    return contFrac(X, A, A + B, A, A + 1.0, 1.0, B - 1.0, A + 1.0, A + 2.0, false);
}

double CFRAC2(double A, double B, double X) {
    // CFRAC2 works in z = x/(1 - x); IBETA divides its result by XC, which is 1 - x there.
    const double Z = X / (1.0 - X);
    return contFrac(Z, A, B - 1.0, A, A + 1.0, 1.0, A + B, A + 1.0, A + 2.0, true);
}

double IBETA(double A, double B, double X) {
    MATHERR = FN_OK;
    // Written so that a NaN argument is a domain error as well.
    if (!(A > 0.0) || !(B > 0.0) || !(X >= 0.0) || !(X <= 1.0)) return DEFAULTVAL(FN_DOMAIN);
    // I_0 = 0 and I_1 = 1, so X itself is returned.
    if (X == 0.0 || X == 1.0) return X;

    bool FLAG = false;
    double T;
    // The power series is used when b.x <= 1 and x <= 0.95.
    if (B * X <= 1.0 && X <= 0.95) {
        T = PSERIES(A, B, X);
    } else {
        double W = 1.0 - X;
        double A1, B1, XC, X1;
        // Beyond the mean a/(a + b), the symmetry I_x(a,b) = 1 - I_(1-x)(b,a) applies, and FLAG
        // makes the final step subtract.
        if (X > A / (A + B)) {
            A1 = B;
            B1 = A;
            XC = X;
            X1 = W;
            FLAG = true;
        } else {
            A1 = A;
            B1 = B;
            XC = W;
            X1 = X;
        }
        if (FLAG && B1 * X1 <= 1.0 && X1 <= 0.95) {
            T = PSERIES(A1, B1, X1);
        } else {
            double Y = X1 * (A1 + B1 - 2.0) - (A1 - 1.0);
            // CFRAC1 serves when x1.(a1 + b1 - 2) < a1 - 1, CFRAC2 otherwise.
            if (Y < 0.0)
                W = CFRAC1(A1, B1, X1);
            else
                W = CFRAC2(A1, B1, X1) / XC;
            Y = A1 * std::log(X1);
            T = B1 * std::log(XC);
            if (A1 + B1 < MAXGAM && std::fabs(Y) < MAXLOG && std::fabs(T) < MAXLOG) {
                const double PB = POWER(XC, B1);
                const double PA = POWER(X1, A1);
                const double GAB = GAMMA(A1 + B1);
                const double GA = GAMMA(A1);
                const double GB = GAMMA(B1);
                // T = x^a.(1 - x)^b.Gamma(a + b)/(a.Gamma(a).Gamma(b)) times the continued
                // fraction.
                T = PB * PA / A1 * W * GAB / (GA * GB);
            } else if (!(W > 0.0)) {
                // A fraction without a positive value has no logarithm: the integral is nil.
                T = 0.0;
            } else {
                const double LAB = LNGAMMA(A1 + B1);
                const double LA = LNGAMMA(A1);
                const double LB = LNGAMMA(B1);
                Y = LAB + Y + T - LA - LB + std::log(W / A1);
                T = Y < MINLOG ? 0.0 : std::exp(Y);
            }
        }
    }
    if (!FLAG) return T;
    // This keeps the complement at or below 1 - MACHEP.
    if (T <= MACHEP) return 1.0 - MACHEP;
    return 1.0 - T;
}

double PSTUDENT(int32_t NU, double X) {
    MATHERR = FN_OK;
    if (NU < 1) return DEFAULTVAL(FN_DOMAIN);
    // This is the two-tailed probability P(|t| > X) for NU degrees of freedom; X = 0 gives
    // IBETA(.., 1) = 1.
    return IBETA(NU / 2.0, 0.5, NU / (NU + X * X));
}

double PSNEDECOR(int32_t NU1, int32_t NU2, double X) {
    MATHERR = FN_OK;
    if (NU1 < 1 || NU2 < 1 || !(X >= 0.0)) return DEFAULTVAL(FN_DOMAIN);
    if (X == 0.0) return 1.0;  // the whole distribution lies above an F of 0
    // This is the upper tail P(F > X) = I_x(NU2/2, NU1/2) with x = NU2/(NU2 + NU1.X).
    return IBETA(NU2 / 2.0, NU1 / 2.0, NU2 / (NU2 + NU1 * X));
}

void RMARIN(int32_t SEED1, int32_t SEED2) {
    // Carries are cleared too; GAUSS_SET and GAUSS_SAVE are left as they are, so a pending
    // Gaussian value is still returned first.
    X1 = SEED1;
    X2 = SEED2;
    C1 = 0;
    C2 = 0;
}

int32_t IRANMAR() {
    // Unsigned arithmetic makes the wrap defined; the low 16 bits become the new value and the
    // high bits the new carry.
    const uint32_t Y1 = 18000u * static_cast<uint32_t>(X1) + static_cast<uint32_t>(C1);
    X1 = static_cast<int32_t>(Y1 & 0xFFFFu);
    C1 = static_cast<int32_t>(Y1 >> 16);
    const uint32_t Y2 = 30903u * static_cast<uint32_t>(X2) + static_cast<uint32_t>(C2);
    X2 = static_cast<int32_t>(Y2 & 0xFFFFu);
    C2 = static_cast<int32_t>(Y2 >> 16);
    // X1 fills the high half and X2 the low half; the cast gives a negative result when the top
    // bit is set.
    return static_cast<int32_t>((static_cast<uint32_t>(X1) << 16) + static_cast<uint32_t>(X2));
}

double RANMAR() {
    // The conversion and scaling are done in float arithmetic.
    const float r = static_cast<float>(IRANMAR());
    const float s = r + 2147483648.0f;
    const float u = s * 2.3283064365386963E-10f;
    return u;
}

double RANGAUSSSTD() {
    double result;
    // Box-Muller: R = sqrt(-2.ln U) and an angle of 2.pi times a second draw; R.cos is returned
    // and R.sin is kept in GAUSS_SAVE for the next call.
    if (!GAUSS_SET) {
        // A draw of exactly 0 has no logarithm; it is drawn again.
        double U = RANMAR();
        while (U == 0.0) U = RANMAR();
        const double R = std::sqrt(-2.0 * LOG(U));
        const double THETA = RANMAR() * TWOPI;
        double SINX, COSX;
        SINCOS(THETA, SINX, COSX);
        result = R * COSX;
        GAUSS_SAVE = R * SINX;
    } else {
        result = GAUSS_SAVE;
    }
    GAUSS_SET = !GAUSS_SET;
    return result;
}

// E.g. MU 10, SIGMA 2 and a standard draw of 0.5 give 11.
double RANGAUSS(double MU, double SIGMA) { return RANGAUSSSTD() * SIGMA + MU; }

}  // namespace fmath
