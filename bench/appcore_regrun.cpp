// Step 3a over every combination of the maps, 1000 points, every kept report written.
//   BM_RegressionStep/12/threads: 12 maps (4095 models) on 1 and on 8 threads.
//   BM_RegressionStep/16, /18, /20, /24 on 8 threads: 65 535 to 16 777 215 models; run one alone
//   (--benchmark_filter=BM_RegressionStep/maps:20/) under /usr/bin/time -v for its peak memory and
//   the disk written ("File system outputs", 512-byte blocks; the combination work files count).
// Counters: kept (reports on disk), reportMB (their size), unfitted (models the fast Cp screen
// ruled out without a fit). Compare BM_RegressionStepWindow: the same step through the window.
// The target follows the first half of the maps with noise, so the screen keeps a share of the
// models, as with real data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "regdata.h"
#include "core/regrun.h"
#include "core/workflow.h"
#include "tests/support/quiet.h"

namespace {

void BM_RegressionStep(benchmark::State& state) {
    benchdata::ensureApplication();
    const int maps = static_cast<int>(state.range(0));
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kalvenor-bench-regrun-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    auto s = std::make_unique<untmain::State>();
    benchdata::makeRegressionData(*s, maps);
    untmain::RegressionSettings set;
    set.logit = false;
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Z";
    set.threads = static_cast<int>(state.range(1));
    testsupport::Quiet q;
    int64_t models = 0;
    size_t kept = 0;
    int64_t unfitted = 0;
    for (auto _ : state) {
        const auto out = untmain::runRegressions(*s, *s, *s, set, q, q);
        models += out.models;
        kept = out.selection.size();
        unfitted = out.unfitted;
    }
    uintmax_t bytes = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".out") bytes += e.file_size();
    state.counters["models/s"] = benchmark::Counter(static_cast<double>(models), benchmark::Counter::kIsRate);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["reportMB"] = static_cast<double>(bytes) / 1e6;
    state.counters["unfitted"] = static_cast<double>(unfitted);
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
    ->Args({16, 8})
    ->Args({18, 8})
    ->Args({20, 8})
    ->Args({24, 8})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
