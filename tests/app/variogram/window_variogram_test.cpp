/*
 * Drives the main window's variogram step as a user would: the lag-span criterion label, the
 * experimental variogram button, fits, and the hand-over to kriging. Lags are mostly put straight
 * into the window's State by the fixture helpers, so fits run on known exponential or
 * Gaussian-shaped curves. Each test then checks button enabling, the State's fit flags and
 * parameters, the recorded warnings and messages, the lines in QV.log and the BMP files left in
 * the working directory.
 */
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <cmath>

#include "core/canvas.h"
#include "core/varpictures.h"
#include "radiogroup.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "untmain.h"
#include "vartest.h"

namespace {


class VariogramWindow : public ::testing::Test {
protected:
    bool hasLine(const std::string& line) {
        for (const std::string& l : vartest::lines("QV.log"))
            if (l == line) return true;
        return false;
    }
    // Exponential lags: nugget 0.5, sill part 2, range 300, 20 lags of 50.
    void exponentialLags(untmain::State& s) {
        std::vector<vartest::Lag> lags;
        for (int k = 1; k <= 20; ++k) {
            // Lag centres run 25, 75, …, 975 with 101 to 120 pairs. The first lag is 0.5 + 2(1 −
            // e^(−25/300)) ≈ 0.660, and setLags gives MAXLAG 1000.
            const double h = 50.0 * (k - 0.5);
            lags.push_back({static_cast<float>(h), static_cast<float>(100 + k),
                            static_cast<float>(0.5 + 2.0 * (1.0 - std::exp(-h / 300.0)))});
        }
        vartest::setLags(s, lags, 50);
    }
    // Gaussian-shaped lags (sill 2, R 300): the exponential fitted with its nugget takes a nugget
    // below 0, without it a positive sill.
    void gaussianShapedLags(untmain::State& s) {
        std::vector<vartest::Lag> lags;
        for (int k = 1; k <= 20; ++k) {
            // The same centres on 2(1 − e^(−(h/300)²)), which rises slowly near 0, so the first
            // lag is only about 0.014.
            const double h = 50.0 * (k - 0.5);
            lags.push_back({static_cast<float>(h), static_cast<float>(100 + k),
                            static_cast<float>(2.0 * (1.0 - std::exp(-(h / 300.0) * (h / 300.0))))});
        }
        vartest::setLags(s, lags, 50);
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
};

TEST_F(VariogramWindow, CriteriumLabelFollowsTheSpinEdits) {
    // The expected bound equals half the shorter grid side: 40 × 100 = 4000 halved gives 2000, as
    // 6 × 10 = 60 gives 30 in FailedFitIsShown. The first text uses the starting 50 lags. The
    // label is red over the bound and black within it.
    TfrmMain w(&rec);
    untmain::AUXGRIDREC& g = w.state().AUXGRIDDATA[1];
    g.NCOLS = 40;
    g.NROWS = 60;
    g.CELLSIZE = 100;
    w.fltspndtLagSize->setValue(100);
    EXPECT_EQ(w.lblCriterium->text().toStdString(), "50*100.00=5000.00; should be <=2000.00");
    EXPECT_EQ(w.lblCriterium->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    w.spndtNrLags->setValue(10);
    EXPECT_EQ(w.lblCriterium->text().toStdString(), "10*100.00=1000.00; should be <=2000.00");
    EXPECT_EQ(w.lblCriterium->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

TEST_F(VariogramWindow, ExperimentalStep) {
    TfrmMain w(&rec);
    // Three points in a row, giving pairs at distances 1, 1 and 2 with value steps 1, 2 and 3.
    vartest::setPoints(w.state(), {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}});
    w.spndtNrLags->setValue(5);
    w.fltspndtLagSize->setValue(1);
    EXPECT_FALSE(w.bttnFIT->isEnabled());
    // Runs the step directly; the fit button is enabled only after it.
    w.BTTNEXPERIMENTALSEMIVARIOGRAMDO();
    EXPECT_TRUE(w.bttnFIT->isEnabled());
    EXPECT_EQ(vartest::lines("exppointvariogram.txt").size(), 6u);
    EXPECT_EQ(w.state().VARIOGRAM(2, 1), 2.0f);
    // Lag 1 holds the two pairs at distance 1: (1² + 2²) / (2 · 2) = 1.25.
    EXPECT_FLOAT_EQ(w.state().VARIOGRAM(3, 1), 1.25f);
    EXPECT_EQ(w.imgVariogram->pixmap().size(), QSize(400, 400));
    EXPECT_EQ(w.imgLegend->pixmap().size(), QSize(160, 140));
    EXPECT_TRUE(rtl::fileExists("ExpSV.bmp"));
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    // Without the point box checked, the point file is still written, but its name is not logged.
    EXPECT_FALSE(hasLine("File with all point-to-point semivariances = exppointvariogram.txt"));

    w.chckbxPoints->setChecked(true);
    w.BTTNEXPERIMENTALSEMIVARIOGRAMDO();
    EXPECT_TRUE(hasLine("File with all point-to-point semivariances = exppointvariogram.txt"));
}

TEST_F(VariogramWindow, FitAndHandOver) {
    TfrmMain w(&rec);
    untmain::State& s = w.state();
    exponentialLags(s);
    // The fit should recover the generating range 300 to within 0.03. The logged range uses fmtF32
    // at its default precision.
    w.BTTNFITDO();
    EXPECT_TRUE(w.bttnGotoKriging->isEnabled());
    EXPECT_NEAR(s.EXP_R, 300.0f, 0.03f);
    EXPECT_TRUE(hasLine("Fitted variogram: Exponential"));
    EXPECT_TRUE(hasLine("\"Range\" R = " + rtl::fmtF32(s.EXP_R)));
    EXPECT_TRUE(rtl::fileExists("FittedSV1.bmp"));

    // Default Gaussian values, then a Gaussian fit; the exponential model stays.
    s.GAU_YMIN = 0;
    const float expR = s.EXP_R;
    // Item 1 of the type group is Gaussian. Fitting it leaves EXP_R untouched, so each type keeps
    // its own parameters.
    w.rdgrpVariogramType->setItemIndex(1);
    w.BTTNFITDO();
    EXPECT_EQ(s.EXP_R, expR);
    EXPECT_TRUE(hasLine("Fitted variogram: Gaussian"));

    // The hand-over selects tab 4 and shows the last fitted type, Gaussian, with its range at 15
    // digits. The log records leaving the fitting step and the final model.
    w.GOTOKRIGINGDO(&w);
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_EQ(w.cmbbxVariogramType->currentText(), "Gaussian");
    EXPECT_EQ(w.edtR->text().toStdString(), rtl::fmtF32(s.GAU_R, 15));
    EXPECT_EQ(w.lblR->text(), "\"Range\" R (last fitted or default)");
    EXPECT_EQ(w.lblVariogramFormula->text(), "gamma=C0 + (Sill-C0)*(1-exp(-sqr(h)/sqr(R)))");
    EXPECT_TRUE(hasLine("Leaving the variogram fitting module."));
    EXPECT_TRUE(hasLine("Final fitted variogram: Gaussian"));
    EXPECT_TRUE(hasLine("\"Range\" R (last fitted or default) = " + rtl::fmtF32(s.GAU_R, 15)));

    // Spherical was never fitted, so the nugget edit asks for input and the sill label marks user
    // input. Switching back to Exponential restores its fitted range.
    w.cmbbxVariogramType->setCurrentIndex(2);
    EXPECT_EQ(w.edtYMIN->text(), "insert value");
    EXPECT_EQ(w.lblA->text(), "(Sill-C0) (user input)");
    w.cmbbxVariogramType->setCurrentIndex(0);
    EXPECT_EQ(w.edtR->text().toStdString(), rtl::fmtF32(expR, 15));

    // A later fit logs the captions that step 5 set.
    w.rdgrpVariogramType->setItemIndex(0);
    // The new log line carries the caption from step 5, while the number uses fmtF32's default
    // precision.
    w.BTTNFITDO();
    EXPECT_TRUE(hasLine("\"Range\" R (last fitted or default) = " + rtl::fmtF32(s.EXP_R)));
}

// A fit that is not positive definite is not handed over: "d. Continue" is disabled after it,
// also when an earlier fit had enabled it, and enabled again by the refit with "Nugget=0".
TEST_F(VariogramWindow, NotPositiveDefiniteFitKeepsContinueDisabled) {
    TfrmMain w(&rec);
    untmain::State& s = w.state();
    // The steps run in order on one window. The second starts with Continue enabled by the first,
    // which shows that a rejected fit disables it.
    const struct {
        const char* what;
        bool gaussShaped;
        int constant;  // rdgrpConstant: 0 "Fit nugget", 1 "Nugget=0"
        bool continues;
    } steps[] = {
        {"a positive definite fit", false, 0, true},
        {"a negative nugget", true, 0, false},
        {"the refit with Nugget=0", true, 1, true},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.what);
        if (c.gaussShaped)
            gaussianShapedLags(s);
        else
            exponentialLags(s);
        w.rdgrpConstant->setItemIndex(c.constant);
        rec.messages.clear();
        // This is the user-facing click. REDOFIT is expected exactly when the fit is rejected,
        // together with one message explaining why.
        w.bttnFITClick();
        EXPECT_EQ(s.REDOFIT, !c.continues);
        EXPECT_EQ(rec.messages.size(), c.continues ? 0u : 1u);
        EXPECT_EQ(w.bttnGotoKriging->isEnabled(), c.continues);
    }
}

// A fit that fails after one that was handed over disables "d. Continue", which would carry the
// earlier fit; the next fit that gives a model enables it again.
TEST_F(VariogramWindow, FailedFitAfterAFitDisablesContinue) {
    TfrmMain w(&rec);
    untmain::State& s = w.state();
    // Lags with no pairs make the fit fail. The types alternate, so a failure after either kind of
    // successful fit is covered.
    const struct {
        const char* what;
        bool lagsWithPairs;
        int type;  // rdgrpVariogramType: 0 "Exponential", 1 "Gaussian"
        bool continues;
    } steps[] = {
        {"an exponential fit", true, 0, true},
        {"a Gaussian fit without pairs", false, 1, false},
        {"the Gaussian fit", true, 1, true},
        {"an exponential fit without pairs", false, 0, false},
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.what);
        if (c.lagsWithPairs)
            exponentialLags(s);
        else
            vartest::setLags(s, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 10);
        w.rdgrpVariogramType->setItemIndex(c.type);
        rec.warnings.clear();
        w.bttnFITClick();
        EXPECT_EQ(s.FITERROR, !c.continues);
        // ASSERT, so warnings[0] is read only when one warning exists.
        ASSERT_EQ(rec.warnings.size(), c.continues ? 0u : 1u);
        if (!c.continues) {
            EXPECT_NE(rec.warnings[0].find(" failed: "), std::string::npos) << rec.warnings[0];
        }
        EXPECT_EQ(w.bttnGotoKriging->isEnabled(), c.continues);
    }
}

TEST_F(VariogramWindow, FailedFitKeepsContinueDisabled) {
    TfrmMain w(&rec);
    // Five lags with no pairs and width 10. Through BTTNFITDO the progress label is left at "fit
    // failed", while the click in FailedFitIsShown ends at "Idle".
    vartest::setLags(w.state(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 10);
    w.BTTNFITDO();
    EXPECT_FALSE(w.bttnGotoKriging->isEnabled());
    EXPECT_EQ(w.lblProgress->text(), "fit failed");
    EXPECT_TRUE(w.state().FITERROR);
}

// A fit that gives no model, pressed as the user presses it: the warning names the cause (with the
// lag span, marked red by the criterion), "d. Continue" stays disabled, the picture stays the
// experimental one.
TEST_F(VariogramWindow, FailedFitIsShown) {
    TfrmMain w(&rec);
    untmain::AUXGRIDREC& g = w.state().AUXGRIDDATA[1];
    // An 8 × 6 grid with cell size 10 gives a bound of 30 in the lag-span line, which 5 × 10 = 50
    // exceeds.
    g.NCOLS = 8;
    g.NROWS = 6;
    g.CELLSIZE = 10;
    vartest::setPoints(w.state(), {{0, 0, 1}, {1, 0, 2}, {2, 0, 4}});
    w.spndtNrLags->setValue(5);
    w.fltspndtLagSize->setValue(10);
    w.bttnExperimentalSemivariogramClick();  // one lag with the three pairs
    ASSERT_TRUE(w.bttnFIT->isEnabled());
    // Kept to show that the failed fit does not replace the experimental picture.
    const QImage experimental = w.imgVariogram->pixmap().toImage();
    rec.messages.clear();
    w.bttnFITClick();
    const std::string failure =
        "Variogram fit 1 failed: too few lags with pairs for the parameters to fit (see iexp1.out).";
    // The warning is the failure line followed, after CRLF, by the lag span. It is recorded as the
    // message too, and the log holds the failure without its final full stop.
    EXPECT_EQ(rec.warnings, std::vector<std::string>{failure + "\r\nLag span 5*10.00=50.00; should be <=30.00: try "
                                                                "fewer or shorter lags."});
    EXPECT_EQ(rec.messages, rec.warnings);
    EXPECT_TRUE(hasLine(failure.substr(0, failure.size() - 1)));
    EXPECT_FALSE(w.bttnGotoKriging->isEnabled());
    EXPECT_TRUE(w.state().FITERROR);
    EXPECT_EQ(w.imgVariogram->pixmap().toImage(), experimental);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
    EXPECT_FALSE(rtl::fileExists("FittedSV1.bmp"));
}

// The fitted picture is drawn on the lags computed: a lag size changed after the experimental
// variogram does not move the axis.
TEST_F(VariogramWindow, FittedPictureOnTheLagsComputed) {
    TfrmMain w(&rec);
    untmain::State& s = w.state();
    exponentialLags(s);  // 20 lags of 50
    // Only the lag-size edit changes, to 500. The State still holds 20 lags of 50, and the fitted
    // picture must follow those.
    w.fltspndtLagSize->setValue(500);
    w.BTTNFITDO();
    ASSERT_TRUE(w.bttnGotoKriging->isEnabled());
    // Both sides are converted to RGB32, so an image loaded from BMP and one drawn in memory
    // compare by pixels rather than by format.
    const QImage shown = w.imgVariogram->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage saved = QImage("FittedSV1.bmp").convertToFormat(QImage::Format_RGB32);
    auto drawn = [&](double lagSize) {
        QImage img = untmain::newPicture(untmain::VARPICTUREW, untmain::VARPICTUREH);
        // Redraws the fit on the State's MAXLAG with the given lag size, at the same canvas size
        // as the window's picture.
        untmain::DRAWFITTEDVARIOGRAM(s, s, img, s.MAXLAG, lagSize, false, rec, rec);
        return img.convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(shown, drawn(50.0));
    EXPECT_NE(shown, drawn(500.0));
    EXPECT_EQ(saved, shown);
}

}  // namespace
