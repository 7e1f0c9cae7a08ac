// Step 5 in the window: "b. Prepare Kriging", the parameter memo and "c. Kriging of residuals".
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <array>
#include <cmath>
#include <regex>
#include <sstream>

#include "../testutil.h"
#include "krigfixture.h"
#include "rtl/files.h"
#include "rtl/textio.h"
#include "kriging/untbk3d.h"
#include "untmain.h"

namespace {


class Step5 : public ::testing::Test {
protected:
    void SetUp() override {
        krigtest::loadFixture(w.state());
        w.strgrdPointData->setItem(0, 2, new QTableWidgetItem("Zinc"));
    }
    void model(int item, const char* c0, const char* a, const char* r) {
        w.cmbbxVariogramType->setCurrentIndex(item);
        w.edtYMIN->setText(c0);
        w.edtA->setText(a);
        w.edtR->setText(r);
    }
    std::vector<std::string> log() { return rtl::fileExists("QV.log") ? rtl::readAllLines("QV.log") : std::vector<std::string>{}; }
    // The four result grids and the two pictures of a grid run, and their bytes as they stand.
    static constexpr const char* kResults[] = {"ResidualsMap.asc", "ResidualsKrigingVariance.asc", "QVMap.asc",
                                               "QVTotalVariance.asc", "ResidualsMap.bmp", "QVMap.bmp"};
    static std::vector<std::string> results() {
        std::vector<std::string> v;
        for (const char* f : kResults) v.push_back(apptest::readBytes(f));
        return v;
    }
    // The parameter file edited in the memo and saved through its pop-up menu.
    void saveParFile(const std::vector<std::string>& lines) {
        QStringList text;
        for (const std::string& l : lines) text << QString::fromStdString(l);
        w.mmBK3Dpar->setPlainText(text.join('\n'));
        w.MenuItem3Click();
    }
    std::vector<std::string> memo(QPlainTextEdit* m) {
        std::vector<std::string> v;
        for (const QString& l : m->toPlainText().split('\n')) v.push_back(l.toStdString());
        return v;
    }

    // "b. Prepare Kriging" on the model typed: the refusal alone shown, no file written, the model
    // controls open and "c." still disabled.
    void expectRefusedAtPreparation(const std::string& refusal) {
        rec.messages.clear();
        rec.warnings.clear();
        w.bttnBK3DprepClick();
        EXPECT_EQ(rec.warnings, std::vector<std::string>{refusal});
        EXPECT_EQ(rec.messages, rec.warnings);
        for (const char* f : {"bk3d.par", "residuals_GeoEAS.txt", "residuals_GeoEASs.txt"})
            EXPECT_FALSE(rtl::fileExists(f)) << f;
        for (QWidget* c : std::initializer_list<QWidget*>{w.edtYMIN, w.edtA, w.edtR, w.cmbbxVariogramType})
            EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        EXPECT_FALSE(w.bttnKriging->isEnabled());
    }

    apptest::WorkDir wd;
    apptest::Recorder rec;
    TfrmMain w{&rec};
};

// Texts that are no numbers: the message, nothing written, nothing locked.
TEST_F(Step5, PreparationRefusesTextsThatAreNoNumbers) {
    model(2, "insert value", "insert value", "insert value");
    expectRefusedAtPreparation("Invalid numbers entered for variogram parameters");
}

// A model the engine would refuse (a negative nugget or sill part is not positive definite, a
// range must be above 0) is refused in the window's words before any file is written; the model
// controls stay open for the correction.
TEST_F(Step5, PreparationRefusesAModelTheEngineCannotKrige) {
    const std::string refit =
        ", or fit the variogram again with \"Nugget=0\" on the tab \"Fitting variogram of residuals\".";
    const struct {
        int item;
        const char *c0, *a, *r;
        std::string refusal;
    } cases[] = {
        {0, "-0.0123", "1.5", "40",
         "The nugget C0 is negative (-0.0123): this variogram is not positive definite and cannot be kriged.\r\n"
         "Enter a nugget of 0 or more" + refit},
        {1, "0.05", "-1.5", "40",
         "The sill part (Sill-C0) is negative (-1.5): this variogram is not positive definite and cannot be "
         "kriged.\r\nEnter a sill part of 0 or more" + refit},
        {2, "0.05", "1.5", "0",
         "The range R is not greater than 0 (0): this variogram cannot be kriged.\r\nEnter a range greater than 0."},
        {0, "0.05", "1.5", "-40",
         "The range R is not greater than 0 (-40): this variogram cannot be kriged.\r\nEnter a range greater than 0."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.c0) + " " + c.a + " " + c.r);
        model(c.item, c.c0, c.a, c.r);
        expectRefusedAtPreparation(c.refusal);
    }
    // a nugget of 0, as "Nugget=0" fits it, is a model
    model(0, "0", "1.5", "40");
    rec.messages.clear();
    w.bttnBK3DprepClick();
    EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
    EXPECT_TRUE(w.bttnKriging->isEnabled());
}

