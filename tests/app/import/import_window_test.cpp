// Steps 1c-e and 2 driven through the window, offscreen, from fixture files.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <algorithm>
#include <filesystem>
#include <functional>

#include "../testutil.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "tests/support/fifo.h"
#include "untAbout.h"
#include "untmain.h"

namespace {

using apptest::Recorder;
namespace fs = std::filesystem;


std::string fixture(const std::string& name) { return apptest::dataFile("import/" + name); }

// Grids in maps/ of the working folder, so the indicator grids land there too.
class ImportWindow : public ::testing::Test {
protected:
    // The grids and the point file are copied by relative path, so they land in the folder that is
    // current when SetUp runs. fs::copy_file without options throws if the target already exists.
    void SetUp() override {
        fs::create_directory("maps");
        for (const char* g : {"height.asc", "landcat.asc", "wet.asc"}) fs::copy_file(fixture(g), std::string("maps/") + g);
        fs::copy_file(fixture("points.csv"), "points.csv");
    }
    // The window with these grids added and tested; what it said meanwhile forgotten.
    static void gridsTested(TfrmMain& w, Recorder& r, std::initializer_list<const char*> grids) {
        // FormActivate comes first, then each grid is added by name through BTTNASCDO and the set
        // is tested. Clearing the recorder afterwards leaves the later checks seeing only what the
        // window says after this point.
        w.FormActivate();
        for (const char* g : grids) w.BTTNASCDO(g);
        w.bttnAscTestClick();
        r.messages.clear();
    }
    // Grids added and tested, point file loaded.
    void gridsAndPoints(TfrmMain& w) {
        gridsTested(w, rec, {"maps/height.asc", "maps/landcat.asc", "maps/wet.asc"});
        // An enabled load button is the sign that the grid test passed. A failing ASSERT here only
        // leaves this helper; the calling test goes on.
        ASSERT_TRUE(w.bttnData->isEnabled());
        w.BTTNDATADO("points.csv");
    }
    // Clearing first makes the listed texts the whole selection. Each text must match exactly one
    // item, and selection order is ignored by the list.
    void select(QListWidget* l, std::initializer_list<const char*> texts) {
        l->clearSelection();
        for (const char* t : texts) {
            auto found = l->findItems(t, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1) << t;
            found.front()->setSelected(true);
        }
    }
    // Item texts in list order, so sorting done by the window shows up in the comparison.
    std::vector<std::string> items(QListWidget* l) {
        std::vector<std::string> v;
        for (int i = 0; i < l->count(); ++i) v.push_back(l->item(i)->text().toStdString());
        return v;
    }
    apptest::WorkDir wd;
    // Collects what the window says (messages, warnings) and holds the file names that file
    // dialogs return; with no files queued, a dialog counts as cancelled.
    Recorder rec;
};

// The separator and top-line fields are first set to wrong values, so the checks below prove that
// loading replaces them with the guessed ";" and 1.
TEST_F(ImportWindow, LoadGuessesSeparatorAndShowsTheFile) {
    TfrmMain w(&rec);
    w.FormActivate();
    w.edtSEP->setText("x");
    w.edtHeader->setText("7");
    w.BTTNDATADO("points.csv");
    EXPECT_EQ(w.edtSEP->text(), ";");
    EXPECT_EQ(w.edtHeader->text(), "1");
    EXPECT_TRUE(w.bttnImportPointData->isEnabled());
    EXPECT_FALSE(w.mmData->isHidden());
    EXPECT_TRUE(w.strgrdPointData->isHidden());
    EXPECT_TRUE(w.mmData->toPlainText().startsWith("X;Y;Clay\n1005.0;2035.0;12.5\n"));
    EXPECT_EQ(w.state().FNPOINTDATA, "points.csv");

    // After the split the raw text gives way to the table. Cells keep the text as written
    // ("1.0255E+03", the leading space of " 41.2"), and row 0 is a fixed, unselectable row.
    w.bttnImportPointDataClick();
    EXPECT_TRUE(w.bttnImportReady->isEnabled());
    EXPECT_TRUE(w.mmData->isHidden());
    EXPECT_FALSE(w.strgrdPointData->isHidden());
    ASSERT_EQ(w.strgrdPointData->rowCount(), 10);  // 9 lines, one empty row after them
    EXPECT_EQ(w.strgrdPointData->item(0, 2)->text(), "Clay");
    EXPECT_EQ(w.strgrdPointData->item(3, 0)->text(), "1.0255E+03");
    EXPECT_EQ(w.strgrdPointData->item(4, 2)->text(), " 41.2");
    EXPECT_EQ(w.strgrdPointData->item(5, 0)->text(), "");
    EXPECT_FALSE(w.strgrdPointData->item(0, 0)->flags() & Qt::ItemIsSelectable);  // the fixed row
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_TRUE(rec.messages.empty());

    // The regression button's caption follows the logit box both ways.
    w.chckbxLogit->setChecked(false);
    EXPECT_EQ(w.bttnRegressionMap->text(), "Use best regression model to make regression map");
    w.chckbxLogit->setChecked(true);
    EXPECT_EQ(w.bttnRegressionMap->text(), "Use best regression model to make regression map (with backtransformation)");
}

// Walks step 1 to its close, then step 2 from finding categories through writing indicator grids
// to the hand-over log.
TEST_F(ImportWindow, StepsOneAndTwo) {
    TfrmMain w(&rec);
    gridsAndPoints(w);
    w.bttnImportPointDataClick();
    w.bttnImportReadyClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();

    // step 1 closed
    EXPECT_EQ(apptest::readBytes("XYZ.txt"), apptest::readBytes(fixture("XYZ.golden")));
    EXPECT_EQ(apptest::readBytes("logitXYZ.txt"), apptest::readBytes(fixture("logitXYZ.golden")));
    // A reference, so the later checks after the indicator grids are made read the updated NOAUX
    // and AUXGRIDDATA.
    const auto& s = w.state();
    EXPECT_EQ(s.NRDATA, 7);
    // TRUEMIN/MAX hold the values as read. MINZ and MAXZ lie just outside them, and all four are
    // compared exactly as floats.
    EXPECT_EQ(s.TRUEMINZ, 8.75f);
    EXPECT_EQ(s.TRUEMAXZ, 41.2f);
    EXPECT_EQ(s.MINZ, 8.74675464630127f);  // from the 32-bit emulation that wrote the golden file
    EXPECT_EQ(s.MAXZ, 41.2032470703125f);
    // 1025.5 is the X cell written "1.0255E+03" in table row 3, and -999.0 is kept as a value in
    // VARDATA.
    EXPECT_EQ(s.VARDATA(1, 3), 1025.5f);
    EXPECT_EQ(s.VARDATA(3, 4), 41.2f);
    EXPECT_EQ(s.VARDATA(3, 5), -999.0f);
    EXPECT_EQ(s.VARDATA(2, 7), 2038.0f);
    // Both plots are 150x150. Red at the top right shows that the largest value reaches the plot's
    // top edge, black at (80,120) is the axes' corner, and the bottom-right pixel stays white.
    for (const char* f : {"DataCPDF.bmp", "logit-DataCPDF.bmp"}) {
        SCOPED_TRACE(f);
        QImage img(f);
        ASSERT_EQ(img.size(), QSize(150, 150));
        // the largest value reaches the top right of the plot in red; the axes' corner is black
        EXPECT_EQ(img.pixelColor(140, 10), QColor(255, 0, 0));
        EXPECT_EQ(img.pixelColor(80, 120), QColor(0, 0, 0));
        EXPECT_EQ(img.pixelColor(149, 149), QColor(255, 255, 255));
        // At least some blue must fall inside the plot area x 31..140, y 10..120; the exact count
        // is left free.
        int blue = 0;
        for (int y = 10; y <= 120; ++y)
            for (int x = 31; x <= 140; ++x) blue += img.pixelColor(x, y) == QColor(0, 0, 255);
        EXPECT_GT(blue, 20);
    }
    // the first step of the red curve: 6 values drawn (the -999 is left out), the smallest one at 1/6
    QImage data("DataCPDF.bmp");
    // Worked value: at cumulative 1/6 the height is 10 + round(110 * 5/6) = 10 + round(91.67) =
    // 102, at the left edge x = 30.
    EXPECT_EQ(data.pixelColor(30, 10 + 92), QColor(255, 0, 0));  // y(1/6) = 10 + round(110 * 5/6) = 102
    EXPECT_FALSE(w.imgPointDist->pixmap().isNull());
    EXPECT_FALSE(w.imgLogitPointDist->pixmap().isNull());
    // Once step 1 closes, every control of step 1 is disabled, the tab moves to step 2 and the
    // transform group is shown.
    for (QWidget* b : std::initializer_list<QWidget*>{w.bttnAsc, w.bttnData, w.bttnAscTest, w.bttnImportPointData,
                                                      w.bttnImportReady, w.strgrdAUXgrids})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(w.bttnDataReady->isEnabled());
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 1);
    EXPECT_FALSE(w.grpbx1_Transform->isHidden());
    // One item per grid, with no placeholder item. Item data is the 1-based grid number (index 2
    // gives 3), and since nothing is chosen yet the combo shows the prompt text.
    ASSERT_EQ(w.cmbbxMaps->count(), 3);
    EXPECT_EQ(w.cmbbxMaps->itemText(1), "maps/landcat.asc");
    EXPECT_EQ(w.cmbbxMaps->itemData(2).toInt(), 3);
    EXPECT_EQ(w.cmbbxMaps->currentText(), "Select (categorical!) map");

