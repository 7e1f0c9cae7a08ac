/*
 * Minimises FUNC from the starting X by quasi-Newton steps. The inverse Hessian starts as the
 * identity, so the first direction is steepest descent. Each pass searches along DELTAX with
 * LINMIN, re-evaluates the objective and gradient at the new X, and updates H_INV from the step
 * and the gradient change. The next direction is -H_INV.G. The loop stops when X moves within TOL
 * of its previous value, after MAXITER searches, at the start when the gradient is already
 * negligible, or when the update would divide by zero.
 */
#include "curvefit/ubfgs.h"

#include <algorithm>
#include <cmath>

#include "curvefit/ucompvec.h"
#include "curvefit/ulinmin.h"
#include "rtl/numtext.h"

namespace ubfgs {

using namespace utypes;

// When set, every return path closes LOGFILE.
bool WRITELOGFILE = false;
rtl::TextWriter LOGFILE;

namespace {

// Passed to every LINMIN call, one line search per BFGS pass.
constexpr int32_t LINMIN_MAXITER = 10;
constexpr double LINMIN_TOL = 0.01;

// Sets the code and closes the log; every return goes through it except the zero-curvature one.
void finish(int32_t ErrCode) {
    SETERRCODE(ErrCode);
    if (WRITELOGFILE) LOGFILE.close();
}

}  // namespace

void BFGS(TFUNCNVAR FUNC, TGRADIENT GRADIENT, const TVector& X, int32_t LB, int32_t UB, int32_t MAXITER, double TOL,
          double& F_MIN, const TVector& G, const TMatrix& H_INV) {
    TVector OLDX, DELTAX, DX, OLDG, DG, HDG, R1DX, R2HDG, U, P2U;
    for (TVector* v : {&OLDX, &DELTAX, &DX, &OLDG, &DG, &HDG, &R1DX, &R2HDG, &U, &P2U}) DIMVECTOR(*v, UB);

    // INIT
    F_MIN = FUNC(X);
    GRADIENT(X, G);
    for (int32_t i = LB; i <= UB; ++i)
        for (int32_t j = LB; j <= UB; ++j) H_INV[i][j] = i == j ? 1.0 : 0.0;

    // With no iterations allowed, F_MIN and G belong to the starting point and H_INV is the
    // identity.
    if (MAXITER < 1) {
        finish(OPTOK);
        return;
    }

    if (WRITELOGFILE) {
        LOGFILE.writeln("BFGS");
        LOGFILE.writeln("Iter         F");
    }

    // A largest gradient component below MACHEP means the start is already stationary, so nothing
    // moves.
    double GMAX = 0.0;
    for (int32_t i = LB; i <= UB; ++i) GMAX = std::max(GMAX, std::fabs(G[i]));
    if (GMAX < MACHEP) {
        finish(OPTOK);
        return;
    }

    for (int32_t i = LB; i <= UB; ++i) DELTAX[i] = -G[i];
    int32_t ITER = 0;

    do {
        if (WRITELOGFILE) LOGFILE.writeln(rtl::fmtInt(ITER, 4) + "   " + rtl::fmtF64(F_MIN, 12));

        // ITER counts line searches: with MAXITER = 3 the fourth pass returns OPTNONCONV after
        // three steps.
        if (++ITER > MAXITER) {
            finish(OPTNONCONV);
            return;
        }

        // Caps the largest component at 1 without changing the direction: DELTAX = (-4, 2) becomes
        // (-1, 0.5), so LINMIN's first trial with R = 1 stays within a unit step.
        double DELTAXMAX = 0.0;
        for (int32_t i = LB; i <= UB; ++i) DELTAXMAX = std::max(DELTAXMAX, std::fabs(DELTAX[i]));
        if (DELTAXMAX > 1.0)
            for (int32_t i = LB; i <= UB; ++i) DELTAX[i] = DELTAX[i] / DELTAXMAX;

        for (int32_t i = LB; i <= UB; ++i) {
            OLDX[i] = X[i];
            OLDG[i] = G[i];
        }

        double R = 1.0;
        ulinmin::LINMIN(FUNC, X, DELTAX, LB, UB, R, LINMIN_MAXITER, LINMIN_TOL, F_MIN);
        // The line search's last evaluation is its last trial point, not X; a gradient that
        // reuses the residuals of the latest evaluation needs one at X. Its code is kept.
        const int32_t code = MATHERR();
        F_MIN = FUNC(X);
        SETERRCODE(code);
        GRADIENT(X, G);

        double P1 = 0.0, P2 = 0.0;
        for (int32_t i = LB; i <= UB; ++i) {
            DX[i] = X[i] - OLDX[i];
            DG[i] = G[i] - OLDG[i];
        }
        for (int32_t i = LB; i <= UB; ++i) {
            double s = 0.0;
            for (int32_t j = LB; j <= UB; ++j) s += H_INV[i][j] * DG[j];
            HDG[i] = s;
        }
        for (int32_t i = LB; i <= UB; ++i) P1 += DX[i] * DG[i];
        for (int32_t i = LB; i <= UB; ++i) P2 += DG[i] * HDG[i];

        // Zero curvature would divide by zero in the update. The code left is the line search's,
        // restored just above.
        if (P1 == 0.0 || P2 == 0.0) {
            if (WRITELOGFILE) LOGFILE.close();
            return;
        }

        // BFGS form: H + dx.dx'/P1 - Hdg.Hdg'/P2 + P2.u.u', with u = dx/P1 - Hdg/P2.
        const double R1 = 1.0 / P1, R2 = 1.0 / P2;
        for (int32_t i = LB; i <= UB; ++i) {
            R1DX[i] = R1 * DX[i];
            R2HDG[i] = R2 * HDG[i];
            U[i] = R1DX[i] - R2HDG[i];
            P2U[i] = P2 * U[i];
        }
        for (int32_t i = LB; i <= UB; ++i)
            for (int32_t j = LB; j <= UB; ++j)
                H_INV[i][j] = ((H_INV[i][j] + R1DX[i] * DX[j]) - R2HDG[i] * HDG[j]) + P2U[i] * U[j];

        // New search direction -H_INV.G; it is rescaled at the top of the next pass.
        for (int32_t i = LB; i <= UB; ++i) {
            double d = 0.0;
            for (int32_t j = LB; j <= UB; ++j) d = d - H_INV[i][j] * G[j];
            DELTAX[i] = d;
        }
    } while (!ucompvec::COMPVEC(X, OLDX, LB, UB, TOL));

    finish(OPTOK);
}

}  // namespace ubfgs
