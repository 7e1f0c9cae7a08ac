// The output and debugging files and the log of a run replace the previous ones only when the run
// finishes: a stopped, failed or killed run leaves the previous files whole, and nothing beside them.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "recorder.h"

extern char** environ;

using namespace untbk3d;
using kriging_test::readFile;
using kriging_test::Recorder;
using kriging_test::Workdir;
using kriging_test::writeFile;

namespace {

namespace fs = std::filesystem;

struct Par {
    std::string option = "0", nx = "20", ny = "15", disc = "1 1 1", nd = "4 8", ktype = "1 0.0", limits = "-1e21 1e21";
    std::string columns = "0 1 2 0 3 0";
    std::string debug = "bk3d-debug.txt", out = "bk3d.out";  // lines 10 and 11
};

std::string par(const Par& p) {
    return "P\r\nSTART\r\ndata.dat  -f\r\n" + p.columns + "\r\n" + p.limits + "\r\n" + p.option +
           "\r\nxvk.dat  -f\r\n1 2 0 3 0\r\n2\r\n" + p.debug + "  -f\r\n" + p.out + "  -f\r\n" + p.nx + " 0.5 1.0\r\n" +
           p.ny + " 0.5 1.0\r\n1 0.5 1.0\r\n" + p.disc + "\r\n" + p.nd + "\r\n0\r\n20 20 20\r\n0 0 0\r\n" + p.ktype +
           "\r\n0 0 0 0 0 0 0 0 0\r\n0\r\nextdrift.dat  -f\r\n1\r\n1 0.2\r\n1 0.8 0 0 0\r\n10 10 10\r\n";
}

const std::string kData =
    "Test data\r\n4\r\nx\r\ny\r\nvalue\r\ndrift\r\n1 1 1 1\r\n2 1 2 2\r\n1 2 3 3\r\n2 2 4 4\r\n5 3 2.5 2.5\r\n";

const char* const kTemps[] = {"bk3d.out.tmp", "bk3d-debug.txt.tmp", "bk3dlog.txt.tmp"};

// Stops the run after a number of nodes (0: never).
struct Stopper : Recorder {
    size_t at = 0;
    bool stopRequested() override { return at > 0 && nodes.size() == at; }
};

Outcome run(const Par& p, size_t stopAt = 0, int threads = 0) {
    writeFile("bk3d.par", par(p));
    Stopper h;
    h.at = stopAt;
    h.threadCount = threads;
    return MAIN(h);
}

// The previous run's files, as a finished run left them.
struct Previous {
    std::string out, debug, log;
    static Previous of(const Par& p) {
        const Outcome o = run(p);
        EXPECT_EQ(o.result, RunResult::Finished) << o.message;
        const std::string log = readFile("bk3dlog.txt");
        EXPECT_TRUE(log.ends_with("Returning to calling program.\r\n")) << log;
        return {readFile("bk3d.out"), readFile("bk3d-debug.txt"), log};
    }
    void expectKept() const {
        EXPECT_EQ(readFile("bk3d.out"), out);
        EXPECT_EQ(readFile("bk3d-debug.txt"), debug);
        EXPECT_EQ(readFile("bk3dlog.txt"), log);
    }
};

void expectNoTemps() {
    for (const char* f : kTemps) EXPECT_FALSE(fs::exists(f)) << f;
}

}  // namespace

// Whatever ends a run early, and on any number of threads: the previous files as they were.
TEST(KrigingOutputs, UnfinishedRunKeepsThePreviousFiles) {
    struct Case {
        const char* name;
        Par p;
        size_t stopAt;
        const char* extdrift;  // the external-drift file, when the case has one
        RunResult result;
    } cases[] = {
        {"refused in the parameter file", {.nd = "0 0"}, 0, nullptr, RunResult::Stopped},
        {"no data, after the names were checked", {.limits = "10 20"}, 0, nullptr, RunResult::Stopped},
        {"stopped in the set-up, outputs begun", {.ktype = "3 0.0", .columns = "0 1 2 0 3 4"}, 0, nullptr,
         RunResult::Stopped},
        {"stop request in the loop", {}, 77, nullptr, RunResult::Stopped},
        {"read error in the loop", {.ktype = "3 0.0", .columns = "0 1 2 0 3 4"}, 0,
         "drift\r\n1\r\nd\r\n1\r\n2\r\n3\r\nx\r\n", RunResult::Failed},
        {"drift file ends in the loop", {.ktype = "2 0.0", .columns = "0 1 2 0 3 4"}, 0,
         "drift\r\n1\r\nd\r\n1\r\n2\r\n3\r\n", RunResult::Failed},
    };
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Workdir wd;
            writeFile("data.dat", kData);
            if (c.extdrift) writeFile("extdrift.dat", c.extdrift);
            const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});
            const Outcome o = run(c.p, c.stopAt, threads);
            EXPECT_EQ(o.result, c.result) << o.message;
            before.expectKept();
            expectNoTemps();
        }
    }
}

