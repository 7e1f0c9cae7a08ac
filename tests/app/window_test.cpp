/*
 * Exercises the main window as a whole. It covers the captions and states of every control as
 * built, step-1 button enabling through grid import, testing and removal, and the first
 * activation's deletion of old regression outputs. It also covers the INIT reset, shutdown
 * logging, the busy guard while a message box is open, tab switching and grid-file parsing errors.
 * A Recorder is passed as the window's services: it holds the messages, warnings and statuses
 * shown, queues file-dialog answers and records their filter indexes. Two last tests check the Qt
 * message services directly.
 */
#include "untmain.h"

#include <gtest/gtest.h>

#include "qtwidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>

#include "qtservices.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "testutil.h"

namespace {

using apptest::Recorder;

// One application for the whole run, gone before static destruction begins.

class Window : public ::testing::Test {
protected:
    // Writes a header with lower-left corner (100, 200), cell size 25 and no-data −9999, then
    // nrows rows of ncols zeros, each zero followed by a space. The default is 400 × 300, and the
    // name is returned so it can go straight to BTTNASCDO.
    std::string grid(const std::string& name, int ncols = 400, int nrows = 300) {
        std::string row;
        for (int c = 0; c < ncols; ++c) row += "0 ";
        std::string text = "ncols " + std::to_string(ncols) + "\nnrows " + std::to_string(nrows) +
                           "\nxllcorner 100\nyllcorner 200\ncellsize 25\nNODATA_value -9999\n";
        for (int r = 0; r < nrows; ++r) text += row + "\n";
        apptest::writeBytes(name, text);
        return name;
    }
    // The grid table's texts, slot by slot.
    static std::vector<std::string> tableTexts(TfrmMain& w) {
        std::vector<std::string> t;
        // Columns 1 to 30 are the grid slots, with column 0 holding row captions such as CellSize.
        // Seven rows each give 210 texts in column order.
        for (int c = 1; c <= 30; ++c)
            for (int r = 0; r < 7; ++r) t.push_back(w.strgrdAUXgrids->item(r, c)->text().toStdString());
        return t;
    }
    apptest::WorkDir wd;
    Recorder rec;
};

// Gives the caption a user sees for each widget kind. Any other kind gives an empty string, as the
// memo and table rows in the table below expect.
QString textOf(QObject* o) {
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->currentText();
    return QString();
}

// name is the objectName that findChild looks up. hidden is compared with isHidden, which reflects
// only an explicit hide, because the window is never shown in this test.
struct ControlCase {
    const char* name;
    const char* text;
    bool enabled;
    bool hidden;
};

// Every captioned control as the window starts, before the first activation.
TEST_F(Window, ControlsAsBuilt) {
    TfrmMain w(&rec);
    const std::vector<ControlCase> table = {
        {"grpbx0_Import", " 1. Import point data and grid maps with auxiliary data ", true, false},
        {"grpbx1_Transform", " 2. Data transformation and reclassification ", true, false},
        {"grpbx2_Regression", " 3. Regression and backtransformation ", true, false},
        {"grpbx3_Variogram", " 4. Estimation of the variogram of the residuals ", true, false},
        {"grpbx4_Kriging", " 5. Ordinary kriging of the residuals ", true, false},
        {"lblProgress", "Progress", true, false},
        {"bttnAsc", "...", true, false},
        {"bttnAscTest", "b. Test and proceed", true, false},
        {"bttnData", "...", true, false},
        {"edtSEP", ";", true, false},
        {"edtHeader", "1", true, false},
        {"edtX", "1", true, false},
        {"edtY", "2", true, false},
        {"edtZ", "3", true, false},
        {"bttnImportPointData", "d. Import point data", true, false},
        {"bttnImportReady", "e. Ready, proceed", true, false},
        {"Label1", "a. Add ascii-grid with auxiliary data", true, false},
        {"Label2", "c. Add structured file with point data", true, false},
        {"Label3", "Column separator", true, false},
        {"Label4", "Top lines to be skipped", true, false},
        {"Label5", "Column with X", true, false},
        {"Label6", "Column with Y", true, false},
        {"Label7", "Column with target variable", true, false},
        {"mmData", "", true, false},
        {"strgrdPointData", "", true, false},
        {"GroupBox1", " Auxiliary maps ", true, false},
        {"GroupBox2", " Point data ", true, false},
        {"GroupBox3", " Reclassify categorical map and produce indicator maps ", true, false},
        {"cmbbxMaps", "Select (categorical!) map", true, false},
        {"bttnMapSelected", "b. Find occuring categories", true, false},
        {"cmbbxReclassifiedCat", "Reclassified categories", true, true},
        {"bttnCombine", "c. >>>", true, true},
        {"lstbxReclassify", "", true, true},
        {"bttnIndicatormaps", "d. Make Indicator maps", true, true},
        {"bttnPCA", "e. Convert maps to PCA-maps (void)", false, false},
        {"chckbxLogit", "Use logit transform for further analysis", true, false},
        {"bttnDataReady", "f. Data transformation and reclassification ready; proceed.", false, false},
        {"Label10", "=", true, true},
        {"Label11", "Combined categories", true, true},
        {"Label12", "Select >=1 Unique categories and", true, true},
        {"Label13", "1 Reclassified category then press >>>", true, true},
        {"Label8", "Unique categories in map", true, false},
        {"Label9", "a. Type reclassified categories", true, false},
        {"lstbxCategories", "", true, false},
        {"mmReclassifiedCat", "", true, false},
        {"Label14", "CPDF before logit transformation", true, false},
        {"Label15", "CPDF after logit transformation", true, false},
        {"Label16", "Normal distribution", true, false},
        {"Label17", "Normal distribution", true, false},
        {"Label18", "Regression summary of best fitted model (by Mallow's Cp)", true, false},
        {"Label19", "Observed versus fitted values of best fitted model", true, false},
        {"bttnRegressions", "a. Fit of all combinations of models and automatic selection of the best model", true, false},
        {"chckbxManualRegressionModelSelection", "I choose Manual Regression Model Selection", true, false},
        {"edtCpcrit", "1.7", true, false},
        {"bttnRegressionMap", "b. Use best regression model to make regression map (with backtransformation)", false, false},
        {"bttnProceedVariogramAnalysis", "c. Proceed with variogram analysis", false, false},
        {"lstbxSORTEDCSV", "", true, true},
        {"lstbxSelectie", "", true, true},
        {"Label20", "Cp<=(p+         ). Meaning Mallow's Cp should be <= fitted parameters + input value", true, false},
        {"lblMap", "Map", true, false},
        {"lblCriterium", "ccc", true, false},
        {"chckbxPoints", "Show point-to-point semivariances (slow!)", true, false},
        {"bttnExperimentalSemivariogram", "b. Make experimental variogram", true, false},
        {"rdgrpVariogramType", " Variogram Type ", true, false},
        {"rdgrpWeighting", " Weighted fit ", true, false},
        {"rdgrpConstant", " Fit nugget? ", true, false},
        {"bttnFIT", "c. Fit and display variogram", false, false},
        {"bttnGotoKriging", "d. Continue", false, false},
        {"Label21", "Nr Distance classes (lags)", true, false},
        {"Label22", "Lag size", true, false},
        {"Label23", "a. Calculation of experimental variogram", true, false},
        {"Label24", "a. Choose and specify variogram", true, false},
        {"lblYMIN", "Nugget C0", true, false},
        {"lblA", "(Sill-C0)", true, false},
        {"cmbbxVariogramType", "Exponential", true, false},
        {"lblVariogramFormula", "gamma=C0 + (Sill-C0)*(1-exp(-h/R))", true, false},
        {"edtYMIN", "edtYMIN", true, false},
        {"edtA", "edtA", true, false},
        {"edtR", "edtR", true, false},
        {"lblR", "\"Range\" R", true, false},
        {"bttnBK3Dprep", "b. Prepare Kriging", true, false},
        {"chckbxShowPARfile", "Show BK3D-parameterfile", true, false},
        {"mmBK3Dpar", "", true, true},
        {"bttnKriging", "c. Kriging of residuals", false, false},
        {"chckbxShowLOGfile", "Show BK3D-logfile", true, false},
        {"mmBK3Dlog", "", true, true},
        {"lblShowParFile", "BK3D-inputfile", true, true},
        {"lblShowLOGfile", "BK3D-logfile", true, true},
        {"Label27", "Kriged map of residuals", true, false},
        {"Label28", "blue=masked by regression map", true, false},
        {"Label29", "red=no nearby data points", true, false},
        {"Label30", "Kalvenor map", true, false},
        {"Label31", "red=no regression prediction", true, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // ASSERT stops the row before a missing widget would be dereferenced.
        auto* o = w.findChild<QWidget*>(c.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(textOf(o).toStdString(), c.text);
        EXPECT_EQ(o->isEnabled(), c.enabled);
        EXPECT_EQ(o->isHidden(), c.hidden);
    }
    // The title is the current directory in native separators followed by the program suffix.
    EXPECT_EQ(w.windowTitle(), QDir::toNativeSeparators(QDir::currentPath()) + " - Kalvenor");
    EXPECT_TRUE(w.chckbxLogit->isChecked());
    EXPECT_EQ(w.spndtNrLags->value(), 50);
    EXPECT_EQ(w.fltspndtLagSize->value(), 10.0);
    EXPECT_EQ(w.fltspndtLagSize->maximum(), 10000000.0);
    // Every radio group starts at item 0: exponential, weighted by point pairs, fit nugget.
    for (TRadioGroup* r : {w.rdgrpVariogramType, w.rdgrpWeighting, w.rdgrpConstant}) EXPECT_EQ(r->itemIndex(), 0);
    EXPECT_EQ(w.rdgrpWeighting->itemText(1), "Unweighted");
    EXPECT_EQ(w.cmbbxMaps->currentIndex(), -1);
    EXPECT_EQ(w.tbcntrlSTEPS->count(), 5);
    EXPECT_EQ(w.tbcntrlSTEPS->tabText(3), "Fitting variogram of residuals");
    // One caption column plus 30 grid slots, with seven rows of grid parameters.
    EXPECT_EQ(w.strgrdAUXgrids->columnCount(), 31);
    EXPECT_EQ(w.strgrdAUXgrids->rowCount(), 7);
    EXPECT_EQ(w.MenuItem1->text(), "Remove ascii-grid under cursor");
    EXPECT_EQ(w.MenuItem2->text(), "About");
    EXPECT_EQ(w.MenuItem3->text(), "Save (edited) file");
    // The filter string holds pipe-separated description and pattern pairs.
    EXPECT_EQ(w.pndlgOpen.Filter, "ascii-grids (*.asc)|*.asc|csv-files (*.csv)|*.csv|all files (*.*)|*.*");
    EXPECT_EQ(w.pndlgOpen.FilterIndex, 1);
    EXPECT_EQ(w.cmbbxVariogramType->count(), 3);
    EXPECT_EQ(w.cmbbxVariogramType->itemText(2), "Spherical");
    EXPECT_EQ(w.rdgrpVariogramType->itemText(1), "Gaussian");
    EXPECT_EQ(w.rdgrpWeighting->itemText(0), "Weighted by point pairs");
    EXPECT_EQ(w.rdgrpConstant->itemText(0), "Fit nugget");
    EXPECT_EQ(w.rdgrpConstant->itemText(1), "Nugget=0");
    const char* tabs[] = {"Data import", "Data transformation", "Regression and backtransformation",
                          "Fitting variogram of residuals", "Ordinary Kriging of residuals"};
    for (int t = 0; t < 5; ++t) EXPECT_EQ(w.tbcntrlSTEPS->tabText(t).toStdString(), tabs[t]);
}

// Step 1 buttons after each event, from the reset on.
TEST_F(Window, EnablingTable) {
    using Act = std::function<void(TfrmMain&)>;
    struct Row {
        const char* event;
        Act act;
        // bttnAsc, bttnAscTest, bttnData, bttnImportPointData, bttnImportReady
        std::array<bool, 5> enabled;
    };
    // wide.asc has 401 columns against 400, so any test that includes it fails on extent. bad.asc
    // has only an ncols line and is refused.
    grid("a.asc");
    grid("b.asc");
    grid("wide.asc", 401);
    apptest::writeBytes("bad.asc", "ncols 3\n");
    // Selects row 0 of column c and removes that column's grid through the context-menu item.
    auto removeColumn = [](int c) {
        return [c](TfrmMain& w) {
            w.strgrdAUXgrids->setCurrentCell(0, c);
            w.MenuItem1Click();
        };
    };
    // The rows run in order on one window, each event acting on what the previous one left. A
    // failed test disables testing until a grid is removed, and a passed test closes grid import
    // and opens point data. Column 5 holds no grid, so removing it changes nothing. Removing
    // column 1 twice empties the list.
    const std::vector<Row> rows = {
        {"reset", [](TfrmMain& w) { w.FormActivate(); }, {true, false, false, false, false}},
        {"bad grid refused", [](TfrmMain& w) { w.BTTNASCDO("bad.asc"); }, {true, false, false, false, false}},
        {"grid added", [](TfrmMain& w) { w.BTTNASCDO("a.asc"); }, {true, true, false, false, false}},
        {"second grid added", [](TfrmMain& w) { w.BTTNASCDO("wide.asc"); }, {true, true, false, false, false}},
        {"test failed", [](TfrmMain& w) { w.bttnAscTestClick(); }, {true, false, false, false, false}},
        {"grid removed, one left", removeColumn(2), {true, true, false, false, false}},
        {"test passed", [](TfrmMain& w) { w.bttnAscTestClick(); }, {false, false, true, false, false}},
        {"grid added after pass (batch)", [](TfrmMain& w) { w.BTTNASCDO("b.asc"); }, {false, true, true, false, false}},
        {"removal outside the list", removeColumn(5), {false, true, true, false, false}},
        {"grid removed, one left again", removeColumn(1), {false, true, true, false, false}},
        {"last grid removed", removeColumn(1), {false, false, true, false, false}},
        {"test with none passes", [](TfrmMain& w) { w.bttnAscTestClick(); }, {false, false, true, false, false}},
    };
    TfrmMain w(&rec);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.event);
        r.act(w);
        // Read in the button order given in the Row comment.
        const std::array<bool, 5> got = {w.bttnAsc->isEnabled(), w.bttnAscTest->isEnabled(), w.bttnData->isEnabled(),
                                         w.bttnImportPointData->isEnabled(), w.bttnImportReady->isEnabled()};
        EXPECT_EQ(got, r.enabled);
        // never touched by these events
        EXPECT_TRUE(w.bttnRegressions->isEnabled());
        EXPECT_FALSE(w.bttnRegressionMap->isEnabled());
        EXPECT_FALSE(w.bttnDataReady->isEnabled());
        EXPECT_TRUE(w.strgrdAUXgrids->isEnabled());
    }
}

TEST_F(Window, FirstStartOnce) {
    // An old log and five output files. g01-unw.out and g01-g02-unw.out are expected to go, while
    // bk3d.out, G03-unw.out with a capital G, and gamma.out stay.
    apptest::writeBytes("QV.log", "old\r\n");
    for (const char* f : {"g01-unw.out", "g01-g02-unw.out", "bk3d.out", "G03-unw.out", "gamma.out"}) apptest::writeBytes(f, "x");
    TfrmMain w(&rec);
    w.tbcntrlSTEPS->setCurrentIndex(3);
    w.FormActivate();
    // The log is started afresh: the old content is gone and only the deletion line remains.
    EXPECT_EQ(apptest::readBytes("QV.log"), "Before starting: old regression outputfiles were deleted.\r\n");
    for (const char* f : {"bk3d.out", "G03-unw.out", "gamma.out"}) EXPECT_TRUE(rtl::fileExists(f)) << f;
    for (const char* f : {"g01-unw.out", "g01-g02-unw.out"}) EXPECT_FALSE(rtl::fileExists(f)) << f;
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_EQ(w.progress1->value(), 0);
    // Activation returns from the tab 3 set above to tab 0, showing only the import box.
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 0);
    EXPECT_FALSE(w.grpbx0_Import->isHidden());
    for (QGroupBox* b : {w.grpbx1_Transform, w.grpbx2_Regression, w.grpbx3_Variogram, w.grpbx4_Kriging}) EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(w.spndtNrLags->minimum(), 5);
    EXPECT_EQ(w.spndtNrLags->maximum(), 200);
    for (int c = 1; c <= 30; ++c) {
        EXPECT_EQ(w.strgrdAUXgrids->item(0, c)->text(), "unknown");
        EXPECT_EQ(w.strgrdAUXgrids->item(6, c)->text(), "undef");
        EXPECT_EQ(w.strgrdAUXgrids->columnWidth(c), 49);
    }
    EXPECT_EQ(w.strgrdAUXgrids->item(3, 0)->text(), "CellSize");
    EXPECT_TRUE(rec.messages.empty());

