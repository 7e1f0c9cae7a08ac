#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <map>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "core/qvlog.h"
#include "regtest.h"
#include "untmain.h"

using namespace regtest;

namespace {

// The window after an import of the twelve maps' fixture: the point table's titles X, Y, Clay.
void importTwelveMaps(TfrmMain& w) {
    twelveMapFixture(w.state());
    const char* titles[] = {"X", "Y", "Clay"};
    for (int c = 0; c < 3; ++c) w.strgrdPointData->setItem(0, c, new QTableWidgetItem(titles[c]));
    w.chckbxLogit->setChecked(false);
}

// The working folder's files and their bytes, the log aside.
std::map<std::string, std::string> folderFiles() {
    std::map<std::string, std::string> f;
    for (const auto& e : std::filesystem::directory_iterator("."))
        if (e.path().filename() != "QV.log") f[e.path().filename().string()] = readBytes(e.path().string());
    return f;
}

class RegressionWindow : public ::testing::Test {
protected:
    // The window after an import of the fixture: the point table's titles X, Y, Clay.
    void import(TfrmMain& w) {
        smallFixture(w.state());
        const char* titles[] = {"X", "Y", "Clay"};
        for (int c = 0; c < 3; ++c) w.strgrdPointData->setItem(0, c, new QTableWidgetItem(titles[c]));
        w.chckbxLogit->setChecked(false);
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
};

TEST_F(RegressionWindow, StepThreeAFillsTheControls) {
    TfrmMain w(&rec);
    import(w);
    // the list of passing models is filled while the step still shows its progress: only its end is idle
    QStringList statusAtFill;
    QObject::connect(w.lstbxSelectie->model(), &QAbstractItemModel::modelReset,
                     [&] { statusAtFill << w.lblProgress->text(); });
    w.bttnRegressionsClick();
    ASSERT_FALSE(statusAtFill.isEmpty());
    for (const QString& t : statusAtFill) EXPECT_NE(t, "Idle");
    EXPECT_TRUE(rec.messages.empty());
    const QAbstractItemModel* codes = w.lstbxSORTEDCSV->model();
    ASSERT_EQ(codes->rowCount(), 7);
    EXPECT_EQ(codes->index(3, 0).data().toString(), "g01-g02");
    EXPECT_EQ(codes->index(6, 0).data().toString(), "g01-g02-g03");
    EXPECT_GE(w.lstbxSelectie->model()->rowCount(), 1);
    EXPECT_TRUE(w.bttnRegressionMap->isEnabled());
    EXPECT_TRUE(w.mmBestFit->toPlainText().startsWith(QString(73, '=')));
    EXPECT_TRUE(w.mmBestFit->toPlainText().contains(QString::fromStdString("Data file  : " + w.state().BEST_NAME.substr(0, w.state().BEST_NAME.size() - 4) + ".dat")));
    EXPECT_FALSE(w.imgBestFit->pixmap().isNull());
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// A close request while the models are fitted stops the step at the next model: the files of
// the previous press stay as they were, the log and a message say so, and the window closes
// once the step has ended.
TEST_F(RegressionWindow, CloseRequestDuringTheFitsKeepsThePreviousResults) {
    TfrmMain w(&rec);
    importTwelveMaps(w);
    w.edtCpcrit->setText("3");
    w.bttnRegressionsClick();
    ASSERT_TRUE(rec.messages.empty());
    const std::string best = w.state().BEST_NAME;
    const int kept = w.lstbxSelectie->model()->rowCount();
    const auto before = folderFiles();
    const size_t logLines = lines("QV.log").size();

    w.edtCpcrit->setText("2000");  // this press would keep every report
    bool asked = false;
    rec.onProcessEvents = [&] {
        if (asked || !w.lblProgress->text().endsWith(" regression fits done.")) return;  // the fits have begun
        asked = true;
        EXPECT_TRUE(w.stepRunning());
        w.close();  // waits for the step, which takes it as a stop request
    };
    w.bttnRegressionsClick();
    ASSERT_TRUE(asked);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0],
              "Fit of all combinations stopped on request after 1 of 4095 regression models. The results of the previous fit were kept.");
    EXPECT_TRUE(folderFiles() == before);
    const auto log = lines("QV.log");
    ASSERT_GE(log.size(), logLines + 1);
    EXPECT_EQ(log.back(), rec.warnings[0]);
    EXPECT_EQ(w.state().BEST_NAME, best);
    EXPECT_EQ(w.lstbxSelectie->model()->rowCount(), kept);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// A close request is taken while the list is written, while the models are screened and while the
// reports are written, too, and the message says what the working folder holds of the previous
// press: its results, a "Selectie.txt" whose reports are gone (the program's start deletes the
// reports), or nothing.
// A close clicked while the passing models are sorted or their reports written (the phase's count
// on the status line, events let through) stops the press there: the previous press's files, list
// and choice stay (put back under a count of their own, events let through, the close waiting),
// and the message gives the count the phase had.
TEST_F(RegressionWindow, CloseRequestInTheSelectionKeepsThePreviousResults) {
    const struct {
        const char* phase;    // the status line's tail when the close comes
        const char* message;  // the warning's head, up to the count
    } cases[] = {
        {" passing models sorted.", "Selecting the best regression model stopped on request after "},
        {" regression reports written.", "Writing the regression reports stopped on request after "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        apptest::WorkDir dir;
        apptest::Recorder r;
        TfrmMain w(&r);
        importTwelveMaps(w);
        w.edtCpcrit->setText("3");
        w.bttnRegressionsClick();
        ASSERT_TRUE(r.messages.empty());
        const std::string best = w.state().BEST_NAME;
        const int kept = w.lstbxSelectie->model()->rowCount();
        const auto before = folderFiles();

        w.edtCpcrit->setText("2000");
        std::string at;  // the status line when the close came
        size_t puttingBack = 0;  // events let through while the previous reports come back
        r.onProcessEvents = [&] {
            if (!at.empty() && w.lblProgress->text().startsWith("Putting back the ")) ++puttingBack;
            if (!at.empty() || !w.lblProgress->text().endsWith(c.phase)) return;
            at = w.lblProgress->text().toStdString();
            EXPECT_TRUE(w.stepRunning());
            w.close();
        };
        w.bttnRegressionsClick();
        ASSERT_FALSE(at.empty());
        ASSERT_EQ(r.warnings.size(), 1u);
        const std::string count = at.substr(0, at.size() - std::strlen(c.phase));  // "N of M"
        std::string expected = c.message + count;
        if (std::string(c.phase) == " passing models sorted.") {
            expected += c.phase;
        } else {
            expected += " reports.";
        }
        EXPECT_EQ(r.warnings[0], expected + " The results of the previous fit were kept.");
        EXPECT_GE(puttingBack, 1u);
        EXPECT_TRUE(folderFiles() == before);
        EXPECT_EQ(w.state().BEST_NAME, best);
        EXPECT_EQ(w.lstbxSelectie->model()->rowCount(), kept);
        EXPECT_EQ(w.lblProgress->text(), "Idle");
    }
}

TEST_F(RegressionWindow, CloseRequestTellsWhatThePreviousPressLeft) {
    const std::string list = "Fit of all combinations stopped on request after 0 of 4095 regression models. ";
    const struct {
        const char* what;
        bool previous;     // a whole press before
        bool reportsGone;  // its reports deleted since
        QString during;    // the close comes once the status line ends so ("": at once)
        std::string starts, ends;
    } cases[] = {
        {"during the list", true, false, "", list, "The results of the previous fit were kept."},
        {"during the screen", true, false, " models screened.", list, "The results of the previous fit were kept."},
        {"during the reports", true, false, " regression reports written.", "Writing the regression reports stopped on request after ",
         " of 1726 reports. The results of the previous fit were kept."},
        {"reports gone", true, true, "", list, "Selectie.txt of the previous fit was kept, but only 0 of the "},
        {"no previous press", false, false, "", list, "No results of a previous fit are in the working folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir dir;
        apptest::Recorder r;
        TfrmMain w(&r);
        importTwelveMaps(w);
        size_t listed = 0;
        if (c.previous) {
            w.edtCpcrit->setText("3");
            w.bttnRegressionsClick();
            ASSERT_TRUE(r.messages.empty());
            listed = lines(untmain::SELECTIEFILE).size();
            if (c.reportsGone)
                for (const auto& name : rtl::findFiles("", "g*.out")) rtl::deleteFile(name);
        }
        const auto before = folderFiles();

        w.edtCpcrit->setText("2000");
        bool asked = false;
        r.onProcessEvents = [&] {
            if (asked || !w.lblProgress->text().endsWith(c.during)) return;
            asked = true;
            w.close();
        };
        w.bttnRegressionsClick();
        ASSERT_TRUE(asked);
        ASSERT_EQ(r.warnings.size(), 1u);
        const std::string& text = r.warnings[0];
        EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
        if (c.reportsGone)
            EXPECT_NE(text.find(c.ends + std::to_string(listed) + " reports it lists are in the working folder."), std::string::npos) << text;
        else
            EXPECT_EQ(text.substr(text.size() - std::min(text.size(), c.ends.size())), c.ends);
        EXPECT_TRUE(folderFiles() == before);
        EXPECT_EQ(lines("QV.log").back(), text);
    }
}

// A new activity text repaints the status line alone: the window is not laid out again.
TEST_F(RegressionWindow, StatusTextDoesNotLayOutTheWindow) {
    TfrmMain w(&rec);
    w.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the first activation settles
    struct LayoutRequests : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::LayoutRequest;
            return false;
        }
    } requests;
    w.installEventFilter(&requests);
    w.centralWidget()->installEventFilter(&requests);
    w.grpbx2_Regression->installEventFilter(&requests);
    for (int i = 1; i <= 30; ++i) {
        w.status(std::to_string(i * 1111) + " of 33330 regression fits done.");
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(requests.count, 0);
    EXPECT_EQ(w.lblProgress->text(), "33330 of 33330 regression fits done.");
    EXPECT_GT(w.lblProgress->width(), 100);
}

// Manual selection: the dialog is answered by copying a report to "ThisOne.out".
TEST_F(RegressionWindow, ManualSelectionThroughAnAnsweredDialog) {
    TfrmMain w(&rec);
    import(w);
    w.chckbxManualRegressionModelSelection->setChecked(true);
    rec.onMessage = [](const std::string&) { rtl::copyFile("g01-g02-g03-unw.out", "ThisOne.out"); };
    w.bttnRegressionsClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].substr(0, 45), "Evaluate all fitted regression models (*.out)");
    EXPECT_EQ(w.state().BEST_NAME, "ThisOne.out");
    EXPECT_TRUE(w.mmBestFit->toPlainText().contains("Data file  : g01-g02-g03-unw.dat"));
    EXPECT_TRUE(w.bttnRegressionMap->isEnabled());
    const auto log = lines("QV.log");
    EXPECT_NE(std::find(log.begin(), log.end(), "File ThisOne.out contains the best regression model."), log.end());
}

TEST_F(RegressionWindow, ToleranceEdit) {
    TfrmMain w(&rec);
    struct Case {
        const char* typed;
        const char* shown;
        float value;
    } const cases[] = {{"2.5", "2.5", 2.5f}, {"abc", "1.7", 1.7f}, {"-", "1.7", 1.7f}, {"", "1.7", 1.7f}, {"-1", "-1", -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w.edtCpcrit->setText(c.typed);
        EXPECT_EQ(w.edtCpcrit->text().toStdString(), c.shown);
        EXPECT_EQ(w.state().CPCRIT, c.value);
    }
}

}  // namespace

namespace {

// Points that all lie outside the grids are reported before any model is fitted.
TEST_F(RegressionWindow, NoPointInsideTheGrids) {
    TfrmMain w(&rec);
    import(w);
    std::string xyz;
    for (int i = 0; i < 15; ++i) xyz += std::to_string(5000 + i) + " 220 " + std::to_string(10 + i) + "\r\n";
    writeBytes("XYZ.txt", xyz);
    w.bttnRegressionsClick();
    EXPECT_EQ(rec.warnings, std::vector<std::string>{
                                "No point lies inside the grids' extent (15 points outside): no regression model can be fitted."});
    EXPECT_TRUE(rtl::findFiles("", "*.out").empty());
    EXPECT_FALSE(rtl::fileExists("QV.log") && readBytes("QV.log").find("regression models were fitted") != std::string::npos);
    EXPECT_FALSE(w.bttnRegressionMap->isEnabled());
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_EQ(w.progress1->value(), 0);
}

// A step that fails half-way leaves the status idle and the bar at 0, already when its message
// is shown.
TEST_F(RegressionWindow, StatusResetAfterAFailedStep) {
    TfrmMain w(&rec);
    import(w);
    for (const char* g : {"elev.asc", "slope.asc", "soil.asc"}) rtl::copyFile(fixture(g), g);
    loadGrids(w.state(), {"elev.asc", "slope.asc", "soil.asc"}, 15);
    std::remove("slope.asc");
    std::string statusAtMessage;
    int progressAtMessage = -1;
    rec.onMessage = [&](const std::string&) {
        statusAtMessage = w.lblProgress->text().toStdString();
        progressAtMessage = w.progress1->value();
    };
    w.bttnRegressionsClick();
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_NE(rec.warnings[0].find("slope.asc"), std::string::npos) << rec.warnings[0];
    EXPECT_EQ(statusAtMessage, "Idle");
    EXPECT_EQ(progressAtMessage, 0);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_EQ(w.progress1->value(), 0);
}

}  // namespace

namespace {

// The reports in the folder the press set them aside in.
size_t setAside() { return rtl::findFiles(untmain::ASIDEFOLDER, "g*.out").size(); }

// A second press removes the previous fit's reports under a count of its own, letting events
// through; a close clicked then stops the removal, the press's results stand, its note waits for
// no answer, and the window closes once the step is over. The next start removes what was left, with the window shown
// first.
TEST_F(RegressionWindow, PreviousFitsReportsGoWithACountAndACloseIsKept) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "a close while they go" : "no close");
        apptest::WorkDir dir;
        apptest::Recorder r;
        auto w = std::make_unique<TfrmMain>(&r);
        w->show();
        w->FormActivate();
        import(*w);
        untmain::ReportBudget budget;  // room for some of the reports: the step ends with a note
        budget.bytes = 32768;
        budget.keepFree = 0;
        w->setReportBudget(budget);
        w->edtCpcrit->setText("2000");  // every model passes
        w->bttnRegressionsClick();
        const std::vector<std::string> reports = rtl::findFiles("", "g*.out");
        const size_t n = reports.size();
        ASSERT_GE(n, 2u);
        ASSERT_LT(n, lines(untmain::SELECTIEFILE).size());
        ASSERT_EQ(r.warnings.size(), 1u);
        r.messages.clear();
        r.warnings.clear();
        const std::string first = "Removing the " + std::to_string(n) + " reports of the previous fit: 0 of " + std::to_string(n);