// A finished run puts its files in place of the previous ones and leaves no temporary file.
TEST(KrigingOutputs, FinishedRunReplacesThePreviousFiles) {
    Workdir wd;
    writeFile("data.dat", kData);
    const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});
    ASSERT_EQ(run(Par{.nx = "4", .ny = "3"}).result, RunResult::Finished);
    expectNoTemps();
    const std::string out = readFile("bk3d.out");
    EXPECT_NE(out, before.out);
    EXPECT_EQ(out.rfind("Test data\r\n 2       4    3    1\r\nEstimate       EstimationVariance\r\n", 0), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 + 12);
    const std::string log = readFile("bk3dlog.txt");
    EXPECT_NE(log.find("Estimated 12 of 12 blocks\r\n"), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with(" BK3D Version: 3.0 finished.\r\nReturning to calling program.\r\n")) << log;
}

// A folder where the log would take its name: the run does not start, and changes nothing.
TEST(KrigingOutputs, AFolderAtTheLogsName) {
    Workdir wd;
    writeFile("data.dat", kData);
    const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});
    fs::remove("bk3dlog.txt");
    fs::create_directory("bk3dlog.txt");
    writeFile("bk3dlog.txt/inside.txt", "x");
    writeFile("bk3d.par", par(Par{.nx = "4", .ny = "3"}));
    Recorder h;
    const Outcome o = MAIN(h);
    EXPECT_EQ(o.result, RunResult::Failed);
    EXPECT_EQ(o.message, "This name is a folder, not a file: bk3dlog.txt");
    EXPECT_TRUE(h.nodes.empty());
    EXPECT_EQ(readFile("bk3d.out"), before.out);
    EXPECT_EQ(readFile("bk3d-debug.txt"), before.debug);
    EXPECT_EQ(readFile("bk3dlog.txt/inside.txt"), "x");
    expectNoTemps();
}

// While a run goes on, the log under its name is the previous run's, whole: a kill at any moment
// leaves it so.
TEST(KrigingOutputs, LogOfTheRunningRunIsNotInPlace) {
    Workdir wd;
    writeFile("data.dat", kData);
    const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});
    struct Watcher : Recorder {
        std::string seen;
        size_t checks = 0;
        void node(int32_t col, int32_t row, float est, float var, float missing) override {
            Recorder::node(col, row, est, var, missing);
            if (nodes.size() % 5 == 1) {
                ++checks;
                if (readFile("bk3dlog.txt") != seen) ADD_FAILURE() << "the log changed at node " << nodes.size();
            }
        }
    } h;
    h.seen = before.log;
    writeFile("bk3d.par", par(Par{.nx = "4", .ny = "3"}));
    ASSERT_EQ(MAIN(h).result, RunResult::Finished);
    EXPECT_EQ(h.checks, 3u);
    EXPECT_EQ(readFile("bk3dlog.txt"), kriging_test::crlf(h.lines));  // this run's lines only
    expectNoTemps();
}

// An engine process killed in the middle of a grid leaves the previous files whole beside its
// temporary files; the next run clears those, even one that stops, and a clean run replaces the
// files.
TEST(KrigingOutputs, KilledRunThenAStoppedAndACleanOne) {
    const fs::path harness = fs::path(KALVENOR_BIN_DIR) / "bk3d-run";
    ASSERT_TRUE(fs::exists(harness)) << harness;
    Workdir wd;
    writeFile("data.dat", kData);
    const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});

    // The window's largest grid: far more output than the run gets to write.
    writeFile("bk3d.par", par(Par{.nx = "8000", .ny = "8000"}));
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = harness.string();
    char threadsFlag[] = "--threads", two[] = "2";
    char* argv[] = {const_cast<char*>(path.c_str()), threadsFlag, two, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &io, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&io);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};

    bool writing = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!writing && std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        writing = fs::file_size("bk3d.out.tmp", ec) > 200000 && !ec;
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the engine ended before it was killed";
        if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    reaper.pid = 0;
    EXPECT_TRUE(WIFSIGNALED(status));

    before.expectKept();
    for (const char* f : kTemps) EXPECT_TRUE(fs::exists(f)) << f;

    // A run that stops once its names are known: the leftovers go, the files stay.
    EXPECT_EQ(run(Par{.limits = "10 20"}).result, RunResult::Stopped);
    before.expectKept();
    expectNoTemps();

    // A clean run after the kill.
    ASSERT_EQ(run(Par{.nx = "4", .ny = "3"}).result, RunResult::Finished);
    expectNoTemps();
    const std::string out = readFile("bk3d.out");
    EXPECT_EQ(out.rfind("Test data\r\n 2       4    3    1\r\n", 0), 0u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3 + 12);
    EXPECT_NE(readFile("bk3d-debug.txt").find("Estimated         12 blocks"), std::string::npos);
}