    // later activations repeat nothing
    apptest::writeBytes("g05-unw.out", "x");
    // A later regression-style output and an autorun.txt holding 0. Neither leads to a deletion or
    // a new log line on this second activation.
    apptest::writeBytes("autorun.txt", "0\r\n");
    w.FormActivate();
    EXPECT_TRUE(rtl::fileExists("g05-unw.out"));
    EXPECT_EQ(apptest::readBytes("QV.log"), "Before starting: old regression outputfiles were deleted.\r\n");
}

// The reset clears the workflow data and step 1 whatever a run left; other data stay.
TEST_F(Window, ResetClearsTheWorkflowData) {
    TfrmMain w(&rec);
    w.FormActivate();
    w.BTTNASCDO(grid("a.asc"));
    w.BTTNASCDO(grid("b.asc"));
    untmain::State& s = w.state();
    // Entries at high indices of each workflow table are set, so INIT has to clear the tables
    // whole, not just the part a run used.
    s.SESSIE = 4;
    s.BATCHMODE = true;
    s.ALLDATA(33, 10000) = 1;
    s.VARDATA(3, 10000) = 2;
    s.LAGS(2, 200) = 3;
    s.VARIOGRAM(3, 200) = 4;
    s.BESTCOEF[30] = 5;
    s.PARS[30] = "g30";
    s.KOLSUSED[30] = true;
    s.ROWSUSED[30] = true;
    s.ROWSUSED[31] = true;
    s.VARCOV[30][30] = 6;
    s.NRDATA = 7;
    s.FNPOINTDATA = "p.csv";
    for (QWidget* b : std::initializer_list<QWidget*>{w.bttnData, w.bttnAscTest, w.bttnImportPointData, w.bttnImportReady})
        b->setEnabled(true);
    // The step-1 buttons are set opposite to their reset states and tab 3 is selected, so INIT
    // must put each one back.
    w.bttnAsc->setEnabled(false);
    w.tbcntrlSTEPS->setCurrentIndex(3);

    w.INIT();
    EXPECT_EQ(s.NOAUX, 0);
    EXPECT_EQ(s.SESSIE, 0);
    EXPECT_FALSE(s.BATCHMODE);
    EXPECT_EQ(s.ALLDATA(33, 10000), 0.0f);
    EXPECT_EQ(s.VARDATA(3, 10000), 0.0f);
    EXPECT_EQ(s.LAGS(2, 200), 0.0f);
    EXPECT_EQ(s.VARIOGRAM(3, 200), 0.0f);
    EXPECT_EQ(s.BESTCOEF[30], 0.0f);
    EXPECT_EQ(s.PARS[30], "");
    EXPECT_FALSE(s.KOLSUSED[30]);
    EXPECT_FALSE(s.ROWSUSED[30]);
    EXPECT_TRUE(s.ROWSUSED[31]);  // only the first 30 entries
    EXPECT_EQ(s.VARCOV[30][30], 0.0f);
    // The point count and point file name survive the reset.
    EXPECT_EQ(s.NRDATA, 7);
    EXPECT_EQ(s.FNPOINTDATA, "p.csv");
    // Slots 1 and 2 held the two grids; slot 30 is the last slot.
    for (int slot : {1, 2, 30}) {
        SCOPED_TRACE(slot);
        const untmain::AUXGRIDREC& g = s.AUXGRIDDATA[static_cast<size_t>(slot)];
        EXPECT_EQ(g.FILENAME, "unknown");
        EXPECT_EQ(g.NCOLS, 0);
        EXPECT_EQ(g.NROWS, 0);
        EXPECT_EQ(g.CELLSIZE, 0.0f);
        EXPECT_EQ(g.XLL, 0.0f);
        EXPECT_EQ(g.YLL, 0.0f);
        EXPECT_EQ(g.NO_DATA, -9999.0f);
        EXPECT_EQ(w.strgrdAUXgrids->item(0, slot)->text(), "unknown");
        EXPECT_EQ(w.strgrdAUXgrids->item(1, slot)->text(), "undef");
    }
    const std::array<bool, 5> got = {w.bttnAsc->isEnabled(), w.bttnAscTest->isEnabled(), w.bttnData->isEnabled(),
                                     w.bttnImportPointData->isEnabled(), w.bttnImportReady->isEnabled()};
    // The same pattern as the reset row of EnablingTable.
    EXPECT_EQ(got, (std::array<bool, 5>{true, false, false, false, false}));
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 0);
    EXPECT_FALSE(w.grpbx0_Import->isHidden());
    EXPECT_TRUE(w.grpbx3_Variogram->isHidden());
}

