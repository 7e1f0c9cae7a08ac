// The batch run at the first start of the window.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <algorithm>
#include <memory>

#include "batchdata.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"
#include "untmain.h"

namespace {


using batchtest::Residual;

std::vector<std::string> autorun(const std::string& logit = "TRUE", const std::string& model = "Exponential",
                                 const std::string& sep = ";", const std::string& x = "1") {
    return {"2", "g1.asc", "g2.asc", "points.csv", sep, "1", x, "2", "3", logit, "1.7", model};
}

class Batch : public ::testing::Test {
protected:
    void data(Residual kind, const std::string& sep = ";", int n = 120) {
        batchtest::writeGrid("g1.asc", batchtest::grid1);
        batchtest::writeGrid("g2.asc", batchtest::grid2);
        batchtest::writePoints("points.csv", batchtest::randomPoints(n, 11), kind, sep);
    }
    // The first start with "autorun.txt" in place.
    void start(const std::vector<std::string>& lines) {
        batchtest::writeAutorun(lines);
        w = std::make_unique<TfrmMain>(&rec);
        w->FormActivate();
    }
    std::vector<std::string> log() { return rtl::fileExists("QV.log") ? rtl::readAllLines("QV.log") : std::vector<std::string>{}; }
    bool logged(const std::string& line) {
        for (const std::string& l : log())
            if (l == line) return true;
        return false;
    }
    std::string messages() {
        std::string t;
        for (const std::string& m : rec.messages) t += "[" + m + "]";
        return t;
    }

