/*
 * Minimises FUNC inside the box XMIN..XMAX with a genetic algorithm. GENALG fills every row with
 * random individuals and then alternates COMPFUNC and GENPOP. COMPFUNC evaluates every row, sorts
 * the rows by value so row 1 is best, and keeps the best value ever seen in X and F_MIN. GENPOP
 * keeps rows 1..NS, breeds the remaining rows from pairs of them, and then mutates or homozygotes
 * rows at random. All steps share the GA_ settings and the population matrices passed between
 * them.
 */
#include "curvefit/ugenalg.h"

#include <utility>

#include "curvefit/uminmax.h"
#include "curvefit/urandom.h"
#include "rtl/numtext.h"

namespace ugenalg {

using namespace utypes;

int32_t GA_NP = 200;
int32_t GA_NG = 40;
double GA_SR = 0.6;
double GA_MR = 0.1;
double GA_HR = 0.5;

bool WRITELOGFILE = false;
rtl::TextWriter LOGFILE;

namespace {

// Blends the two alleles: D = 0.25, C1 = 4, C2 = 8 gives P = 0.75*8 + 0.25*4 = 7.
inline void phenotype(int32_t I, int32_t J, const TMatrix& C1, const TMatrix& C2, const TMatrix& D,
                      const TMatrix& P) {
    P[I][J] = (1.0 - D[I][J]) * C2[I][J] + D[I][J] * C1[I][J];
}

// Survivor row 1..NS.
inline int32_t drawSurvivor(int32_t NS) { return static_cast<int32_t>(NS * urandom::RANGEN3()) + 1; }

}  // namespace

// Replaces the whole individual: both alleles are drawn from XMIN + RANGEN3*RANGE and a new mixing
// weight is drawn.
void MUTATE(int32_t I, const TMatrix& C1, const TMatrix& C2, const TMatrix& D, const TMatrix& P, const TVector& XMIN,
            const TVector& RANGE, int32_t LB, int32_t UB) {
    for (int32_t J = LB; J <= UB; ++J) {
        C1[I][J] = XMIN[J] + urandom::RANGEN3() * RANGE[J];
        C2[I][J] = XMIN[J] + urandom::RANGEN3() * RANGE[J];
        D[I][J] = urandom::RANGEN3();
        phenotype(I, J, C1, C2, D, P);
    }
}

// Each allele of each component comes from a parent chosen independently, and the mixing weight is
// drawn anew.
void CROSS(int32_t I1, int32_t I2, int32_t I, const TMatrix& C1, const TMatrix& C2, const TMatrix& D,
           const TMatrix& P, int32_t LB, int32_t UB) {
    for (int32_t J = LB; J <= UB; ++J) {
        int32_t K = urandom::RANGEN3() < 0.5 ? I1 : I2;
        C1[I][J] = C1[K][J];
        K = urandom::RANGEN3() < 0.5 ? I1 : I2;
        C2[I][J] = C2[K][J];
        D[I][J] = urandom::RANGEN3();
        phenotype(I, J, C1, C2, D, P);
    }
}

// Both alleles become the phenotype, so P no longer depends on D: (1 - D).p + D.p = p.
void HOMOZYGOTE(int32_t I, const TMatrix& C1, const TMatrix& C2, const TMatrix& P, int32_t LB, int32_t UB) {
    for (int32_t J = LB; J <= UB; ++J) {
        C1[I][J] = P[I][J];
        C2[I][J] = P[I][J];
    }
}

double GA_FUNC(TFUNCNVAR FUNC, int32_t I, const TMatrix& P, int32_t LB, int32_t UB) {
    TVector X;
    DIMVECTOR(X, UB);
    for (int32_t J = LB; J <= UB; ++J) X[J] = P[I][J];
    return FUNC(X);
}

void COMPFUNC(TFUNCNVAR FUNC, const TVector& X, const TMatrix& C1, const TMatrix& C2, const TMatrix& D,
              const TMatrix& P, const TVector& F, int32_t LB, int32_t UB, int32_t& ITER, double& F_MIN) {
    // Selection sort by value that moves whole rows, so rows 1..NS afterwards hold the NS best
    // individuals.
    for (int32_t I = 1; I <= GA_NP; ++I) F[I] = GA_FUNC(FUNC, I, P, LB, UB);

    for (int32_t I = 1; I <= GA_NP - 1; ++I) {
        int32_t K = I;
        for (int32_t J = I + 1; J <= GA_NP; ++J)
            if (F[J] < F[K]) K = J;
        std::swap(F[I], F[K]);
        for (int32_t J = LB; J <= UB; ++J) {
            std::swap(C1[I][J], C1[K][J]);
            std::swap(C2[I][J], C2[K][J]);
            std::swap(D[I][J], D[K][J]);
            std::swap(P[I][J], P[K][J]);
        }
    }

    if (WRITELOGFILE) LOGFILE.writeln(rtl::fmtInt(ITER, 5) + rtl::fmtF64(F[1], 12));

    // F_MIN only decreases, and X keeps the best phenotype ever seen. Row 1 itself may later be
    // mutated.
    if (F[1] < F_MIN) {
        F_MIN = F[1];
        for (int32_t J = LB; J <= UB; ++J) X[J] = P[1][J];
    }
    ++ITER;
}

void GENPOP(TFUNCNVAR FUNC, int32_t NS, const TMatrix& C1, const TMatrix& C2, const TMatrix& D, const TMatrix& P,
            const TVector& F, const TVector& XMIN, const TVector& RANGE, int32_t LB, int32_t UB) {
    // A child is accepted once its value is no worse than its worse parent's. F holds the values
    // from the last sort.
    for (int32_t I = NS + 1; I <= GA_NP; ++I) {
        const int32_t I1 = drawSurvivor(NS);
        int32_t I2 = I1;
        // A single survivor has no partner other than itself.
        if (NS >= 2) do I2 = drawSurvivor(NS); while (I2 == I1);
        const double F0 = uminmax::FMAX(F[I1], F[I2]);

        bool fit = false;
        for (int32_t n = 0; n < MAXCROSS && !fit; ++n) {
            CROSS(I1, I2, I, C1, C2, D, P, LB, UB);
            fit = GA_FUNC(FUNC, I, P, LB, UB) <= F0;
        }
        if (!fit) {
            const int32_t B = F[I2] < F[I1] ? I2 : I1;
            for (int32_t J = LB; J <= UB; ++J) {
                C1[I][J] = C1[B][J];
                C2[I][J] = C2[B][J];
                D[I][J] = D[B][J];
                P[I][J] = P[B][J];
            }
        }
    }

    // Applies to every row, survivors and row 1 included.
    for (int32_t I = 1; I <= GA_NP; ++I) {
        if (urandom::RANGEN3() < GA_MR) MUTATE(I, C1, C2, D, P, XMIN, RANGE, LB, UB);
        if (urandom::RANGEN3() < GA_HR) HOMOZYGOTE(I, C1, C2, P, LB, UB);
    }
}

void GENALG(TFUNCNVAR FUNC, const TVector& X, const TVector& XMIN, const TVector& XMAX, int32_t LB, int32_t UB,
            double& F_MIN) {
    SETERRCODE(OPTOK);
    // The clock seed makes successive runs differ.
    urandom::initGenFromTick();

    TMatrix C1, C2, D, P;
    TVector F, RANGE;
    DIMMATRIX(C1, GA_NP, UB);
    DIMMATRIX(C2, GA_NP, UB);
    DIMMATRIX(D, GA_NP, UB);
    DIMMATRIX(P, GA_NP, UB);
    DIMVECTOR(F, GA_NP);
    DIMVECTOR(RANGE, UB);
    for (int32_t I = LB; I <= UB; ++I) RANGE[I] = XMAX[I] - XMIN[I];

    // With the defaults, NS = trunc(200*0.6) = 120 survivors and 80 children each generation.
    const int32_t NS = static_cast<int32_t>(GA_NP * GA_SR);
    int32_t ITER = 0;
    // Starting at MAXNUM lets the first evaluation set X whenever a value falls below it.
    F_MIN = MAXNUM;

    for (int32_t I = 1; I <= GA_NP; ++I) MUTATE(I, C1, C2, D, P, XMIN, RANGE, LB, UB);
    COMPFUNC(FUNC, X, C1, C2, D, P, F, LB, UB, ITER, F_MIN);
    // The population is evaluated GA_NG + 1 times: with the defaults ITER ends at 41.
    for (int32_t g = 1; g <= GA_NG; ++g) {
        GENPOP(FUNC, NS, C1, C2, D, P, F, XMIN, RANGE, LB, UB);
        COMPFUNC(FUNC, X, C1, C2, D, P, F, LB, UB, ITER, F_MIN);
    }

    // Closes the log and clears the flag, so later runs log only if the flag is set again.
    if (WRITELOGFILE) {
        LOGFILE.close();
        WRITELOGFILE = false;
    }
}

}  // namespace ugenalg
