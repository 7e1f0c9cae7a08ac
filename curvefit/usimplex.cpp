/*
 * Minimises FUNC with the Nelder–Mead downhill simplex, using N+1 vertices in the rows LB..UB+1 of
 * P. Each pass finds the best vertex L and the worst vertex H, then reflects H through the
 * centroid of the other vertices. Depending on the result it expands, accepts, contracts or
 * shrinks. It stops when every coordinate of H and L differs by less than TOL, or after MAXITER
 * passes. The optional log goes to this module's LOGFILE and is closed on return.
 */
#include "curvefit/usimplex.h"

#include <algorithm>
#include <cmath>

#include "rtl/numtext.h"

namespace usimplex {

using namespace utypes;

bool WRITELOGFILE = false;
rtl::TextWriter LOGFILE;

namespace {
constexpr float STEP = 1.5f;
}

void SIMPLEX(TFUNCNVAR FUNC, const TVector& X, int32_t LB, int32_t UB, int32_t MAXITER, double TOL, double& F_MIN) {
    // With no passes allowed, X is evaluated and left unchanged.
    if (MAXITER < 1) {
        F_MIN = FUNC(X);
        SETERRCODE(OPTOK);
        if (WRITELOGFILE) LOGFILE.close();
        return;
    }

    if (WRITELOGFILE) {
        LOGFILE.writeln("Simplex");
        LOGFILE.writeln("Iter         F");
    }

    const int32_t N = UB - LB + 1;
    const int32_t M = UB + 1;
    TMatrix P;
    TVector F, PBAR, PSTAR, P2STAR;
    DIMMATRIX(P, M, UB);
    DIMVECTOR(F, M);
    DIMVECTOR(PBAR, UB);
    DIMVECTOR(PSTAR, UB);
    DIMVECTOR(P2STAR, UB);

    int32_t ITER = 1;
    double F0 = MAXNUM;

    for (int32_t i = LB; i <= M; ++i)
        for (int32_t j = LB; j <= UB; ++j) P[i][j] = X[j];
    // Vertex i differs from X only in coordinate i, which is scaled by STEP. The extra vertex M is
    // X itself.
    for (int32_t i = LB; i <= UB; ++i) P[i][i] = P[i][i] * STEP;
    for (int32_t i = LB; i <= M; ++i) F[i] = FUNC(P[i]);

    int32_t L = LB, H = LB;
    auto UPDATESIMPLEX = [&](double Y, const TVector& Q) {
        F[H] = Y;
        for (int32_t j = LB; j <= UB; ++j) P[H][j] = Q[j];
    };

    double MAXCORR;
    do {
        L = LB;
        H = LB;
        for (int32_t I = LB + 1; I <= M; ++I) {
            if (F[I] < F[L])
                L = I;
            else if (F[I] > F[H])
                H = I;
        }

        // F0 is the best value seen so far and is used only by the log.
        if (F[L] < F0) F0 = F[L];
        if (WRITELOGFILE) LOGFILE.writeln(rtl::fmtInt(ITER, 4) + "   " + rtl::fmtF64(F0, 12));

        for (int32_t j = LB; j <= UB; ++j) {
            double s = 0.0;
            for (int32_t I = LB; I <= M; ++I)
                if (I != H) s += P[I][j];
            // PBAR is the centroid of the N vertices other than the worst.
            PBAR[j] = s / N;
        }

        // Reflection: PSTAR = PBAR + (PBAR − P[H]).
        for (int32_t j = LB; j <= UB; ++j) PSTAR[j] = 2.0 * PBAR[j] - P[H][j];
        const double YSTAR = FUNC(PSTAR);

        if (YSTAR < F[L]) {
            // Expansion lies three times as far from the centroid as the reflection: P2STAR − PBAR
            // = 3(PSTAR − PBAR).
            for (int32_t j = LB; j <= UB; ++j) P2STAR[j] = 3.0 * PSTAR[j] - 2.0 * PBAR[j];
            const double Y2STAR = FUNC(P2STAR);
            if (Y2STAR < F[L])
                UPDATESIMPLEX(Y2STAR, P2STAR);
            else
                UPDATESIMPLEX(YSTAR, PSTAR);
        } else {
            bool better = false;
            // The reflection is kept if it beats any vertex other than the worst.
            for (int32_t I = LB; I <= M && !better; ++I) better = I != H && YSTAR < F[I];
            if (better) {
                UPDATESIMPLEX(YSTAR, PSTAR);
            } else {
                // If the reflection is not worse than H, it replaces H first. The contraction then
                // goes halfway from the current H row towards the centroid.
                if (YSTAR <= F[H]) UPDATESIMPLEX(YSTAR, PSTAR);
                for (int32_t j = LB; j <= UB; ++j) P2STAR[j] = (P[H][j] + PBAR[j]) * 0.5;
                const double Y2STAR = FUNC(P2STAR);
                if (Y2STAR <= F[H]) {
                    UPDATESIMPLEX(Y2STAR, P2STAR);
                } else {
                    // Shrink towards the best vertex; the moved vertices are evaluated again so
                    // that every stored value belongs to its vertex.
                    for (int32_t I = LB; I <= M; ++I) {
                        if (I == L) continue;
                        for (int32_t j = LB; j <= UB; ++j) P[I][j] = (P[I][j] + P[L][j]) * 0.5;
                        F[I] = FUNC(P[I]);
                    }
                }
            }
        }

        MAXCORR = 0.0;
        // The spread is measured between the vertex now in slot H and the best vertex L of this
        // pass.
        for (int32_t j = LB; j <= UB; ++j) MAXCORR = std::max(MAXCORR, std::fabs(P[H][j] - P[L][j]));

        ++ITER;
    } while (!(MAXCORR < TOL || ITER > MAXITER));

    for (int32_t j = LB; j <= UB; ++j) X[j] = P[L][j];
    F_MIN = F[L];
    if (WRITELOGFILE) LOGFILE.close();
    // OPTNONCONV means the passes ran out before the simplex shrank below TOL.
    SETERRCODE(ITER > MAXITER ? OPTNONCONV : OPTOK);
}

}  // namespace usimplex
