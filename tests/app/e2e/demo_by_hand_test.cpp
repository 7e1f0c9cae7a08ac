// The example data walked by hand through the window, with the window's own defaults: the fit of
// step 4 after "c. Proceed with variogram analysis", then a cross-validation edited into the
// parameter memo of step 5.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>

#include "../testutil.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "rtl/textio.h"
#include "untmain.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoByHand, FitWithTheDefaultsThenCrossValidation) {
    apptest::WorkDir wd;
    for (const char* f : {"elevation.asc", "riverdist.asc", "landuse.asc", "wetness.asc", "points.csv"})
        fs::copy_file(fs::path(KALVENOR_EXAMPLES) / "demo" / f, f);
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.FormActivate();
    for (const char* f : {"elevation.asc", "riverdist.asc", "landuse.asc", "wetness.asc"}) {
        rec.files = {f};
        w.bttnAscClick();
    }
    w.bttnAscTestClick();
    rec.messages.clear();
    rec.files = {"points.csv"};
    w.bttnDataClick();
    w.bttnImportPointDataClick();
    w.bttnImportReadyClick();
    w.bttnDataReadyClick();
    w.bttnRegressionsClick();
    w.bttnRegressionMapClick();
    w.bttnProceedVariogramAnalysisClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    ASSERT_EQ(w.tbcntrlSTEPS->currentIndex(), 3);

    // 150 lags of 25, twice what the grid allows: the fit gives no model and says why.
    EXPECT_EQ(w.lblCriterium->text(), "150*25.00=3750.00; should be <=1875.00");
    w.bttnExperimentalSemivariogramClick();
    w.bttnFITClick();
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0].rfind("Variogram fit 1 failed: ", 0), 0u) << rec.warnings[0];
    EXPECT_TRUE(rec.warnings[0].ends_with(
        "\r\nLag span 150*25.00=3750.00; should be <=1875.00: try fewer or shorter lags."))
        << rec.warnings[0];
    EXPECT_FALSE(w.bttnGotoKriging->isEnabled());
    EXPECT_EQ(w.lblProgress->text(), "Idle");

    // 25 lags of 75 with the nugget fitted: a nugget below 0. It is not handed over, and when the
    // user takes it to step 5 by hand, "b. Prepare Kriging" refuses it before bk3d.par is written.
    w.spndtNrLags->setValue(25);
    w.fltspndtLagSize->setValue(75);
    w.bttnExperimentalSemivariogramClick();
    rec.messages.clear();
    w.bttnFITClick();
    ASSERT_EQ(rec.messages,
              std::vector<std::string>{"Warning: This variogram is not positive definite.\r\nSet Nugget to 0 and re-fit!"});
    ASSERT_LT(w.state().EXP_YMIN, 0.0f);
    EXPECT_FALSE(w.bttnGotoKriging->isEnabled());
    w.tbcntrlSTEPS->setCurrentIndex(4);
    w.cmbbxVariogramType->setCurrentIndex(1);
    w.cmbbxVariogramType->setCurrentIndex(0);  // "Exponential": the fitted values in the edits
    rec.messages.clear();
    w.bttnBK3DprepClick();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].rfind("The nugget C0 is negative (", 0), 0u) << rec.messages[0];
    EXPECT_FALSE(rtl::fileExists("bk3d.par"));
    EXPECT_FALSE(w.bttnKriging->isEnabled());

    // 50 lags of 25: a model, handed over to step 5.
    w.spndtNrLags->setValue(50);
    w.fltspndtLagSize->setValue(25);
    w.bttnExperimentalSemivariogramClick();
    w.rdgrpConstant->setItemIndex(1);  // "Nugget=0"
    rec.messages.clear();
    w.bttnFITClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();
    ASSERT_TRUE(w.bttnGotoKriging->isEnabled());
    w.bttnGotoKrigingClick();
    w.chckbxShowPARfile->setChecked(true);
    w.bttnBK3DprepClick();
    ASSERT_TRUE(rec.messages.empty()) << rec.messages.front();

    // Cross-validation typed into the memo and not saved: asked about, saved and run.
    w.mmBK3Dpar->setPlainText(w.mmBK3Dpar->toPlainText().replace(
        "0                                -option: 0=grid", "1                                -option: 0=grid"));
    rec.answers = {0};
    w.bttnKrigingClick();
    EXPECT_EQ(rec.questions.size(), 1u);
    ASSERT_EQ(rec.messages.size(), 1u);
    const std::string& m = rec.messages[0];
    std::smatch g;
    ASSERT_TRUE(std::regex_search(m, g, std::regex("^Cross-validation of (\\d+) points: mean absolute error (\\S+), "
                                                   "mean error (\\S+), mean squared error (\\S+) ")))
        << m;
    const std::vector<std::string> out = rtl::readAllLines("bk3d.out");
    int rows = 0;
    double absolute = 0, signedSum = 0;
    for (size_t i = 3; i < out.size(); ++i) {
        std::istringstream in(out[i]);
        double x, y, z, truev, est, var, err;
        ASSERT_TRUE(in >> x >> y >> z >> truev >> est >> var >> err) << out[i];
        if (err == -999.0) continue;
        ++rows;
        absolute += std::fabs(err);
        signedSum += err;
    }
    EXPECT_EQ(std::stoi(g[1]), rows);
    EXPECT_NEAR(std::stod(g[2]), absolute / rows, 1e-8);
    EXPECT_NEAR(std::stod(g[3]), signedSum / rows, 1e-8);
}

}  // namespace
