/*
 * Fits the increasing exponential Y = B0 + B1·(1 − exp(−B2·X)) to rows of X, Y and weight read
 * from a text file, with B0 only when a constant term is asked for, and writes a report of
 * confidence intervals and residuals. MAIN copies the namespace settings into Settings and calls
 * run. run reads the file, bounds B1 and B2 from the data, fits through GENINCEXPFIT (log-linear
 * start values, then NLFIT or WNLFIT) and writes the report. GCONSTERM, set by GENINCEXPFIT,
 * steers FIRSTPARAM and the model functions. Floating-point flags are cleared before the fit and
 * turned into failures after it.
 */
#include "curvefit/duiexpfit_internal.h"

#include <cfenv>
#include <cmath>

#include "curvefit/ulinfit.h"
#include "curvefit/umath.h"
#include "curvefit/umeansd.h"
#include "curvefit/unlfit.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace duiexpfit {

using namespace utypes;

std::string INFNAME;
bool GAUSSMODEL = false;
bool WEIGHTEDREGRESSION = false;
umodels::TMODEL MODEL;
bool INTERACTIEF = false;
TSTRVECTOR2 XNAME;
std::string YNAME;

namespace {

// Only GENINCEXPFIT sets this. FIRSTPARAM, INCEXPFIT_FUNC and run's degrees of freedom read it, so
// they follow the setting of the last fit.
bool GCONSTERM = false;
std::function<void(bool)> fitErrorHook;
std::function<void(const std::string&)> messageHook;

void setFitError(bool v) {
    if (fitErrorHook) fitErrorHook(v);
}

constexpr const char* kOverflow = "Floating point overflow";
constexpr const char* kInvalidOp = "Invalid floating point operation";
constexpr const char* kDivByZero = "Division by zero";

// Floating-point faults raise as run-time errors; the run's trap catches them.
void clearFloatingPointFaults() { std::feclearexcept(FE_ALL_EXCEPT); }
// The flags are tested in this order, so when several are raised the message names division by
// zero first.
void checkFloatingPointFaults() {
    if (std::fetestexcept(FE_DIVBYZERO)) rtl::fail(kDivByZero);
    if (std::fetestexcept(FE_INVALID)) rtl::fail(kInvalidOp);
    if (std::fetestexcept(FE_OVERFLOW)) rtl::fail(kOverflow);
}
double checkedExp(double x) {
    const double e = std::exp(x);
    if (std::isinf(e)) rtl::fail(kOverflow);
    if (std::isnan(e)) rtl::fail(kInvalidOp);
    return e;
}

// Regularised incomplete beta I_x(a, b) by its continued fraction (modified Lentz).
double betaContinuedFraction(double a, double b, double x) {
    // Each m applies the even term and then the odd term; tiny stands in for any zero denominator.
    // The loop stops after 1000 rounds or once a step changes f by less than 1e-16 relative. Only
    // the fraction is returned; the caller applies the front factor and divides by a.
    constexpr double tiny = 1e-300;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double f = d;
    for (int m = 1; m <= 1000; ++m) {
        const double m2 = 2.0 * m;
        double num = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + num * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + num / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        f *= d * c;
        num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + num * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + num / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double delta = d * c;
        f *= delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    return f;
}

// Values of x outside 0..1 clamp to 0 or 1. Below x = (a+1)/(a+b+2) the fraction is used directly,
// otherwise through I_x(a,b) = 1 − I_{1−x}(b,a). For nu 10 and t 2: a = 5, b = 0.5 and x ≈ 0.714,
// which is under 0.8, so the direct branch is taken.
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    const double lnFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    if (x < (a + 1.0) / (a + b + 2.0)) return std::exp(lnFront) * betaContinuedFraction(a, b, x) / a;
    return 1.0 - std::exp(lnFront) * betaContinuedFraction(b, a, 1.0 - x) / b;
}

// P(T <= t) for t >= 0.
double studentCdf(double t, double nu) { return 1.0 - 0.5 * incompleteBeta(0.5 * nu, 0.5, nu / (nu + t * t)); }

}  // namespace

void setFitErrorHook(std::function<void(bool)> hook) { fitErrorHook = std::move(hook); }
void setMessageHook(std::function<void(const std::string&)> hook) { messageHook = std::move(hook); }

