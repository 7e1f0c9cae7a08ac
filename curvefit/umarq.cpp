/*
 * Minimises Func by Levenberg-Marquardt steps. Each outer pass builds the Gauss-Newton system at X
 * through HessGrad, solves it with diagonal damping LAMBDA, and line-searches along the solution
 * from the pass's start point. LAMBDA grows tenfold per rejected step and shrinks tenfold after an
 * accepted one, and the loop ends when COMPVEC reports X unchanged within Tol. The Marquardt
 * helper keeps the undamped H apart from A, the working copy that GAUSSJORDAN overwrites, so each
 * damping retry reloads A from H.
 */
#include "curvefit/umarq.h"

#include <limits>

#include "curvefit/ucompvec.h"
#include "curvefit/ugausjor.h"
#include "curvefit/ulinmin.h"

namespace umarq {

using namespace utypes;

bool WRITELOGFILE = false;

namespace {

// The line search starts at t = 0.1·|DELTAX|.
constexpr double LINMIN_STEP = 0.1;
constexpr int32_t LINMIN_MAXITER = 100;
constexpr double LINMIN_TOL = 0.01;

struct Marquardt {
    THESSGRAD HessGrad;
    const TVector& X;
    int32_t Lb, Ub;
    const TVector& G;
    const TMatrix& H_inv;
    double& Det;
    TMatrix H, A;

    // H and G at X; A = [H | -G].
    void SETSYSTEM() {
        HessGrad(X, G, H);
        loadSystem(0.0);
    }

    // Damping scales only the diagonal: with Lambda = 0.01 a diagonal entry 4.0 becomes 4.04, and
    // Lambda = 0 leaves H unchanged.
    void loadSystem(double Lambda) {
        for (int32_t i = Lb; i <= Ub; ++i) {
            for (int32_t j = Lb; j <= Ub; ++j) A[i][j] = H[i][j];
            A[i][Ub + 1] = -G[i];
        }
        if (Lambda > 0.0)
            for (int32_t i = Lb; i <= Ub; ++i) A[i][i] = (1.0 + Lambda) * H[i][i];
    }

    // Solves the damped system afresh from H and G; column Ub+1 holds the step.
    bool SOLVESYSTEM(double Lambda) {
        loadSystem(Lambda);
        ugausjor::GAUSSJORDAN(A, Lb, Ub, Ub + 1, Det);
        if (MATHERR() != MATOK) return false;
        // After GAUSSJORDAN the square part of A is copied out as H_inv.
        for (int32_t i = Lb; i <= Ub; ++i)
            for (int32_t j = Lb; j <= Ub; ++j) H_inv[i][j] = A[i][j];
        return true;
    }
};

}  // namespace

void MARQUARDT(TFUNCNVAR Func, THESSGRAD HessGrad, const TVector& X, int32_t Lb, int32_t Ub, int32_t MaxIter,
               double Tol, double& F_min, const TVector& G, const TMatrix& H_inv, double& Det) {
    Marquardt m{HessGrad, X, Lb, Ub, G, H_inv, Det, {}, {}};
    TVector OLDX, DELTAX;
    DIMVECTOR(OLDX, Ub);
    DIMVECTOR(DELTAX, Ub);
    DIMMATRIX(m.H, Ub, Ub);
    DIMMATRIX(m.A, Ub, Ub + 1);

    auto TERMINATE = [](int32_t ErrCode) { SETERRCODE(ErrCode); };

    int32_t ITER = 0;
    double LAMBDA = LAMBDA0;
    F_min = Func(X);

    for (;;) {
        for (int32_t i = Lb; i <= Ub; ++i) OLDX[i] = X[i];
        m.SETSYSTEM();

        // With MaxIter below 1, X is not moved; only H_inv and Det are set from the undamped
        // system at the start point.
        if (MaxIter < 1) {
            TERMINATE(m.SOLVESYSTEM(0.0) ? OPTOK : OPTSING);
            return;
        }

        if (++ITER > MaxIter) {
            TERMINATE(OPTNONCONV);
            return;
        }

        double F1 = 0.0;
        bool accepted = false;
        do {
            if (!m.SOLVESYSTEM(LAMBDA)) {
                TERMINATE(OPTSING);
                return;
            }
            for (int32_t i = Lb; i <= Ub; ++i) {
                // LINMIN moves X, so each retry restarts from OLDX.
                X[i] = OLDX[i];
                DELTAX[i] = m.A[i][Ub + 1];
            }
            double R = LINMIN_STEP;
            ulinmin::LINMIN(Func, X, DELTAX, Lb, Ub, R, LINMIN_MAXITER, LINMIN_TOL, F1);
            // Nothing is accepted at F_min = 0: no decrease is possible there.
            accepted = F1 - F_min < FTOL * F_min;
            // The test passes when F1 < F_min·(1 + 1e-10), so a value very slightly above F_min
            // still counts as accepted.
            if (!accepted) LAMBDA = 10.0 * LAMBDA;
            // Starting from LAMBDA0 = 0.01, six rejections in a row reach 10000 and end the fit
            // with OPTBIGLAMBDA; 1000 itself is still allowed.
            if (LAMBDA > LAMBDAMAX) {
                TERMINATE(OPTBIGLAMBDA);
                return;
            }
        } while (!accepted);

        LAMBDA = 0.1 * LAMBDA;
        // A factor that underflowed to 0 would never grow past LAMBDAMAX again; the smallest
        // positive one damps exactly as 0 does (1 + LAMBDA rounds to 1).
        if (LAMBDA == 0.0) LAMBDA = std::numeric_limits<double>::denorm_min();
        F_min = F1;
        if (ucompvec::COMPVEC(X, OLDX, Lb, Ub, Tol)) break;
    }

    // After convergence the system is rebuilt at the final X and one full undamped step is added
    // without a line search, so F_min is evaluated again there.
    m.SETSYSTEM();
    LAMBDA = 0.0;
    if (!m.SOLVESYSTEM(LAMBDA)) {
        TERMINATE(OPTSING);
        return;
    }
    for (int32_t i = Lb; i <= Ub; ++i) X[i] = X[i] + m.A[i][Ub + 1];
    F_min = Func(X);
    TERMINATE(OPTOK);
}

}  // namespace umarq
