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


// Steps 3b and 3c through their buttons.
TEST(RegMapWindow, MapThenProceed) {
    apptest::WorkDir wd;
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.INIT();
    regmapfix::load(w.state());
    w.strgrdPointData->setItem(0, 2, new QTableWidgetItem("Clay"));
    writeBytes("XYZ.txt", "115 225 4\r\n");
    w.state().VARDATA(1, 1) = 115;
    w.state().VARDATA(2, 1) = 225;
    w.state().NRDATA = 1;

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
