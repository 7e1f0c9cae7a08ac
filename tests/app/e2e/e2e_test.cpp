// The whole workflow on the example data: the batch run at the first start, then "b. Prepare
// Kriging" and "c. Kriging of residuals" as a user presses them; twice in one folder, each run a
// program run of its own.
#include <gtest/gtest.h>

#include "../qtwidgets.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "../testutil.h"
#include "core/folderlock.h"
#include "rtl/files.h"
#include "rtl/textio.h"

namespace {

namespace fs = std::filesystem;

constexpr int NCOLS = 200, NROWS = 150;
constexpr float NODATA = -9999.0f;

// The program in the folder as a process of its own: run names the test of e2e-run that it does.
void startCopy(QProcess& p, const fs::path& folder, const char* run) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(folder.string()));
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(KALVENOR_E2E_RUN, {QString("--gtest_filter=E2E.") + run});
}

// One program run in the folder, to its end.
void programRun(const fs::path& folder, const char* run = "ProgramRun") {
    QProcess p;
    startCopy(p, folder, run);
    ASSERT_TRUE(p.waitForFinished(-1));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

// Every file of the folder with its bytes (hidden ones too).
std::map<std::string, std::string> folderFiles() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(fs::current_path()))
        if (e.is_regular_file()) files[e.path().filename().string()] = apptest::readBytes(e.path().string());
    return files;
}

// Cell values of a written grid, north row first.
std::vector<float> grid(const std::string& name) {
    rtl::TextReader in(name);
    for (int i = 0; i < 6; ++i) in.skipLine();
    std::vector<float> v;
    v.reserve(NCOLS * NROWS);
    for (int i = 0; i < NCOLS * NROWS; ++i) v.push_back(in.readFloat());
    EXPECT_TRUE(in.seekEof()) << name;
    return v;
}

// True when the lines stand in the log in this order (others between them).
bool inOrder(const std::vector<std::string>& log, const std::vector<std::string>& story, std::string& missing) {
    auto at = log.begin();
    for (const std::string& line : story) {
        at = std::find(at, log.end(), line);
        if (at == log.end()) {
            missing = line;
            return false;
        }
        ++at;
    }
    return true;
}

