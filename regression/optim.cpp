/*
 * Provides derivative-free and derivative-based minimizers that share one line-search path.
 * GOLDSEARCH brackets a minimum of a one-variable function with MINBRACK and then narrows it by
 * golden sections. LINMIN runs it along a direction by storing the start point, direction, bounds
 * and objective in module globals that F1DIM reads, because GOLDSEARCH only takes a plain function
 * of one number. MARQUARDT and BFGS call LINMIN at every step and so reset those globals; a LINMIN
 * call nested inside an objective would overwrite them. SIMPLEX needs no line search, and all
 * three multidimensional routines trace iterations to LOGFILE when WRITELOGFILE is set.
 */
#include "regression/optim.h"

#include <cmath>

#include "rtl/numtext.h"

namespace optim {

using matrices::DELMATRIX;
using matrices::DELVECTOR;
using matrices::DIMMATRIX;
using matrices::DIMVECTOR;

bool WRITELOGFILE = false;
std::string LOGFILENAME = "optim.log";
rtl::TextWriter LOGFILE;

// State of the current line search: start point X1, direction DELTAX1 and scratch point XT, sized
// 0..UBOUND1; LINMIN frees them with the old bound before reallocating them to its own.
PVECTOR X1, DELTAX1, XT;
int32_t LBOUND1 = 0;
int32_t UBOUND1 = 1;
TFUNCNVAR LINOBJFUNC = nullptr;

namespace {

// CG = 2 - GOLD = 1/GOLD², the fraction of a segment at which a golden section places its next
// point.
constexpr double GOLD = 1.618033988749895;
constexpr double CG = 0.38196601125010515;
// Golden-section accuracy is limited to about the square root of double precision, so GOLDSEARCH
// raises any smaller TOL to this.
constexpr double MIN_TOL = 1.4901161193847656E-8;  // 2^-26
constexpr double SIMPLEX_STEP = 1.5;
constexpr double LAMBDA0 = 0.01;
constexpr double LAMBDAMAX = 1000.0;
constexpr double FTOL = 1E-10;
constexpr int32_t LIN_MAXITER = 100;
constexpr double LIN_TOL = 0.01;

bool rangeFits(int32_t Lbound, int32_t Ubound, const PVECTOR& X) {
    return Lbound >= 0 && Lbound <= Ubound && X.holds(Lbound, Ubound);
}

std::string iterText(int32_t iter) { return rtl::fmtInt(iter, 4); }

void startLog(const char* title, const char* header) {
    CREATELOGFILE();
    LOGFILE.writeln(title);
    LOGFILE.writeln(header);
}

double ABSMAX(const PVECTOR& V, int32_t Lbound, int32_t Ubound) {
    PVECTOR W;
    DIMVECTOR(W, Ubound);
    for (int32_t i = Lbound; i <= Ubound; ++i) W[i] = std::fabs(V[i]);
    const double m = matrices::MAX(W, Lbound, Ubound);
    DELVECTOR(W, Ubound);
    return m;
}

}  // namespace

void CREATELOGFILE() { LOGFILE.open(LOGFILENAME); }

// Orders the points so that the step from A to B goes downhill (FB <= FA), then walks on with
// steps growing by GOLD until the value rises, e.g. A = 0 and B = 1 give C = 2.618, then 5.236 if
// that is still lower. After the final swap, A < C with B between them, and FB is no higher than
// FA or FC unless the walk stopped at a non-finite C.
void MINBRACK(fmath::TFUNC FUNC, double& A, double& B, double& C, double& FA, double& FB,
              double& FC) {
    if (A > B) fmath::FSWAP(A, B);
    FA = FUNC(A);
    FB = FUNC(B);
    if (FB > FA) {
        fmath::FSWAP(A, B);
        fmath::FSWAP(FA, FB);
    }
    C = B + GOLD * (B - A);
    FC = FUNC(C);
    // A steadily falling function would otherwise push C on past the largest number.
    while (FC < FB && std::isfinite(C)) {
        A = B;
        B = C;
        FA = FB;
        FB = FC;
        C = B + GOLD * (B - A);
        FC = FUNC(C);
    }
    if (A > C) {
        fmath::FSWAP(A, C);
        fmath::FSWAP(FA, FC);
    }
}

int32_t GOLDSEARCH(fmath::TFUNC FUNC, double A, double B, int32_t MAXITER, double TOL,
                   double& XMIN, double& YMIN) {
    if (TOL < MIN_TOL) TOL = MIN_TOL;
    double C, FA, FB, FC;
    MINBRACK(FUNC, A, B, C, FA, FB, FC);

    double x0 = A, x3 = C, x1, x2, f1, f2;
    // The longer of the two sub-intervals receives the new point at fraction CG, so x0 < x1 < x2 <
    // x3 keeps the bracket.
    if (C - B > B - A) {
        x1 = B;
        x2 = B + CG * (C - B);
        f1 = FB;
        f2 = FUNC(x2);
    } else {
        x1 = B - CG * (B - A);
        x2 = B;
        f1 = FUNC(x1);
        f2 = FB;
    }

    int32_t iter = 0;
    while (iter <= MAXITER && std::fabs(x3 - x0) > TOL * (std::fabs(x1) + std::fabs(x2))) {
        // f2 < f1 puts the minimum in x1..x3, otherwise in x0..x2; each pass keeps one interior
        // point and makes one new evaluation.
        if (f2 < f1) {
            x0 = x1;
            x1 = x2;
            f1 = f2;
            x2 = x1 + CG * (x3 - x1);
            f2 = FUNC(x2);
        } else {
            x3 = x2;
            x2 = x1;
            f2 = f1;
            x1 = x2 - CG * (x2 - x0);
            f1 = FUNC(x1);
        }
        ++iter;
    }
    // The better interior point is returned even when the iteration limit ended the loop.
    if (f1 < f2) {
        XMIN = x1;
        YMIN = f1;
    } else {
        XMIN = x2;
        YMIN = f2;
    }
    return iter > MAXITER ? OPT_NON_CONV : OPT_OK;
}

// Valid only after LINMIN has set the globals; R = 0 gives the start point and R = 1 the full
// step.
double F1DIM(double R) {
    for (int32_t i = LBOUND1; i <= UBOUND1; ++i) XT[i] = X1[i] + R * DELTAX1[i];
    return LINOBJFUNC(XT);
}

int32_t LINMIN(TFUNCNVAR FUNC, const PVECTOR& X, const PVECTOR& DELTAX, int32_t Lbound,
               int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN) {
    if (!rangeFits(Lbound, Ubound, X) || !DELTAX.holds(Lbound, Ubound)) return OPT_BAD_ARG;

    DELVECTOR(X1, UBOUND1);
    DELVECTOR(DELTAX1, UBOUND1);
    DELVECTOR(XT, UBOUND1);
    DIMVECTOR(X1, Ubound);
    DIMVECTOR(DELTAX1, Ubound);
    DIMVECTOR(XT, Ubound);
    LBOUND1 = Lbound;
    UBOUND1 = Ubound;
    LINOBJFUNC = FUNC;
    for (int32_t i = Lbound; i <= Ubound; ++i) {
        X1[i] = X[i];
        DELTAX1[i] = DELTAX[i];
    }

    double r = 0.0;
    // The search starts from the bracket 0..1, but MINBRACK may extend it, so r can be negative or
    // larger than 1.
    const int32_t code = GOLDSEARCH(F1DIM, 0.0, 1.0, MAXITER, TOL, r, F_MIN);
    if (code == OPT_OK) {
        for (int32_t i = Lbound; i <= Ubound; ++i) X[i] = X[i] + r * DELTAX[i];
    } else {
        // X stays where it was, so F_MIN must be its value there, not that of the search.
        F_MIN = FUNC(X);
    }
    return code;
}

// Each component must change by less than max(TOL, TOL*|OLDX[i]|), an absolute test near zero and
// a relative one otherwise, e.g. TOL = 1e-4 and OLDX[i] = 500 allow 0.05. A NaN change fails the
// negated test, and a bad range returns false.
bool PARAMCONV(const PVECTOR& OLDX, const PVECTOR& X, int32_t Lbound, int32_t Ubound, double TOL) {
    if (!OLDX.holds(Lbound, Ubound) || !X.holds(Lbound, Ubound) || Lbound < 0) return false;
    for (int32_t i = Lbound; i <= Ubound; ++i)
        if (!(std::fabs(X[i] - OLDX[i]) < fmath::FMAX(TOL, std::fabs(OLDX[i]) * TOL))) return false;
    return true;
}

int32_t SIMPLEX(TFUNCNVAR FUNC, const PVECTOR& X, int32_t Lbound, int32_t Ubound, int32_t MAXITER,
                double TOL, double& F_MIN) {
    if (!rangeFits(Lbound, Ubound, X)) return OPT_BAD_ARG;
    // n parameters need n + 1 vertices, rows Lbound..m with m = Ubound + 1; row m keeps X
    // unchanged.
    const int32_t n = Ubound - Lbound + 1;
    const int32_t m = Ubound + 1;

    PMATRIX P;
    PVECTOR F, PBAR, PSTAR, P2STAR;
    DIMMATRIX(P, m, Ubound);
    DIMVECTOR(F, m);
    DIMVECTOR(PBAR, Ubound);
    DIMVECTOR(PSTAR, Ubound);
    DIMVECTOR(P2STAR, Ubound);
    if (P.isNull() || F.isNull()) return OPT_BAD_ARG;

    if (WRITELOGFILE) startLog("Simplex", "Iter         F");

    int32_t iter = 1;
    double f0 = fmath::MAXNUM;

    for (int32_t i = Lbound; i <= m; ++i)
        for (int32_t j = Lbound; j <= Ubound; ++j) P[i][j] = X[j];
    for (int32_t i = Lbound; i <= Ubound; ++i) P[i][i] *= SIMPLEX_STEP;
    for (int32_t i = Lbound; i <= m; ++i) F[i] = FUNC(P[i]);

    int32_t l = Lbound, h = Lbound;
    auto updateSimplex = [&](const PVECTOR& point, double value) {
        F[h] = value;
        for (int32_t j = Lbound; j <= Ubound; ++j) P[h][j] = point[j];
    };

    double maxcorr;
    do {
        l = Lbound;
        h = Lbound;
        // Because of the else-if, a vertex just chosen as best is not also tested as worst; both
        // indices start at Lbound.
        for (int32_t i = Lbound + 1; i <= m; ++i) {
            if (F[i] < F[l])
                l = i;
            else if (F[i] > F[h])
                h = i;
        }
        if (F[l] < f0) f0 = F[l];

        if (WRITELOGFILE) LOGFILE.writeln(iterText(iter) + "   " + rtl::fmtF64(f0, 12));

        for (int32_t j = Lbound; j <= Ubound; ++j) {
            double sum = 0.0;
            for (int32_t i = Lbound; i <= m; ++i)
                if (i != h) sum += P[i][j];
            // PBAR is the centroid of all vertices except the worst.
            PBAR[j] = sum / n;
        }

        for (int32_t j = Lbound; j <= Ubound; ++j) PSTAR[j] = 2.0 * PBAR[j] - P[h][j];
        const double ystar = FUNC(PSTAR);

        if (ystar < F[l]) {
            // Expansion: PBAR + 2*(PSTAR - PBAR), twice as far along the reflected direction.
            for (int32_t j = Lbound; j <= Ubound; ++j) P2STAR[j] = 3.0 * PSTAR[j] - 2.0 * PBAR[j];
            const double y2star = FUNC(P2STAR);
            if (y2star < F[l])
                updateSimplex(P2STAR, y2star);
            else
                updateSimplex(PSTAR, ystar);
        } else {
            bool someHigher = false;
            for (int32_t i = Lbound; i <= m; ++i)
                if (i != h && F[i] > ystar) {
                    someHigher = true;
                    break;
                }
            // The reflection is kept when it beats at least one vertex other than the worst;
            // otherwise the simplex contracts.
            if (someHigher) {
                updateSimplex(PSTAR, ystar);
            } else {
                // When the reflection is no worse than the worst vertex it replaces it first, so
                // the contraction below is taken between the reflected point and the centroid.
                if (ystar <= F[h]) updateSimplex(PSTAR, ystar);
                for (int32_t j = Lbound; j <= Ubound; ++j) P2STAR[j] = 0.5 * (P[h][j] + PBAR[j]);
                const double y2star = FUNC(P2STAR);
                if (y2star <= F[h]) {
                    updateSimplex(P2STAR, y2star);
                } else {
                    // Shrink towards the best; the moved vertices keep their former values.
                    for (int32_t i = Lbound; i <= m; ++i)
                        for (int32_t j = Lbound; j <= Ubound; ++j) P[i][j] = 0.5 * (P[i][j] + P[l][j]);
                }
            }
        }

        // Convergence is the largest coordinate gap between the best vertex and the (possibly
        // replaced) worst one, not a test on values.
        maxcorr = 0.0;
        for (int32_t j = Lbound; j <= Ubound; ++j) {
            const double d = std::fabs(P[h][j] - P[l][j]);
            if (d > maxcorr) maxcorr = d;
        }
        ++iter;
    } while (!(maxcorr < TOL || iter > MAXITER));

    // The best vertex, which may be the one just put in place of the worst.
    l = Lbound;
    for (int32_t i = Lbound + 1; i <= m; ++i)
        if (F[i] < F[l]) l = i;
    for (int32_t j = Lbound; j <= Ubound; ++j) X[j] = P[l][j];
    F_MIN = F[l];

    DELMATRIX(P, m, Ubound);
    DELVECTOR(F, m);
    DELVECTOR(PBAR, Ubound);
    DELVECTOR(PSTAR, Ubound);
    DELVECTOR(P2STAR, Ubound);
    if (WRITELOGFILE) LOGFILE.close();

    return iter > MAXITER ? OPT_NON_CONV : OPT_OK;
}

int32_t MARQUARDT(TFUNCNVAR FUNC, THESSGRAD HESSGRAD, const PVECTOR& X, int32_t Lbound,
                  int32_t Ubound, int32_t MAXITER, double TOL, double& F_MIN, const PMATRIX& H_INV) {
    if (!rangeFits(Lbound, Ubound, X) || !H_INV.holds(Lbound, Ubound, Lbound, Ubound))
        return OPT_BAD_ARG;

    double lambda = LAMBDA0;
    PVECTOR OLDX, G, DELTAX;
    PMATRIX H, A;
    DIMVECTOR(OLDX, Ubound);
    DIMVECTOR(G, Ubound);
    DIMVECTOR(DELTAX, Ubound);
    DIMMATRIX(H, Ubound, Ubound);
    DIMMATRIX(A, Ubound, Ubound);

    if (WRITELOGFILE) startLog("Marquardt", "Iter         F            Lambda");

    F_MIN = FUNC(X);
    LINOBJFUNC = FUNC;
    // Value of the last line search; until one has run, that of the start point.
    double f1 = F_MIN;
    int32_t iter = 1;
    bool conv = false;
    bool done = false;
    int32_t code = OPT_OK;

    do {
        if (WRITELOGFILE)
            LOGFILE.writeln(iterText(iter) + "   " + rtl::fmtF64(F_MIN, 12) + "   " +
                            rtl::fmtF64(lambda, 12));

        for (int32_t i = Lbound; i <= Ubound; ++i) OLDX[i] = X[i];
        // HESSGRAD fills the gradient G and Hessian H at X; A is refreshed from H and G is
        // negated, so the solve gives the step Δ of H·Δ = -G.
        HESSGRAD(FUNC, X, Lbound, Ubound, G, H);
        for (int32_t i = Lbound; i <= Ubound; ++i)
            for (int32_t j = Lbound; j <= Ubound; ++j) A[i][j] = H[i][j];
        for (int32_t i = Lbound; i <= Ubound; ++i) G[i] = -G[i];

        // Once PARAMCONV has succeeded, one undamped step is taken: A is H itself, H_INV becomes
        // its inverse, and the loop ends.
        if (conv) {
            code = matrices::GAUSSJORDAN(A, G, Lbound, Ubound, H_INV, DELTAX);
            if (code == matrices::MAT_OK) {
                for (int32_t i = Lbound; i <= Ubound; ++i) X[i] = OLDX[i] + DELTAX[i];
                // The undamped step moves X: its value is taken there.
                F_MIN = FUNC(X);
            }
            done = true;
        } else {
            bool lambdaOk;
            do {
                // Only the diagonal is damped, e.g. lambda 0.01 scales each H[i][i] by 1.01; each
                // retry rescales from H, not from the last attempt.
                for (int32_t i = Lbound; i <= Ubound; ++i) A[i][i] = (1.0 + lambda) * H[i][i];
                lambdaOk = false;
                code = matrices::GAUSSJORDAN(A, G, Lbound, Ubound, H_INV, DELTAX);
                if (code == matrices::MAT_OK) {
                    for (int32_t i = Lbound; i <= Ubound; ++i) X[i] = OLDX[i];
                    // The line search starts from OLDX along DELTAX, and its code replaces the
                    // solver's, so a failed search ends both loops.
                    code = LINMIN(FUNC, X, DELTAX, Lbound, Ubound, LIN_MAXITER, LIN_TOL, f1);
                    // The step is accepted unless the value rose by F_MIN*FTOL or more, e.g. F_MIN
                    // = 100 allows any f1 below 100 + 1e-8.
                    lambdaOk = (f1 - F_MIN < F_MIN * FTOL);
                    if (!lambdaOk) {
                        // From the starting 0.01, the values 0.1, 1, 10, 100 and 1000 are tried in
                        // turn, and reaching 10000 ends with OPT_BIG_LAMBDA.
                        lambda *= 10.0;
                        if (lambda > LAMBDAMAX) code = OPT_BIG_LAMBDA;
                    }
                }
            } while (!(lambdaOk || code != OPT_OK));
            conv = PARAMCONV(OLDX, X, Lbound, Ubound, TOL);
            // A success makes the next iteration start with a tenth of the damping.
            lambda *= 0.1;
            F_MIN = f1;
        }

        ++iter;
        // Exceeding MAXITER sets OPT_NON_CONV, overriding even the code of the final undamped
        // step.
        if (iter > MAXITER) code = OPT_NON_CONV;
    } while (!(done || code != OPT_OK));

    DELVECTOR(OLDX, Ubound);
    DELVECTOR(G, Ubound);
    DELVECTOR(DELTAX, Ubound);
    DELMATRIX(H, Ubound, Ubound);
    DELMATRIX(A, Ubound, Ubound);
    if (WRITELOGFILE) LOGFILE.close();
    return code;
}

int32_t BFGS(TFUNCNVAR FUNC, TGRADIENT GRADIENT, const PVECTOR& X, int32_t Lbound, int32_t Ubound,
             int32_t MAXITER, double TOL, double& F_MIN, const PMATRIX& H_INV) {
    if (!rangeFits(Lbound, Ubound, X) || !H_INV.holds(Lbound, Ubound, Lbound, Ubound))
        return OPT_BAD_ARG;

    PVECTOR OLDX, DELTAX, DX, G, OLDG, DG, HDG, R1DX, R2HDG, U, P2U;
    for (PVECTOR* v : {&OLDX, &DELTAX, &DX, &G, &OLDG, &DG, &HDG, &R1DX, &R2HDG, &U, &P2U})
        DIMVECTOR(*v, Ubound);

    if (WRITELOGFILE) startLog("BFGS", "Iter         F");

    int32_t iter = 0;
    bool conv = false;
    LINOBJFUNC = FUNC;
    F_MIN = FUNC(X);

    for (int32_t i = Lbound; i <= Ubound; ++i)
        for (int32_t j = Lbound; j <= Ubound; ++j) H_INV[i][j] = (i == j) ? 1.0 : 0.0;
    GRADIENT(FUNC, X, Lbound, Ubound, G);

    // A gradient already within machine precision of zero ends at once with OPT_OK and X
    // unchanged.
    if (ABSMAX(G, Lbound, Ubound) <= fmath::MACHEP)
        conv = true;
    else
        for (int32_t i = Lbound; i <= Ubound; ++i) DELTAX[i] = -G[i];

    while (!conv && iter < MAXITER) {
        if (WRITELOGFILE) LOGFILE.writeln(iterText(iter) + "   " + rtl::fmtF64(F_MIN, 12));

        const double deltaxmax = ABSMAX(DELTAX, Lbound, Ubound);
        // The direction is scaled so its largest component is 1, which keeps the line search's
        // 0..1 start bracket to a bounded move.
        if (deltaxmax > 1.0)
            for (int32_t i = Lbound; i <= Ubound; ++i) DELTAX[i] = DELTAX[i] / deltaxmax;

        for (int32_t i = Lbound; i <= Ubound; ++i) {
            OLDX[i] = X[i];
            OLDG[i] = G[i];
        }
        // The search's code is not checked: if the search fails, X stays put, DX is all zero, p1
        // becomes 0 and the test below ends the loop as converged.
        LINMIN(FUNC, X, DELTAX, Lbound, Ubound, LIN_MAXITER, LIN_TOL, F_MIN);
        GRADIENT(FUNC, X, Lbound, Ubound, G);

        double p1 = 0.0, p2 = 0.0;
        for (int32_t i = Lbound; i <= Ubound; ++i) {
            DX[i] = X[i] - OLDX[i];
            DG[i] = G[i] - OLDG[i];
        }
        for (int32_t i = Lbound; i <= Ubound; ++i) {
            double s = 0.0;
            for (int32_t j = Lbound; j <= Ubound; ++j) s += H_INV[i][j] * DG[j];
            HDG[i] = s;
        }
        for (int32_t i = Lbound; i <= Ubound; ++i) {
            p1 += DX[i] * DG[i];
            p2 += DG[i] * HDG[i];
        }

        // A zero curvature product would divide by zero in the update.
        if (p1 == 0.0 || p2 == 0.0) {
            conv = true;
            break;
        }

        const double r1 = 1.0 / p1;
        const double r2 = 1.0 / p2;
        for (int32_t i = Lbound; i <= Ubound; ++i) {
            R1DX[i] = r1 * DX[i];
            R2HDG[i] = r2 * HDG[i];
            U[i] = R1DX[i] - R2HDG[i];
            P2U[i] = p2 * U[i];
        }
        // BFGS update of the inverse Hessian: H + dx·dxᵀ/p1 - Hdg·Hdgᵀ/p2 + p2·u·uᵀ, with u =
        // dx/p1 - Hdg/p2.
        for (int32_t i = Lbound; i <= Ubound; ++i)
            for (int32_t j = Lbound; j <= Ubound; ++j)
                H_INV[i][j] = H_INV[i][j] + R1DX[i] * DX[j] - R2HDG[i] * HDG[j] + P2U[i] * U[j];

        for (int32_t i = Lbound; i <= Ubound; ++i) {
            double s = 0.0;
            for (int32_t j = Lbound; j <= Ubound; ++j) s -= H_INV[i][j] * G[j];
            // The new quasi-Newton direction is -H_INV·G at the point reached.
            DELTAX[i] = s;
        }
        conv = PARAMCONV(OLDX, X, Lbound, Ubound, TOL);
        ++iter;
    }

    for (PVECTOR* v : {&OLDX, &DELTAX, &DX, &G, &OLDG, &DG, &HDG, &R1DX, &R2HDG, &U, &P2U})
        DELVECTOR(*v, Ubound);
    if (WRITELOGFILE) LOGFILE.close();
    return conv ? OPT_OK : OPT_NON_CONV;
}

}  // namespace optim