TEST_F(Window, FirstStartWithoutReportsWritesNoLog) {
    apptest::writeBytes("bk3d.out", "x");
    TfrmMain w(&rec);
    // bk3d.out is not a regression output, so nothing is deleted and no log is opened.
    w.FormActivate();
    EXPECT_FALSE(rtl::fileExists("QV.log"));
    EXPECT_TRUE(rtl::fileExists("bk3d.out"));
}

TEST_F(Window, ShutDown) {
    // Runs once with the point box unchecked and once checked, each on a fresh window, recorder
    // and log.
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        apptest::writeBytes("exppointvariogram.txt", "x");
        std::remove("QV.log");
        Recorder r;
        TfrmMain w(&r);
        w.FormActivate();
        w.chckbxPoints->setChecked(keep);
        bool logAtMessage = true;
        // QV.log must not exist yet when the logfile message appears, which shows the closing
        // lines are written after it.
        r.onMessage = [&](const std::string&) { logAtMessage = rtl::fileExists("QV.log"); };
        // Shown first, so that close() acts on a visible window and must report that it closed.
        w.show();
        EXPECT_TRUE(w.close());
        EXPECT_EQ(r.messages, std::vector<std::string>{"Logfile: " + (wd.path() / "QV.log").string()});
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_FALSE(logAtMessage);  // the closing lines follow the message
        // Only the closing lines appear, because the activation deleted nothing and so wrote no
        // log line.
        EXPECT_EQ(apptest::readBytes("QV.log"), "***************************\r\nProgram terminated by user.\r\n");
        // The point-to-point file survives only when the point box is checked.
        EXPECT_EQ(rtl::fileExists("exppointvariogram.txt"), keep);
    }
}