    apptest::WorkDir wd;
    apptest::Recorder rec;
    std::unique_ptr<TfrmMain> w;
};

// The two-grid file: step 5 shows the exponential model handed over, logit ticked, "1.700", 25 lags of
// 60 (grid 1 of 400 x 300 cells of 10); the kriging itself is left to the user.
TEST_F(Batch, MinimalTwoGridFileEndsOnStepFive) {
    data(Residual::Noisy);
    start(autorun());
    const untmain::State& s = w->state();
    EXPECT_TRUE(rec.messages.empty()) << messages();
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_TRUE(s.BATCHMODE);
    EXPECT_EQ(s.NOAUX, 2);
    EXPECT_TRUE(w->chckbxLogit->isChecked());
    EXPECT_EQ(w->edtCpcrit->text(), "1.700");
    EXPECT_EQ(s.CPCRIT, 1.7f);
    EXPECT_EQ(w->spndtNrLags->value(), 25);
    EXPECT_EQ(w->fltspndtLagSize->value(), 60.0);
    EXPECT_EQ(s.NOLAGS, 25);
    EXPECT_EQ(s.LAGWIDTH, 60.0f);
    EXPECT_EQ(w->rdgrpConstant->itemIndex(), 0);
    EXPECT_EQ(s.SESSIE, 1);  // accepted at once
    EXPECT_FALSE(s.FITERROR);
    EXPECT_EQ(w->cmbbxVariogramType->currentIndex(), 0);
    EXPECT_EQ(w->edtYMIN->text().toStdString(), rtl::fmtF32(s.EXP_YMIN, 15));
    EXPECT_EQ(w->edtA->text().toStdString(), rtl::fmtF32(s.EXP_A, 15));
    EXPECT_EQ(w->edtR->text().toStdString(), rtl::fmtF32(s.EXP_R, 15));
    EXPECT_GT(s.EXP_R, 0.0f);
    EXPECT_TRUE(logged("Final fitted variogram: Exponential"));
    EXPECT_TRUE(w->bttnBK3Dprep->isEnabled());
    EXPECT_FALSE(w->bttnKriging->isEnabled());
    for (const char* f : {"XYZ.txt", "logitXYZ.txt", "Selectie.txt", "RegressionMap.asc", "iexp1.out"})
        EXPECT_TRUE(rtl::fileExists(f)) << f;
    for (const char* f : {"bk3d.par", "residuals_GeoEAS.txt", "iexp2.txt"}) EXPECT_FALSE(rtl::fileExists(f)) << f;
}

// Reports cut by the disk budget: while the batch runs the note goes to the log only (a message
// would stop the run), once it has ended the window shows it once; a later press of step 3a by
// hand shows it as that press' warning, the batch being over.
TEST_F(Batch, BudgetNoteShownAfterTheRunAndOnAPressByHand) {
    data(Residual::Noisy);
    std::vector<std::string> lines = autorun();
    lines[10] = "2000";  // every one of the three models passes
    batchtest::writeAutorun(lines);
    w = std::make_unique<TfrmMain>(&rec);
    untmain::ReportBudget budget;
    // room for the log's list and Selectie.txt, a block each: the chosen model's report only
    budget.bytes = 2 * std::max<uint64_t>(rtl::diskSpace("").block, 1024);
    budget.keepFree = 0;
    w->setReportBudget(budget);
    int tabAtNote = -1;
    rec.onMessage = [&](const std::string&) { tabAtNote = w->tbcntrlSTEPS->currentIndex(); };
    w->FormActivate();

    auto isLogged = [this](const std::string& text) { return logged(text); };
    ASSERT_EQ(rec.warnings.size(), 1u) << messages();
    EXPECT_TRUE(isLogged(rec.warnings[0])) << rec.warnings[0];
    EXPECT_EQ(tabAtNote, 4);  // the run went on to its end
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_EQ(rtl::readAllLines("Selectie.txt").size(), 3u);
    EXPECT_EQ(rtl::findFiles("", "g*.out").size(), 1u);

    w->bttnRegressionsClick();
    ASSERT_EQ(rec.warnings.size(), 2u) << messages();
    EXPECT_TRUE(isLogged(rec.warnings[1])) << rec.warnings[1];
    EXPECT_EQ(rtl::findFiles("", "g*.out").size(), 1u);
}

// Grid and point file names with blanks at their end, as an editor leaves them: the run goes
// through as with the bare names.
TEST_F(Batch, FileNamesWithBlanksAtTheirEnd) {
    data(Residual::Noisy);
    start({"2", "g1.asc ", "g2.asc\t", "points.csv  ", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"});
    EXPECT_TRUE(rec.messages.empty()) << messages();
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_EQ(w->state().AUXGRIDDATA[1].FILENAME, "g1.asc");
    EXPECT_EQ(w->state().AUXGRIDDATA[2].FILENAME, "g2.asc");
    EXPECT_TRUE(logged("Original values were read from points.csv"));
}

// The window takes its events, and paints, before the run's first step (the regression step was
// the first to let them through).
TEST_F(Batch, WindowPaintsBeforeTheFirstStep) {
    data(Residual::Noisy);
    int grids = -1;
    rec.onProcessEvents = [&] {
        if (grids < 0) grids = w->state().NOAUX;
    };
    start(autorun());
    EXPECT_TRUE(rec.messages.empty()) << messages();
    EXPECT_EQ(grids, 0);
    EXPECT_EQ(w->state().NOAUX, 2);
}

// A logit line in lower case or with TRUE past its seventh character leaves the logit off; a variogram
// line holding "Gaussian" gives the Gaussian model. A tab-separated point file goes through with a
// separator line of a single tab.
TEST_F(Batch, LogitAndVariogramLinesAsWritten) {
    const struct {
        const char* logit;
        const char* model;
        const char* sep;
    } cases[] = {{"true", "model: Gaussian", "\t"}, {"logit: TRUE", "Gaussian", ";"}};
    for (const auto& c : cases) {
        apptest::WorkDir here;
        rec = {};
        data(Residual::Noisy, c.sep);
        start(autorun(c.logit, c.model, c.sep));
        EXPECT_TRUE(rec.messages.empty()) << c.logit << messages();
        EXPECT_FALSE(w->chckbxLogit->isChecked()) << c.logit;
        EXPECT_EQ(w->rdgrpVariogramType->itemIndex(), 1) << c.model;
        EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 4) << c.logit;
        EXPECT_EQ(w->cmbbxVariogramType->currentIndex(), 1) << c.model;
        EXPECT_TRUE(logged("Final fitted variogram: Gaussian")) << c.model;
        EXPECT_EQ(w->edtR->text().toStdString(), rtl::fmtF32(w->state().GAU_R, 15));
        w.reset();
    }
}

// The first fit asks for a refit: the second runs with "Nugget=0" and alone decides the hand-over.
TEST_F(Batch, RefitWithNuggetZero) {
    data(Residual::Smooth);
    start(autorun());
    const untmain::State& s = w->state();
    EXPECT_TRUE(rec.messages.empty()) << messages();  // the warning is only logged
    EXPECT_EQ(s.SESSIE, 2);
    EXPECT_EQ(w->rdgrpConstant->itemIndex(), 1);
    EXPECT_FALSE(s.REDOFIT);
    const std::vector<std::string> l = log();
    const auto warning = std::find(l.begin(), l.end(), "Warning: This variogram is not positive definite.");
    const auto second = std::find(l.begin(), l.end(), "Inputfile variogram regression (lag+experimental semivariance) in iexp2.txt");
    const auto leaving = std::find(l.begin(), l.end(), "Leaving the variogram fitting module.");
    EXPECT_TRUE(warning < second && second < leaving && leaving != l.end());
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_EQ(s.EXP_YMIN, 0.0f);
    EXPECT_EQ(w->edtYMIN->text().toStdString(), rtl::fmtF32(0.0f, 15));
    EXPECT_TRUE(rtl::fileExists("iexp2.out"));
}

// The fit fails (no pair of points within the lags): the message with the fit's cause under it, and
// the window stays on step 4.
TEST_F(Batch, FailedFitStaysOnStepFour) {
    batchtest::writeGrid("g1.asc", batchtest::grid1);
    batchtest::writeGrid("g2.asc", batchtest::grid2);
    std::vector<batchtest::Point> far;  // 1600 apart; 25 lags of 60 reach 1500
    for (double x : {200.0, 1800.0, 3400.0})
        for (double y : {500.0, 2100.0}) far.push_back({x, y});
    batchtest::writePoints("points.csv", far, Residual::Noisy, ";");
    start(autorun());
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Automatic variogram fit failed. Try manually or fit with "
                                                     "other program\r\nVariogram fit 1 failed: no lag holds a "
                                                     "pair of points."});
    EXPECT_TRUE(w->state().FITERROR);
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 3);
    EXPECT_FALSE(logged("Leaving the variogram fitting module."));
}