    // step 2: categories
    w.bttnMapSelectedClick();
    // Finding categories with no map chosen gives exactly this one message.
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Select a map with categorical data !"});
    rec.messages.clear();
    w.cmbbxMaps->setCurrentIndex(1);
    w.bttnMapSelectedClick();
    // Categories are sorted as text, so "10" comes before "2".
    EXPECT_EQ(items(w.lstbxCategories), (std::vector<std::string>{"1", "10", "2", "3", "4"}));
    for (QWidget* c : std::initializer_list<QWidget*>{w.Label10, w.Label11, w.Label12, w.Label13, w.cmbbxReclassifiedCat,
                                                      w.bttnCombine, w.lstbxReclassify})
        EXPECT_FALSE(c->isHidden()) << c->objectName().toStdString();
    EXPECT_TRUE(w.bttnIndicatormaps->isHidden());

    // Each line typed becomes one name in the combo, and the first name becomes current.
    w.mmReclassifiedCat->setPlainText("forest\nopen\nwater");
    ASSERT_EQ(w.cmbbxReclassifiedCat->count(), 3);
    EXPECT_EQ(w.cmbbxReclassifiedCat->currentText(), "forest");
    // Each combine pairs the selected categories with the current name as "name_category". Once
    // every category is assigned, combining is disabled and the make button appears.
    select(w.lstbxCategories, {"1", "10"});
    w.bttnCombineClick();
    w.cmbbxReclassifiedCat->setCurrentIndex(1);
    // Selection order does not matter: "open_2" still comes before "open_3".
    select(w.lstbxCategories, {"3", "2"});
    w.bttnCombineClick();
    EXPECT_TRUE(w.bttnCombine->isEnabled());
    EXPECT_TRUE(w.bttnIndicatormaps->isHidden());
    w.cmbbxReclassifiedCat->setCurrentIndex(2);
    select(w.lstbxCategories, {"4"});
    w.bttnCombineClick();
    EXPECT_FALSE(w.bttnCombine->isEnabled());
    EXPECT_FALSE(w.bttnIndicatormaps->isHidden());
    EXPECT_EQ(items(w.lstbxReclassify), (std::vector<std::string>{"forest_1", "forest_10", "open_2", "open_3", "water_4"}));

