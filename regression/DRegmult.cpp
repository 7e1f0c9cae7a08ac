/*
 * Fits a multiple linear regression y = b0 + b1·x1 + … to a text data set and renders a
 * fixed-width report of the fit. MAIN takes its settings from the module globals, parses the data
 * (a file, or INTEXT when set) into 1-based catalogue vectors, and repacks them as 0-based columns
 * in Data for run. run fits an unweighted SVD fit directly and sends any weighted fit, or any
 * other algorithm, through the model catalogue; both paths end in reportText. reportText fills a
 * caller-owned Work whose buffers and row cache persist between reports. MAIN then stores the
 * tests and rank in globals and keeps the report in REPORTTEXT or writes it beside the input as a
 * ".out" file.
 */
#include "regression/DRegmult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "regression/fitmult.h"
#include "regression/fmath.h"
#include "regression/models.h"
#include "regression/pastring.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace DRegmult {

using namespace matrices;

// Input file name; it also names the report file and appears in the report header.
std::string INFNAME;
// When non-empty, this text is parsed instead of reading INFNAME.
std::string INTEXT;
// True keeps the report in REPORTTEXT and writes no file.
bool REPORTTOTEXT = false;
std::string REPORTTEXT;
// A value of 1 adds the constant term b0; it is passed on through CSTPAR[1].
int32_t PARAMI = 0;
// Gates every message: with it false, or with no hook set, nothing is shown.
bool INTERACTIEF = false;
// 0 allows the direct SVD path; values 1..5 also make each data row carry a weight.
int32_t VARIANCEMODEL = 0;
std::function<void(const std::string&)> messageHook;

// Results of the last MAIN; REGTEST and RANK change only when the fit succeeds.
std::string TITLE, YNAME;
PSTRVECTOR2 XNAME;
int32_t N = 0;
regress::TREGTEST REGTEST;
int32_t ERRCODE = 0;
int32_t RANK = 0;
std::string LASTERROR;

