// The output and debugging files of a run replace the previous ones only when the run finishes:
// a stopped, failed or killed run leaves the previous files whole, and nothing beside them.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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
};

std::string par(const Par& p) {
    return "P\r\nSTART\r\ndata.dat  -f\r\n" + p.columns + "\r\n" + p.limits + "\r\n" + p.option +
           "\r\nxvk.dat  -f\r\n1 2 0 3 0\r\n2\r\nbk3d-debug.txt  -f\r\nbk3d.out  -f\r\n" + p.nx + " 0.5 1.0\r\n" +
           p.ny + " 0.5 1.0\r\n1 0.5 1.0\r\n" + p.disc + "\r\n" + p.nd + "\r\n0\r\n20 20 20\r\n0 0 0\r\n" + p.ktype +
           "\r\n0 0 0 0 0 0 0 0 0\r\n0\r\nextdrift.dat  -f\r\n1\r\n1 0.2\r\n1 0.8 0 0 0\r\n10 10 10\r\n";
}

const std::string kData =
    "Test data\r\n4\r\nx\r\ny\r\nvalue\r\ndrift\r\n1 1 1 1\r\n2 1 2 2\r\n1 2 3 3\r\n2 2 4 4\r\n5 3 2.5 2.5\r\n";

const char* const kTemps[] = {"bk3d.out.tmp", "bk3d-debug.txt.tmp"};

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
    std::string out, debug;
    static Previous of(const Par& p) {
        const Outcome o = run(p);
        EXPECT_EQ(o.result, RunResult::Finished) << o.message;
        return {readFile("bk3d.out"), readFile("bk3d-debug.txt")};
    }
    void expectKept() const {
        EXPECT_EQ(readFile("bk3d.out"), out);
        EXPECT_EQ(readFile("bk3d-debug.txt"), debug);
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
        {"stopped in the set-up, outputs begun", {.disc = "10 0 1"}, 0, nullptr, RunResult::Stopped},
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
