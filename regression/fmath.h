#pragma once
// Elementary and special functions of the regression library: guarded functions that never
// raise but return a fallback and leave a code in MATHERR, gamma and incomplete beta, the
// Student and Fisher-Snedecor tail probabilities, and the library's own random generator.
#include <array>
#include <bit>
#include <cstdint>

namespace fmath {

// Error codes left in MATHERR.
inline constexpr int32_t FN_OK = 0;
inline constexpr int32_t FN_DOMAIN = -1;
inline constexpr int32_t FN_SING = -2;
inline constexpr int32_t FN_OVERFLOW = -3;
inline constexpr int32_t FN_UNDERFLOW = -4;
inline constexpr int32_t FN_TLOSS = -5;
inline constexpr int32_t FN_PLOSS = -6;

// Code left by the last guarded routine of the calling thread.
extern thread_local int32_t MATHERR;

// Mathematical constants.
inline constexpr double PI = 3.141592653589793;
inline constexpr double LN2 = 0.6931471805599453;
inline constexpr double LN10 = 2.302585092994046;
inline constexpr double LNPI = 1.1447298858494002;
inline constexpr double INVLN2 = 1.4426950408889634;
inline constexpr double INVLN10 = 0.4342944819032518;
inline constexpr double TWOPI = 6.283185307179586;
inline constexpr double PIDIV2 = 1.5707963267948966;
inline constexpr double SQRTPI = 1.772453850905516;
inline constexpr double SQRT2PI = 2.5066282746310007;
inline constexpr double INVSQRT2PI = 0.3989422804014327;
inline constexpr double LNSQRT2PI = 0.9189385332046728;
inline constexpr double LN2PIDIV2 = 0.9189385332046728;
inline constexpr double SQRT2 = 1.4142135623730951;
inline constexpr double SQRT2DIV2 = 0.7071067811865476;
inline constexpr double GOLD = 1.618033988749895;
inline constexpr double CGOLD = 0.38196601125010515;

// Numeric limits.
inline constexpr float MACHEP = 0x1p-52f;                                   // 2^-52
inline constexpr double MAXNUM = std::bit_cast<double>(0x7FEFFFFFFFFFFFFBull);  // 1.797693134862315E+308
inline constexpr double MINNUM = std::bit_cast<double>(0x0010000000000001ull);  // 2.225073858507202E-308
inline constexpr double MAXLOG = 709.782712893384;
inline constexpr double MINLOG = -708.3964185322641;
inline constexpr uint8_t MAXFAC = 170;
inline constexpr double MAXGAM = 171.624376956302;
inline constexpr double MAXLGM = 2.556348E+305;
inline constexpr float BIG = 0x1p63f;      // 2^63
inline constexpr float BIGINV = 0x1p-63f;  // 2^-63

// Factorials 0! .. 33!.
inline constexpr int32_t NFACT = 33;
extern std::array<double, NFACT + 1> FACTARRAY;

// Coefficient table of the polynomial evaluators.
using TABCOEF = std::array<double, 10>;

// One-dimensional objective.
using TFUNC = double (*)(double);

// Generator state: two 16-bit lanes with their carries, and the cached Gaussian value.
extern int32_t X1, X2, C1, C2;
extern double GAUSS_SAVE;
extern bool GAUSS_SET;

// Fallback of a failed guarded routine; records ErrCode in MATHERR.
double DEFAULTVAL(int32_t ErrCode);

double FMAX(double X, double Y);
int32_t IMIN(int32_t X, int32_t Y);
void FSWAP(double& X, double& Y);
int32_t SGN(double X);  // -1 when X < 0, else +1

double EXPO(double X);
double EXP10(double X);
double LOG(double X);
double POWER(double X, double Y);
double PYTHAG(double X, double Y);
void SINCOS(double X, double& SINX, double& COSX);
double ARCCOS(double X);

double POLEVL(double X, const TABCOEF& COEF, int32_t N);
double P1EVL(double X, const TABCOEF& COEF, int32_t N);

int32_t SGNGAMMA(double X);
double STIRF(double X);
double GAMSMALL(double X1, double Z);
double STIRFL(double X);
double GAMMA(double X);
double LNGAMMA(double X);

double PSERIES(double A, double B, double X);
double CFRAC1(double A, double B, double X);
double CFRAC2(double A, double B, double X);
double IBETA(double A, double B, double X);

// P(|T| > |X|), two-sided.
double PSTUDENT(int32_t NU, double X);
// P(F > X); X = 0 gives 1, a negative X 0 with FN_DOMAIN.
double PSNEDECOR(int32_t NU1, int32_t NU2, double X);

void RMARIN(int32_t SEED1, int32_t SEED2);
int32_t IRANMAR();
double RANMAR();
double RANGAUSSSTD();
double RANGAUSS(double MU, double SIGMA);

}  // namespace fmath