TEST_F(Window, GridsThroughTheTable) {
    TfrmMain w(&rec);
    w.FormActivate();
    // Four grids fill columns 1 to 4.
    for (const char* n : {"one.asc", "two.asc", "three.asc", "four.asc"}) w.BTTNASCDO(grid(n));
    EXPECT_EQ(w.strgrdAUXgrids->item(0, 2)->text(), "two.asc");
    // The second grid's cell size and lower-left x are right-aligned in fixed widths, and the
    // column is 7 × 7 = 49 pixels wide.
    EXPECT_EQ(w.strgrdAUXgrids->item(3, 2)->text(), "  25.0");
    EXPECT_EQ(w.strgrdAUXgrids->item(4, 2)->text(), "    100.00");
    EXPECT_EQ(w.strgrdAUXgrids->columnWidth(2), 7 * 7);
    // The current cell may be on any row of the column; row 3 still removes two.asc.
    w.strgrdAUXgrids->setCurrentCell(3, 2);
    w.MenuItem1Click();
    EXPECT_EQ(rec.messages, std::vector<std::string>{"two.asc\nis no longer in list."});
    // Later grids shift one column left, and the freed slot 4 returns to "unknown" and "undef".
    // Three grids remain, so testing stays enabled.
    EXPECT_EQ(w.strgrdAUXgrids->item(0, 2)->text(), "three.asc");
    EXPECT_EQ(w.strgrdAUXgrids->item(0, 3)->text(), "four.asc");
    EXPECT_EQ(w.strgrdAUXgrids->item(0, 4)->text(), "unknown");
    EXPECT_EQ(w.strgrdAUXgrids->item(1, 4)->text(), "undef");
    EXPECT_TRUE(w.bttnAscTest->isEnabled());
}