    // a selection in the assignment list loses no category
    select(w.lstbxReclassify, {"open_3", "water_4"});
    w.bttnIndicatormapsClick();
    EXPECT_TRUE(rec.messages.empty());
    for (const char* c : {"forest", "open", "water"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(apptest::readBytes(std::string("maps/IND_") + c + "_landcat.asc"),
                  apptest::readBytes(fixture(std::string("IND_") + c + "_landcat.golden")));
    }
    // The categorical grid leaves the list. The other two keep their order and the three indicator
    // grids follow, 1-based, taking NODATA and NCOLS from the source grid.
    ASSERT_EQ(s.NOAUX, 5);
    const char* names[] = {"maps/height.asc", "maps/wet.asc", "maps/IND_forest_landcat.asc",
                           "maps/IND_open_landcat.asc", "maps/IND_water_landcat.asc"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.AUXGRIDDATA[static_cast<size_t>(i + 1)].FILENAME, names[i]);
    EXPECT_EQ(s.AUXGRIDDATA[4].NO_DATA, -9999.0f);
    EXPECT_EQ(s.AUXGRIDDATA[4].NCOLS, 5);
    EXPECT_EQ(w.strgrdAUXgrids->item(0, 3)->text(), "IND_forest_landcat.asc");
    // The grid test is open again, the assignment list is emptied and progress is back to Idle.
    EXPECT_TRUE(w.bttnAscTest->isEnabled());
    EXPECT_EQ(w.cmbbxMaps->count(), 5);
    EXPECT_EQ(w.cmbbxMaps->itemData(4).toInt(), 5);
    EXPECT_EQ(w.lstbxReclassify->count(), 0);
    EXPECT_EQ(w.lblProgress->text(), "Idle");

    // a second categorical map can be done: "Find" enables ">>>" again
    w.cmbbxMaps->setCurrentIndex(2);
    w.bttnMapSelectedClick();
    EXPECT_EQ(items(w.lstbxCategories), (std::vector<std::string>{"0", "1"}));
    EXPECT_TRUE(w.bttnCombine->isEnabled());
    EXPECT_TRUE(w.bttnIndicatormaps->isHidden());

    // hand-over
    std::remove("QV.log");
    w.bttnDataReadyClick();
    // The log uses CRLF line ends. Each grid gives a block of seven fields and a blank line, with
    // the numbers padded to fixed widths.
    std::string expected =
        "This was the final configuration for mapping:\r\n\r\nAuxiliary maps were:\r\n";
    auto block = [&](int i, const std::string& name, const std::string& nodata) {
        const std::string n = std::to_string(i);
        expected += n + ": Filename=" + name + "\r\n" + n + ": NCOLS   =5\r\n" + n + ": NROWS   =4\r\n" + n +
                    ": CELLSIZE=  10.00\r\n" + n + ": XLL     =   1000.00\r\n" + n + ": YLL     =   2000.00\r\n" + n +
                    ": NODATA  =" + nodata + "\r\n\r\n";
    };
    // All five grids share the fixture's extent: 5x4 cells of 10, lower left corner at (1000,
    // 2000).
    for (int i = 0; i < 5; ++i) block(i + 1, names[i], "-9999.0");
    expected +=
        "\r\nValues of the transformed target variable (Z) were written to logitXYZ.txt\r\n"
        "Original values were read from points.csv\r\n"
        "Column X=1\r\nColumn Y=2\r\nColumn Z=3\r\n"
        "Picture of the cumulative PDF of the data was saved to DataCPDF.bmp\r\n"
        "Picture of the cumulative PDF of the logit-transformed data was saved to logit-DataCPDF.bmp\r\n";
    EXPECT_EQ(apptest::readBytes("QV.log"), expected);
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 2);
    EXPECT_FALSE(w.grpbx2_Regression->isHidden());

