#pragma once
// Block-kriging engine: a file-driven kriging program. One run reads "bk3d.par" and the data
// files it names from the working folder, kriges a grid (or cross-validates a data file) and
// reports to its Host. The window and the tests supply the Host.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace untbk3d {

inline constexpr int32_t MAXNST = 4;   // nested variogram structures
inline constexpr int32_t MAXDT = 9;    // polynomial drift terms
inline constexpr int32_t MAXROT = 5;   // rotation slots: 1..4 structures, 5 the search ellipsoid
inline constexpr float UNEST = -999.0f;
inline constexpr double EPSLON = 1e-6;
inline constexpr float VERSION = 3.0f;
inline constexpr int32_t MAX_FLT = 8190;   // highest index of a float vector
inline constexpr int32_t MAX_INT = 40000;  // highest index of an integer vector

// ---- Work vectors -------------------------------------------------------------------------
// A vector allocated with upper bound U holds U + 1 elements, indices 0..U (the engine uses
// them from 1). It owns its block; null until allocated.
template <class T, int32_t MaxIndex>
class Vector {
public:
    Vector() = default;
    Vector(Vector&&) noexcept = default;
    Vector& operator=(Vector&&) noexcept = default;

    explicit operator bool() const { return p_ != nullptr; }
    bool null() const { return p_ == nullptr; }
    T& operator[](std::ptrdiff_t i) { return p_[i]; }
    const T& operator[](std::ptrdiff_t i) const { return p_[i]; }
    T* data() { return p_.get(); }
    const T* data() const { return p_.get(); }
    int32_t ubound() const { return ubound_; }

    // Fresh zeroed block of ubound + 1 elements; null when ubound is outside 0..MaxIndex.
    void allocate(int64_t ubound) {
        release();
        if (ubound < 0 || ubound > MaxIndex) return;
        p_.reset(new T[static_cast<size_t>(ubound) + 1]());
        ubound_ = static_cast<int32_t>(ubound);
    }
    void release() {
        p_.reset();
        ubound_ = -1;
    }

private:
    std::unique_ptr<T[]> p_;
    int32_t ubound_ = -1;
};

using TVECTOR = std::array<double, MAX_FLT + 1>;      // the largest float vector
using TINTVECTOR = std::array<int32_t, MAX_INT + 1>;  // the largest integer vector
using PVECTOR = Vector<double, MAX_FLT>;
using PINTVECTOR = Vector<int32_t, MAX_INT>;

// Bounds outside 0..8190 (0..40000) leave V null. Out of memory throws std::bad_alloc.
void DIMVECTOR(PVECTOR& v, int64_t ubound);
void DIMINTVECTOR(PINTVECTOR& v, int64_t ubound);
// Releases V and makes it null; a null V is left alone. UBOUND is not used.
void DELVECTOR(PVECTOR& v, int64_t ubound);
void DELINTVECTOR(PINTVECTOR& v, int64_t ubound);

// ---- The engine's way out ------------------------------------------------------------------
struct Host {
    virtual void status(const std::string& text) = 0;   // status text (the host repaints it)
    virtual void progress(int percent) = 0;             // progress 0..100
    virtual int progressShown() const = 0;              // the progress value as shown
    virtual void repaint() = 0;                         // repaint the whole window
    virtual void log(const std::string& line) = 0;      // one line of the engine log
    // One grid node: column from the west, row from the south (both from 1).
    virtual void node(int32_t col, int32_t row, float est, float var, float missing) = 0;
    // Asked after every node written: true ends the run (logged, result Stopped).
    virtual bool stopRequested() { return false; }
    // Files that the caller reads or writes around the run: no output of the run may be one of them.
    virtual std::vector<std::string> filesInUse() const { return {}; }
    virtual ~Host() = default;
};

enum class RunResult {
    Finished,  // the run ended normally
    Stopped,   // the engine met a condition it tests, logged it and ended the run
    Failed,    // a run-time error (unreadable number, file error, out of memory) ended the run
    Refused,   // a run was already under way (a nested call)
};

struct Outcome {
    RunResult result = RunResult::Finished;
    int64_t nodes = 0;     // node hand-overs made
    std::string message;   // Stopped: the message logged; Failed: the run-time error text
    // Cross-validation and jackknife: the rows with an estimate and a true value, and the means
    // of their absolute and squared errors.
    int64_t errorRows = 0;
    double meanError = 0, meanSquaredError = 0;
};

// One complete engine run in the current working folder.
Outcome MAIN(Host& host);

// Threads that estimate the nodes of a run: 0 (the default) means one per core. The files, the
// log, the hand-over and the totals do not depend on it.
void setThreadCount(int n);
int threadCount();  // the number a run uses

// Writes the template "bk3d.par" into the working folder.
void MAKEPAR();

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