// The open dialog keeps the filter last chosen; an error while adding becomes a message.
TEST_F(Window, OpenDialogAndErrorsAsMessages) {
    TfrmMain w(&rec);
    w.FormActivate();
    const std::string missing = (wd.path() / "missing.asc").string();
    // Each open dialog takes the next queued file; once the queue is empty, the dialogs below
    // count as cancelled.
    rec.files = {missing};
    w.bttnAscClick();
    // The missing file ends as a message rather than an exception, and no grid is counted.
    EXPECT_EQ(rec.messages, std::vector<std::string>{"File not found: " + missing});
    EXPECT_EQ(w.state().NOAUX, 0);
    w.bttnDataClick();  // cancelled
    w.bttnAscClick();   // cancelled
    // The filter index given to each dialog: 1 at first, then 2 for the point-data dialog and 2
    // again for the grid dialog. So the grid dialog does not return to its own first filter.
    EXPECT_EQ(rec.filterIndexes, (std::vector<int>{1, 2, 2}));
    // No step stays marked as running after the error and the cancels.
    EXPECT_FALSE(w.stepRunning());
}

// While a step waits in a message box, other steps are refused, tabs still change, and the close
// request waits until the step ends.
TEST_F(Window, BusyGuard) {
    TfrmMain w(&rec);
    w.show();
    w.FormActivate();
    w.BTTNASCDO(grid("a.asc"));
    // A file whose header cannot be read makes the import show a "Format error" message, and the
    // hook runs while that message is open.
    apptest::writeBytes("bad.asc", "nothing\n");
    bool inside = false;
    // inside keeps the hook from running twice and from acting on other messages; rfind at
    // position 0 is a prefix check.
    rec.onMessage = [&](const std::string& m) {
        if (inside || m.rfind("Format error", 0) != 0) return;
        inside = true;
        w.bttnAscTestClick();  // refused: would show the list of grids
        w.MenuItem1Click();
        rec.files = {"a.asc"};
        w.bttnAscClick();      // refused: the dialog is not even asked
        // Tab changes still work while the step is busy. A close request is turned down and the
        // window stays visible.
        w.tbcntrlSTEPS->setCurrentIndex(2);
        EXPECT_FALSE(w.grpbx2_Regression->isHidden());
        EXPECT_FALSE(w.close());
        EXPECT_TRUE(w.isVisible());
    };
    rec.files = {"bad.asc"};
    w.bttnAscClick();
    ASSERT_TRUE(inside);
    // Only the format message was shown: the refused actions added none, NOAUX holds just a.asc,
    // and the grid dialog was asked once.
    EXPECT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(w.state().NOAUX, 1);
    EXPECT_EQ(rec.filterIndexes.size(), 1u);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    // the step has ended: the close request is repeated
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1], "Logfile: " + (wd.path() / "QV.log").string());
}