TEST(E2E, DemoFolderTwice) {
    apptest::WorkDir wd;
    fs::copy(fs::path(KALVENOR_EXAMPLES) / "demo", wd.path(), fs::copy_options::recursive);
    ASSERT_TRUE(rtl::fileExists("autorun.txt"));

    programRun(wd.path());
    if (HasFailure()) return;
    const std::map<std::string, std::string> first = folderFiles();

    // Every file of the workflow is there; the work files are gone.
    const std::vector<std::string> best = rtl::readAllLines("Selectie.txt");
    ASSERT_FALSE(best.empty());
    for (const char* f : {"QV.log", "XYZ.txt", "logitXYZ.txt", "DataCPDF.bmp", "logit-DataCPDF.bmp", "alldata.txt",
                          "XY.txt", "Selectie.txt", "bestfit.txt", "BestFit.bmp", "RegressionMap.asc",
                          "RegressionMap.bmp", "exppointvariogram.txt", "ExpSV.bmp", "legend-ExpSV.bmp", "iexp1.txt",
                          "iexp1.out", "FittedSV1.bmp", "residuals_GeoEAS.txt", "residuals_GeoEASs.txt", "bk3d.par",
                          "bk3dlog.txt", "bk3d.out", "bk3d-debug.txt", "ResidualsMap.asc",
                          "ResidualsKrigingVariance.asc", "QVMap.asc", "QVTotalVariance.asc", "ResidualsMap.bmp",
                          "QVMap.bmp"})
        EXPECT_TRUE(first.count(f)) << f;
    for (const char* f : {"combi.txt", "combigroups.txt", "subsel.txt", "AddXY.txt"}) EXPECT_FALSE(first.count(f)) << f;

    // The final map is the regression map plus the kriged residual; the variances are not negative.
    const std::vector<float> regr = grid("RegressionMap.asc"), res = grid("ResidualsMap.asc"),
                             resvar = grid("ResidualsKrigingVariance.asc"), qv = grid("QVMap.asc"),
                             qvvar = grid("QVTotalVariance.asc");
    int estimated = 0;
    for (size_t i = 0; i < regr.size(); ++i) {
        if (regr[i] == NODATA) {
            EXPECT_EQ(qv[i], NODATA) << i;
            EXPECT_EQ(qvvar[i], NODATA) << i;
            continue;
        }
        if (res[i] == NODATA || res[i] < -998.99f) {
            EXPECT_EQ(qv[i], regr[i]) << i;
            continue;
        }
        ++estimated;
        EXPECT_EQ(qv[i], regr[i] + res[i]) << i;
        EXPECT_GE(resvar[i], 0.0f) << i;
        EXPECT_GE(qvvar[i], resvar[i]) << i;  // plus the regression's prediction variance, not negative
    }
    EXPECT_GT(estimated, NCOLS * NROWS / 2);

    // The log tells the run: configuration, regressions, map, variogram (the demo's first fit asks
    // for "Nugget=0"), hand-over, preparation and kriging.
    const std::vector<std::string> log = rtl::readAllLines("QV.log");
    std::string missing;
    EXPECT_TRUE(inOrder(log,
                        {"This was the final configuration for mapping:", "1: Filename=elevation.asc",
                         "4: Filename=wetness.asc", "Original values were read from points.csv",
                         "In total 15 regression models: 2 were fitted, 13 were ruled out by the screen without a fit.",
                         "The regression map for Clay was written to RegressionMap.asc",
                         "Picture of experimental semivariogram was saved to ExpSV.bmp", "Fitted variogram: Exponential",
                         "Warning: This variogram is not positive definite.",
                         "Inputfile variogram regression (lag+experimental semivariance) in iexp2.txt",
                         "Nugget C0 = 0.00000000", "Leaving the variogram fitting module.",
                         "Final fitted variogram: Exponential", "Preparation Ordinary Kriging of residuals finished:",
                         "Kriging residuals of regression has finished.", "Kalvenor map of Clay in QVMap.asc",
                         "Picture of Kalvenor was saved to QVMap.bmp", "Estimated 30000 of 30000 blocks"},
                        missing))
        << missing;
    EXPECT_NE(log.front(), "Before starting: old regression outputfiles were deleted.");

    // A second program run in the same folder writes the same files; its log starts by noting the
    // reports it found.
    programRun(wd.path());
    if (HasFailure()) return;
    std::map<std::string, std::string> second = folderFiles();
    const std::string note = "Before starting: old regression outputfiles were deleted.\r\n";
    ASSERT_EQ(second["QV.log"].substr(0, note.size()), note);
    second["QV.log"].erase(0, note.size());
    EXPECT_EQ(second.size(), first.size());
    for (const auto& [name, bytes] : first) {
        auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
}

// Two copies in one folder: the second says that the folder is in use and changes nothing, however
// long the first has been running; a copy of the folder is not in use; the lock that a killed copy
// leaves behind does not block the next one, even at once, which gives it up when it ends.
TEST(E2E, SecondCopyInOneFolder) {
    apptest::WorkDir wd;
    fs::copy(fs::path(KALVENOR_EXAMPLES) / "demo", wd.path(), fs::copy_options::recursive);
    fs::remove("autorun.txt");  // the holder waits at its first start
    QProcess holder;
    startCopy(holder, wd.path(), "HoldFolder");
    for (int i = 0; i < 600 && !rtl::fileExists("holding.txt"); ++i) {
        ASSERT_NE(holder.state(), QProcess::NotRunning) << holder.readAll().toStdString();
        holder.waitForFinished(50);
    }
    ASSERT_TRUE(rtl::fileExists("holding.txt"));
    ASSERT_TRUE(rtl::fileExists(untmain::LOCKFILENAME));
    // the working folder copied while its copy runs: the copied lock names that live copy, but no
    // copy holds the new folder
    const fs::path copied = wd.path().string() + "-copied";
    fs::copy(wd.path(), copied, fs::copy_options::recursive);
    programRun(copied, "FirstStartAfterKilledCopy");
    EXPECT_FALSE(fs::exists(copied / untmain::LOCKFILENAME));
    fs::remove_all(copied);
    // copied with hard links (cp -al): the lock there is the running copy's lock of this folder, under
    // a second name; this folder stays in use, a start in the copy takes a lock of its own
    const fs::path linked = wd.path().string() + "-linked";
    fs::copy(wd.path(), linked, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    ASSERT_EQ(fs::hard_link_count(untmain::LOCKFILENAME), 2u);
    const std::string holders = apptest::readBytes(untmain::LOCKFILENAME);
    programRun(wd.path(), "SecondCopy");
    programRun(linked, "FirstStartAfterKilledCopy");
    EXPECT_FALSE(fs::exists(linked / untmain::LOCKFILENAME));
    EXPECT_EQ(fs::hard_link_count(untmain::LOCKFILENAME), 1u);
    EXPECT_EQ(apptest::readBytes(untmain::LOCKFILENAME), holders);
    fs::remove_all(linked);
    apptest::writeBytes("autorun.txt", apptest::readBytes((fs::path(KALVENOR_EXAMPLES) / "demo" / "autorun.txt").string()));
    // a copy that has been running for hours keeps its folder
    fs::last_write_time(untmain::LOCKFILENAME, fs::file_time_type::clock::now() - std::chrono::hours(5));
    const std::map<std::string, std::string> before = folderFiles();

    programRun(wd.path(), "SecondCopy");
    EXPECT_TRUE(folderFiles() == before);
    programRun(wd.path(), "SecondCopyAlone");
    EXPECT_TRUE(folderFiles() == before);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(-1));
    ASSERT_TRUE(rtl::fileExists(untmain::LOCKFILENAME));  // left behind
    fs::last_write_time(untmain::LOCKFILENAME, fs::file_time_type::clock::now());  // a restart at once
    fs::remove("autorun.txt");
    programRun(wd.path(), "FirstStartAfterKilledCopy");
    EXPECT_FALSE(rtl::fileExists(untmain::LOCKFILENAME));
}

// Copies started together in one folder: exactly one takes it, also over a lock that a killed copy
// has just left or one copied, or hard-linked, from a folder where a copy runs; the others say that
// the folder is in use, naming the lock file. Each copy is a process of its own.
TEST(E2E, CopiesStartedTogether) {
    constexpr int copies = 6;
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    testsupport::TempDir elsewhere;  // the folder of a copy that runs (this test)
    std::unique_ptr<untmain::FolderLock> running;
    struct Case {
        const char* what;
        std::function<void(qint64 liveCopy)> leave;
    } const cases[] = {
        {"a new folder", [](qint64) {}},
        {"a lock a killed copy has just left", [](qint64) { apptest::writeBytes(untmain::LOCKFILENAME, ""); }},
        {"a lock copied from a folder where a copy runs",
         [&](qint64 liveCopy) { apptest::writeBytes(untmain::LOCKFILENAME, std::to_string(liveCopy) + "\n" + host + "\n"); }},
        {"a lock hard-linked from a folder where a copy runs",
         [&](qint64) {
             const fs::path here = fs::current_path();
             fs::current_path(elsewhere.path());
             running = std::make_unique<untmain::FolderLock>();
             const bool held = running->tryLock() && running->held();
             fs::current_path(here);
             ASSERT_TRUE(held);
             fs::create_hard_link(elsewhere.path() / untmain::LOCKFILENAME, untmain::LOCKFILENAME);
         }},
    };
    auto count = [](const std::string& prefix) {
        int n = 0;
        for (const auto& e : fs::directory_iterator(fs::current_path())) n += e.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        apptest::WorkDir wd;
        apptest::writeBytes("copies", std::to_string(copies));
        std::vector<std::unique_ptr<QProcess>> started;
        for (int i = 0; i < copies; ++i) {
            started.push_back(std::make_unique<QProcess>());
            startCopy(*started.back(), wd.path(), "RaceForFolder");
        }
        for (int i = 0; i < 2400 && count("ready.") < copies; ++i) started.front()->waitForFinished(50);
        ASSERT_EQ(count("ready."), copies);
        c.leave(started.front()->processId());
        apptest::writeBytes("go", "");
        for (auto& p : started) {
            ASSERT_TRUE(p->waitForFinished(-1));
            EXPECT_EQ(p->exitCode(), 0) << p->readAll().toStdString();
        }
        EXPECT_EQ(count("took."), 1);
        EXPECT_EQ(count("in-use."), copies - 1);
        for (const auto& e : fs::directory_iterator(fs::current_path()))
            if (e.path().filename().string().rfind("in-use.", 0) == 0) {
                EXPECT_EQ(apptest::readBytes(e.path().string()), untmain::folderInUseMessage());
            }
        EXPECT_FALSE(rtl::fileExists(untmain::LOCKFILENAME));  // given up at the end
        if (running) {  // the running copy's lock stays as it was
            EXPECT_EQ(fs::hard_link_count(elsewhere.path() / untmain::LOCKFILENAME), 1u);
            running.reset();
        }
    }
}

// What a copy that ended without giving its folder up may leave at the lock's name: a lock that
// names no live copy here is taken over once it is a few seconds old; a folder there is named as
// the reason. Each start is a process of its own.
TEST(E2E, LockLeftBehind) {
    apptest::WorkDir wd;
    fs::copy(fs::path(KALVENOR_EXAMPLES) / "demo", wd.path(), fs::copy_options::recursive);
    fs::remove("autorun.txt");
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const pid_t child = fork();  // a process number that no longer runs
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    struct Case {
        const char* what;
        std::function<void()> leave;
        const char* run;
    } const cases[] = {
        {"empty", [] { apptest::writeBytes(untmain::LOCKFILENAME, ""); }, "FirstStartAfterKilledCopy"},
        {"unreadable",
         [] {
             apptest::writeBytes(untmain::LOCKFILENAME, "12\n");
             fs::permissions(untmain::LOCKFILENAME, fs::perms::none);
         },
         "FirstStartAfterKilledCopy"},
        {"another host", [] { apptest::writeBytes(untmain::LOCKFILENAME, "1\nno-such-host.example\n"); },
         "FirstStartAfterKilledCopy"},
        {"a process that ended",
         [&] { apptest::writeBytes(untmain::LOCKFILENAME, std::to_string(child) + "\n" + host + "\n"); },
         "FirstStartAfterKilledCopy"},
        {"a folder", [] { fs::create_directories(std::string(untmain::LOCKFILENAME) + "/in"); }, "LockRefusedAlone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        fs::last_write_time(untmain::LOCKFILENAME, old);
        programRun(wd.path(), c.run);
        const bool takenOver = std::string(c.run) == "FirstStartAfterKilledCopy";
        EXPECT_EQ(fs::exists(fs::symlink_status(untmain::LOCKFILENAME)), !takenOver);  // given up at the end
        fs::remove_all(untmain::LOCKFILENAME);
    }
}

}  // namespace