namespace {

// LASTERROR is set separately by the callers, so errors are recorded even when nothing is shown.
void message(const std::string& text) {
    if (INTERACTIEF && messageHook) messageHook(text);
}

// Reads an integer and skips the rest of its line; a count beyond 32 bits is out of range.
template <class In>
int64_t readCount(In& in) {
    // The int64 result lets callers range-check the count before narrowing it; anything after the
    // number on that line is skipped.
    const int64_t v = in.readInt();
    in.skipLine();
    return v;
}

// Layout: title line; count k of columns including y; k−1 x-name lines; a y-name line; the
// observation count n; then n rows holding x1..xk−1, y and, for variance models 1..5, a weight.
// Returns 0, −1 (fewer than two columns) or −2 (too many variables or observations; MAIN maps −2
// to MAT_BAD_ARG). Example: k = 3 gives Nvar = 2 and rows "x1 x2 y".
template <class In>
int32_t readInput(In& in, std::string& TITLE, PSTRVECTOR2& XNAME, std::string& YNAME, int32_t& N, PMATRIX& X,
                  PVECTOR& Y, PVECTOR& WWW, const PVECTOR& CSTPAR) {
    TITLE = in.readLine();
    const int64_t k = readCount(in);
    // With one column, y would have no regressor. This is the only input error that is also
    // announced through message.
    if (k < 2) {
        message("Data file must contain at least 2 variables !");
        LASTERROR = "Data file must contain at least 2 variables !";
        return -1;
    }
    if (k - 1 > MAXSTRSIZE) {
        LASTERROR = "More than " + std::to_string(MAXSTRSIZE) + " variables";
        return -2;
    }
    const int32_t Nvar = static_cast<int32_t>(k - 1);
    // Clears names left by an earlier read so that none of them outlives it.
    for (auto& name : XNAME) name.clear();
    for (int32_t j = 1; j <= Nvar; ++j) XNAME[j] = in.readLine();
    YNAME = in.readLine();
    const int64_t n = readCount(in);
    if (n < 1 || n > MAXOBS) {
        LASTERROR = "Number of observations outside 1.." + std::to_string(MAXOBS);
        return -2;
    }
    N = static_cast<int32_t>(n);

    // X is indexed [variable][observation], both counted from 1.
    DIMMATRIX(X, Nvar, N);
    DIMVECTOR(Y, N);
    DIMVECTOR(WWW, N);
    const bool weightColumn = VARIANCEMODEL >= 1 && VARIANCEMODEL <= 5;
    for (int32_t i = 1; i <= N; ++i) {
        for (int32_t j = 1; j <= Nvar; ++j) X[j][i] = in.readReal();
        Y[i] = in.readReal();
        if (weightColumn) WWW[i] = in.readReal();
        in.skipLine();
    }
    in.close();
    // CSTPAR[0] carries the variable count on to INITMODEL and to MAIN, which rounds it back to an
    // integer.
    CSTPAR[0] = Nvar;
    return 0;
}

// v right-aligned in w, as rtl::fmtInt.
void appendInt(std::string& out, int64_t v, int w) {
    char b[24];
    const auto r = std::to_chars(b, b + sizeof b, v);
    const auto n = static_cast<size_t>(r.ptr - b);
    if (n < static_cast<size_t>(w)) out.append(static_cast<size_t>(w) - n, ' ');
    out.append(b, n);
}

// Report lines always end in CR LF, whatever the platform.
void appendLine(std::string& out, const std::string& line) {
    out += line;
    out += "\r\n";
}

// The parts of a report; vectors from index 0 (B and V over First..Last, row-major).
struct ReportInput {
    const std::string* INFNAME;
    const std::string* TITLE;
    const std::string* XNAME;  // NVAR names
    int32_t NVAR;
    const std::string* YNAME;
    std::string FUNCNAME;
    int32_t N, First, Last;
    // Passed with the parameter count to estimatedParameters to set the Student degrees of
    // freedom.
    int32_t Estimated;  // parameters the fit estimated (its rank), for the degrees of freedom
    const double *Y, *YCALC, *S, *B, *V;
    const regress::TREGTEST* TEST;
};

// out is rebuilt from scratch. work holds the per-parameter test arrays and the cache of
// observed-value text, so one Work must not serve two reports at the same time.
void reportText(std::string& out, const ReportInput& in, Work& work) {
    const int32_t First = in.First, Last = in.Last, N = in.N;
    const auto np = static_cast<size_t>(Last - First + 1);
    // PARAMTEST
    work.sb.resize(np);
    work.t.resize(np);
    work.prob.resize(np);
    // Degrees of freedom for the t tests: N less the parameters that estimatedParameters counts.
    const int32_t NU = N - regress::estimatedParameters(static_cast<int32_t>(np), in.Estimated);
    for (size_t i = 0; i < np; ++i) {
        const double vii = in.V[i * np + i];
        // A zero or negative variance gives no standard deviation. The row then gets t = 0 and
        // prob = 1, and the table shows only its estimate.
        if (vii > 0.0) {
            work.sb[i] = std::sqrt(vii);
            work.t[i] = in.B[i] / work.sb[i];
            work.prob[i] = fmath::PSTUDENT(NU, work.t[i]);
        } else {
            work.sb[i] = 0.0;
            work.t[i] = 0.0;
            work.prob[i] = 1.0;
        }
    }
    const regress::TREGTEST& TEST = *in.TEST;

    static const std::string eqRule(73, '='), dashRule(73, '-');
    // Writes "b<i>" right-aligned in 5 columns. The buffer holds four spaces and "b", the digits
    // go after the "b", and len counts the "b" plus its digits. Example: i = 3 gives len 2 and "
    // b3"; i = 12 gives "  b12"; four or more digits get no padding.
    auto name = [&](int32_t i) {
        char b[16] = "    b";
        auto r = std::to_chars(b + 5, b + sizeof b, i);
        const auto len = static_cast<size_t>(r.ptr - (b + 4));  // "b" and the digits
        out.append(len >= 5 ? 0 : 5 - len, ' ');
        out.append(b + 4, len);
    };

    out.clear();
    // Only a size guess to limit regrowth; the text may exceed it.
    out.reserve(2048 + static_cast<size_t>(std::max(N, 0)) * 80 + np * np * 16);
    appendLine(out, eqRule);
    out += "Data file  : ";
    appendLine(out, *in.INFNAME);
    out += "Study name : ";
    appendLine(out, *in.TITLE);
    for (int32_t i = 1; i <= in.NVAR; ++i) {
        out += 'x';
        appendInt(out, i, 0);
        out += "         : ";
        // Names beyond MAXSTRSIZE print as an empty line.
        appendLine(out, i <= MAXSTRSIZE ? in.XNAME[i - 1] : std::string());
    }
    out += "y          : ";
    appendLine(out, *in.YNAME);
    out += "Function   : ";
    appendLine(out, in.FUNCNAME);
    appendLine(out, dashRule);
    appendLine(out, "Parameter    Est.value         Std.dev.        t Student       Prob(>|t|)");
    appendLine(out, dashRule);
    for (size_t i = 0; i < np; ++i) {
        name(First + static_cast<int32_t>(i));
        out += ' ';
        out += rtl::fmtF64(in.B[i], 17);
        // The standard deviation, t and probability columns appear only for a positive variance,
        // so that row is shorter.
        if (work.sb[i] > 0.0) {
            out += ' ';
            out += rtl::fmtF64(work.sb[i], 17);
            out += ' ';
            rtl::appendFixed64(out, work.t[i], 17, 2);
            out += ' ';
            rtl::appendFixed64(out, work.prob[i], 17, 4);
        }
        out += "\r\n";
    }
    appendLine(out, dashRule);
    out += "Number of observations            : n   = ";
    appendInt(out, N, 5);
    out += "\r\nResidual error                    : s   = ";
    rtl::appendFixed64(out, std::sqrt(TEST.VR), 10, 8);
    out += "\r\n";
    // Each coefficient of determination is printed only when it lies in 0..1; any other value
    // leaves its line out.
    if (TEST.R2 >= 0.0 && TEST.R2 <= 1.0) {
        out += "Coefficient of determination      : r2  = ";
        rtl::appendFixed64(out, TEST.R2, 10, 8);
        out += "\r\n";
    }
    if (TEST.R2A >= 0.0 && TEST.R2A <= 1.0) {
        out += "Adjusted coeff. of determination  : r2a = ";
        rtl::appendFixed64(out, TEST.R2A, 10, 8);
        out += "\r\n";
    }
    out += "Variance ratio (explained/resid.) : F   = ";
    rtl::appendFixed64(out, TEST.F, 10, 4);
    out += "    Prob(>F) = ";
    rtl::appendFixed64(out, TEST.PROB, 6, 4);
    out += "\r\n";
    appendLine(out, dashRule);
    appendLine(out, "Variance-Covariance Matrix of estimated parameters");
    for (size_t i = 0; i < np; ++i) {
        out += "           ";
        name(First + static_cast<int32_t>(i));
    }
    out += "\r\n";
    appendLine(out, dashRule);
    for (size_t i = 0; i < np; ++i) {
        for (size_t j = 0; j < np; ++j) {
            out += "  ";
            out += rtl::fmtF64(in.V[i * np + j], 14);
        }
        out += "\r\n";
    }
    appendLine(out, dashRule);
    appendLine(out, "  i        Y obs.       Y calc.      Residual      Std.dev.      Std.res.");
    appendLine(out, dashRule);
    const auto rows = static_cast<size_t>(std::max(N, 0));
    // The cache only grows: each row has a flag, the last value formatted and a 14-character slot,
    // and rows left from a larger earlier report stay.
    if (work.observedSet.size() < rows) {
        work.observedSet.resize(rows, 0);
        work.observedValue.resize(rows, 0.0);
        work.observedText.resize(rows * 14, ' ');
    }
    double lastS = 0.0;
    bool lastSSet = false;
    char lastSText[14];
    for (int32_t i = 1; i <= N; ++i) {
        const auto r = static_cast<size_t>(i - 1);
        const double y = in.Y[r], yc = in.YCALC[r], sd = in.S[r];
        const double res = y - yc;
        // Without residual spread there is nothing to standardise by: the column shows 0.
        const double stdres = sd > 0.0 ? res / sd : 0.0;
        appendInt(out, i, 3);
        out += ' ';
        char* cached = work.observedText.data() + r * 14;
        // The bits of y are compared, so cached text is reused only for exactly the same value.
        // For example, 0.0 and −0.0 differ, and a NaN can match itself. Repeated reports of the
        // same data skip reformatting this column.
        if (!work.observedSet[r] || std::memcmp(&work.observedValue[r], &y, sizeof(double)) != 0) {
            const size_t at = out.size();
            rtl::appendFixed64(out, y, 14, 4);
            // Text is cached only when it filled exactly 14 characters. A wider result will not
            // fit the slot and is formatted again each time.
            work.observedSet[r] = out.size() - at == 14;
            if (work.observedSet[r]) std::memcpy(cached, out.data() + at, 14);
            std::memcpy(&work.observedValue[r], &y, sizeof(double));
        } else {
            out.append(cached, 14);
        }
        out += ' ';
        rtl::appendFixed64(out, yc, 14, 4);
        out += ' ';
        rtl::appendFixed64(out, res, 14, 4);
        out += ' ';
        // the spread is one value for every row of an unweighted fit
        if (!lastSSet || std::memcmp(&lastS, &sd, sizeof(double)) != 0) {
            const size_t at = out.size();
            rtl::appendFixed64(out, sd, 14, 4);
            lastSSet = out.size() - at == 14;
            if (lastSSet) std::memcpy(lastSText, out.data() + at, 14);
            std::memcpy(&lastS, &sd, sizeof(double));
        } else {
            out.append(lastSText, 14);
        }
        out += ' ';
        rtl::appendFixed64(out, stdres, 14, 4);
        out += "\r\n";
    }
    appendLine(out, eqRule);
}

// The tests of an unweighted fit over observations 1..N with NPAR parameters of which the fit
// estimated RANK, and V (NPAR x NPAR, row-major) scaled by the residual variance, as
// regress::GENREGTEST does them.
void regTest(const double* Y, const double* YCALC, int32_t N, int32_t NPAR, int32_t RANK, double* V,
             regress::TREGTEST& TEST) {
    // Takes V unscaled and scales it in place. Y and YCALC are read from index 0.
    const int32_t NOBS = N;
    const int32_t ESTIMATED = regress::estimatedParameters(NPAR, RANK);
    double SST = 0.0, SSR = 0.0, SSE = 0.0;
    // With no more observations than estimated parameters, the three sums stay 0 and setRegTest
    // receives zeros.
    if (NOBS > ESTIMATED) {
        double sum = 0.0;
        for (int32_t i = 0; i < N; ++i) sum = sum + Y[i];
        const double YBAR = sum / N;
        for (int32_t i = 0; i < N; ++i) {
            const double d = Y[i] - YBAR;
            SST = SST + d * d;
            const double e = YCALC[i] - YBAR;
            SSR = SSR + e * e;
            const double f = Y[i] - YCALC[i];
            SSE = SSE + f * f;
        }
    }
    regress::setRegTest(NOBS, ESTIMATED, SST, SSR, SSE, TEST);
    const auto np = static_cast<size_t>(NPAR);
    // Only the upper triangle is read; each scaled entry is mirrored below, so V ends symmetric.
    // Example: VR = 4 multiplies every variance by 4, which doubles each standard deviation.
    for (size_t i = 0; i < np; ++i)
        for (size_t j = i; j < np; ++j) {
            V[i * np + j] = V[i * np + j] * TEST.VR;
            V[j * np + i] = V[i * np + j];
        }
}

// B and V over First.. (np parameters) of the catalogue's vectors, from index 0, V row-major.
void packFit(const PVECTOR& B, const PMATRIX& V, int32_t First, size_t np, std::vector<double>& b,
             std::vector<double>& v) {
    // The catalogue's vectors start at First (0 with a constant term); the packed copies start at
    // 0.
    b.assign(np, 0.0);
    v.assign(np * np, 0.0);
    for (size_t i = 0; i < np; ++i) {
        b[i] = B[First + static_cast<int32_t>(i)];
        for (size_t j = 0; j < np; ++j) v[i * np + j] = V[First + static_cast<int32_t>(i)][First + static_cast<int32_t>(j)];
    }
}

// The report file of the input name, and its message.
void writeReport(const std::string& INFNAME, const std::string& text) {
    const std::string reportName = reportFileName(INFNAME);
    rtl::TextWriter out(reportName);
    out.write(text);
    out.close();
    message("Results written to file " + reportName);
}

// Only singular matrices and SVD non-convergence have their own text. Every other code,
// MAT_BAD_ARG included, reads "Fit refused".
const char* failText(int32_t code) {
    if (code == MAT_SINGUL) return "Singular matrix !";
    if (code == MAT_NON_CONV) return "Non-convergence of SVD algorithm !";
    return "Fit refused";
}

// A weighted run, or one by Gauss-Jordan: through the model catalogue, as MAIN always did.
void runCatalogue(const Settings& set, const Data& d, Result& result, Work& work, bool withReport) {
    PVECTOR CSTPAR, THETA, B, YCALC, S, Y, WWW;
    PMATRIX V, X;
    // Left unallocated, these are handed to WLSFIT as they are.
    const PVECTOR Z, B_MIN, B_MAX;
    DIMVECTOR(CSTPAR, 1);
    // Same CSTPAR layout as READSETTINGS and readInput build: [1] is the constant switch, [0] the
    // variable count.
    CSTPAR[1] = set.PARAMI;
    CSTPAR[0] = d.NVAR;
    DIMMATRIX(X, d.NVAR, d.N);
    DIMVECTOR(Y, d.N);
    DIMVECTOR(WWW, d.N);
    // Copies the 0-based Data into the 1-based arrays the catalogue expects; without d.W the
    // weights are not copied.
    for (int32_t i = 1; i <= d.N; ++i) {
        for (int32_t j = 1; j <= d.NVAR; ++j) X[j][i] = d.X[static_cast<size_t>(j - 1)][i - 1];
        Y[i] = d.Y[i - 1];
        if (d.W) WWW[i] = d.W[i - 1];
    }
    models::INITMODEL(models::REG_MULT, set.VARIANCEMODEL, CSTPAR);
    // The sizes come from the catalogue, so INITMODEL must run first.
    DIMVECTOR(THETA, models::LASTVARPARAM());
    DIMVECTOR(B, models::LASTPARAM());
    DIMMATRIX(V, models::LASTPARAM(), models::LASTPARAM());
    DIMVECTOR(YCALC, d.N);
    DIMVECTOR(S, d.N);
    result.code = models::WLSFIT(Z, X, Y, WWW, d.N, true, 1, 0.1, THETA, B, B_MIN, B_MAX, V, YCALC, S, result.test);
    const int32_t First = models::FIRSTPARAM(), Last = models::LASTPARAM();
    result.p = Last - First + 1;
    // The rank is read from the global regress::RANK that the fit leaves. On failure, all p
    // parameters are reported as the rank.
    result.rank = result.code == MAT_OK ? regress::estimatedParameters(result.p, regress::RANK) : result.p;
    if (result.code != MAT_OK) {
        result.message = failText(result.code);
        return;
    }
    if (!withReport) return;
    packFit(B, V, First, static_cast<size_t>(result.p), work.b, work.v);
    const ReportInput in{&set.INFNAME, &d.TITLE, d.XNAME.data(), d.NVAR, &d.YNAME, models::FUNCNAME(), d.N, First, Last,
                         result.rank, Y.data() + 1, YCALC.data() + 1, S.data() + 1, work.b.data(), work.v.data(), &result.test};
    reportText(result.report, in, work);
}

}  // namespace