TEST_F(Window, TabChangeShowsOnlyItsBox) {
    TfrmMain w(&rec);
    w.FormActivate();
    QGroupBox* boxes[] = {w.grpbx0_Import, w.grpbx1_Transform, w.grpbx2_Regression, w.grpbx3_Variogram, w.grpbx4_Kriging};
    // Index 1 is set twice. The second set is no change for the tab bar, and the boxes must still
    // show only tab 1.
    for (int t : {4, 1, 1, 3, 0}) {
        w.tbcntrlSTEPS->setCurrentIndex(t);
        for (int b = 0; b < 5; ++b) EXPECT_EQ(boxes[b]->isHidden(), b != t) << t << " " << b;
    }
    EXPECT_FALSE(w.bttnFIT->isEnabled());  // later steps keep their initial states
    EXPECT_TRUE(w.bttnExperimentalSemivariogram->isEnabled());
}

}  // namespace

TEST_F(Window, LagSizeKeepsEveryFloatItIsGiven) {
    TfrmMain w(&rec);
    // Each value must come back bit-equal after the float → double → float trip through the spin
    // box, from tiny fractions up to 9999999, below the 10000000 maximum.
    for (float v : {75.0f, 33.333332f, 0.0083333338f, 0.00012345679f, 1234.5679f, 9999999.0f}) {
        w.fltspndtLagSize->setValue(v);
        EXPECT_EQ(static_cast<float>(w.fltspndtLagSize->value()), v) << v;
    }
    // The text drops trailing zeros, giving "75" and "0.5".
    w.fltspndtLagSize->setValue(75.0f);
    EXPECT_EQ(w.fltspndtLagSize->text(), "75");
    w.fltspndtLagSize->setValue(0.5f);
    EXPECT_EQ(w.fltspndtLagSize->text(), "0.5");
}

