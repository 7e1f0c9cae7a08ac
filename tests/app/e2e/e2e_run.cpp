// One program run in the working folder, as a user starts the program there: the batch run at
// the first start, then "b. Prepare Kriging" and "c. Kriging of residuals". E2E.DemoFolderTwice
// starts it twice, each time as a process of its own. The other tests here are the copies of
// E2E.SecondCopyInOneFolder, E2E.LockLeftBehind and E2E.CopiesStartedTogether, each started alone
// by its filter.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../testutil.h"
#include "core/folderlock.h"
#include "rtl/files.h"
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

// A copy that holds the folder until it is killed (at most two minutes); "holding.txt" tells that
// its first start is over.
TEST(E2E, HoldFolder) {
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.FormActivate();
    ASSERT_TRUE(rec.messages.empty()) << messages(rec);
    ASSERT_FALSE(w.folderInUse());
    apptest::writeBytes("holding.txt", "");
    for (int i = 0; i < 2400; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// One of the copies of E2E.CopiesStartedTogether: it waits for "go", then takes the folder or finds
// it in use and says which in a file of its own. The one that took it holds it until every other
// copy has answered (at most two minutes).
TEST(E2E, RaceForFolder) {
    const std::string me = std::to_string(getpid());
    apptest::writeBytes("ready." + me, "");
    for (int i = 0; i < 120000 && !rtl::fileExists("go"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    untmain::FolderLock lock;
    const bool took = lock.tryLock() && lock.held();
    apptest::writeBytes((took ? "took." : "in-use.") + me, took ? "" : lock.message());
    if (!took) return;
    const long others = std::stol(apptest::readBytes("copies")) - 1;
    auto answered = [] {
        long n = 0;
        for (const auto& e : std::filesystem::directory_iterator("."))
            n += e.path().filename().string().rfind("in-use.", 0) == 0;
        return n;
    };
    for (int i = 0; i < 2400 && answered() < others; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// A second copy: the message, and it stops at once; its close leaves the folder alone too.
TEST(E2E, SecondCopy) {
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.FormActivate();
    EXPECT_EQ(rec.messages, std::vector<std::string>{untmain::folderInUseMessage()});
    EXPECT_TRUE(w.folderInUse());
    w.FormActivate();  // a later activation does not start it either
    w.close();
    EXPECT_EQ(rec.messages.size(), 1u) << messages(rec);
}

// A second copy as the program starts: only its message, no window made behind it.
void startAlone(const std::string& message) {
    apptest::Recorder rec;
    std::vector<std::string> windows;  // the top-level widgets when the message was shown
    rec.onMessage = [&](const std::string&) {
        for (const QWidget* w : QApplication::topLevelWidgets()) windows.push_back(w->metaObject()->className());
    };
    EXPECT_EQ(runProgram(&rec), 1);
    EXPECT_EQ(rec.messages, std::vector<std::string>{message});
    EXPECT_TRUE(windows.empty()) << windows.front();
}

TEST(E2E, SecondCopyAlone) { startAlone(untmain::folderInUseMessage()); }

TEST(E2E, LockRefusedAlone) {
    startAlone(untmain::folderLockRefusedMessage(".kalvenor.lock is a folder, not a file"));
}

// A copy after one that was killed: the lock left behind does not stand in the way.
TEST(E2E, FirstStartAfterKilledCopy) {
    ASSERT_TRUE(rtl::fileExists(untmain::LOCKFILENAME));
    apptest::Recorder rec;
    TfrmMain w(&rec);
    w.FormActivate();
    EXPECT_TRUE(rec.messages.empty()) << messages(rec);
    EXPECT_FALSE(w.folderInUse());
    EXPECT_EQ(w.lblProgress->text(), "Idle");
}

}  // namespace