// What the kriging would refuse on reading "bk3d.par" is refused at the preparation, in the
// window's words, before any file is written: a model without variance, values beyond the 32-bit
// numbers it reads (typed, or a search radius or range that R makes too large), a value that
// would be 0 in 32 bits, and a search radius below its smallest.
TEST_F(Step5, PreparationRefusesWhatTheKrigingCannotRead) {
    const std::string noVariance =
        "The nugget C0 and the sill part (Sill-C0) are both 0: this variogram has no variance and cannot be "
        "kriged.\r\nEnter a nugget or a sill part greater than 0.";
    const std::string tooLarge = " is too large for the 32-bit numbers of the kriging.\r\nEnter a value of at most 3.4E+38.";
    const std::string rangeTooLarge =
        ") is too large: the search radius of the kriging, a multiple of R, would be beyond its 32-bit numbers.\r\n"
        "Enter a range of at most ";
    const struct {
        int item;
        const char *c0, *a, *r;
        float cellSize;  // grid 1's
        std::string refusal;
    } cases[] = {
        {0, "0", "0", "40", 10, noVariance},
        {1, "-0", "0.0", "25", 10, noVariance},
        {2, "0", "1e-50", "40", 10,
         "The sill part (Sill-C0) (1e-50) is too close to 0 for the 32-bit numbers of the kriging: it would be "
         "0.\r\nEnter 0 or a value of at least 1e-45."},
        {0, "0.05", "1.5", "1e-50", 10,
         "The range R (1e-50) is too close to 0 for the 32-bit numbers of the kriging: it would be 0.\r\nEnter a "
         "range of at least 1e-45."},
        {0, "1e39", "1.5", "40", 10, "The nugget C0 (1e39)" + tooLarge},
        {1, "0.05", "-4e38", "40", 10, "The sill part (Sill-C0) (-4e38)" + tooLarge},
        // search radius 6R, 2R
        {0, "0.05", "1.5", "1e38", 10, "The range R (1e+38" + rangeTooLarge + "5.6666664e+37."},
        {2, "0.05", "1.5", "2e38", 10, "The range R (2e+38" + rangeTooLarge + "1.7e+38."},
        // the data-density part of the search radius
        {0, "0.05", "1.5", "40", 1e30f,
         "The search radius that grid 1's cells (20 x 15 of size 1e+30) and the 40 points with a residual give is "
         "too large for the 32-bit numbers of the kriging: grid 1 cannot be kriged."},
        // search radius 6R = 6e-7; the density part of cells of 1e-9 is 2.3e-7
        {0, "0.05", "1.5", "1e-7", 1e-9f,
         "The search radius (6e-07) is below 1e-06, the smallest the kriging takes: grid 1's cell size (1e-09) "
         "and the range R (1e-07) are too small.\r\nEnter a range of at least 1.6833333e-07."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.c0) + " " + c.a + " " + c.r);
        w.state().AUXGRIDDATA[1].CELLSIZE = c.cellSize;
        model(c.item, c.c0, c.a, c.r);
        expectRefusedAtPreparation(c.refusal);
    }
    // a sill part alone, or a nugget alone, has variance
    w.state().AUXGRIDDATA[1].CELLSIZE = 10;
    for (const auto& m : {std::array<const char*, 2>{"0", "1.5"}, std::array<const char*, 2>{"0.5", "0"}}) {
        rec.messages.clear();
        model(0, m[0], m[1], "40");
        w.bttnBK3DprepClick();
        EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
        EXPECT_TRUE(w.bttnKriging->isEnabled());
        EXPECT_FALSE(w.edtR->isEnabled());
    }
}

