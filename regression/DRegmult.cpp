#include "regression/DRegmult.h"

#include <cmath>

#include "regression/models.h"
#include "regression/pastring.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace DRegmult {

using namespace matrices;

std::string INFNAME;
int32_t PARAMI = 0;
bool INTERACTIEF = false;
int32_t VARIANCEMODEL = 0;
std::function<void(const std::string&)> SHOWMESSAGE;

std::string TITLE, YNAME;
PSTRVECTOR2 XNAME;
int32_t N = 0;
regress::TREGTEST REGTEST;
int32_t ERRCODE = 0;
std::string LASTERROR;

namespace {

void message(const std::string& text) {
    if (INTERACTIEF && SHOWMESSAGE) SHOWMESSAGE(text);
}

// Reads an integer and skips the rest of its line; a count beyond 32 bits is out of range.
int64_t readCount(rtl::TextReader& in) {
    const int64_t v = in.readInt();
    in.skipLine();
    return v;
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

void WRITEOUTPUTFILE(const std::string& INFNAME, const std::string& TITLE, const PSTRVECTOR2& XNAME,
                     const std::string& YNAME, int32_t N, const PVECTOR& Y, const PVECTOR& CSTPAR,
                     const PVECTOR& YCALC, const PVECTOR& S, const PVECTOR& B, const PMATRIX& V,
                     const regress::TREGTEST& TEST) {
    const int32_t NVAR = static_cast<int32_t>(rtl::roundHalfEven(CSTPAR[0]));
    const int32_t First = models::FIRSTPARAM(), Last = models::LASTPARAM();
    PVECTOR SB, T, PROB;
    DIMVECTOR(SB, Last);
    DIMVECTOR(T, Last);
    DIMVECTOR(PROB, Last);
    regress::PARAMTEST(B, V, N, First, Last, SB, T, PROB);

    const std::string reportName = REPORTNAME(INFNAME);
    const std::string eqRule = pastring::STRCHAR(73, '=');
    const std::string dashRule = pastring::STRCHAR(73, '-');

    rtl::TextWriter out(reportName);
    std::string line;
    line.reserve(160);
    out.writeln(eqRule);
    out.writeln("Data file  : " + INFNAME);
    out.writeln("Study name : " + TITLE);
    for (int32_t i = 1; i <= NVAR; ++i)
        out.writeln("x" + std::to_string(i) + "         : " + (i <= MAXSTRSIZE ? XNAME[i] : std::string()));
    out.writeln("y          : " + YNAME);
    out.writeln("Function   : " + models::FUNCNAME());
    out.writeln(dashRule);
    out.writeln("Parameter    Est.value         Std.dev.        t Student       Prob(>|t|)");
    out.writeln(dashRule);
    for (int32_t i = First; i <= Last; ++i) {
        line = rtl::padLeft(models::PARAMNAME(i), 5);
        line += ' ';
        line += rtl::fmtF64(B[i], 17);
        if (SB[i] > 0.0) {
            line += ' ';
            line += rtl::fmtF64(SB[i], 17);
            line += ' ';
            line += rtl::fmtFixed64(T[i], 17, 2);
            line += ' ';
            line += rtl::fmtFixed64(PROB[i], 17, 4);
        }
        out.writeln(line);
    }
    out.writeln(dashRule);
    out.writeln("Number of observations            : n   = " + rtl::fmtInt(N, 5));
    out.writeln("Residual error                    : s   = " + rtl::fmtFixed64(std::sqrt(TEST.VR), 10, 8));
    if (TEST.R2 >= 0.0 && TEST.R2 <= 1.0)
        out.writeln("Coefficient of determination      : r2  = " + rtl::fmtFixed64(TEST.R2, 10, 8));
    if (TEST.R2A >= 0.0 && TEST.R2A <= 1.0)
        out.writeln("Adjusted coeff. of determination  : r2a = " + rtl::fmtFixed64(TEST.R2A, 10, 8));
    out.writeln("Variance ratio (explained/resid.) : F   = " + rtl::fmtFixed64(TEST.F, 10, 4) +
                "    Prob(>F) = " + rtl::fmtFixed64(TEST.PROB, 6, 4));
    out.writeln(dashRule);
    out.writeln("Variance-Covariance Matrix of estimated parameters");
    line.clear();
    for (int32_t i = First; i <= Last; ++i) {
        line += "           ";
        line += rtl::padLeft(models::PARAMNAME(i), 5);
    }
    out.writeln(line);
    out.writeln(dashRule);
    for (int32_t i = First; i <= Last; ++i) {
        line.clear();
        for (int32_t j = First; j <= Last; ++j) {
            line += "  ";
            line += rtl::fmtF64(V[i][j], 14);
        }
        out.writeln(line);
    }
    out.writeln(dashRule);
    out.writeln("  i        Y obs.       Y calc.      Residual      Std.dev.      Std.res.");
    out.writeln(dashRule);
    for (int32_t i = 1; i <= N; ++i) {
        const double res = Y[i] - YCALC[i];
        // Without residual spread there is nothing to standardise by: the column shows 0.
        const double stdres = S[i] > 0.0 ? res / S[i] : 0.0;
        line = rtl::fmtInt(i, 3);
        line += ' ';
        line += rtl::fmtFixed64(Y[i], 14, 4);
        line += ' ';
        line += rtl::fmtFixed64(YCALC[i], 14, 4);
        line += ' ';
        line += rtl::fmtFixed64(res, 14, 4);
        line += ' ';
        line += rtl::fmtFixed64(S[i], 14, 4);
        line += ' ';
        line += rtl::fmtFixed64(stdres, 14, 4);
        out.writeln(line);
    }
    out.writeln(eqRule);
    out.close();
    message("Results written to file " + reportName);
}

int32_t MAIN() {
    LASTERROR.clear();
    PVECTOR CSTPAR, THETA, B, YCALC, S, Y, WWW;
    PMATRIX V, X;
    const PVECTOR Z, B_MIN, B_MAX;  // not read by the linear model

    READSETTINGS(INFNAME, CSTPAR);
    int32_t rc;
    try {
        rc = READINPUTFILE(INFNAME, TITLE, XNAME, YNAME, N, X, Y, WWW, CSTPAR);
    } catch (const rtl::RunError& e) {
        LASTERROR = e.what();
        rc = -1;
    }
    if (rc != 0) {
        message("Error reading file " + INFNAME);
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
    if (ERRCODE == 0) {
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
