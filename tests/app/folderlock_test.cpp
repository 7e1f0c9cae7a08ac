// The folder lock: what a lock left behind says decides whether it is taken over, in use or in
// the way; a running copy keeps its lock however old it is.
#include "core/folderlock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "testutil.h"

namespace {

namespace fs = std::filesystem;
using untmain::FolderLock;
using untmain::LOCKFILENAME;

std::string hostName() {
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

void age(const std::string& name) {
    fs::last_write_time(name, fs::file_time_type::clock::now() - std::chrono::seconds(untmain::LOCKSTALESECONDS + 5));
}

TEST(FolderLock, LockLeftBehind) {
    apptest::WorkDir wd;
    const pid_t child = fork();  // a process number that no longer runs
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string here = "\n" + hostName() + "\n";
    auto text = [](const std::string& t) { return [t] { apptest::writeBytes(LOCKFILENAME, t); }; };
    const std::string inUse = untmain::folderInUseMessage();
    auto refused = [](const std::string& why) { return untmain::folderLockRefusedMessage(std::string(LOCKFILENAME) + why); };
    struct Case {
        const char* what;
        std::function<void()> leave;
        bool aged;
        std::string message;  // "" when the lock is taken
    } const cases[] = {
        {"empty", text(""), true, ""},
        {"empty, just made", text(""), false, inUse},
        {"half written", text("123"), true, ""},
        {"not a lock", text(std::string("\x01\xff\0\n\n", 5)), true, ""},
        {"another host", text("1\nno-such-host.example\n"), true, ""},
        {"another host, just made", text("1\nno-such-host.example\n"), false, inUse},
        {"a process that ended", text(std::to_string(child) + here), true, ""},
        {"a copy that runs here", text(std::to_string(getpid()) + here), true, inUse},
        {"unreadable",
         [] {
             apptest::writeBytes(LOCKFILENAME, "12\n");
             fs::permissions(LOCKFILENAME, fs::perms::none);
         },
         true, ""},
        {"a folder", [] { fs::create_directories(std::string(LOCKFILENAME) + "/in"); }, true,
         refused(" is a folder, not a file")},
        {"a link", [] { fs::create_symlink("elsewhere", LOCKFILENAME); }, false, refused(" is a link, not a file")},
        {"a pipe", [] { mkfifo(LOCKFILENAME, 0644); }, true, refused(" is not a file")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        if (c.aged) age(LOCKFILENAME);
        {
            FolderLock lock;
            EXPECT_EQ(lock.tryLock(), c.message.empty());
            EXPECT_EQ(lock.held(), c.message.empty());
            EXPECT_EQ(lock.message(), c.message);
            if (lock.held()) {
                EXPECT_EQ(apptest::readBytes(LOCKFILENAME), std::to_string(getpid()) + here);
            }
        }
        if (c.message.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(LOCKFILENAME)));  // given up
        }
        fs::remove_all(LOCKFILENAME);
    }
}

// A copy that holds the folder keeps it however long it runs, whatever its file says; when it
// ends, the next copy takes the folder.
TEST(FolderLock, HeldWhileTheCopyRuns) {
    apptest::WorkDir wd;
    auto first = std::make_unique<FolderLock>();
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock());  // held already
    age(LOCKFILENAME);
    apptest::writeBytes(LOCKFILENAME, "");  // the same file, emptied
    age(LOCKFILENAME);
    FolderLock second;
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(second.message(), untmain::folderInUseMessage());
    first.reset();
    EXPECT_FALSE(fs::exists(LOCKFILENAME));
    EXPECT_TRUE(second.tryLock());
    EXPECT_TRUE(second.held());
}

// A folder where no lock file can be made is not held by another copy: the copy goes on.
TEST(FolderLock, NoLockWhereNoFileCanBeMade) {
    apptest::WorkDir wd;
    FolderLock lock;
    fs::current_path("/proc");  // no file can be made here
    const bool taken = lock.tryLock();
    fs::current_path(wd.path());
    EXPECT_TRUE(taken);
    EXPECT_FALSE(lock.held());
}

}  // namespace
