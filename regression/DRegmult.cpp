#include "regression/DRegmult.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "regression/models.h"
#include "regression/pastring.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace DRegmult {

using namespace matrices;

std::string INFNAME;
std::string INTEXT;
bool REPORTTOTEXT = false;
std::string REPORTTEXT;
int32_t PARAMI = 0;
bool INTERACTIEF = false;
int32_t VARIANCEMODEL = 0;
std::function<void(const std::string&)> SHOWMESSAGE;

std::string TITLE, YNAME;
PSTRVECTOR2 XNAME;
int32_t N = 0;
regress::TREGTEST REGTEST;
int32_t ERRCODE = 0;
int32_t RANK = 0;
std::string LASTERROR;

namespace {

void message(const std::string& text) {
    if (INTERACTIEF && SHOWMESSAGE) SHOWMESSAGE(text);
}

// Reads an integer and skips the rest of its line; a count beyond 32 bits is out of range.
template <class In>
int64_t readCount(In& in) {
    const int64_t v = in.readInt();
    in.skipLine();
    return v;
}

template <class In>
int32_t readInput(In& in, std::string& TITLE, PSTRVECTOR2& XNAME, std::string& YNAME, int32_t& N, PMATRIX& X,
                  PVECTOR& Y, PVECTOR& WWW, const PVECTOR& CSTPAR) {
    TITLE = in.readLine();
    const int64_t k = readCount(in);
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
    for (auto& name : XNAME) name.clear();
    for (int32_t j = 1; j <= Nvar; ++j) XNAME[j] = in.readLine();
    YNAME = in.readLine();
    const int64_t n = readCount(in);
    if (n < 1 || n > MAXOBS) {
        LASTERROR = "Number of observations outside 1.." + std::to_string(MAXOBS);
        return -2;
    }
    N = static_cast<int32_t>(n);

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

// Text of the observed value of each row, kept for the next run: the rows of most runs repeat.
struct CachedText {
    double value = 0;
    bool set = false;
    char text[14];
};
std::vector<CachedText> observedTexts;

void appendLine(std::string& out, const std::string& line) {
    out += line;
    out += "\r\n";
}

}  // namespace

std::string REPORTNAME(const std::string& INFNAME) {
    const size_t sep = INFNAME.find_last_of("/\\");
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    const size_t dot = INFNAME.find('.', nameStart);
    return INFNAME.substr(0, dot) + ".out";
}

void READSETTINGS(const std::string& /*INFNAME*/, PVECTOR& CSTPAR) {
    DIMVECTOR(CSTPAR, 1);
    CSTPAR[1] = PARAMI;
}

int32_t READINPUTFILE(const std::string& INFNAME, std::string& TITLE, PSTRVECTOR2& XNAME,
                      std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y, PVECTOR& WWW,
                      const PVECTOR& CSTPAR) {
    if (!rtl::fileExists(INFNAME)) {
        message("niet aangetroffen: " + INFNAME);
        LASTERROR = rtl::kFileNotFound;
        return -1;
    }
    rtl::TextReader in(INFNAME);
    return readInput(in, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
}

int32_t READINPUTTEXT(const std::string& text, const std::string& INFNAME, std::string& TITLE,
                      PSTRVECTOR2& XNAME, std::string& YNAME, int32_t& N, PMATRIX& X, PVECTOR& Y,
                      PVECTOR& WWW, const PVECTOR& CSTPAR) {
    rtl::TextReader in;
    in.openText(text, INFNAME);
    return readInput(in, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
}

void REPORTTEXTOF(std::string& out, const std::string& INFNAME, const std::string& TITLE,
                  const PSTRVECTOR2& XNAME, const std::string& YNAME, int32_t N, const PVECTOR& Y,
                  const PVECTOR& CSTPAR, const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B,
                  const PMATRIX& V, const regress::TREGTEST& TEST) {
    const int32_t NVAR = static_cast<int32_t>(rtl::roundHalfEven(CSTPAR[0]));
    const int32_t First = models::FIRSTPARAM(), Last = models::LASTPARAM();
    PVECTOR SB, T, PROB;
    DIMVECTOR(SB, Last);
    DIMVECTOR(T, Last);
    DIMVECTOR(PROB, Last);
    regress::PARAMTEST(B, V, N, First, Last, SB, T, PROB);

    const std::string eqRule = pastring::STRCHAR(73, '=');
    const std::string dashRule = pastring::STRCHAR(73, '-');
    std::vector<std::string> names;
    for (int32_t i = First; i <= Last; ++i) names.push_back(rtl::padLeft(models::PARAMNAME(i), 5));

    out.clear();
    out.reserve(2048 + static_cast<size_t>(std::max(N, 0)) * 80 +
                static_cast<size_t>(Last - First + 1) * static_cast<size_t>(Last - First + 1) * 16);
    appendLine(out, eqRule);
    out += "Data file  : ";
    appendLine(out, INFNAME);
    out += "Study name : ";
    appendLine(out, TITLE);
    for (int32_t i = 1; i <= NVAR; ++i) {
        out += 'x';
        appendInt(out, i, 0);
        out += "         : ";
        appendLine(out, i <= MAXSTRSIZE ? XNAME[i] : std::string());
    }
    out += "y          : ";
    appendLine(out, YNAME);
    out += "Function   : ";
    appendLine(out, models::FUNCNAME());
    appendLine(out, dashRule);
    appendLine(out, "Parameter    Est.value         Std.dev.        t Student       Prob(>|t|)");
    appendLine(out, dashRule);
    for (int32_t i = First; i <= Last; ++i) {
        out += names[static_cast<size_t>(i - First)];
        out += ' ';
        out += rtl::fmtF64(B[i], 17);
        if (SB[i] > 0.0) {
            out += ' ';
            out += rtl::fmtF64(SB[i], 17);
            out += ' ';
            rtl::appendFixed64(out, T[i], 17, 2);
            out += ' ';
            rtl::appendFixed64(out, PROB[i], 17, 4);
        }
        out += "\r\n";
    }
    appendLine(out, dashRule);
    out += "Number of observations            : n   = ";
    appendInt(out, N, 5);
    out += "\r\nResidual error                    : s   = ";
    rtl::appendFixed64(out, std::sqrt(TEST.VR), 10, 8);
    out += "\r\n";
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
    for (int32_t i = First; i <= Last; ++i) {
        out += "           ";
        out += names[static_cast<size_t>(i - First)];
    }
    out += "\r\n";
    appendLine(out, dashRule);
    for (int32_t i = First; i <= Last; ++i) {
        for (int32_t j = First; j <= Last; ++j) {
            out += "  ";
            out += rtl::fmtF64(V[i][j], 14);
        }
        out += "\r\n";
    }
    appendLine(out, dashRule);
    appendLine(out, "  i        Y obs.       Y calc.      Residual      Std.dev.      Std.res.");
    appendLine(out, dashRule);
    if (observedTexts.size() < static_cast<size_t>(std::max(N, 0)) + 1) observedTexts.resize(static_cast<size_t>(N) + 1);
    CachedText lastS;
    for (int32_t i = 1; i <= N; ++i) {
        const double res = Y[i] - YCALC[i];
        // Without residual spread there is nothing to standardise by: the column shows 0.
        const double stdres = S[i] > 0.0 ? res / S[i] : 0.0;
        appendInt(out, i, 3);
        out += ' ';
        CachedText& y = observedTexts[static_cast<size_t>(i)];
        if (!y.set || std::memcmp(&y.value, &Y[i], sizeof(double)) != 0) {
            const size_t at = out.size();
            rtl::appendFixed64(out, Y[i], 14, 4);
            y.set = out.size() - at == sizeof y.text;
            if (y.set) std::memcpy(y.text, out.data() + at, sizeof y.text);
            std::memcpy(&y.value, &Y[i], sizeof(double));
        } else {
            out.append(y.text, sizeof y.text);
        }
        out += ' ';
        rtl::appendFixed64(out, YCALC[i], 14, 4);
        out += ' ';
        rtl::appendFixed64(out, res, 14, 4);
        out += ' ';
        // the spread is one value for every row of an unweighted fit
        if (!lastS.set || std::memcmp(&lastS.value, &S[i], sizeof(double)) != 0) {
            const size_t at = out.size();
            rtl::appendFixed64(out, S[i], 14, 4);
            lastS.set = out.size() - at == sizeof lastS.text;
            if (lastS.set) std::memcpy(lastS.text, out.data() + at, sizeof lastS.text);
            std::memcpy(&lastS.value, &S[i], sizeof(double));
        } else {
            out.append(lastS.text, sizeof lastS.text);
        }
        out += ' ';
        rtl::appendFixed64(out, stdres, 14, 4);
        out += "\r\n";
    }
    appendLine(out, eqRule);
}

void WRITEOUTPUTFILE(const std::string& INFNAME, const std::string& TITLE, const PSTRVECTOR2& XNAME,
                     const std::string& YNAME, int32_t N, const PVECTOR& Y, const PVECTOR& CSTPAR,
                     const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B, const PMATRIX& V,
                     const regress::TREGTEST& TEST) {
    std::string text;
    REPORTTEXTOF(text, INFNAME, TITLE, XNAME, YNAME, N, Y, CSTPAR, YCALC, S, B, V, TEST);
    const std::string reportName = REPORTNAME(INFNAME);
    rtl::TextWriter out(reportName);
    out.write(text);
    out.close();
    message("Results written to file " + reportName);
}

int32_t MAIN() {
    LASTERROR.clear();
    REPORTTEXT.clear();
    RANK = 0;
    PVECTOR CSTPAR, THETA, B, YCALC, S, Y, WWW;
    PMATRIX V, X;
    const PVECTOR Z, B_MIN, B_MAX;  // not read by the linear model

    READSETTINGS(INFNAME, CSTPAR);
    int32_t rc;
    bool raised = false;
    try {
        rc = INTEXT.empty() ? READINPUTFILE(INFNAME, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR)
                            : READINPUTTEXT(INTEXT, INFNAME, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
    } catch (const rtl::RunError& e) {
        LASTERROR = e.message();
        rc = -1;
        raised = true;  // the input error itself is the message (LASTERROR)
    }
    if (rc != 0) {
        if (!raised) message("Error reading file " + INFNAME);
        ERRCODE = rc == -2 ? MAT_BAD_ARG : RUN_INPUT_ERROR;
        return ERRCODE;
    }

    models::INITMODEL(models::REG_MULT, VARIANCEMODEL, CSTPAR);
    DIMVECTOR(THETA, models::LASTVARPARAM());
    DIMVECTOR(B, models::LASTPARAM());
    DIMMATRIX(V, models::LASTPARAM(), models::LASTPARAM());
    DIMVECTOR(YCALC, N);
    DIMVECTOR(S, N);

    ERRCODE = models::WLSFIT(Z, X, Y, WWW, N, true, 1, 0.1, THETA, B, B_MIN, B_MAX, V, YCALC, S,
                             REGTEST);
    if (ERRCODE == 0) RANK = regress::RANK;
    if (ERRCODE == 0 && REPORTTOTEXT) {
        REPORTTEXTOF(REPORTTEXT, INFNAME, TITLE, XNAME, YNAME, N, Y, CSTPAR, YCALC, S, B, V, REGTEST);
    } else if (ERRCODE == 0) {
        WRITEOUTPUTFILE(INFNAME, TITLE, XNAME, YNAME, N, Y, CSTPAR, YCALC, S, B, V, REGTEST);
    } else if (ERRCODE == MAT_SINGUL) {
        message("Singular matrix !");
        LASTERROR = "Singular matrix !";
    } else if (ERRCODE == MAT_NON_CONV) {
        message("Non-convergence of SVD algorithm !");
        LASTERROR = "Non-convergence of SVD algorithm !";
    } else {
        LASTERROR = "Fit refused";
    }
    return ERRCODE;
}

}  // namespace DRegmult