// Returns the two-sided critical value, the t whose CDF is 1 − ALPHA/2. hi doubles from 1 until it
// reaches that level, then up to 200 bisection steps narrow lo..hi. For ALPHA 0.05 and Df 10 this
// lands near 2.228. A Df below 1 returns 0, which gives zero-width intervals.
double studentTc(double ALPHA, int32_t Df) {
    if (Df < 1) return 0.0;
    const double p = 1.0 - 0.5 * ALPHA;
    const double nu = Df;
    double lo = 0.0, hi = 1.0;
    while (studentCdf(hi, nu) < p) {
        lo = hi;
        hi *= 2.0;
    }
    for (int i = 0; i < 200 && hi - lo > 0.0; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        if (studentCdf(mid, nu) < p)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

// Cuts at the first dot anywhere in the name: g01-unw.dat gives g01-unw.out, and a.b.dat gives
// a.out.
std::string reportFileName(const std::string& name) {
    const size_t dot = name.find('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".out";
}

int32_t FIRSTPARAM() { return GCONSTERM ? 0 : 1; }

// Example for B = (0, 2, 0.5) and X = 2 without a constant term: E = exp(−1) ≈ 0.368, so the value
// is 2·0.632 ≈ 1.264.
double INCEXPFIT_FUNC(double X, const TVector& B) {
    const double E = umath::EXPO(-B[2] * X);
    return GCONSTERM ? B[0] + B[1] * (1.0 - E) : B[1] * (1.0 - E);
}

void INCEXPFIT_DERIV(double X, double /*Y*/, const TVector& B, const TVector& D) {
    const double E = umath::EXPO(-B[2] * X);
    D[0] = 1.0;
    D[1] = 1.0 - E;
    D[2] = B[1] * X * E;
}

// Finds start values by linearising. With Ymax the largest Y, log(Ymax − Y) is fitted as a
// straight line in X, giving B1 = exp(intercept) and B2 = −slope. B0 is the smallest Y with a
// constant term, and 0 otherwise.
void APPROXFIT(TREGMODE MODE, const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB,
               const TVector& B) {
    B[0] = GCONSTERM ? umeansd::MIN(Y, LB, UB) : 0.0;
    const double Ymax = umeansd::MAX(Y, LB, UB);

    TVector XX, YY, SS, A;
    TMatrix VA;
    DIMVECTOR(XX, UB);
    DIMVECTOR(YY, UB);
    DIMVECTOR(SS, UB);
    DIMVECTOR(A, 1);
    DIMMATRIX(VA, 1, 1);

    int32_t P = LB - 1;
    for (int32_t k = LB; k <= UB; ++k) {
        const double D = Ymax - Y[k];
        // Rows at the maximum (D = 0), and any NaN, are left out because their log is undefined.
        if (!(D > 0.0)) continue;
        ++P;
        XX[P] = X[k];
        YY[P] = std::log(D);
        SS[P] = 1.0 / D;
        if (MODE == WLS) SS[P] = SS[P] * S[k];
    }

    ulinfit::WLINFIT(XX, YY, SS, LB, P, A, VA);
    if (MATHERR() == MATOK) {
        B[1] = checkedExp(A[0]);
        B[2] = -A[1];
    }
}

void GENINCEXPFIT(TREGMODE MODE, const TVector& X, const TVector& Y, const TVector& S, int32_t LB, int32_t UB,
                  bool CONSTERM, int32_t MAXITER, double TOL, const TVector& B, const TMatrix& V) {
    GCONSTERM = CONSTERM;
    // Start values are computed only for optimiser choices ordered before NL_SA, and only when
    // NULLPARAM reports FIRSTPARAM..LASTPARAM unset. Values already given are used as they are.
    if (unlfit::GETOPTALGO() < NL_SA && unlfit::NULLPARAM(B, FIRSTPARAM(), LASTPARAM)) {
        APPROXFIT(MODE, X, Y, S, LB, UB, B);
        // Computed start values go onto the nearest bound; a zero means "none found" and stays.
        for (int32_t i = FIRSTPARAM(); i <= LASTPARAM; ++i) {
            double lo, hi;
            if (B[i] == 0.0 || !unlfit::getParamBounds(i, lo, hi)) continue;
            if (B[i] < lo) B[i] = lo;
            if (B[i] > hi) B[i] = hi;
        }
    }
    if (MAXITER == 0) return;
    if (MODE == OLS)
        unlfit::NLFIT(INCEXPFIT_FUNC, INCEXPFIT_DERIV, X, Y, LB, UB, MAXITER, TOL, B, FIRSTPARAM(), LASTPARAM, V);
    else
        unlfit::WNLFIT(INCEXPFIT_FUNC, INCEXPFIT_DERIV, X, Y, S, LB, UB, MAXITER, TOL, B, FIRSTPARAM(), LASTPARAM,
                       V);
}

namespace {

// Expects a title line, the X name, the Y name and a count line, then one row of X, Y and weight
// per observation; anything after those on a line is skipped. A missing file returns −1, with a
// message when interactive and a hook is set. A count outside 0..MAXSIZE fails. The gauss
// argument, not the namespace global, decides whether X is squared.
int32_t readInput(const std::string& name, bool gauss, bool interactive, std::string& TITLE, TSTRVECTOR2& XNAMES,
                  std::string& YNAMEOUT, int32_t& N, TVector& X, TVector& Y, TVector& W) {
    const bool GAUSSMODEL = gauss;
    if (!rtl::fileExists(name)) {
        if (interactive && messageHook) messageHook("niet aangetroffen: " + name);
        return -1;
    }
    rtl::TextReader f(name);
    TITLE = f.readLine();
    for (auto& s : XNAMES) s.clear();
    XNAMES[1] = f.readLine();
    YNAMEOUT = f.readLine();
    const int64_t count = f.readInt();
    if (count < 0 || count > MAXSIZE) rtl::fail(rtl::kInvalidInput, name, "line " + std::to_string(f.lineNumber()));
    N = static_cast<int32_t>(count);
    f.skipLine();
    DIMVECTOR(X, N);
    DIMVECTOR(Y, N);
    DIMVECTOR(W, N);
    for (int32_t k = 1; k <= N; ++k) {
        X[k] = f.readReal();
        if (GAUSSMODEL) {
            X[k] = X[k] * X[k];
            if (std::isinf(X[k])) rtl::fail(kOverflow);
        }
        Y[k] = f.readReal();
        W[k] = f.readReal();
        f.skipLine();
    }
    f.close();
    return 0;
}

// Writes through rtl::replaceFile to the name that reportFileName gives. Each interval is B ±
// TC·sqrt(V[i][i]): B = 2, V = 0.04 and TC = 2.228 give SB 0.2 and 1.554;2.446. A negative or NaN
// variance fails, so run returns code 1.
void writeResults(const umodels::TMODEL& MODEL, const std::string& name, const std::string& TITLE,
                  const TSTRVECTOR2& XNAMES, const std::string& YNAMEIN, const std::string& FUNCNAME, int32_t N,
                  const TVector& Y, const TVector& YCALC, const TVector& RES, const TVector& B, const TMatrix& V,
                  int32_t FIRSTPAR, int32_t LASTPAR, double ALPHA, double TC) {
    const std::string eq(73, '='), dash(73, '-');
    rtl::replaceFile(reportFileName(name), [&](const std::string& part) {
        rtl::TextWriter f(part);
        f.writeln(eq);
        f.writeln("Project: " + TITLE);
        f.writeln("Independent variable: " + XNAMES[1]);
        f.writeln("Response variable:    " + YNAMEIN);
        f.writeln("Curve fit: " + FUNCNAME);
        f.writeln(dash);
        f.writeln("Parameter    Est.value          Std.dev.         " + rtl::fmtFixed64((1.0 - ALPHA) * 100.0, 2, 0) +
                  "% Confidence Interval");
        f.writeln(dash);
        for (int32_t i = FIRSTPAR; i <= LASTPAR; ++i) {
            const double Vii = V[i][i];
            if (Vii < 0.0 || std::isnan(Vii)) rtl::fail(kInvalidOp);
            const double SB = std::sqrt(Vii);
            f.writeln(rtl::padLeft(umodels::PARAMNAME(MODEL, i), 4) + " " + rtl::fmtFixed64(B[i], 17, 8) + " " +
                      rtl::fmtFixed64(SB, 17, 8) + " " + rtl::fmtFixed64(B[i] - TC * SB, 17, 8) + ";" +
                      rtl::fmtFixed64(B[i] + TC * SB, 17, 8));
        }
        f.writeln(dash);
        f.writeln("Number of observations            : n           = " + rtl::fmtInt(N, 5));
        f.writeln(dash);
        f.writeln("  i         Y obs.        Y calc.       Residual");
        f.writeln(dash);
        for (int32_t i = 1; i <= N; ++i)
            f.writeln(rtl::fmtInt(i, 3) + " " + rtl::fmtFixed64(Y[i], 14, 4) + " " + rtl::fmtFixed64(YCALC[i], 14, 4) +
                      " " + rtl::fmtFixed64(RES[i], 14, 4));
        f.writeln(eq);
        f.close();
    });
}

}  // namespace

int32_t READINPUTFILE(const std::string& name, std::string& TITLE, TSTRVECTOR2& XNAMES, std::string& YNAMEOUT,
                      int32_t& N, TVector& X, TVector& Y, TVector& W) {
    return readInput(name, GAUSSMODEL, INTERACTIEF, TITLE, XNAMES, YNAMEOUT, N, X, Y, W);
}

// Holds the parameters of the last run with code 0. MAIN clears LASTBVALID first, so after a
// failed run LASTB keeps older values marked invalid.
std::array<double, LASTPARAM + 1> LASTB{};
bool LASTBVALID = false;

Result run(const Settings& set) {
    Result r;
    try {
        const double ALPHA = 0.05;
        umodels::TMODEL model = set.MODEL;
        model.REGTYPE = umodels::REG_IEXPO;
        const bool CONSTERM = model.IEXPO_CONSTERM;

        std::string TITLE;
        int32_t N = 0;
        TVector X, Y, W;
        // This is true whenever the file exists, even if reading it fails later, so MAIN may take
        // names from a partial read.
        r.namesRead = rtl::fileExists(set.INFNAME);
        if (readInput(set.INFNAME, set.GAUSSMODEL, set.INTERACTIEF, TITLE, r.XNAME, r.YNAME, N, X, Y, W) != 0)
            return r;

        TVector B;
        DIMVECTOR(B, LASTPARAM);
        // Early returns leave r's code, FITERROR and B at their defaults and write no report.
        if (N == 0) return r;

        // Bounds: A within [0, 10 x the largest semivariance]; k between a tenth and a thousand
        // times the reciprocal of the longest lag. Ymin keeps the library's default range.
        double MAXLAG = 0.0, MAXSEMIVAR = 0.0;
        for (int32_t i = 1; i <= N; ++i) {
            if (X[i] > MAXLAG) MAXLAG = X[i];
            if (Y[i] > MAXSEMIVAR) MAXSEMIVAR = Y[i];
        }
        // With MAXLAG 5000 the bounds on k are 0.00002 to 0.2. When no X exceeds 0, k gets no
        // bounds here.
        unlfit::SETPARAMBOUNDS(1, 0.0, 10.0 * MAXSEMIVAR);
        if (MAXLAG > 0.0) unlfit::SETPARAMBOUNDS(2, 1.0 / (10.0 * MAXLAG), 1000.0 / MAXLAG);

        TMatrix V;
        TVector YCALC, RES;
        DIMMATRIX(V, LASTPARAM, LASTPARAM);
        DIMVECTOR(YCALC, N);
        DIMVECTOR(RES, N);
        const int32_t MAXITER = 1000;
        const double TOL = umath::POWER(10.0, -6.0);

        clearFloatingPointFaults();
        GENINCEXPFIT(WLS, X, Y, W, 1, N, CONSTERM, MAXITER, TOL, B, V);
        // The fit code is taken before the fault check, which may throw. A nonzero code still lets
        // the report be written, with FITERROR set but code 0.
        r.fitCode = MATHERR();
        const bool fitFailed = r.fitCode != 0;
        checkFloatingPointFaults();

        for (int32_t i = 1; i <= N; ++i) {
            YCALC[i] = B[0] + B[1] * (1.0 - checkedExp(-B[2] * X[i]));
            RES[i] = Y[i] - YCALC[i];
        }
        checkFloatingPointFaults();

        // The degrees of freedom are N minus the number of fitted parameters,
        // FIRSTPARAM..LASTPARAM. The report still lists B0 from index 0.
        const int32_t Df = N - (LASTPARAM - FIRSTPARAM() + 1);
        const double TC = studentTc(ALPHA, Df);
        writeResults(model, set.INFNAME, TITLE, r.XNAME, r.YNAME, umodels::FUNCNAME(model), N, Y, YCALC, RES, B, V,
                     0, LASTPARAM, ALPHA, TC);
        for (int32_t i = 0; i <= LASTPARAM; ++i) r.B[static_cast<size_t>(i)] = B[i];
        r.code = 0;
        r.FITERROR = fitFailed;
    } catch (const std::exception& e) {
        r.code = 1;
        r.FITERROR = true;
        r.message = e.what();
    } catch (...) {
        r.code = 1;
        r.FITERROR = true;
    }
    return r;
}

// MAIN leaves MODEL.REGTYPE at REG_IEXPO in every case and copies names only when the file
// existed. It skips the fit-error hook when run returns code −1.
void MAIN() {
    LASTBVALID = false;
    Settings set;
    set.INFNAME = INFNAME;
    set.GAUSSMODEL = GAUSSMODEL;
    set.MODEL = MODEL;
    set.INTERACTIEF = INTERACTIEF;
    Result r = run(set);
    MODEL.REGTYPE = umodels::REG_IEXPO;
    if (r.namesRead) {
        XNAME = std::move(r.XNAME);
        YNAME = std::move(r.YNAME);
    }
    if (r.code == 0) {
        LASTB = r.B;
        LASTBVALID = true;
    }
    if (r.code != -1) setFitError(r.FITERROR);
}

}  // namespace duiexpfit
