// Step 3a over every combination of the maps, 1000 points, every kept report written.
//   BM_RegressionStep/12/threads: 12 maps (4095 models) on 1 and on 8 threads.
//   BM_RegressionStep/20/8: 20 maps (1 048 575 models) on 8 threads; run it alone
//   (--benchmark_filter=BM_RegressionStep/20) under /usr/bin/time -v for its peak memory.
// The target follows the first half of the maps with noise, so the screen keeps a share of the
// models, as with real data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <QGuiApplication>

#include "core/gridimport.h"
#include "core/regrun.h"
#include "core/workflow.h"
#include "tests/support/quiet.h"
#include "rtl/textio.h"

namespace {

constexpr int kPoints = 1000, kCols = 120, kRows = 100;

void makeData(untmain::State& s, int maps) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::normal_distribution<float> noise(0.0f, 5.0f);
    untmain::INIT(s);
    testsupport::Quiet q;
    std::vector<std::vector<float>> grid(static_cast<size_t>(maps));
    for (int k = 1; k <= maps; ++k) {
        const std::string name = "map" + std::to_string(k) + ".asc";
        rtl::TextWriter w(name);
        w.writeln("ncols " + std::to_string(kCols));
        w.writeln("nrows " + std::to_string(kRows));
        w.writeln("xllcorner 0");
        w.writeln("yllcorner 0");
        w.writeln("cellsize 10");
        w.writeln("NODATA_value -9999");
        std::string line;
        for (int r = 0; r < kRows; ++r) {
            line.clear();
            for (int c = 0; c < kCols; ++c) {
                const float v = u(gen);
                grid[static_cast<size_t>(k - 1)].push_back(v);
                line += std::to_string(v) + ' ';
            }
            w.writeln(line);
        }
        w.close();
        untmain::addGrid(s, name, q);
    }
    rtl::TextWriter xyz("XYZ.txt");
    for (int i = 0; i < kPoints; ++i) {
        const int c = i % kCols, r = (i / kCols) % kRows;
        float z = 3.0f + noise(gen);
        for (int k = 0; k < maps / 2; ++k) z += 0.05f * grid[static_cast<size_t>(k)][static_cast<size_t>(r * kCols + c)];
        xyz.writeln(std::to_string(5 + 10 * c) + ' ' + std::to_string(995 - 10 * r) + ' ' + std::to_string(z));
    }
    xyz.close();
    s.NRDATA = kPoints;
}

void BM_RegressionStep(benchmark::State& state) {
    if (!QGuiApplication::instance()) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
    const int maps = static_cast<int>(state.range(0));
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kalvenor-bench-regrun-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    auto s = std::make_unique<untmain::State>();
    makeData(*s, maps);
    untmain::RegressionSettings set;
    set.logit = false;
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Z";
    set.threads = static_cast<int>(state.range(1));
    testsupport::Quiet q;
    int64_t models = 0;
    size_t kept = 0;
    for (auto _ : state) {
        const auto out = untmain::runRegressions(*s, set, q, q);
        models += out.models;
        kept = out.selection.size();
    }
    uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".out") bytes += e.file_size();
    state.counters["models/s"] = benchmark::Counter(static_cast<double>(models), benchmark::Counter::kIsRate);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["reportMB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegressionStep)
    ->ArgNames({"maps", "threads"})
    ->Args({12, 1})
    ->Args({12, 8})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();
BENCHMARK(BM_RegressionStep)
    ->ArgNames({"maps", "threads"})
    ->Args({20, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
