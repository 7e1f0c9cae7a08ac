#pragma once
// Step 3b: the chosen regression model applied to every cell of the grid, with its prediction
// variance, the picture of the map and the residuals at the points; step 3c's lag defaults.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr const char* REGRESSIONMAPBMP = "RegressionMap.bmp";

// The maps of the chosen model as its report names them, and the loaded grid of each.
struct ChosenModel {
    std::vector<std::string> names;  // report order
    std::vector<int32_t> grids;      // grid number of each name
    int32_t q() const { return static_cast<int32_t>(names.size()); }
};

// Reads the maps, coefficients (BESTCOEF) and their covariance (VARCOV) of the report. The
// model's maps are the grid slots of the combination code in the report's data file name
// (g02-g05-unw.dat: slots 2 and 5) when those slots hold grids of the file names (after the
// last '/' or '\') the report lists. Otherwise each listed name must be the file name of
// exactly one loaded grid: a name that no loaded grid has, or that several have, raises
// RunError.
ChosenModel readChosenModel(const Grids& grids, RegressionState& model, const std::string& report);

// The chosen model at one cell: the value b0 + sum b_i v_i (summed over the grids 1..NOAUX in
// 32 bits, grids outside the model adding 0) and its prediction variance x'Cx with
// x = (1, map values) and C = VARCOV[0..q][0..q] (inner sums in 64 bits, the outer sum rounded to
// 32 bits per term, a negative x'Cx counting as 0). With logit the value is taken back to the
// target's range and the variance by the delta method, x'Cx (MAXZ - MINZ)^2 p^2 (1 - p)^2 with
// p = e/(1 + e) of the logit prediction. A cell where a map of the model has no data gives MIS
// for both.
struct CellPrediction {
    bool defined = false;
    float value = 0;
    float variance = 0;
};

class CellPredictor {
public:
    CellPredictor(const Grids& grids, const PointsState& points, const RegressionState& model, const ChosenModel& m,
                  float MIS);
    // terms[j * stride]: the value of the model's map j (report order) at the cell.
    CellPrediction operator()(const float* terms, size_t stride = 1);

private:
    const PointsState& points_;
    const RegressionState& model_;
    int32_t q_;
    float mis_;
    bool logit_;
    int32_t noaux_;                    // grids 1..noaux_ in the sum
    Slots<int32_t, MAXNOAUX> termOf_;  // per grid 1..NOAUX: its map index in the model, or -1
    std::vector<float> noData_;    // per map
    std::vector<double> C_;        // VARCOV as doubles, rows of MAXNOAUX + 1
    std::vector<double> x_;        // (1, map values)
};

// "RegressionMap.asc", REGR and REGR_SD2 from the chosen model (BEST_NAME) and the grids,
// streamed row by row; the picture of the map on a w x h image, saved as "RegressionMap.bmp".
// stopRequested is asked after each row: true (a close request) ends the step there, the
// previous map, arrays and model stay, the log and a message say so, and the picture is null.
QImage makeRegressionMap(const Grids& grids, const PointsState& points, RegressionState& model, MapsState& maps,
                         const std::string& targetTitle, int w, int h, ui::Services& services, ui::Status& status,
                         const std::function<bool()>& stopRequested = {});

// Residuals at the points: observed target of "XYZ.txt" minus the map value of its cell into
// VARDATA row 3. A point outside the map, on its no-data cell or without target gets grid 1's
// no-data value and is not counted in CORRNRDATA. FN is the map file that makeRegressionMap
// wrote; its values are taken from REGR, which holds what the file reads back as.
void LOOKUPFIT(const Grids& grids, const MapsState& maps, PointsState& points, const std::string& FN, int32_t& NRDATA,
               int32_t& CORRNRDATA);

// Step 3c: lag size one cell, as many lags as the smaller grid side, at most 200.
struct LagDefaults {
    double lagSize = 0;
    int32_t lags = 0;
};
LagDefaults lagDefaults(const Grids& grids);

}  // namespace untmain