        std::vector<std::string> seen;  // the status at each look while they go
        size_t asideAtFirst = 0;
        r.onProcessEvents = [&] {
            const std::string text = w->lblProgress->text().toStdString();
            if (text.rfind("Removing the ", 0) != 0) return;
            if (seen.empty()) {
                asideAtFirst = setAside();
                EXPECT_EQ(w->progress1->value(), 0);
                if (close) {
                    EXPECT_FALSE(w->close());  // the step is running: the close waits
                }
            }
            seen.push_back(text);
        };
        w->bttnRegressionsClick();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), first);
        EXPECT_EQ(asideAtFirst, n);  // shown before the first one goes
        EXPECT_EQ(r.warnings.size(), close ? 0u : 1u);  // a close waits for no answer to the note
        EXPECT_EQ(rtl::findFiles("", "g*.out"), reports);  // the new press's
        EXPECT_TRUE(rtl::fileExists(w->state().BEST_NAME));
        EXPECT_EQ(w->lblProgress->text(), "Idle");
        EXPECT_EQ(setAside(), close ? n : 0u);
        QCoreApplication::processEvents();  // a close waiting for the step is repeated
        EXPECT_EQ(w->isVisible(), !close);
        if (!close) continue;
        EXPECT_EQ(r.messages, std::vector<std::string>{"Logfile: " + (dir.path() / "QV.log").string()});
        w.reset();

        // the next start
        apptest::Recorder again;
        TfrmMain next(&again);
        next.show();
        std::vector<std::string> shown;
        size_t presentAtFirst = 0;
        again.onProcessEvents = [&] {
            const std::string text = next.lblProgress->text().toStdString();
            if (text.rfind("Removing the ", 0) != 0) return;
            if (shown.empty()) presentAtFirst = setAside() + rtl::findFiles("", "g*.out").size();
            shown.push_back(text);
        };
        next.FormActivate();
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front(), "Removing the " + std::to_string(2 * n) + " reports of the previous fit: 0 of " + std::to_string(2 * n));
        EXPECT_EQ(presentAtFirst, 2 * n);
        EXPECT_TRUE(rtl::findFiles("", "g*.out").empty());
        EXPECT_FALSE(std::filesystem::exists(untmain::ASIDEFOLDER));
        EXPECT_EQ(lines("QV.log"), std::vector<std::string>{"Before starting: old regression outputfiles were deleted."});
        EXPECT_EQ(next.lblProgress->text(), "Idle");
        EXPECT_TRUE(again.messages.empty());
    }
}

// A close while the first start removes the previous fit's reports stops the removal and closes
// the window once the start is over; what is left goes at the next start.
TEST_F(RegressionWindow, CloseWhileTheFirstStartRemovesTheReports) {
    for (const char* f : {"g01-unw.out", "g02-unw.out", "g01-g02-unw.out"}) writeBytes(f, "x");
    std::filesystem::create_directory(untmain::ASIDEFOLDER);
    writeBytes(std::string(untmain::ASIDEFOLDER) + "/g03-unw.out", "x");
    TfrmMain w(&rec);
    w.show();
    bool asked = false;
    rec.onProcessEvents = [&] {
        if (asked || w.lblProgress->text() != "Removing the 4 reports of the previous fit: 0 of 4") return;
        asked = true;
        EXPECT_FALSE(w.close());
    };
    w.FormActivate();
    ASSERT_TRUE(asked);
    EXPECT_EQ(rtl::findFiles("", "g*.out").size() + setAside(), 4u);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Logfile: " + (wd.path() / "QV.log").string()});
}

}  // namespace
