// Step 3a on 12 maps and 1000 points: 4095 regression models, every file written.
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
#include "quiet.h"
#include "rtl/textio.h"

namespace {

constexpr int kMaps = 12, kPoints = 1000, kCols = 120, kRows = 100;

void makeData(untmain::State& s) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    untmain::INIT(s);
    Quiet q;
    for (int k = 1; k <= kMaps; ++k) {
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
            for (int c = 0; c < kCols; ++c) line += std::to_string(u(gen)) + ' ';
            w.writeln(line);
        }
        w.close();
        untmain::addGrid(s, name, q);
    }
    rtl::TextWriter xyz("XYZ.txt");
    for (int i = 0; i < kPoints; ++i)
        xyz.writeln(std::to_string(5 + 10 * (i % kCols)) + ' ' + std::to_string(5 + 10 * ((i / kCols) % kRows)) + ' ' +
                    std::to_string(u(gen)));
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
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / "kalvenor-bench-regrun";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    auto s = std::make_unique<untmain::State>();
    makeData(*s);
    untmain::RegressionSettings set;
    set.logit = false;
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Z";
    Quiet q;
    int64_t models = 0;
    for (auto _ : state) models += untmain::runRegressions(*s, set, q, q).models;
    state.counters["models/s"] = benchmark::Counter(static_cast<double>(models), benchmark::Counter::kIsRate);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegressionStep)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