    // With logit off, the direct hand-over writes the untransformed file's line instead.
    w.chckbxLogit->setChecked(false);
    w.BTTNDATAREADYCLICKDO();
    EXPECT_NE(apptest::readBytes("QV.log").find("Values of the target variable (Z) were written to XYZ.txt\r\n"),
              std::string::npos);
}

// Bad point files: a clear message (naming the file and the line), step 1 stays open, nothing written, the grids kept.
TEST_F(ImportWindow, BadInputKeepsStepOneOpen) {
    // Each file breaks a different rule: no bytes, only a top line, too few columns, a word where
    // a number belongs.
    apptest::writeBytes("empty.csv", "");
    apptest::writeBytes("header_only.csv", "X;Y;Z\r\n");
    apptest::writeBytes("two_cols.csv", "X;Y\r\n1;2\r\n3;4\r\n");
    apptest::writeBytes("text.csv", "X;Y;Z\r\n1;2;3\r\n4;five;6\r\n");
    fs::create_directory("afolder");
    // A named pipe, to show that the window refuses it by type instead of opening it.
    ASSERT_TRUE(testsupport::makeFifo("pipe.csv"));
    testsupport::PipeGuard guard("pipe.csv");
    struct Case {
        const char* what;
        const char* file;
        const char* col;  // target column
        std::string message;
    } const cases[] = {
        {"missing file", "nothere.csv", "3", "File not found: nothere.csv"},
        {"a folder", "afolder", "3", std::string(rtl::kIsFolder) + ": afolder"},
        {"a pipe", "pipe.csv", "3", std::string(rtl::kNotAFile) + ": pipe.csv"},
        {"empty file", "empty.csv", "3", "The point file holds no data below its top lines !"},
        {"header only", "header_only.csv", "3", "The point file holds no data below its top lines !"},
        {"fewer columns than asked", "two_cols.csv", "3",
         "Line 2 of the point file two_cols.csv: the value of the target variable (\"\") is not a number !"},
        {"text in a cell", "text.csv", "3", "Line 3 of the point file text.csv: the value of Y (\"five\") is not a number !"},
        {"column out of range", "points.csv", "0", "Columns are counted from 1 and top lines from 0 !"},
        {"column beyond the fields", "points.csv", "9",
         "Line 2 of the point file points.csv: the value of the target variable (\"\") is not a number !"},
        {"column not a number", "points.csv", "z", "Enter numbers to indicate columns of top lines !"},
    };
    // A fresh recorder and window per case, with only two grids, so NOAUX must stay 2 and no state
    // carries over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        TfrmMain w(&r);
        gridsTested(w, r, {"maps/height.asc", "maps/landcat.asc"});
        w.edtZ->setText(c.col);
        // No file is queued, so the dialog returns nothing and the click has no effect.
        w.bttnDataClick();  // dialog cancelled: nothing happens
        // The queued name answers the second dialog.
        r.files = {c.file};
        w.bttnDataClick();
        // Later steps run only while nothing has been said, so each case stops at its first
        // message.
        if (r.messages.empty()) {
            w.edtSEP->setText(";");
            w.bttnImportPointDataClick();
            if (r.messages.empty()) w.bttnImportReadyClick();
        }
        ASSERT_EQ(r.messages.size(), 1u);
        // Compared by prefix, so text after the expected part is allowed.
        EXPECT_EQ(r.messages[0].substr(0, c.message.size()), c.message);
        EXPECT_FALSE(rtl::fileExists("XYZ.txt"));
        EXPECT_FALSE(rtl::fileExists("logitXYZ.txt"));
        EXPECT_FALSE(rtl::fileExists("DataCPDF.bmp"));
        EXPECT_EQ(w.state().NOAUX, 2);
        EXPECT_EQ(w.state().NRDATA, 0);
        EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 0);
        EXPECT_TRUE(w.bttnData->isEnabled());
        EXPECT_TRUE(w.strgrdAUXgrids->isEnabled());
        EXPECT_FALSE(w.bttnDataReady->isEnabled());
        // The map combo is filled only when step 1 closes, so it stays empty here.
        EXPECT_EQ(w.cmbbxMaps->count(), 0);
        EXPECT_FALSE(w.stepRunning());
    }
    // A released guard would mean the window had waited on the pipe for a writer.
    EXPECT_FALSE(guard.released()) << "waited for a writer";
}