// What the kriging refuses in "bk3d.par" as it runs leaves the model open for the correction,
// which the next preparation and run take.
TEST_F(Step5, AKrigingRefusalLeavesTheModelOpen) {
    const struct {
        const char* what;
        std::vector<std::pair<size_t, std::string>> edits;  // lines of bk3d.par (from 0) saved from the memo
        std::string engine;                                 // in the warning
    } cases[] = {
        {"no variance",
         {{26, "1   0.0000                       -nst, nugget effect"},
          {27, "2     0.00000000 0.0 0.0 0.0     -it,cc,ang1,ang2,ang3"}},
         "ERROR in parameter file bk3d.par, line 27: the nugget effect (c0) must be greater than zero when every "
         "sill (cc) is 0"},
        {"a negative sill in a cross-validation",
         {{7, "1                                -option: 0=grid, 1=cross, 2=jackknife"},
          {27, "2    -1.50000000 0.0 0.0 0.0     -it,cc,ang1,ang2,ang3"}},
         "ERROR in parameter file bk3d.par, line 28: the sill (cc) of structure 1 must be 0 or more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec.messages.clear();
        rec.warnings.clear();
        model(0, "0.05", "1.5", "40");
        w.bttnBK3DprepClick();
        ASSERT_FALSE(w.edtYMIN->isEnabled());
        auto lines = rtl::readAllLines("bk3d.par");
        for (const auto& [line, text] : c.edits) lines[line] = text;
        saveParFile(lines);
        w.bttnKrigingClick();
        ASSERT_EQ(rec.warnings.size(), 1u);
        EXPECT_NE(rec.warnings[0].find(c.engine), std::string::npos) << rec.warnings[0];
        for (QWidget* e : std::initializer_list<QWidget*>{w.edtYMIN, w.edtA, w.edtR, w.cmbbxVariogramType})
            EXPECT_TRUE(e->isEnabled()) << e->objectName().toStdString();
        EXPECT_FALSE(rtl::fileExists("QVMap.asc"));

        // the correction: another model, prepared and kriged
        model(1, "0.1", "1.25", "30");
        w.bttnBK3DprepClick();
        w.bttnKrigingClick();
        EXPECT_EQ(rec.warnings.size(), 1u);
        EXPECT_TRUE(rtl::fileExists("QVMap.asc"));
        EXPECT_NE(rtl::readAllLines("bk3d.par")[27].find("1.25000000"), std::string::npos);
        EXPECT_FALSE(w.edtYMIN->isEnabled());
        EXPECT_FALSE(w.cmbbxVariogramType->isEnabled());
        rtl::deleteFile("QVMap.asc");
    }
}

TEST_F(Step5, PreparationWritesLocksAndLogs) {
    w.chckbxShowPARfile->setChecked(true);
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
    EXPECT_EQ(memo(w.mmBK3Dpar), rtl::readAllLines("bk3d.par"));
    EXPECT_EQ(rtl::readAllLines("bk3d.par").size(), 29u);
    EXPECT_EQ(rtl::readAllLines("residuals_GeoEAS.txt").size(), 45u);  // 5 header lines, 40 points
    EXPECT_FALSE(w.mmBK3Dpar->isHidden());
    for (QWidget* c : std::initializer_list<QWidget*>{w.edtYMIN, w.edtA, w.edtR, w.cmbbxVariogramType})
        EXPECT_FALSE(c->isEnabled());
    EXPECT_TRUE(w.bttnKriging->isEnabled());
    const std::vector<std::string> want = {"",
                                           "Preparation Ordinary Kriging of residuals finished:",
                                           "Bk3D-inputfile with X,Y,residual= residuals_GeoEAS.txt",
                                           "Bk3D-parameter file             = bk3d.par",
                                           "Variogram type                  = Exponential",
                                           w.lblYMIN->text().toStdString() + " = 0.05",
                                           w.lblA->text().toStdString() + " = 1.5",
                                           w.lblR->text().toStdString() + " = 40"};
    EXPECT_EQ(log(), want);

    // The memo edited and saved is what the next run reads.
    w.mmBK3Dpar->setPlainText(w.mmBK3Dpar->toPlainText().replace("-maximum search radii", "-radii"));
    w.MenuItem3Click();
    const auto saved = rtl::readAllLines("bk3d.par");
    ASSERT_EQ(saved.size(), 29u);
    EXPECT_NE(saved[19].find("-radii"), std::string::npos);

    w.chckbxShowPARfile->setChecked(false);
    EXPECT_TRUE(w.mmBK3Dpar->isHidden());
    EXPECT_TRUE(w.lblShowParFile->isHidden());
    w.chckbxShowLOGfile->setChecked(true);
    EXPECT_FALSE(w.mmBK3Dlog->isHidden());
    EXPECT_FALSE(w.lblShowLOGfile->isHidden());
}

TEST_F(Step5, KrigingRunWritesTheMapsAndLogs) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    for (const char* f : {"ResidualsMap.asc", "ResidualsKrigingVariance.asc", "QVMap.asc", "QVTotalVariance.asc",
                          "ResidualsMap.bmp", "QVMap.bmp"})
        EXPECT_TRUE(rtl::fileExists(f)) << f;
    EXPECT_EQ(rtl::readAllLines("QVMap.asc").size(), 6u + 15u);
    EXPECT_EQ(w.Label27->text(), "Map of residuals");
    EXPECT_EQ(w.Label30->text(), "Kalvenor map of Zinc");
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_EQ(w.progress1->value(), 0);
    const auto engineLog = memo(w.mmBK3Dlog);
    ASSERT_GE(engineLog.size(), 3u);
    EXPECT_EQ(engineLog.back(), "Returning to calling program.");
    EXPECT_EQ(engineLog[engineLog.size() - 2], " BK3D Version: 3.0 finished.");
    const auto l = log();
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l.back(), "Estimated 300 of 300 blocks");  // every block kriged: no warning
    EXPECT_EQ(std::vector<std::string>(l.end() - 10, l.end() - 1),
              (std::vector<std::string>{"",
                                        "Kriging residuals of regression has finished.",
                                        "Map of residuals of regressed Zinc in ResidualsMap.asc",
                                        "Map of kriging variance of regressed Zinc in ResidualsKrigingVariance.asc",
                                        "Kalvenor map of Zinc in QVMap.asc",
                                        "Total Kalvenor variance of Zinc in QVTotalVariance.asc",
                                        "Picture of map of kriged residuals was saved to ResidualsMap.bmp",
                                        "Picture of Kalvenor was saved to QVMap.bmp",
                                        "File with bk3d-debugging information = bk3d-debug.txt"}));
    EXPECT_FALSE(w.imgMapQV->pixmap().isNull());
}

