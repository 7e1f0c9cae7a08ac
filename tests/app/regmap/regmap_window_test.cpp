#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>

#include "regmapfix.h"
#include "untmain.h"

using namespace regtest;

namespace {

// The window after step 3a on the fixture's grids, with one point whose target is "Clay".
class RegMapWindow : public ::testing::Test {
protected:
    RegMapWindow() {
        w.INIT();
        regmapfix::load(w.state());
        w.strgrdPointData->setItem(0, 2, new QTableWidgetItem("Clay"));
        writeBytes("XYZ.txt", "115 225 4\r\n");
        w.state().VARDATA(1, 1) = 115;
        w.state().VARDATA(2, 1) = 225;
        w.state().NRDATA = 1;
    }
    apptest::WorkDir wd;
    apptest::Recorder rec;
    TfrmMain w{&rec};
};

// A close request while the map is made stops step 3b after the row in hand: the previous map
// and its picture stay, the log and a message say so.
TEST_F(RegMapWindow, CloseRequestKeepsThePreviousMap) {
    w.bttnRegressionMapClick();
    ASSERT_TRUE(rec.messages.empty());
    const std::string picture = readBytes("RegressionMap.bmp");
    const int rows = w.state().AUXGRIDDATA[1].NROWS;
    ASSERT_GE(rows, 2);

    writeBytes("RegressionMap.asc", "the previous map");
    bool asked = false;
    rec.onProcessEvents = [&] {
        if (asked) return;
        asked = true;
        w.close();
    };
    w.bttnRegressionMapClick();
    ASSERT_TRUE(asked);
    ASSERT_EQ(rec.warnings.size(), 1u);
    EXPECT_EQ(rec.warnings[0], "Regression map stopped on request after 1 of " + std::to_string(rows) + " rows. The previous map was kept.");
    EXPECT_EQ(readBytes("RegressionMap.asc"), "the previous map");
    EXPECT_EQ(readBytes("RegressionMap.bmp"), picture);
    EXPECT_FALSE(rtl::fileExists("RegressionMap.asc.tmp"));
    EXPECT_EQ(lines("QV.log").back(), rec.warnings[0]);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

// Steps 3b and 3c through their buttons.
TEST_F(RegMapWindow, MapThenProceed) {

    w.bttnRegressionMapClick();
    EXPECT_TRUE(rec.messages.empty()) << (rec.messages.empty() ? "" : rec.messages[0]);
    EXPECT_EQ(w.lblMap->text(), "Map of Clay");
    EXPECT_FALSE(w.imgMAP->pixmap().isNull());
    EXPECT_TRUE(w.bttnProceedVariogramAnalysis->isEnabled());
    EXPECT_EQ(w.state().CORRNRDATA, 1);
    EXPECT_EQ(w.lblProgress->text(), "Idle");

    w.bttnProceedVariogramAnalysisClick();
    EXPECT_EQ(w.tbcntrlSTEPS->currentIndex(), 3);
    EXPECT_TRUE(w.grpbx3_Variogram->isVisibleTo(&w));
    EXPECT_EQ(w.fltspndtLagSize->value(), 10.0);
    EXPECT_EQ(w.spndtNrLags->value(), 5);  // 3 rows, held at the smallest number of lags
}

}  // namespace