// Points that share a place (the same X and Y, however written) are said when step 1 closes: how
// many, at which lines of the point file, and what to do; the import goes on with the points as
// they are, and the note is logged. Points apart, even by a little, are not said.
TEST_F(ImportWindow, PointsThatShareAPlaceAreSaid) {
    // Shared tail of every note; its CRLF splits it into two log lines.
    const std::string todo =
        ".\r\nKriging cannot tell such points apart and leaves the blocks near them unestimated. Remove the "
        "repeated points, or average each group into one point, in the point file and import it again.";
    const struct Case {
        const char* what;
        std::string body;  // below the line "X;Y;Z"
        std::string note;  // "" when none
    } cases[] = {
        {"a point given twice", "1005;2035;12.5\r\n1015.5;2025.25;30\r\n1005;2035;14\r\n",
         "2 points of the point file dup.csv share a place with another point (the same X and Y), at 1 place: "
         "lines 2 and 4" + todo},
        {"written differently, and a second place", "1025.5;2015;1\r\n1041;2038;2\r\n1.0255E+03;2015.0;3\r\n"
         "1041.0;2038;4\r\n1008.8;2009.9;5\r\n1025.50;2.015e3;6\r\n",
         "5 points of the point file dup.csv share a place with another point (the same X and Y), at 2 places: "
         "lines 2, 4 and 7; lines 3 and 5" + todo},
        {"the same X, another Y; a hundredth apart", "1005;2035;1\r\n1005;2036;2\r\n1015.5;2025.25;3\r\n"
         "1015.51;2025.25;4\r\n", ""},
    };
    // All cases share the working folder, so QV.log may already hold lines from an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::writeBytes("dup.csv", "X;Y;Z\r\n" + c.body);
        Recorder r;
        TfrmMain w(&r);
        gridsTested(w, r, {"maps/height.asc", "maps/wet.asc"});
        r.files = {"dup.csv"};
        w.bttnDataClick();
        w.bttnImportPointDataClick();
        ASSERT_TRUE(r.messages.empty()) << r.messages.front();
        const size_t logBefore = rtl::fileExists("QV.log") ? rtl::readAllLines("QV.log").size() : 0;
        w.bttnImportReadyClick();
        // the import went on with every point as it was written
        EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 1);
        // XYZ.txt holds one line per data row, duplicates included.
        EXPECT_EQ(rtl::readAllLines("XYZ.txt").size(), static_cast<size_t>(std::count(c.body.begin(), c.body.end(), '\n')));
        const std::vector<std::string> log =
            rtl::fileExists("QV.log") ? rtl::readAllLines("QV.log") : std::vector<std::string>{};
        ASSERT_GE(log.size(), logBefore);
        // Only the lines this step added to the log.
        const std::vector<std::string> added(log.begin() + static_cast<std::ptrdiff_t>(logBefore), log.end());
        if (c.note.empty()) {
            EXPECT_TRUE(r.messages.empty()) << r.messages.front();
            EXPECT_TRUE(added.empty()) << added.front();
            continue;
        }
        // The note is given as a warning and is the only message.
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.note});
        EXPECT_EQ(r.messages, r.warnings);
        const size_t cut = c.note.find("\r\n");
        // The log gets an empty line, then the note's two halves split at its CRLF.
        EXPECT_EQ(added, (std::vector<std::string>{"", c.note.substr(0, cut), c.note.substr(cut + 2)}));
    }
}

