// The folder lock: the system lock on what stands at the lock's name decides whether it is in use;
// what a stale lock says does not matter. A running copy keeps its lock however old it is.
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

// A lock whose system lock can be taken is stale whatever it says and however young it is: it is
// taken over. What it is a name of is never written: a hard link loses only its name.
TEST(FolderLock, LockLeftBehind) {
    apptest::WorkDir wd;
    const pid_t child = fork();  // a process number that no longer runs
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const std::string here = "\n" + hostName() + "\n";
    const std::string points = "X;Y;Clay\n1;2;3\n";
    auto text = [](const std::string& t) { return [t] { apptest::writeBytes(LOCKFILENAME, t); }; };
    auto refused = [](const std::string& why) { return untmain::folderLockRefusedMessage(std::string(LOCKFILENAME) + why); };
    struct Case {
        const char* what;
        std::function<void()> leave;
        std::string message;  // "" when the lock is taken
    } const cases[] = {
        {"empty", text(""), ""},
        {"half written", text("123"), ""},
        {"not a lock", text(std::string("\x01\xff\0\n\n", 5)), ""},
        {"another host", text("1\nno-such-host.example\n"), ""},
        {"a process that ended", text(std::to_string(child) + here), ""},
        // a working folder copied while its copy runs: the lock names a live copy, but not of this folder
        {"a copy that runs elsewhere", text(std::to_string(getpid()) + here), ""},
        {"unreadable",
         [] {
             apptest::writeBytes(LOCKFILENAME, "12\n");
             fs::permissions(LOCKFILENAME, fs::perms::none);
         },
         ""},
        {"a hard link to the point file", [] { fs::create_hard_link("points.csv", LOCKFILENAME); }, ""},
        {"a folder", [] { fs::create_directories(std::string(LOCKFILENAME) + "/in"); },
         refused(" is a folder, not a file")},
        {"a link", [] { fs::create_symlink("elsewhere", LOCKFILENAME); }, refused(" is a link, not a file")},
        {"a link to the point file", [] { fs::create_symlink("points.csv", LOCKFILENAME); },
         refused(" is a link, not a file")},
        {"a pipe", [] { mkfifo(LOCKFILENAME, 0644); }, refused(" is not a file")},
    };
    for (const Case& c : cases) {
        for (const bool justMade : {true, false}) {  // a restart right after a kill, or hours later
            SCOPED_TRACE(std::string(c.what) + (justMade ? ", just made" : ", an hour old"));
            apptest::writeBytes("points.csv", points);
            c.leave();
            if (!justMade && !fs::is_symlink(fs::symlink_status(LOCKFILENAME)))
                fs::last_write_time(LOCKFILENAME, fs::file_time_type::clock::now() - std::chrono::hours(1));
            {
                FolderLock lock;
                EXPECT_EQ(lock.tryLock(), c.message.empty());
                EXPECT_EQ(lock.held(), c.message.empty());
                EXPECT_EQ(lock.message(), c.message);
                if (lock.held()) {
                    EXPECT_EQ(apptest::readBytes(LOCKFILENAME), std::to_string(getpid()) + here + fs::current_path().string() + "\n");
                    EXPECT_EQ(fs::hard_link_count(LOCKFILENAME), 1u);
                }
            }
            EXPECT_EQ(apptest::readBytes("points.csv"), points);
            if (c.message.empty()) {
                EXPECT_FALSE(fs::exists(fs::symlink_status(LOCKFILENAME)));  // given up
            }
            fs::remove_all(LOCKFILENAME);
            EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);  // nothing left behind
        }
    }
}

// A copy that holds the folder keeps it however long it runs, whatever its file says; when it
// ends, the next copy takes the folder.
TEST(FolderLock, HeldWhileTheCopyRuns) {
    apptest::WorkDir wd;
    auto first = std::make_unique<FolderLock>();
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock());  // held already
    apptest::writeBytes(LOCKFILENAME, "");  // the same file, emptied
    fs::last_write_time(LOCKFILENAME, fs::file_time_type::clock::now() - std::chrono::hours(5));
    FolderLock second;
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(second.message(), untmain::folderInUseMessage());
    first.reset();
    EXPECT_FALSE(fs::exists(LOCKFILENAME));
    EXPECT_TRUE(second.tryLock());
    EXPECT_TRUE(second.held());
}