// A parameter file saved with cross-validation runs the engine: its rows in "bk3d.out", its summary
// shown and logged, the previous maps left as they were. The summary's means are those of the
// error column over the rows with a true value: the trimming limits leave the residuals of 3 and
// more without one, so their rows carry -999 there and do not count.
TEST_F(Step5, CrossValidationFromTheWindow) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    const std::vector<std::string> maps = results();
    auto lines = rtl::readAllLines("bk3d.par");
    lines[6] = "-1.0e21   3.0                    -   trimming limits";
    lines[7] = "1                                -option: 0=grid, 1=cross, 2=jackknife";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    const std::string& m = rec.messages[0];
    EXPECT_NE(m.find("No maps were made; the previous maps were kept."), std::string::npos) << m;
    EXPECT_EQ(log().back(), m);
    const auto out = rtl::readAllLines("bk3d.out");
    ASSERT_EQ(out.size(), 3u + 40u);  // title, column count, the column names on one line
    EXPECT_EQ(out[1], " 7");

    int rows = 0, withoutTrue = 0;
    double absolute = 0, signedSum = 0, squared = 0;
    for (size_t i = 3; i < out.size(); ++i) {
        std::istringstream in(out[i]);
        double x, y, z, truev, est, var, err;
        ASSERT_TRUE(in >> x >> y >> z >> truev >> est >> var >> err) << out[i];
        if (truev == -999.0 || est == -999.0) {
            EXPECT_EQ(err, -999.0) << out[i];
            ++withoutTrue;
            continue;
        }
        ++rows;
        absolute += std::fabs(err);
        signedSum += err;
        squared += err * err;
    }
    EXPECT_GT(withoutTrue, 0);
    std::smatch g;
    ASSERT_TRUE(std::regex_search(m, g,
                                  std::regex("^Cross-validation of (\\d+) points: mean absolute error (\\S+), mean error "
                                             "(\\S+), mean squared error (\\S+) \\(every row in bk3d\\.out\\)\\.")))
        << m;
    EXPECT_EQ(std::stoi(g[1]), rows);
    EXPECT_NEAR(std::stod(g[2]), absolute / rows, 1e-8);
    EXPECT_NEAR(std::stod(g[3]), signedSum / rows, 1e-8);
    EXPECT_NEAR(std::stod(g[4]), squared / rows, 1e-7);
    EXPECT_GT(std::stod(g[2]), std::fabs(std::stod(g[3])));  // the two are not the same figure

    for (size_t k = 0; k < std::size(kResults); ++k) EXPECT_EQ(apptest::readBytes(kResults[k]), maps[k]) << kResults[k];
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// The kriging reads "bk3d.par": an edit of the memo not saved is asked about before anything runs.
TEST_F(Step5, UnsavedMemoEditIsAskedAbout) {
    w.chckbxShowPARfile->setChecked(true);
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    const std::vector<std::string> prepared = rtl::readAllLines("bk3d.par");
    std::vector<std::string> edited = prepared;
    edited[7] = "1                                -option: 0=grid, 1=cross, 2=jackknife";
    QStringList text;
    for (const std::string& l : edited) text << QString::fromStdString(l);
    w.mmBK3Dpar->setPlainText(text.join('\n'));

    // Cancel: nothing runs, nothing is written, the edit stays in the memo.
    rec.answers = {2};
    w.bttnKrigingClick();
    ASSERT_EQ(rec.questions.size(), 1u);
    EXPECT_EQ(rec.questions[0],
              "The parameter file shown was edited and not saved; the kriging reads bk3d.par.\r\n"
              "Save the edit and run, run bk3d.par as it is, or cancel?");
    EXPECT_EQ(rec.offered, (std::vector<std::string>{"Save and run", "Run the file as it is", "Cancel"}));
    EXPECT_TRUE(rec.messages.empty());
    EXPECT_EQ(rtl::readAllLines("bk3d.par"), prepared);
    for (const char* f : {"bk3d.out", "QVMap.asc", "ResidualsMap.asc"}) EXPECT_FALSE(rtl::fileExists(f)) << f;
    EXPECT_EQ(memo(w.mmBK3Dpar), edited);
    EXPECT_EQ(w.lblProgress->text(), "Idle");

    // Run the file as it is: the grid run of the prepared file; the edit is asked about again.
    rec.answers = {1};
    w.bttnKrigingClick();
    EXPECT_EQ(rec.questions.size(), 2u);
    EXPECT_TRUE(rec.messages.empty()) << rec.messages.front();
    EXPECT_TRUE(rtl::fileExists("QVMap.asc"));
    EXPECT_EQ(rtl::readAllLines("bk3d.par"), prepared);
    EXPECT_EQ(memo(w.mmBK3Dpar), edited);
    const std::vector<std::string> maps = results();

    // Save and run: the memo becomes "bk3d.par", and the cross-validation it asks for runs.
    rec.answers = {0};
    w.bttnKrigingClick();
    EXPECT_EQ(rec.questions.size(), 3u);
    EXPECT_EQ(rtl::readAllLines("bk3d.par"), edited);
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].rfind("Cross-validation of 40 points: ", 0), 0u) << rec.messages[0];
    for (size_t k = 0; k < std::size(kResults); ++k) EXPECT_EQ(apptest::readBytes(kResults[k]), maps[k]) << kResults[k];

    // No question once the memo is the file: saved, with empty lines after it, or cleared by a hand-over.
    w.bttnKrigingClick();
    w.mmBK3Dpar->setPlainText(w.mmBK3Dpar->toPlainText() + "\n\n");
    w.bttnKrigingClick();
    w.mmBK3Dpar->clear();
    w.bttnKrigingClick();
    EXPECT_EQ(rec.questions.size(), 3u);
    EXPECT_EQ(rec.messages.size(), 4u);
}