// Points of which none lies inside the grids are refused at "d. Import point data", with the cause
// that step 3 would give: "e. Ready, proceed" stays disabled, other columns or another file can be
// chosen. One point inside is enough to go on.
TEST_F(ImportWindow, NoPointInsideTheGridsRefusedAtTheSplit) {
    // The grids span X 1000..1050 and Y 2000..2040. around.csv misses by 10 below (Y 1990), 5 left
    // (X 995) and 5 above (Y 2045), while one_inside.csv has (1025, 2015) inside.
    apptest::writeBytes("far.csv", "X;Y;Z\r\n0;0;1\r\n5000;5000;2\r\n");
    apptest::writeBytes("around.csv", "X;Y;Z\r\n1025;1990;1\r\n995;2015;2\r\n1025;2045;3\r\n");
    apptest::writeBytes("one_inside.csv", "X;Y;Z\r\n0;0;1\r\n1025;2015;2\r\n5000;5000;3\r\n");
    const std::string cause = "No point lies inside the grids' extent (";
    const std::string tail =
        " outside): no regression model can be fitted. Check the columns of X and Y, or choose another point file.";
    const struct Case {
        const char* what;
        const char* file;
        const char *x, *y;
        std::string refusal;  // "" when the split is taken
    } cases[] = {
        {"X and Y swapped", "points.csv", "2", "1", cause + "7 points" + tail},
        {"all far away", "far.csv", "1", "2", cause + "2 points" + tail},
        {"just beyond three edges", "around.csv", "1", "2", cause + "3 points" + tail},
        {"one of three inside", "one_inside.csv", "1", "2", ""},
        {"the fixture's points", "points.csv", "1", "2", ""},
    };
    // Each case starts with a new window and the same two grids.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        TfrmMain w(&r);
        gridsTested(w, r, {"maps/height.asc", "maps/wet.asc"});
        r.files = {c.file};
        w.bttnDataClick();
        w.edtX->setText(c.x);
        w.edtY->setText(c.y);
        w.bttnImportPointDataClick();
        if (c.refusal.empty()) {
            EXPECT_TRUE(r.messages.empty()) << r.messages.front();
            EXPECT_TRUE(w.bttnImportReady->isEnabled());
            continue;
        }
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.refusal});
        EXPECT_EQ(r.messages, r.warnings);
        // The refusal leaves "d." open for other columns and "e." closed.
        EXPECT_FALSE(w.bttnImportReady->isEnabled());
        EXPECT_TRUE(w.bttnImportPointData->isEnabled());
        EXPECT_TRUE(w.bttnData->isEnabled());
        EXPECT_FALSE(w.strgrdPointData->isHidden());  // the table shows what was read
        EXPECT_FALSE(rtl::fileExists("XYZ.txt"));
        EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 0);
        EXPECT_EQ(w.lblProgress->text(), "Idle");

        // another file with points inside: the split is taken and step 1 closes
        r.messages.clear();
        r.files = {"points.csv"};
        w.bttnDataClick();
        w.edtX->setText("1");
        w.edtY->setText("2");
        w.bttnImportPointDataClick();
        EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        EXPECT_TRUE(w.bttnImportReady->isEnabled());
        w.bttnImportReadyClick();
        EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 1);
        EXPECT_EQ(w.state().NRDATA, 7);
        // Removed because the next refused case checks that XYZ.txt does not exist.
        std::remove("XYZ.txt");
    }
}

