#pragma once
// Step 3a: map values at the points, one regression input file per combination of maps, the
// driver run over all combinations, the model selection and the scattergram.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "core/selection.h"
#include "core/services.h"
#include "core/workflow.h"
#include "rtl/files.h"

namespace untmain {

inline constexpr const char* ALLDATAFILE = "alldata.txt";
inline constexpr const char* XYFILE = "XY.txt";
inline constexpr const char* INPUTWORKFILE = "regression-input.tmp";  // between two fits
inline constexpr int32_t MAXREGOBS = 8190;      // most observations the regression driver takes

// Rows 1..NOAUX+3 of the point table: -999, then X, Y and target from "logitXYZ.txt" (logit) or
// "XYZ.txt", then the value of every map at every point, with the status texts of the lookup and
// its bar; events() (when given) lets events through as the lookup begins and then by the clock.
void preparePointTable(const Grids& grids, PointsState& points, bool logit, ui::Status& status,
                       const std::function<void()>& events = {});
// Row CURAUX+3 of the point table: the value of the grid in file FN at each point (grid 1's
// geometry); points outside the grid keep -999.
void LOOKUPAUX(const Grids& grids, PointsState& points, const std::string& FN, int32_t NRDATA, int32_t CURAUX);
// "alldata.txt": X, Y, target and the map values of every point.
void writeAllData(const Grids& grids, const PointsState& points);

// The disk the reports of one press may take: the passing models' reports are written best
// first while together with "Selectie.txt" and the log's list of them they stay within bytes and
// leave keepFree free on the working folder's disk; the chosen model's report is written in any
// case. Files count in the whole blocks they take. The previous fit's files (its reports, set
// aside, and the other files the press replaces) count as used until the press is through, and
// the files of one press take at most half of the room above keepFree the disk would have
// without them and the log's room: the next press of the same data writes the same while these
// stand.
struct ReportBudget {
    uint64_t bytes = 2000000000;
    uint64_t keepFree = 1000000000;
    // The working folder's disk; empty: asked of the system.
    std::function<rtl::DiskSpace()> disk;
    // Memory for the reports of the first passing models, made during the walk; the others are
    // made again for the writing. The same folder either way.
    uint64_t held = uint64_t{256} << 20;
    // The most passing models whose rows the step holds, the best; "Selectie.txt" lists no more.
    size_t rows = size_t{1} << 21;
};

// Removes a file; false when it could not.
using RemoveFile = std::function<bool(const std::string& path)>;
// Renames a file, replacing one of the new name; false when it could not.
using RenameFile = std::function<bool(const std::string& from, const std::string& to)>;

// What step 3a takes from the window.
struct RegressionSettings {
    CpTolerance cpcrit;              // the Cp tolerance
    bool logit = true;               // the logit switch
    bool manual = false;             // manual model selection
    std::string xTitle, yTitle, targetTitle;  // titles of the point table's columns
    int threads = 0;                 // threads of the fits; 0: one per core
    bool screen = true;              // models that surely fail Cp are not fitted (off: every one is)
    bool batch = false;              // a batch run: notes go to the log only (and to budgetNote)
    ReportBudget budget;
    RemoveFile removeFile;           // removes the previous fit's reports; empty: from the disk at once
    RenameFile renameFile;           // moves them aside and back; empty: on the disk at once
};

// Regression input files and their reports for the combinations of one press. The texts of all
// point values are made once; each combination then only copies them.
class RegressionInput {
public:
    RegressionInput(const Grids& grids, const PointsState& points, RegressionState& model,
                    const RegressionSettings& settings);
    ~RegressionInput();
    RegressionInput(const RegressionInput&) = delete;
    RegressionInput& operator=(const RegressionInput&) = delete;

    // The model of an input file name (g01-g03-unw.dat): PARS, KOLSUSED, ROWSUSED, NOPAR,
    // WEIGHTTXT. A point is usable unless its target is missing, it lies outside the grid or a
    // used map holds its no-data value there.
    void SUBSELECTIE(const std::string& REGFILENAME);
    // The file-based reference path, kept for the tests (the step works in memory through
    // makeSelection and writeReportXY): SCHRIJFSELECTIE, ADDXY2OUTFILE and releaseInput.
    // Writes the input file and "XY.txt" of the model just described; the number of data rows.
    int32_t SCHRIJFSELECTIE(const std::string& REGFILENAME);
    // As SCHRIJFSELECTIE, with the input text kept in inputText() instead of a file.
    int32_t makeSelection(const std::string& REGFILENAME);
    // The input text of the last makeSelection or SCHRIJFSELECTIE (the caller may swap it out).
    std::string& inputText();
    // Adds the titles and coordinates of "XY.txt" to the report of the input file, when the
    // report exists.
    void ADDXY2OUTFILE(const std::string& REGFILENAME);
    // Writes the report of the input file from the driver's report text, with the titles and
    // coordinates added as ADDXY2OUTFILE adds them.
    void writeReportXY(const std::string& REGFILENAME, const std::string& reportText);
    // Removes the input file after its fit (it becomes the work file of the next one).
    void releaseInput(const std::string& REGFILENAME);

    int32_t NOPAR() const { return nopar_; }
    const std::string& WEIGHTTXT() const { return weighttxt_; }
    // The most usable points of any combination (those of a single map are the most).
    int32_t mostUsablePoints() const;

    struct Impl;
    const Impl& impl() const { return *d_; }

private:
    std::unique_ptr<Impl> d_;
    int32_t nopar_ = 0;
    std::string weighttxt_;
};

// Window hooks of step 3a.
struct RegressionHooks {
    std::function<void(bool on)> waitCursor;             // wait cursor during the selection
    std::function<void(const std::string& file)> showReport;  // load the chosen report in the memo
    std::function<void(int32_t maps)> listed;  // once the combination list of the maps is written
    std::function<void(const std::string& code)> combination;  // then each code, in list order
    // The rows of the passing models, sorted, at the step's end before its status is idle; the
    // hook may take them (RegressionOutcome::selection is then what it leaves).
    std::function<void(SelectionRows& rows)> selected;
    // Asked after each model and report, and while the list is written and the models screened:
    // true stops the run there (a close request); the reports, the selection and "alldata.txt"
    // of the previous press stay.
    std::function<bool()> stopRequested;
};

struct RegressionOutcome {
    bool refused = false;                   // the step did not run (its message was shown)
    bool stopped = false;                   // stopped on request; the previous results stay
    int64_t combinations = 0;               // length of the combination list
    SelectionRows selection;                // rows of the passing models in "Selectie.txt", sorted
    int32_t models = 0;                     // combinations processed
    int32_t skipped = 0;                    // too few observations
    int32_t failed = 0;                     // driver refused or failed
    int64_t unfitted = 0;                   // dropped by the fast screen without a fit
    int64_t reports = 0;                    // reports written (passing models within the budget)
    uint64_t reportBytes = 0;               // their size
    int64_t reportTexts = 0;                // report texts made after the walk: each written report's
                                            // once (unless held from the walk), and a few past the limit
    std::string budgetNote;                 // why passing models got no report ("" when each got one)
    bool chosen = false;                    // BEST_NAME holds a model for step 3b
    QImage scattergram;                     // the picture saved as "BestFit.bmp"
};

// The whole step 3a. CPCRIT comes from the tolerance.
RegressionOutcome runRegressions(const Grids& grids, PointsState& points, RegressionState& model,
                                 const RegressionSettings& settings, ui::Services& services, ui::Status& status,
                                 const RegressionHooks& hooks = {});

}  // namespace untmain