// A cross-validation the engine cannot run ends in the warning of an unfinished run, logged; no map
// is written.
TEST_F(Step5, CrossValidationThatDoesNotFinish) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    auto lines = rtl::readAllLines("bk3d.par");
    lines[4] = "missing.txt                      -file with data";
    lines[7] = "1                                -option: 0=grid, 1=cross, 2=jackknife";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    const std::string& m = rec.messages[0];
    EXPECT_EQ(m.rfind("Kriging of residuals did not finish (", 0), 0u) << m;
    EXPECT_NE(m.find("missing.txt"), std::string::npos) << m;
    EXPECT_TRUE(m.ends_with("). No maps were written.")) << m;
    EXPECT_EQ(rec.warnings, rec.messages);
    EXPECT_EQ(log().back(), m);
    for (const char* f : {"ResidualsMap.asc", "QVMap.asc", "ResidualsMap.asc.part", "QVMap.bmp"})
        EXPECT_FALSE(rtl::fileExists(f)) << f;
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// A close request while the engine runs on many threads stops the run: the message of an
// unfinished run, the previous maps as they were, no partial files.
TEST_F(Step5, CloseDuringAManyThreadRunKeepsTheMaps) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    const std::vector<std::string> maps = results();

    w.setThreads(8);
    int rounds = 0;
    rec.onProcessEvents = [&] {
        if (++rounds == 4) w.close();  // a row of the map has been painted
    };
    w.bttnKrigingClick();
    rec.onProcessEvents = nullptr;
    EXPECT_GE(rounds, 4);
    EXPECT_LT(rounds, 15);  // the run ended before its last row
    ASSERT_EQ(rec.warnings.size(), 1u);
    const std::string& m = rec.warnings[0];
    EXPECT_NE(m.find("did not finish"), std::string::npos) << m;
    EXPECT_NE(m.find("stopped"), std::string::npos) << m;
    EXPECT_EQ(log().back(), m);
    for (size_t k = 0; k < std::size(kResults); ++k) {
        EXPECT_EQ(apptest::readBytes(kResults[k]), maps[k]) << kResults[k];
        EXPECT_FALSE(rtl::fileExists(std::string(kResults[k]) + ".part")) << kResults[k];
    }
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_FALSE(w.stepRunning());
}