// Resets result, so nothing from an earlier call carries over. result.p is set before routing: the
// catalogue path overwrites it, while the SVD path keeps it.
void run(const Settings& set, const Data& d, Result& result, Work& work, bool withReport) {
    result.code = RUN_OK;
    result.message.clear();
    result.report.clear();
    result.test = regress::TREGTEST();
    result.n = d.N;
    // PARAMI 1 places the intercept b0 at index 0. Example: NVAR = 3 gives First 0, Last 3, p 4
    // with the constant, and p 3 without it.
    const bool CONSTERM = set.PARAMI == 1;
    const int32_t First = CONSTERM ? 0 : 1, Last = d.NVAR;
    result.p = Last - First + 1;
    result.rank = 0;
    if (set.VARIANCEMODEL != 0 || regress::REGALGO != regress::SVD) {
        runCatalogue(set, d, result, work, withReport);
        return;
    }
    // Rejects a missing Y, too few columns, no parameter to fit, or N outside 1..MAX_FLT, before
    // any work is done.
    if (d.N < 1 || d.N > MAX_FLT || Last < First || static_cast<int32_t>(d.X.size()) < d.NVAR || !d.Y) {
        result.code = MAT_BAD_ARG;
        result.message = failText(result.code);
        return;
    }
    const auto np = static_cast<size_t>(result.p);
    const auto n = static_cast<size_t>(d.N);
    work.b.resize(np);
    work.v.resize(np * np);
    result.code = regress::svdMulfitCols(d.X.data(), d.Y, d.N, d.NVAR, CONSTERM, work.b.data(), work.v.data(),
                                          result.rank, work.fit);
    if (result.code != MAT_OK) {
        result.message = failText(result.code);
        return;
    }
    // fitted values as the model function forms them: b0, then each term in turn
    work.ycalc.resize(n);
    double* yc = work.ycalc.data();
    const double b0 = CONSTERM ? work.b[0] : 0.0;
    for (size_t k = 0; k < n; ++k) yc[k] = b0;
    for (int32_t i = 1; i <= d.NVAR; ++i) {
        // The slope of x_i sits at i − First: b[i] with a constant, b[i−1] without. Example: NVAR
        // = 2 with a constant gives yc = b0 + b1·x1 + b2·x2.
        const double bi = work.b[static_cast<size_t>(i - First)];
        const double* xi = d.X[static_cast<size_t>(i - 1)];
        for (size_t k = 0; k < n; ++k) yc[k] = yc[k] + bi * xi[k];
    }
    // The SVD covariance is scaled by the residual variance here, before any report is formatted.
    regTest(d.Y, yc, d.N, result.p, result.rank, work.v.data(), result.test);
    if (withReport) formatReport(set, d, result, work);
}