// An empty file, a grid count outside 1..30, one that ends before its variogram line (a grid count
// larger than the grid lines given) or a variogram line naming no model: its message, and nothing
// has run or been written. A bad Cp value ends the run when it gets there, naming its line.
TEST_F(Batch, BadAutorunRefusedBeforeAnyStep) {
    const struct {
        std::vector<std::string> lines;
        std::string message;
        int tab;
        int32_t grids;
        const char* absent;  // the first file that a later step would have written
    } cases[] = {
        {{}, "autorun.txt is empty: its first line must give the number of grids", 0, 0, "XYZ.txt"},
        {{"3", "g1.asc", "g2.asc"}, "autorun.txt has 3 lines, too few for the 3 grids of its line 1", 0, 0, "XYZ.txt"},
        {{"3", "g1.asc", "g2.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"},
         "autorun.txt has 12 lines, too few for the 3 grids of its line 1", 0, 0, "XYZ.txt"},
        {{"2", "g1.asc", "g2.asc", "points.csv"}, "autorun.txt has 4 lines, too few for the 2 grids", 0, 0, "XYZ.txt"},
        {{"2", "g1.asc", "g2.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "exponential"},
         "Line 12 of autorun.txt (\"exponential\") names no variogram model: write Exponential or Gaussian.", 0, 0,
         "XYZ.txt"},
        {{"0", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"},
         "Line 1 of autorun.txt gives 0 grids: write a number of grids within 1..30.", 0, 0, "XYZ.txt"},
        {{"9223372036854775807", "g1.asc", "g2.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"},
         "Line 1 of autorun.txt gives 9223372036854775807 grids: write a number of grids within 1..30.", 0, 0, "XYZ.txt"},
        {{"2", "g1.asc", "g2.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "", "Exponential"},
         "Line 11 of autorun.txt (\"\") gives no Cp tolerance: write a number such as 1.7.", 2, 2, "alldata.txt"},
    };
    for (const auto& c : cases) {
        apptest::WorkDir here;
        rec = {};
        data(Residual::Noisy);
        start(c.lines);
        ASSERT_EQ(rec.messages.size(), 1u) << messages();
        EXPECT_EQ(rec.messages[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), c.tab) << c.message;
        EXPECT_EQ(w->state().NOAUX, c.grids) << c.message;
        EXPECT_FALSE(rtl::fileExists(c.absent)) << c.absent;
        EXPECT_TRUE(w->state().BATCHMODE);
        w.reset();
    }
}

// A step that reports a failure stops the run: its message is the only one, and no later step runs.
TEST_F(Batch, FailingStepStopsTheRun) {
    const struct {
        const char* what;
        std::vector<std::string> lines;
        std::string message;
    } cases[] = {
        {"extents", {"2", "g1.asc", "wide.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"},
         "These parameters from the gridextent are not the same"},
        {"header", {"2", "g1.asc", "bad.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7", "Exponential"},
         "Format error in header of bad.asc, line 3: xllcorner \"zero\" is not a number"},
        {"columns", autorun("TRUE", "Exponential", ";", "x"), "Enter numbers to indicate columns of top lines !"},
    };
    for (const auto& c : cases) {
        apptest::WorkDir here;
        rec = {};
        data(Residual::Noisy);
        batchtest::writeGrid("wide.asc", batchtest::grid2, 401);
        apptest::writeBytes("bad.asc", "ncols 400\r\nnrows 300\r\nxllcorner zero\r\nyllcorner 0\r\ncellsize 10\r\nNODATA_value -9999\r\n");
        start(c.lines);
        ASSERT_EQ(rec.messages.size(), 1u) << c.what << messages();
        EXPECT_EQ(rec.messages[0].substr(0, c.message.size()), c.message) << c.what;
        EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 0) << c.what;
        EXPECT_FALSE(rtl::fileExists("XYZ.txt")) << c.what;
        EXPECT_FALSE(rtl::fileExists("QV.log")) << c.what;  // no step got as far as logging
        w.reset();
    }
}

// A target too large for Cp stops the run at step 3a, and its message says what of the previous fit
// the folder holds: the first start deleted that fit's reports, its Selectie.txt stays.
TEST_F(Batch, RefusedTargetTellsWhatThePreviousFitLeft) {
    data(Residual::Noisy);
    std::string csv;
    for (const std::string& row : rtl::readAllLines("points.csv")) {
        const size_t sep = row.rfind(';');
        double z = 0;
        csv += (rtl::parseReal(row.substr(sep + 1), z) ? row.substr(0, sep + 1) + rtl::fmtF64(z * 1e20) : row) + "\r\n";
    }
    apptest::writeBytes("points.csv", csv);
    const std::string earlier = " 2      1.000      2.000   120        8.000  0.500000000  g01-unw.out\r\n"
                                " 2      1.500      2.000   120        8.000  0.500000000  g02-unw.out\r\n";
    apptest::writeBytes("Selectie.txt", earlier);
    apptest::writeBytes("g01-unw.out", "earlier report");
    apptest::writeBytes("g02-unw.out", "earlier report");
    start(autorun("FALSE"));
    ASSERT_EQ(rec.messages.size(), 1u) << messages();
    const std::string& why = rec.messages[0];
    const std::string kept =
        " No model was chosen. Selectie.txt of the previous fit was kept, but only 0 of the 2 reports it lists are in the "
        "working folder.";
    EXPECT_EQ(why.rfind("Residual error of the full model is too large: ", 0), 0u) << why;
    EXPECT_EQ(why.substr(why.size() - std::min(why.size(), kept.size())), kept) << why;
    EXPECT_TRUE(logged(why));
    EXPECT_EQ(apptest::readBytes("Selectie.txt"), earlier);
    EXPECT_FALSE(rtl::fileExists("g01-unw.out"));
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 2);
}

// The window that records what its status line and bar are given, in order.
class RecordingWindow : public TfrmMain {
public:
    using TfrmMain::TfrmMain;
    void status(const std::string& text) override {
        statuses.push_back(text);
        TfrmMain::status(text);
    }
    void progress(int percent) override {
        bars.emplace_back(statuses.empty() ? std::string() : statuses.back(), percent);
        TfrmMain::progress(percent);
    }
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, int>> bars;  // each value with the status shown then
};

// While the batch runs the status line names work, never "Idle" (that comes once the run has
// ended), and the check of all grids moves the bar once from 0 to 100, never back.
TEST_F(Batch, StatusOnTheWorkAndGridCheckBarOnlyForward) {
    data(Residual::Noisy);
    batchtest::writeGrid("g3.asc", batchtest::grid1);
    batchtest::writeAutorun({"3", "g1.asc", "g2.asc", "g3.asc", "points.csv", ";", "1", "1", "2", "3", "TRUE", "1.7",
                             "Exponential"});
    auto made = std::make_unique<RecordingWindow>(&rec);
    const RecordingWindow& r = *made;
    w = std::move(made);
    w->FormActivate();
    ASSERT_TRUE(rec.messages.empty()) << messages();
    ASSERT_EQ(w->tbcntrlSTEPS->currentIndex(), 4);

    const std::string check = "Checking the values of ascii-grid [";
    auto isCheck = [&check](const std::string& t) { return t.rfind(check, 0) == 0; };
    const auto first = std::find_if(r.statuses.begin(), r.statuses.end(), isCheck);
    ASSERT_NE(first, r.statuses.end());
    const auto saving = std::find(first, r.statuses.end(), "Saving pointdata to file");
    ASSERT_NE(saving, r.statuses.end());
    ASSERT_EQ(r.statuses.back(), "Idle");
    std::string idle;  // the statuses around each "Idle" before the run's end
    for (auto it = first; it + 1 < r.statuses.end(); ++it)
        if (*it == "Idle") idle += "[" + *(it - 1) + " > Idle > " + *(it + 1) + "]";
    EXPECT_EQ(idle, "");
    // the three grids' checks follow each other
    const std::vector<std::string> checks(first, first + 3);
    EXPECT_EQ(checks, (std::vector<std::string>{check + "g1.asc]", check + "g2.asc]", check + "g3.asc]"}));

    std::vector<int> bar;
    for (const auto& [text, percent] : r.bars)
        if (isCheck(text)) bar.push_back(percent);
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.front(), 0);
    EXPECT_EQ(bar.back(), 100);
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_NE(std::find(bar.begin(), bar.end(), 50), bar.end());  // half way: in the middle of the second of three grids
}

// Without "autorun.txt" the first start runs no batch.
TEST_F(Batch, NoFileNoRun) {
    w = std::make_unique<TfrmMain>(&rec);
    w->FormActivate();
    EXPECT_FALSE(w->state().BATCHMODE);
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(w->tbcntrlSTEPS->currentIndex(), 0);
}

}  // namespace