// The working folder is the document of the window.
TEST_F(Window, WorkingFolderInTheTitle) {
    TfrmMain w(&rec);
    const QString title = w.windowTitle();
    // Only the prefix and the suffix are checked, so separators inside the path do not matter
    // here.
    EXPECT_TRUE(title.startsWith(QString::fromStdString(wd.path().string()))) << title.toStdString();
    EXPECT_TRUE(title.endsWith(" - Kalvenor"));
}

// A grid whose body cannot be read is refused when it is added, naming file, row and column; the
// table keeps what it showed.
TEST_F(Window, BadGridBodyRefusedAtImport) {
    // A valid 3 × 3 header; each case breaks only the body.
    const std::string head = "ncols 3\nnrows 3\nxllcorner 100\nyllcorner 200\ncellsize 25\nNODATA_value -9999\n";
    struct Case {
        const char* file;
        std::string text;
        const char* where;
    };
    // short ends row 3 one value early, and text has "x" at row 2, column 2. no_rows has no body
    // at all. nan_cut cuts the exponent of the last value, at row 3, column 3.
    const std::vector<Case> cases = {
        {"short.asc", head + "1 2 3\n4 5 6\n7 8\n", ", row 3, column 3"},
        {"text.asc", head + "1 2 3\n4 x 6\n7 8 9\n", ", row 2, column 2"},
        {"no_rows.asc", head, ", row 1, column 1"},
        {"nan_cut.asc", head + "1 2 3\n4 5 6\n7 8 9e\n", ", row 3, column 3"},
    };
    TfrmMain w(&rec);
    w.FormActivate();
    // One good grid comes first, so each refusal can be shown to leave NOAUX at 1 and the table's
    // 210 texts unchanged.
    w.BTTNASCDO(grid("good.asc", 3, 3));
    const std::vector<std::string> before = tableTexts(w);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        apptest::writeBytes(c.file, c.text);
        // The full path is passed so the warning can be matched on the path plus the location.
        const std::string path = (wd.path() / c.file).string();
        rec.messages.clear();
        rec.warnings.clear();
        w.BTTNASCDO(path);
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_EQ(rec.messages, rec.warnings);
        EXPECT_NE(rec.warnings[0].find(path + c.where), std::string::npos) << rec.warnings[0];
        EXPECT_EQ(w.state().NOAUX, 1);
        EXPECT_EQ(tableTexts(w), before);
        EXPECT_EQ(w.lblProgress->text(), "Idle");
        EXPECT_EQ(w.progress1->value(), 0);
    }
}