// An output or debugging name may be a regular file or a new name; anything else there (a FIFO,
// a device, a folder, a symbolic link, judged without following it) is refused, naming the field
// and its line, and stays as it was.
TEST(KrigingOutputs, ANameThatIsNoRegularFileIsRefused) {
    const std::string e = "ERROR in parameter file bk3d.par, line ";
    struct Case {
        const char* name;
        Par p;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"a FIFO as the output", {}, [] { ASSERT_EQ(mkfifo("bk3d.out", 0600), 0); },
         e + "11: the file for kriged output must be a regular file or a new name, it is bk3d.out, a FIFO"},
        {"a FIFO as the debugging file", {}, [] { ASSERT_EQ(mkfifo("bk3d-debug.txt", 0600), 0); },
         e + "10: the file for debugging output must be a regular file or a new name, it is bk3d-debug.txt, a FIFO"},
        {"a link to a regular file", {}, [] { fs::create_symlink("target.txt", "bk3d.out"); },
         e + "11: the file for kriged output must be a regular file or a new name, it is bk3d.out, a symbolic link"},
        {"a link to nothing", {}, [] { fs::create_symlink("nothing.txt", "bk3d.out"); },
         e + "11: the file for kriged output must be a regular file or a new name, it is bk3d.out, a symbolic link"},
        {"a device", {.out = "/dev/null"}, [] {},
         e + "11: the file for kriged output must be a regular file or a new name, it is /dev/null, a device"},
        {"a device as the debugging file", {.debug = "/dev/full"}, [] {},
         e + "10: the file for debugging output must be a regular file or a new name, it is /dev/full, a device"},
        {"a folder at the temporary name", {}, [] { fs::create_directory("bk3d.out.tmp"); },
         e + "11: the file for kriged output must be a name whose temporary name bk3d.out.tmp is not a folder, it is "
             "bk3d.out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workdir wd;
        writeFile("data.dat", kData);
        writeFile("target.txt", "the user's file");
        c.make();
        const auto typeOf = [](const std::string& f) { return fs::symlink_status(f).type(); };
        const std::string out = c.p.out, debug = c.p.debug;
        const fs::file_type outType = typeOf(out), debugType = typeOf(debug);
        writeFile("bk3d.par", par(c.p));
        Recorder h;
        const Outcome o = MAIN(h);
        EXPECT_EQ(o.result, RunResult::Stopped);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(typeOf(out), outType);
        EXPECT_EQ(typeOf(debug), debugType);
        EXPECT_EQ(readFile("target.txt"), "the user's file");
        EXPECT_FALSE(fs::exists("nothing.txt"));
    }
}

// What stands at a temporary name (a FIFO, a link to a file or to nothing) is removed, not
// followed or reused: the new files are made afresh and the link's target stays as it was.
TEST(KrigingOutputs, TemporaryNamesAreMadeAfresh) {
    Workdir wd;
    writeFile("data.dat", kData);
    writeFile("target.txt", "the user's file");
    ASSERT_EQ(mkfifo("bk3d.out.tmp", 0600), 0);
    fs::create_symlink("nothing.txt", "bk3d-debug.txt.tmp");
    ASSERT_EQ(run(Par{.nx = "4", .ny = "3"}).result, RunResult::Finished);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("bk3d.out")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("bk3d-debug.txt")));
    EXPECT_FALSE(fs::exists("nothing.txt"));
    expectNoTemps();

    fs::create_symlink("target.txt", "bk3d.out.tmp");
    ASSERT_EQ(run(Par{.nx = "4", .ny = "3"}).result, RunResult::Finished);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("bk3d.out")));
    EXPECT_EQ(readFile("target.txt"), "the user's file");
    expectNoTemps();
}

// A file that cannot be made or written is named as the user named it, with the cause.
TEST(KrigingOutputs, FailuresNameTheFileAndTheCause) {
    {
        Workdir wd;
        writeFile("data.dat", kData);
        const Outcome o = run(Par{.out = "nosuchdir/bk3d.out"});
        EXPECT_EQ(o.result, RunResult::Failed);
        EXPECT_EQ(o.message, "File not found: nosuchdir/bk3d.out (No such file or directory)");
        expectNoTemps();
    }
    // A full disk, as a file size limit: the engine in a process of its own under the limit.
    const fs::path harness = fs::path(KALVENOR_BIN_DIR) / "bk3d-run";
    ASSERT_TRUE(fs::exists(harness)) << harness;
    Workdir wd;
    writeFile("data.dat", kData);
    const Previous before = Previous::of(Par{.nx = "7", .ny = "5"});
    writeFile("bk3d.par", par(Par{.nx = "200", .ny = "150"}));
    const std::string script = "trap '' XFSZ; ulimit -f 16; exec '" + harness.string() + "' >/dev/null 2>stderr.txt";
    const int status = std::system(("sh -c \"" + script + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // The debugging file (level 2) grows fastest.
    EXPECT_EQ(readFile("stderr.txt"), "bk3d-run: run-time error: Disk write error: bk3d-debug.txt (File too large)\n");
    before.expectKept();
    expectNoTemps();
}