// A point file with more data rows than the program takes is refused at "d. Import point data"
// before its lines are split, by its name and its number of data rows (the top lines and empty
// lines do not count). The file stays shown as loaded, and "d." and "e." stay disabled until
// another file is loaded.
TEST_F(ImportWindow, TooManyPointsRefusedBeforeTheSplit) {
    std::string rows;
    // MAXNODATA rows, each one inside the grids, with Z cycling through 0..6.
    for (int i = 1; i <= untmain::MAXNODATA; ++i) rows += "1025;2015;" + std::to_string(i % 7) + "\r\n";
    // fits.csv adds an empty line and a blank line that do not count, so it holds exactly
    // MAXNODATA data rows. many.csv holds one row more.
    apptest::writeBytes("fits.csv", "X;Y;Z\r\n\r\n" + rows + " \r\n");
    apptest::writeBytes("many.csv", "X;Y;Z\r\n" + rows + "1025;2015;1\r\n");
    const struct {
        const char* file;
        const char* header;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"fits.csv", "1", nullptr},
        {"many.csv", "1", "More than 10000 points in the point file many.csv (10001 data rows). Reduce to 10000"},
        {"many.csv", "0", "More than 10000 points in the point file many.csv (10002 data rows). Reduce to 10000"},
        {"many.csv", "2", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", top lines " + c.header);
        Recorder r;
        TfrmMain w(&r);
        gridsTested(w, r, {"maps/height.asc", "maps/wet.asc"});
        w.BTTNDATADO(c.file);
        const QString loaded = w.mmData->toPlainText();
        w.edtHeader->setText(c.header);
        // The count is made before any line is split; the refusal text is compared whole.
        w.bttnImportPointDataClick();
        if (!c.refusal) {
            EXPECT_TRUE(r.messages.empty()) << r.messages.front();
            EXPECT_TRUE(w.bttnImportReady->isEnabled());
            continue;
        }
        EXPECT_EQ(r.warnings, std::vector<std::string>{c.refusal});
        // The raw text stays shown unchanged, and both "d." and "e." close.
        EXPECT_FALSE(w.mmData->isHidden());
        EXPECT_TRUE(w.strgrdPointData->isHidden());
        EXPECT_EQ(w.mmData->toPlainText(), loaded);
        EXPECT_FALSE(w.bttnImportReady->isEnabled());
        EXPECT_FALSE(w.bttnImportPointData->isEnabled());
        EXPECT_TRUE(w.bttnData->isEnabled());
        EXPECT_EQ(w.lblProgress->text(), "Idle");

        // another file: "d." again, and its split
        w.BTTNDATADO("fits.csv");
        EXPECT_TRUE(w.bttnImportPointData->isEnabled());
        w.bttnImportPointDataClick();
        EXPECT_EQ(r.warnings.size(), 1u);
        EXPECT_TRUE(w.bttnImportReady->isEnabled());
        // 10003 lines (top line, empty line, 10000 rows, blank line) plus one empty row gives
        // MAXNODATA + 4.
        EXPECT_EQ(w.strgrdPointData->rowCount(), untmain::MAXNODATA + 4);  // its 10003 lines, one empty row
    }
}

// The split's top-line count counts, not the one typed afterwards; a good file after a bad one works.
TEST_F(ImportWindow, TopLinesOfTheSplit) {
    TfrmMain w(&rec);
    gridsAndPoints(w);
    w.bttnImportPointDataClick();
    // Typed after the split, so "x" must be ignored by "e.", and the output still equals the
    // golden file.
    w.edtHeader->setText("x");
    w.bttnImportReadyClick();
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(apptest::readBytes("XYZ.txt"), apptest::readBytes(fixture("XYZ.golden")));
}

TEST_F(ImportWindow, CategoryNamesRefusedAndMakeNeedsAssignments) {
    TfrmMain w(&rec);
    gridsAndPoints(w);
    w.bttnImportPointDataClick();
    w.bttnImportReadyClick();
    // Making before any assignment gives only this message.
    w.bttnIndicatormapsClick();
    EXPECT_EQ(rec.messages, std::vector<std::string>{"Find the categories of a map and assign them first !"});
    rec.messages.clear();
    w.cmbbxMaps->setCurrentIndex(1);
    w.bttnMapSelectedClick();
    // Names with a path separator, a drive colon, an underscore or ".." are each refused with one
    // message, and no category leaves the list.
    for (const char* bad : {"../up", "a_b", "c:d", "x/y", "x\\y"}) {
        w.mmReclassifiedCat->setPlainText(bad);
        select(w.lstbxCategories, {"1"});
        w.bttnCombineClick();
    }
    EXPECT_EQ(rec.messages.size(), 5u);
    EXPECT_EQ(w.lstbxReclassify->count(), 0);
    EXPECT_EQ(w.lstbxCategories->count(), 5);
    // an empty name is taken: "IND__landcat.asc"
    w.mmReclassifiedCat->setPlainText("");
    EXPECT_EQ(w.cmbbxReclassifiedCat->count(), 0);
    select(w.lstbxCategories, {"1", "10", "2", "3", "4"});
    w.bttnCombineClick();
    EXPECT_EQ(items(w.lstbxReclassify), (std::vector<std::string>{"_1", "_10", "_2", "_3", "_4"}));
    w.bttnIndicatormapsClick();
    EXPECT_TRUE(rtl::fileExists("maps/IND__landcat.asc"));
    // Two grids kept plus the one indicator grid.
    EXPECT_EQ(w.state().NOAUX, 3);
    EXPECT_EQ(w.state().AUXGRIDDATA[3].FILENAME, "maps/IND__landcat.asc");
}