// The no-data line is optional: -9999 then, and the first row of values stays a row.
TEST_F(Window, GridWithoutNoDataLine) {
    // CRLF line ends and no NODATA_value line, so the sixth line is already the first row of
    // values.
    apptest::writeBytes("five.asc", "ncols 2\r\nnrows 2\r\nxllcorner 100\r\nyllcorner 200\r\ncellsize 25\r\n1 2\r\n3 4\r\n");
    TfrmMain w(&rec);
    w.FormActivate();
    w.BTTNASCDO("five.asc");
    EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
    ASSERT_EQ(w.state().NOAUX, 1);
    EXPECT_EQ(w.state().AUXGRIDDATA[1].NO_DATA, -9999.0f);
    // The default no-data shows as -9999.0 in row 6; row 2 holds the row count.
    EXPECT_EQ(w.strgrdAUXgrids->item(6, 1)->text(), "-9999.0");
    EXPECT_EQ(w.strgrdAUXgrids->item(2, 1)->text(), "2");
    // one row short: the first row of values was not taken for a header line
    apptest::writeBytes("five_short.asc", "ncols 2\nnrows 2\nxllcorner 100\nyllcorner 200\ncellsize 25\n1 2\n");
    // The error falls at row 2, column 1, the first value that is missing.
    w.BTTNASCDO("five_short.asc");
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_NE(rec.warnings[0].find("five_short.asc, row 2, column 1"), std::string::npos) << rec.warnings[0];
}

// The extent test names the grid and the first value that differs, with both values.
TEST_F(Window, ExtentMessageNamesTheGrid) {
    TfrmMain w(&rec);
    w.FormActivate();
    // a and b agree, while c differs in both NCOLS and NROWS. The warning lists both and quotes
    // NCOLS, setting c's 5 against the 4 of a, the first grid.
    w.BTTNASCDO(grid("a.asc", 4, 3));
    w.BTTNASCDO(grid("b.asc", 4, 3));
    w.BTTNASCDO(grid("c.asc", 5, 2));
    w.bttnAscTestClick();
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0],
              "These parameters from the gridextent are not the same\nfor all ascii-grids:  NCOLS NROWS\n"
              "c.asc has NCOLS 5, a.asc has 4.\nRedo the import with matching grid extents.");
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_EQ(w.progress1->value(), 0);
}

// Errors and refusals carry the warning icon, information the information icon.
TEST(QtMessages, WarningAndInformationIcons) {
    // Built with a null parent.
    QtServices services(nullptr);
    for (bool warn : {true, false}) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        // A zero-delay timer fires inside the modal box's own event loop, reads its icon and text,
        // and accepts it. With no box, icon stays NoIcon and the check fails.
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                icon = box->icon();
                text = box->text();
                box->accept();
            }
        });
        if (warn)
            services.showWarning("refused");
        else
            services.showMessage("informed");
        EXPECT_EQ(icon, warn ? QMessageBox::Warning : QMessageBox::Information);
        EXPECT_EQ(text, warn ? "refused" : "informed");
    }
}

// A question offers its answers as buttons: the one clicked is the answer; a box closed without
// one gives the last, the one that cancels.
TEST(QtMessages, QuestionAnswers) {
    QtServices services(nullptr);
    const std::vector<std::string> answers = {"Save and run", "Run the file as it is", "Cancel"};
    // −1 closes the box without clicking any button.
    for (int click : {0, 1, 2, -1}) {
        SCOPED_TRACE(click);
        QStringList shown;
        QString text;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            for (QAbstractButton* b : box->buttons()) shown << b->text();
            if (click < 0) {
                box->close();
                return;
            }
            // Clicks the button whose text is the wanted answer.
            for (QAbstractButton* b : box->buttons())
                if (b->text().toStdString() == answers[static_cast<size_t>(click)]) b->click();
        });
        const size_t a = services.ask("Which?", answers);
        EXPECT_EQ(text, "Which?");
        // Sorted because the box may lay out its buttons in its own order.
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"Cancel", "Run the file as it is", "Save and run"}));
        // A box closed without a click gives index 2, the last answer, Cancel.
        EXPECT_EQ(a, click < 0 ? 2u : static_cast<size_t>(click));
    }
}