void formatReport(const Settings& set, const Data& d, Result& result, Work& work) {
    // Does nothing after a failed fit or when a report already exists, so calling it after run(…,
    // true) changes nothing. It reads the b, v and ycalc that the direct path of run left in work.
    if (result.code != RUN_OK || !result.report.empty()) return;
    const bool CONSTERM = set.PARAMI == 1;
    const auto n = static_cast<size_t>(d.N);
    // An unweighted fit has one residual spread, sqrt(VR), for every row.
    work.s.assign(n, std::sqrt(result.test.VR));
    const ReportInput in{&set.INFNAME, &d.TITLE, d.XNAME.data(), d.NVAR, &d.YNAME, fitmult::funcNameOf(d.NVAR, CONSTERM),
                         d.N, CONSTERM ? 0 : 1, d.NVAR, result.rank, d.Y, work.ycalc.data(), work.s.data(), work.b.data(),
                         work.v.data(), &result.test};
    reportText(result.report, in, work);
}

// Cuts at the first dot of the file-name part only, so dots in folders do not count. Examples:
// "data/run.1.txt" becomes "data/run.out", and a name with no dot simply gains ".out".
std::string reportFileName(const std::string& INFNAME) {
    const size_t sep = INFNAME.find_last_of("/\\");
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t dot = INFNAME.find('.', nameStart);
    return INFNAME.substr(0, dot) + ".out";
}

