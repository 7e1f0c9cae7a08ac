#pragma once
// The kriging run of the window: the node hand-over that paints the residual map and fills the
// residual grids, and afterwards the north-first residual grids, the final map "QVMap.asc", its
// total variance "QVTotalVariance.asc" and the pictures of both maps.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>

#include "core/workflow.h"
#include "kriging/untbk3d.h"
#include "rtl/textio.h"

namespace untmain {

// Grey level 1..255 of v on the scale lo..hi, the highest values darkest (halves to even). An
// empty or undefined scale gives the middle grey.
int greyLevel(float v, float lo, float hi);

// Why a kriging run cannot start ("" when it can): grid 1 unusable, no regression map of grid
// 1's size, or a "bk3d.par" edited to a mode or grid whose nodes the maps cannot take. A parameter
// file that cannot be read is left to the engine, which reports it.
std::string krigingRefusal(const Grids& grids, const MapsState& maps);

// The kriging option of "bk3d.par": 0 grid (also when the file cannot be read that far), 1
// cross-validation, 2 jackknife, negative for indicator kriging.
int64_t krigingOption();

// The window's message after a cross-validation or jackknife run that finished.
std::string crossValidationSummary(const untbk3d::Outcome& o, int64_t option);

class KrigRun {
public:
    // The pictures of the residual map and of the final map; both must outlive the run.
    KrigRun(const Grids& grids, const PointsState& points, const KrigingModelState& model, MapsState& maps,
            QImage& resMap, QImage& qvMap);
    ~KrigRun();  // removes the files of a run that did not finish
    KrigRun(const KrigRun&) = delete;
    KrigRun& operator=(const KrigRun&) = delete;

    // Before the engine: interim residual grids (the written header of grid 1; they receive the
    // rows south first), both pictures white, the pixels per cell. Throws RunError on file errors.
    void begin();

    // One node from the engine; true when it ends a grid row (the window then repaints and lets
    // events through). Nodes out of the grid or out of order are not taken; the run then counts
    // as incomplete.
    bool VULIMGMAPRES(int32_t COL, int32_t ROW, float PRED, float VAREST, float MIS);

    int64_t nodes() const { return nodes_; }
    int64_t expected() const { return static_cast<int64_t>(ncols_) * nrows_; }
    bool complete() const { return inOrder_ && nodes_ == expected(); }

    // After a complete run: reads the residual grids back into RESI and RESIVAR (north first),
    // writes the four result grids, paints the final map and saves both pictures. The six files
    // replace the previous ones as a set: "" when they did, else why not (the previous set is
    // then back in place). File errors before the replacement throw RunError.
    std::string finish();

    // The four result grids and the two pictures, in the order they are replaced.
    static std::vector<std::string> resultFiles();

    // Removes what a run that was killed left beside the results (begin() does it first).
    static void clearLeftovers();

    const QImage& residualPicture() const { return res_; }

    // Picture files of the two maps.
    static std::string residualPictureName();
    static std::string finalPictureName();

private:
    void start();         // begin() without naming the results in failures
    void writeResults();  // finish() up to the replacement
    void paint(QImage& img, int x0, int x1, int y0, int y1, QRgb c);
    void removeFiles();
    std::string replaceResults();

    const Grids& grids_;
    const PointsState& points_;
    const KrigingModelState& model_;
    MapsState& maps_;
    QImage& res_;
    QImage& qv_;
    int32_t ncols_ = 0, nrows_ = 0;
    float nodata_ = 0;
    std::string grid1_;
    rtl::TextWriter resW_, varW_;
    std::string resLine_, varLine_;
    std::vector<int> resX0_, resX1_;  // pixel columns of each grid column in the residual map
    std::vector<uint64_t> estimated_;  // per cell (north first, row by row): a residual was written
    int resY0_ = 0, resY1_ = 0;        // pixel rows of the current grid row
    int32_t nextCol_ = 1, nextRow_ = 1;
    int64_t nodes_ = 0;
    bool inOrder_ = true;
    bool started_ = false, finished_ = false;
};

// Why the engine gave no results ("" when it finished): it stopped, failed or refused.
std::string engineFailure(const untbk3d::Outcome& o);

// Why a run gives no maps ("" when it does): the engine did not finish, or fewer nodes than grid
// 1 has arrived.
std::string runFailure(const untbk3d::Outcome& o, const KrigRun& run);

// The files that the window reads or writes around a kriging run: the engine writes none of them.
std::vector<std::string> krigingFilesInUse(const Grids& grids, const PointsState& points);

// The closing log lines of a run; target is the target column's title.
void logKriging(const std::string& target);

// The count of a run that made the maps: "Estimated N of M blocks" and, when some were not, how
// many and why, each cause with its likely reason and remedy. sharedPoints: the points with a
// residual that share their place with another.
std::vector<std::string> krigingCount(const untbk3d::Outcome& o, int32_t sharedPoints);

}  // namespace untmain
