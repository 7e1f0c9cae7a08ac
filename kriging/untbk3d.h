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
// Most nodes of a grid run: the window's largest grid, 8000 x 8000 cells in one layer. A larger
// grid could never be mapped and its output file would only fill the disk.
inline constexpr int64_t MAXNODES = int64_t{8000} * 8000;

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
    // Threads that estimate the nodes of the run: 0 (the default) one per core. The files, the
    // log, the hand-over and the totals do not depend on it.
    virtual int threads() const { return 0; }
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
    // of their absolute, signed and squared errors (error = estimate - true value).
    int64_t errorRows = 0;
    double meanAbsoluteError = 0, meanSignedError = 0, meanSquaredError = 0;
    // The count that the log gives at the end of the kriging: the nodes (rows) estimated of those
    // worked on, and of the others how many had too few data within the search, too few for the
    // drift terms, a singular kriging system or an external drift value outside the trimming
    // limits, with the log's words for them ("" when all were estimated).
    int64_t estimated = 0, worked = 0;
    int64_t fewData = 0, fewForDrift = 0, singular = 0, driftOutside = 0;
    std::string notEstimated;
};

// One complete engine run in the current working folder.
Outcome MAIN(Host& host);

// Writes the template "bk3d.par" into the working folder.
void MAKEPAR();

}  // namespace untbk3d