// The file name is not read; the constant switch comes from the global PARAMI.
void READSETTINGS(const std::string& /*INFNAME*/, PVECTOR& CSTPAR) {
    DIMVECTOR(CSTPAR, 1);
    CSTPAR[1] = PARAMI;
}

int32_t READINPUTFILE(const std::string& INFNAME, std::string& TITLE, PSTRVECTOR2& XNAME,
                      std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y, PVECTOR& WWW,
                      const PVECTOR& CSTPAR) {
    // A missing file returns −1 before any reading, with LASTERROR set to the library's not-found
    // text.
    if (!rtl::fileExists(INFNAME)) {
        message("niet aangetroffen: " + INFNAME);
        LASTERROR = rtl::kFileNotFound;
        return -1;
    }
    rtl::TextReader in(INFNAME);
    return readInput(in, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
}

int32_t readInputText(const std::string& text, const std::string& INFNAME, std::string& TITLE,
                      PSTRVECTOR2& XNAME, std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y,
                      PVECTOR& WWW, const PVECTOR& CSTPAR) {
    // The text is parsed by the same reader as a file, so its format and errors are the same.
    rtl::TextReader in;
    in.openText(text, INFNAME);
    return readInput(in, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
}

void reportTextOf(std::string& out, const std::string& INFNAME, const std::string& TITLE,
                  const PSTRVECTOR2& XNAME, const std::string& YNAME, int32_t N, const PVECTOR& Y,
                  const PVECTOR& CSTPAR, const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B,
                  const PMATRIX& V, const regress::TREGTEST& TEST) {
    // This one Work is shared by every call, so the row cache carries from one call to the next.
    static Work work;  // the unit's own runs: one at a time
    // The count travels as a double in CSTPAR[0] and is rounded back here.
    const int32_t NVAR = static_cast<int32_t>(rtl::roundHalfEven(CSTPAR[0]));
    const int32_t First = models::FIRSTPARAM(), Last = models::LASTPARAM();
    std::vector<double> b, v;
    packFit(B, V, First, static_cast<size_t>(std::max(Last - First + 1, 0)), b, v);
    // XNAME counts from 1, hence the +1. The names are capped at MAXSTRSIZE, and 0 is passed as
    // the estimated count.
    const ReportInput in{&INFNAME, &TITLE, XNAME.data() + 1, std::min(NVAR, MAXSTRSIZE), &YNAME, models::FUNCNAME(), N, First, Last,
                         0, Y.data() + 1, YCALC.data() + 1, S.data() + 1, b.data(), v.data(), &TEST};
    reportText(out, in, work);
}

void WRITEOUTPUTFILE(const std::string& INFNAME, const std::string& TITLE, const PSTRVECTOR2& XNAME,
                     const std::string& YNAME, int32_t N, const PVECTOR& Y, const PVECTOR& CSTPAR,
                     const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B, const PMATRIX& V,
                     const regress::TREGTEST& TEST) {
    std::string text;
    reportTextOf(text, INFNAME, TITLE, XNAME, YNAME, N, Y, CSTPAR, YCALC, S, B, V, TEST);
    writeReport(INFNAME, text);
}

int32_t MAIN() {
    LASTERROR.clear();
    REPORTTEXT.clear();
    RANK = 0;
    PVECTOR CSTPAR, Y, WWW;
    PMATRIX X;

    // CSTPAR must exist before the read, because readInput stores the variable count in CSTPAR[0].
    READSETTINGS(INFNAME, CSTPAR);
    int32_t rc;
    bool raised = false;
    try {
        rc = INTEXT.empty() ? READINPUTFILE(INFNAME, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR)
                            : readInputText(INTEXT, INFNAME, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
    } catch (const rtl::RunError& e) {
        LASTERROR = e.message();
        rc = -1;
        // No "Error reading file" message follows, because the reader's own error text is already
        // in LASTERROR.
        raised = true;  // the input error itself is the message (LASTERROR)
    }
    if (rc != 0) {
        if (!raised) message("Error reading file " + INFNAME);
        // −2 maps to MAT_BAD_ARG; −1 and errors raised while reading map to RUN_INPUT_ERROR.
        ERRCODE = rc == -2 ? MAT_BAD_ARG : RUN_INPUT_ERROR;
        return ERRCODE;
    }
    // the catalogue keeps the multiple linear model selected, as after every run
    models::INITMODEL(models::REG_MULT, VARIANCEMODEL, CSTPAR);

    static Work work;  // MAIN runs one at a time
    Settings set;
    set.INFNAME = INFNAME;
    set.PARAMI = PARAMI;
    set.VARIANCEMODEL = VARIANCEMODEL;
    Data d;
    d.TITLE = TITLE;
    d.YNAME = YNAME;
    d.NVAR = static_cast<int32_t>(rtl::roundHalfEven(CSTPAR[0]));
    d.N = N;
    // XNAME counts from 1, while Data's names and columns count from 0.
    d.XNAME.assign(XNAME.begin() + 1, XNAME.begin() + 1 + d.NVAR);
    // Each column pointer skips index 0 and views X's own storage, so X, Y and WWW must outlive
    // run.
    for (int32_t j = 1; j <= d.NVAR; ++j) d.X.push_back(X[j].data() + 1);
    d.Y = Y.data() + 1;
    // d.W is always set here; without a weight column it points at WWW as allocated.
    d.W = WWW.data() + 1;
    Result result;
    run(set, d, result, work, true);
    ERRCODE = result.code;
    // On failure the previous REGTEST and RANK are kept.
    if (ERRCODE == 0) {
        REGTEST = result.test;
        RANK = result.rank;
    }
    if (ERRCODE == 0 && REPORTTOTEXT) {
        REPORTTEXT = std::move(result.report);
    } else if (ERRCODE == 0) {
        writeReport(INFNAME, result.report);
    } else {
        // Only these two failures are shown to the user; every failure's text goes to LASTERROR.
        if (ERRCODE == MAT_SINGUL || ERRCODE == MAT_NON_CONV) message(result.message);
        LASTERROR = result.message;
    }
    return ERRCODE;
}

}  // namespace DRegmult
