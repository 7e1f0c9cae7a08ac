// One program run in the working folder, as a user starts the program there: the batch run at
// the first start, then "b. Prepare Kriging" and "c. Kriging of residuals". E2E.DemoFolderTwice
// starts it twice, each time as a process of its own.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <string>

#include "../testutil.h"
#include "untmain.h"

namespace {

std::string messages(const apptest::Recorder& rec) {
    std::string t;
    for (const std::string& m : rec.messages) t += "[" + m + "]";
    return t;
}

TEST(E2E, ProgramRun) {
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.FormActivate();
    ASSERT_TRUE(rec.messages.empty()) << messages(rec);
    ASSERT_EQ(w.tbcntrlSTEPS->currentIndex(), 4);
    EXPECT_FALSE(w.bttnKriging->isEnabled());
    w.bttnBK3DprepClick();
    ASSERT_TRUE(rec.messages.empty()) << messages(rec);
    ASSERT_TRUE(w.bttnKriging->isEnabled());
    w.bttnKrigingClick();
    ASSERT_TRUE(rec.messages.empty()) << messages(rec);
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

}  // namespace