// A lock that a running copy holds, with a second name: the working folder copied with hard links
// (cp -al, rsync --link-dest) brings that copy's lock along, and a start in the copy takes a lock
// of its own, leaving the running copy's alone; in the folder of that copy, or while a lock is
// being made under a temporary name beside its own, the folder stays in use. Every "in use"
// message names the lock file.
TEST(FolderLock, LockWithTwoNames) {
    apptest::WorkDir wd;
    const fs::path here = fs::current_path();
    const testsupport::TempDir otherFolder;
    const fs::path& other = otherFolder.path();
    const struct {
        const char* what;
        bool heldElsewhere;     // the running copy holds the other folder (else this one)
        const char* otherName;  // the lock's second name, in this folder ("") or else in the other
        bool taken;
    } cases[] = {
        {"this folder is a hard-linked copy of the running copy's", true, "", true},
        {"the running copy's folder, copied with hard links elsewhere", false, "", false},
        {"the running copy's lock while it is linked from a temporary name", false, ".kalvenor.lock.4242", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path runs = c.heldElsewhere ? other : here;
        fs::current_path(runs);
        auto running = std::make_unique<FolderLock>();
        ASSERT_TRUE(running->tryLock());
        fs::current_path(here);
        const fs::path lock = runs / LOCKFILENAME;
        const fs::path second = *c.otherName ? here / c.otherName : (c.heldElsewhere ? here : other) / LOCKFILENAME;
        fs::create_hard_link(lock, second);
        const std::string itsText = apptest::readBytes(lock.string());
        {
            FolderLock start;
            EXPECT_EQ(start.tryLock(), c.taken);
            EXPECT_EQ(start.held(), c.taken);
            if (c.taken) {
                EXPECT_EQ(fs::hard_link_count(LOCKFILENAME), 1u);
                EXPECT_EQ(apptest::readBytes(LOCKFILENAME), std::to_string(getpid()) + "\n" + hostName() + "\n" +
                                                                here.string() + "\n");
            } else {
                EXPECT_EQ(start.message(), untmain::folderInUseMessage());
                EXPECT_NE(start.message().find(" holds the lock file .kalvenor.lock in it."), std::string::npos)
                    << start.message();
            }
        }
        // the running copy keeps its lock, unchanged, and its folder stays in use
        EXPECT_EQ(apptest::readBytes(lock.string()), itsText);
        EXPECT_TRUE(fs::exists(lock));
        fs::current_path(runs);
        FolderLock again;
        EXPECT_FALSE(again.tryLock());
        fs::current_path(here);
        running.reset();
        EXPECT_FALSE(fs::exists(lock));
        fs::remove(second);
        EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 0);
        EXPECT_EQ(std::distance(fs::directory_iterator(other), fs::directory_iterator()), 0);
    }
}

// A folder whose name holds a line break is named whole by its lock: while its running copy's
// lock has a second name there, a start in it finds the folder in use, though the folder named by
// the first line of that name exists too.
TEST(FolderLock, FolderNameWithALineBreak) {
    apptest::WorkDir wd;
    const fs::path here = fs::current_path();
    fs::create_directory(here / "x");
    const fs::path runs = here / "x\ny";
    fs::create_directory(runs);
    fs::current_path(runs);
    auto running = std::make_unique<FolderLock>();
    ASSERT_TRUE(running->tryLock());
    fs::create_hard_link(runs / LOCKFILENAME, runs / ".kalvenor.lock.4242");
    {
        FolderLock start;
        EXPECT_FALSE(start.tryLock());
        EXPECT_EQ(start.message(), untmain::folderInUseMessage());
    }
    EXPECT_EQ(fs::hard_link_count(runs / LOCKFILENAME), 2u);
    fs::remove(runs / ".kalvenor.lock.4242");
    running.reset();
    fs::current_path(here);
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
