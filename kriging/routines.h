#pragma once
// The engine's routines: parameter lines, covariance model, super-block search and the kriging
// system solver. Only the engine and its tests use them.
#include <cstdint>
#include <string>

#include "kriging/untbk3d.h"

// The engine's inner loops are also built for wider vector units and picked at load time. They
// use only exactly rounded operations (no contraction), so every build gives the same bits.
#if defined(__x86_64__) && defined(__linux__) && (defined(__GNUC__) || defined(__clang__))
#define KRIGING_CLONES __attribute__((target_clones("default", "avx2", "arch=x86-64-v4")))
#else
#define KRIGING_CLONES
#endif

namespace untbk3d {

// Cuts the file name out of a whole parameter line: the line is blanked from the comment on,
// its length unchanged (trailing blanks stay).
void CHKNAM(std::string& stri, int32_t len);

// ---- Covariance model ----------------------------------------------------------------------
// Rotation-and-scaling matrices: slot 1..MAXROT, row and column 0..2.
struct ROTMAT {
    double m[MAXROT + 1][3][3] = {};
};

void SETROT(double ang1, double ang2, double ang3, double anis1, double anis2, int32_t ind,
            int32_t maxrot, ROTMAT& rotmat);

double SQDIST(double x1, double y1, double z1, double x2, double y2, double z2, int32_t ind,
              int32_t maxrot, const ROTMAT& rotmat);

// IT, CC, AA are indexed from 1 (element 0 unused), as in the parameter reading.
void COVA3(double x1, double y1, double z1, double x2, double y2, double z2, int32_t ivarg,
           int32_t nst, int32_t maxnst, double c0, const int32_t* it, const double* cc,
           const double* aa, int32_t irot, int32_t maxrot, const ROTMAT& rotmat, double& cmax,
           double& cova);

// ---- Super-block search -------------------------------------------------------------------
// The super-block grid laid over the estimation grid.
struct SuperBlocks {
    int32_t nxsup = 0, nysup = 0, nzsup = 0;
    double xmnsup = 0, ymnsup = 0, zmnsup = 0;
    double xsizsup = 0, ysizsup = 0, zsizsup = 0;
};

// Cell of LOC in a 1-D grid of N cells centred from MIN with spacing SIZ; outside: the edge cell.
void GETINDX(int32_t n, double min, double siz, double loc, int32_t& index, bool& inflag);

// Sorts A[IB..IE] ascending (an unstable quicksort whose order among equal keys is part of the
// result) and applies the same exchanges to the first IPERM (0..7) companions.
void SORTEM(int64_t ib, int64_t ie, double* a, int32_t iperm, double* b, double* c, double* d,
            double* e, double* f, double* g, double* h);

// Sorts the data (from 1) into super-block order, carrying VR and NSEC (0..3) further arrays;
// NISB[b] becomes the number of data in blocks 1..b.
void SETSUPR(int32_t nx, double xmn, double xsiz, int32_t ny, double ymn, double ysiz, int32_t nz,
             double zmn, double zsiz, int32_t nd, double* x, double* y, double* z, double* vr,
             double* tmp, int32_t nsec, double* sec1, double* sec2, double* sec3, int32_t maxsbx,
             int32_t maxsby, int32_t maxsbz, int32_t* nisb, SuperBlocks& sb);

// The super-block offsets that can hold data within the search radius (lists from 1).
void PICKSUP(const SuperBlocks& sb, int32_t irot, int32_t maxrot, const ROTMAT& rotmat, double radsqd,
             int32_t& nsbtosr, int32_t* ixsbtosr, int32_t* iysbtosr, int32_t* izsbtosr);

// The data within the search ellipsoid around a location, nearest first: CLOSEBY[1..NCLOSE]
// (indices as reals) and TMP[1..NCLOSE] (squared distances). NOCT > 0 keeps at most NOCT per
// octant; INFOCT is then the number of octants with data.
void SRCHSUPR(double xloc, double yloc, double zloc, double radsqd, int32_t irot, int32_t maxrot,
              const ROTMAT& rotmat, int32_t nsbtosr, const int32_t* ixsbtosr, const int32_t* iysbtosr,
              const int32_t* izsbtosr, int32_t noct, const double* x, const double* y, const double* z,
              double* tmp, const int32_t* nisb, const SuperBlocks& sb, int32_t& nclose, double* closeby,
              int32_t& infoct);

// Grid runs select the nearest data by a faster search that gives the same data in the same
// order; on (for tests and benchmarks) makes every run use the full sort instead.
void useExactSearch(bool on);

// ---- Kriging system solver -----------------------------------------------------------------
// Gaussian elimination with partial pivoting on NV column-major systems of order N with NS
// right-hand sides each. A, B, X are indexed from 1. KTILT: 0 solved, -1 for N <= 1, k > 0 a
// pivot below 1e-11 at step k (X then not written).
void KTSOL(int32_t n, int32_t ns, int32_t nv, double* a, double* b, double* x, int32_t& ktilt,
           int32_t maxeq);

}  // namespace untbk3d