// A run whose every kriging system is singular (a z drift term on a one-layer grid) estimated
// nothing: the engine's reason is shown and logged, and the maps and the engine's files stay.
TEST_F(Step5, ARunThatEstimatesNothingKeepsTheMaps) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    const std::vector<std::string> maps = results();
    const std::string out = apptest::readBytes("bk3d.out"), debug = apptest::readBytes("bk3d-debug.txt");

    auto lines = rtl::readAllLines("bk3d.par");
    lines[22] = "0 0 1 0 0 0 0 0 0                -drift: x,y,z,xx,yy,zz,xy,xz,zy";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.warnings.size(), 1u);
    const std::string& m = rec.warnings[0];
    const int64_t nodes = int64_t{w.state().AUXGRIDDATA[1].NCOLS} * w.state().AUXGRIDDATA[1].NROWS;
    EXPECT_EQ(m, "Kriging of residuals did not finish (the engine stopped: ERROR BK3D: none of the " +
                     std::to_string(nodes) + " blocks was estimated: " + std::to_string(nodes) +
                     " with a singular kriging system). No maps were written.");
    EXPECT_EQ(log().back(), m);
    for (size_t k = 0; k < std::size(kResults); ++k) EXPECT_EQ(apptest::readBytes(kResults[k]), maps[k]) << kResults[k];
    EXPECT_EQ(apptest::readBytes("bk3d.out"), out);
    EXPECT_EQ(apptest::readBytes("bk3d-debug.txt"), debug);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// What a killed run left beside the results is cleared by the next run, also one that makes no
