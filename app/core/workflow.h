#pragma once
// Workflow data of the mapping window: the variables that the steps share, grouped by step.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace untmain {

inline constexpr int32_t MAXDIM = 8000;          // grid columns and rows
inline constexpr int32_t MAXNOAUX = 30;          // auxiliary grids
inline constexpr int32_t MAXNOAUX3 = 33;         // rows of the point table
inline constexpr int32_t MAXNODATA = 10000;      // points
inline constexpr int32_t MAXNOVARCLASSES = 200;  // lag classes
inline constexpr int32_t MAXNOSTRATA = 100;      // categories of a categorical grid

inline constexpr float MISSINGVALUE = -999.0f;  // no value: a point's target or map value
inline constexpr float CPCRITDEFAULT = 1.7f;             // the Cp tolerance until one is typed
inline constexpr const char* CPCRITDEFAULTTEXT = "1.7";  // the same as the window shows it
// The Cp tolerance as the window holds it: its text and its number.
struct CpTolerance {
    std::string text = CPCRITDEFAULTTEXT;
    float value = CPCRITDEFAULT;
};

inline constexpr const char* LOGFILENAME = "QV.log";
inline constexpr const char* REGRESSIONMAPFILENAME = "RegressionMap.asc";
inline constexpr const char* RESIDUALSMAPFILENAME = "ResidualsMap.asc";
inline constexpr const char* KRIGINGVARIANCEFILENAME = "ResidualsKrigingVariance.asc";
inline constexpr const char* QVMAPFILENAME = "QVMap.asc";
inline constexpr const char* QVVARIANCEFILENAME = "QVTotalVariance.asc";
inline constexpr const char* GEOEAS = "residuals_GeoEAS.txt";
inline constexpr const char* GEOEAS2 = "residuals_GeoEASs.txt";

// Header of one auxiliary grid.
struct AUXGRIDREC {
    std::string FILENAME = "unknown";
    int32_t NCOLS = 0;
    int32_t NROWS = 0;
    float XLL = 0;
    float YLL = 0;
    float CELLSIZE = 0;
    float NO_DATA = -9999;
};

// Cell array [column][row], both 1-based, row 1 north. Sized to the grid in use, zero-filled;
// a step sizes it before it writes (at most MAXDIM x MAXDIM).
class CellArray {
public:
    void resize(int32_t ncols, int32_t nrows);  // zero-fills; throws when outside 0..MAXDIM
    int32_t cols() const { return cols_; }
    int32_t rows() const { return rows_; }
    float& at(int32_t col, int32_t row) { return v_[index(col, row)]; }
    float at(int32_t col, int32_t row) const { return v_[index(col, row)]; }
    // Row r (1-based) as a contiguous run of cols() values, west to east.
    float* row(int32_t r) { return v_.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(cols_); }
    const float* row(int32_t r) const { return v_.data() + static_cast<size_t>(r - 1) * static_cast<size_t>(cols_); }

private:
    size_t index(int32_t col, int32_t row) const {
        return static_cast<size_t>(row - 1) * static_cast<size_t>(cols_) + static_cast<size_t>(col - 1);
    }
    int32_t cols_ = 0;
    int32_t rows_ = 0;
    std::vector<float> v_;
};

// Fixed array indexed 0..N by a signed index: slot arrays leave entry 0 unused, the
// coefficients keep b0 there. Bounds are asserted in debug builds.
template <typename T, int32_t N>
class Slots {
public:
    T& operator[](int32_t i) {
        assert(i >= 0 && i <= N);
        return v_[static_cast<size_t>(i)];
    }
    const T& operator[](int32_t i) const {
        assert(i >= 0 && i <= N);
        return v_[static_cast<size_t>(i)];
    }
    void fill(const T& x) { v_.fill(x); }
    bool operator==(const Slots&) const = default;
    auto begin() { return v_.begin(); }
    auto end() { return v_.end(); }
    auto begin() const { return v_.begin(); }
    auto end() const { return v_.end(); }

private:
    std::array<T, static_cast<size_t>(N) + 1> v_{};
};

// Per-point array indexed 1..n by a signed index (entry 0 unused), on the heap.
template <typename T>
class PointArray {
public:
    PointArray() = default;
    PointArray(int32_t n, const T& x) : v_(static_cast<size_t>(std::max(n, 0)) + 1, x) {}
    T& operator[](int32_t i) {
        assert(i >= 0 && static_cast<size_t>(i) < v_.size());
        return v_[static_cast<size_t>(i)];
    }
    const T& operator[](int32_t i) const {
        assert(i >= 0 && static_cast<size_t>(i) < v_.size());
        return v_[static_cast<size_t>(i)];
    }

private:
    std::vector<T> v_;
};