// While the indicator grids are written and events pass, other steps are refused.
TEST_F(ImportWindow, MakeIsGuarded) {
    // Overrides the event hook, so the window's own event pumping during the make runs the
    // attempts below.
    struct Pumping : Recorder {
        std::function<void()> onEvents;
        void processEvents() override {
            if (onEvents) onEvents();
        }
    } r;
    TfrmMain w(&r);
    w.FormActivate();
    for (const char* g : {"maps/height.asc", "maps/landcat.asc"}) w.BTTNASCDO(g);
    w.bttnAscTestClick();
    w.BTTNDATADO("points.csv");
    w.bttnImportPointDataClick();
    w.bttnImportReadyClick();
    w.cmbbxMaps->setCurrentIndex(1);
    w.bttnMapSelectedClick();
    w.mmReclassifiedCat->setPlainText("all");
    select(w.lstbxCategories, {"1", "10", "2", "3", "4"});
    w.bttnCombineClick();
    r.messages.clear();
    int pumped = 0;
    // Each pump makes sure a step is running and tries a second make, another map and the
    // hand-over.
    r.onEvents = [&] {
        ++pumped;
        EXPECT_TRUE(w.stepRunning());
        w.bttnIndicatormapsClick();
        w.cmbbxMaps->setCurrentIndex(0);
        w.bttnMapSelectedClick();
        w.bttnDataReadyClick();
    };
    w.bttnIndicatormapsClick();
    EXPECT_GT(pumped, 0);
    // The refusals are silent: no message, no log, and the grid list holds only the kept grid and
    // IND_all.
    EXPECT_TRUE(r.messages.empty());
    EXPECT_FALSE(rtl::fileExists("QV.log"));
    EXPECT_EQ(w.state().NOAUX, 2);
    EXPECT_EQ(w.state().AUXGRIDDATA[2].FILENAME, "maps/IND_all_landcat.asc");
    EXPECT_FALSE(w.stepRunning());
}

// Opening the box three times must not add its lines again.
TEST_F(ImportWindow, AboutBoxListsItsLinesOnce) {
    TfrmMain w(&rec);
    TfrmAbout& about = w.frmAbout();
    for (int showing = 0; showing < 3; ++showing) {
        w.MenuItem2Click();
        EXPECT_TRUE(about.isVisible());
        about.FormActivate();
        // Activating it again still shows 13 lines, so activation refills the list rather than
        // appending to it.
        ASSERT_EQ(about.ListBox1->count(), 13);
        const char* goals[] = {
            "Program goals:",
            "1. To find the best relation between max. 30 auxiliary maps",
            "   (>15 is not practical as many 1000s of models must be fit)",
            "   of max. 8000x8000 grid cells",
            "   and a target variable at max. 10000 locations;",
            "2. To apply this relation (regression mapping);",
            "3. To block-krige the residuals of the regression",
            "   and construct a Kalvenor map (max 8000x8000).",
            "Features: ",
            "- Optional transformation of categorical maps to indicator maps;",
            "- Optional logit transform of point measurements.",
            "",
        };
        for (int i = 0; i < 12; ++i) EXPECT_EQ(about.ListBox1->item(i)->text().toStdString(), goals[i]) << i;
        // Only checked not to be empty.
        EXPECT_FALSE(about.ListBox1->item(12)->text().isEmpty());  // the credit line
        ASSERT_EQ(about.ListBox2->count(), 4);
        EXPECT_EQ(about.ListBox2->item(0)->text(), "Acknowledgements:");
        EXPECT_TRUE(about.ListBox2->item(3)->text().endsWith("(3.0)"));
        // The main window stays enabled while the box shows, so the box is modeless.
        EXPECT_TRUE(w.isEnabled());  // modeless
        // OK hides the box without destroying it, so it can be shown again.
        about.bttnOK->click();
        EXPECT_FALSE(about.isVisible());
    }
    EXPECT_EQ(about.windowTitle(), "About Kalvenor");
    EXPECT_EQ(about.size(), QSize(530, 282));
}

}  // namespace