// maps; a result moved aside while the set was being replaced comes back to its place.
TEST_F(Step5, LeftoversOfAKilledRunAreCleared) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    const std::vector<std::string> maps = results();

    const char* const leftovers[] = {"ResidualsMap.asc.part", "ResidualsKrigingVariance.asc.part", "QVMap.asc.tmp",
                                     "QVMap.bmp.tmp",         "bk3d.out.tmp",                      "bk3d-debug.txt.tmp",
                                     "bk3dlog.txt.tmp"};
    for (const char* f : leftovers) apptest::writeBytes(f, "ncols 20\r\nnrows");
    ASSERT_TRUE(rtl::renameFile("QVTotalVariance.asc", "QVTotalVariance.asc.old"));
    apptest::writeBytes("ResidualsMap.bmp.old", "an older picture");

    auto lines = rtl::readAllLines("bk3d.par");
    lines[7] = "1                                -option: 0=grid, 1=cross, 2=jackknife";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].rfind("Cross-validation of 40 points", 0), 0u) << rec.messages[0];
    for (const char* f : leftovers) EXPECT_FALSE(rtl::fileExists(f)) << f;
    for (size_t k = 0; k < std::size(kResults); ++k) {
        EXPECT_EQ(apptest::readBytes(kResults[k]), maps[k]) << kResults[k];
        EXPECT_FALSE(rtl::fileExists(std::string(kResults[k]) + ".old")) << kResults[k];
    }
    EXPECT_EQ(rtl::readAllLines("bk3d.out")[1], " 7");
}

// A parameter file saved with indicator kriging is refused before the engine runs; one the engine
// cannot read ends in the message of an unfinished run. Neither writes a map.
TEST_F(Step5, KrigingRefusedOrUnfinished) {
    model(0, "0.05", "1.5", "40");
    w.bttnBK3DprepClick();
    auto lines = rtl::readAllLines("bk3d.par");
    lines[7] = "-1                               -option: 0=grid, 1=cross, 2=jackknife";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_NE(rec.messages[0].find("bk3d.par"), std::string::npos);
    EXPECT_TRUE(memo(w.mmBK3Dlog) == std::vector<std::string>{""});  // the engine never ran

    lines[7] = "0                                -option: 0=grid, 1=cross, 2=jackknife";
    lines[4] = "missing.txt                      -file with data";
    saveParFile(lines);
    w.bttnKrigingClick();
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_NE(rec.messages[1].find("did not finish"), std::string::npos);
    EXPECT_EQ(log().back(), rec.messages[1]);
    for (const char* f : {"ResidualsMap.asc", "QVMap.asc", "ResidualsMap.asc.part", "QVMap.bmp"})
        EXPECT_FALSE(rtl::fileExists(f)) << f;
}

}  // namespace