using COEF = Slots<float, MAXNOAUX>;  // b0..b30

// Fixed-size table with 1-based indices [1..R][1..C] stored row by row.
template <int R, int C>
class Table {
public:
    Table() : v_(static_cast<size_t>(R) * C, 0.0f) {}
    float& operator()(int r, int c) { return v_[static_cast<size_t>(r - 1) * C + static_cast<size_t>(c - 1)]; }
    float operator()(int r, int c) const { return v_[static_cast<size_t>(r - 1) * C + static_cast<size_t>(c - 1)]; }
    void clear() { std::fill(v_.begin(), v_.end(), 0.0f); }

private:
    std::vector<float> v_;
};

// The data of one analysis, grouped by the step that writes it. A step takes the groups it
// reads as const& and the ones it writes as &; State is the one aggregate the window owns.
// Slot and point indices are 1-based as in the files and messages.

// Run-wide flags.
struct Session {
    bool FIRSTSTART = true;
    bool BATCHMODE = false;
};

// Auxiliary grids in use: step 1 adds and removes them, the indicator step appends.
struct Grids {
    int32_t NOAUX = 0;
    Slots<AUXGRIDREC, MAXNOAUX> AUXGRIDDATA;  // [1..30]; entry 0 unused
};

// Points: the import fills the table; the regression map turns VARDATA into residuals and counts them.
struct PointsState {
    std::string FNPOINTDATA;
    int32_t NRDATA = 0;
    int32_t CORRNRDATA = 0;
    Table<MAXNOAUX3, MAXNODATA> ALLDATA;  // X, Y, target, map 1..30 per point
    Table<3, MAXNODATA> VARDATA;          // X, Y, value per point
    float TRUEMINZ = 0, TRUEMAXZ = 0, MINZ = 0, MAXZ = 0;
};

// Regression: the current model's columns and rows, the selection and the chosen model.
struct RegressionState {
    Slots<std::string, MAXNOAUX> PARS;  // [1..30]
    Slots<bool, MAXNOAUX> KOLSUSED;     // [1..30]
    Slots<bool, MAXNODATA> ROWSUSED;    // [1..10000]

    float CPCRIT = 0;
    std::string BEST_NAME;
    bool BESTLOGIT = false;  // the logit switch as step 3a found it for the chosen model
    COEF BESTCOEF;
    Slots<Slots<float, MAXNOAUX>, MAXNOAUX> VARCOV;  // [0..30][0..30]
    // The reports the last finished press of step 3a wrote, of its passing models, and what left
    // the others without one ("by the 2 GB budget"); reports < 0: no press has finished yet.
    struct PressReports {
        int64_t reports = -1;
        int64_t passing = 0;
        std::string cut;
    } LASTPRESS;
};

// Variogram: the experimental variogram, the fits and the model parameters per type.
struct VariogramState {
    bool REDOFIT = false;
    bool FITERROR = false;
    std::string FITFAILURE;  // why the last variogram fit failed, as shown and logged; "" when it did not

    Table<2, MAXNOVARCLASSES> LAGS;
    Table<3, MAXNOVARCLASSES> VARIOGRAM;
    int32_t NOLAGS = 0;
    float LAGWIDTH = 0, MAXLAG = 0;
    float FIT_YMIN = 0, FIT_A = 0, FIT_K = 0;
    float EXP_YMIN = 0, EXP_A = 0, EXP_R = 0;
    float GAU_YMIN = 0, GAU_A = 0, GAU_R = 0;
    float SPH_YMIN = 0, SPH_A = 0, SPH_R = 0;
    int32_t SESSIE = 0;
    std::string SESSIESTR;
};

// Kriging model: the one structure written into "bk3d.par" (IT1 the engine's structure type of
// kVariogramModels; AA1 the window's R), the residual points as last written (x, y, residual per
// point, jittered) with what they were jittered from, and the residuals' range for the colours.
struct KrigingModelState {
    int32_t IT1 = 0;
    float NUGGET = 0, CC1 = 0, AA1 = 0;
    std::vector<float> JITTERFROM, JITTERED;
    float JITTERCELL = 0;
    float MINRES = 0, MAXRES = 0;
};

// Maps: regression map, its prediction variance, kriged residual, kriging variance, and the
// pixels per cell of the kriged pictures.
struct MapsState {
    float IMGMAPRESDELT = 0, IMGMAPQVDELT = 0;
    CellArray REGR, REGR_SD2, RESI, RESIVAR;
};

struct State : Session, Grids, PointsState, RegressionState, VariogramState, KrigingModelState, MapsState {};

// The data part of the reset: grid slots, counters, point table, variogram, model.
void INIT(State& s);

}  // namespace untmain
