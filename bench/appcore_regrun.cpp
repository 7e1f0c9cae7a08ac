// Step 3a over every combination of the maps, 1000 points, every kept report written.
//   BM_RegressionStep/12/threads: 12 maps (4095 models) on 1 and on 8 threads.
//   BM_RegressionStep/16, /18, /20, /24 on 8 threads: 65 535 to 16 777 215 models; run one alone
//   (--benchmark_filter=BM_RegressionStep/maps:20/) under /usr/bin/time -v for its peak memory and
//   the disk written ("File system outputs", 512-byte blocks; the combination work files count).
//   BM_RegressionStepUser/maps:20/data:1 (maps like a user's, target on 4 of them) and data:5 (one
//   common factor), 8 threads.
// Counters: kept (passing models), reports (written within the disk budget), reportMB (their
// size), texts (report texts made after the walk: each written report once, unless held from the
// walk), fitted (models fitted) and unfitted (models the fast Cp screen ruled out without a fit).
// Compare BM_RegressionStepWindow: the same step through the window. BM_RegressionStepUser's CPU
// is the whole process's, on all threads: data:1 writes 16231 reports (1.9 GB, the disk budget),
// the most of them made after the walk.
// The target follows the first half of the maps with noise, so the screen keeps a share of the
// models, as with real data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "regdata.h"
#include "core/regreports.h"
#include "core/regrun.h"
#include "core/selection.h"
#include "core/workflow.h"
#include "tests/support/quiet.h"

namespace {

void runStep(benchmark::State& state, int data, int maps, int threads) {
    benchdata::ensureApplication();
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kalvenor-bench-regrun-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    auto s = std::make_unique<untmain::State>();
    benchdata::makeBenchData(*s, data, maps);
    untmain::RegressionSettings set;
    set.logit = false;
    set.xTitle = "X";
    set.yTitle = "Y";
    set.targetTitle = "Z";
    set.threads = threads;
    testsupport::Quiet q;
    int64_t models = 0;
    untmain::RegressionOutcome last;
    for (auto _ : state) {
        last = untmain::runRegressions(*s, *s, *s, set, q, q);
        models += last.models;
    }
    state.counters["models/s"] = benchmark::Counter(static_cast<double>(models), benchmark::Counter::kIsRate);
    state.counters["kept"] = static_cast<double>(last.selection.size());
    state.counters["reports"] = static_cast<double>(last.reports);
    state.counters["reportMB"] = static_cast<double>(last.reportBytes) / 1e6;
    state.counters["texts"] = static_cast<double>(last.reportTexts);
    state.counters["unfitted"] = static_cast<double>(last.unfitted);
    state.counters["fitted"] = static_cast<double>(last.models - last.unfitted - last.skipped);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

void BM_RegressionStep(benchmark::State& state) {
    runStep(state, 0, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

void BM_RegressionStepUser(benchmark::State& state) {
    runStep(state, static_cast<int>(state.range(1)), static_cast<int>(state.range(0)), 8);
}
BENCHMARK(BM_RegressionStepUser)
    ->ArgNames({"maps", "data"})
    ->Args({20, 1})
    ->Args({20, 5})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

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

// The passing rows of a walk where millions pass (a target no map explains): `models` rows added,
// in no order, to the step's default bound. Counters: longestAddMs, the longest single add (the
// window's thread makes them between its events), and held, the rows held at the end.
void BM_PassingRowsAdd(benchmark::State& state) {
    const auto models = static_cast<size_t>(state.range(0));
    std::vector<untmain::PassingModel> walk(models);
    uint32_t seed = 3u;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    for (size_t i = 0; i < models; ++i) {
        untmain::PassingModel& m = walk[i];
        m.maps = static_cast<uint32_t>(i + 1) << 1;
        m.p = 2 + static_cast<int32_t>(next(20));
        m.n = 200;
        m.s2 = 1.0f + static_cast<float>(next(100000)) / 4096.0f;
        m.cp = static_cast<float>(m.p) - static_cast<float>(next(1000)) / 256.0f;
        m.sse = m.s2 * 180.0f;
        m.r2a = static_cast<float>(next(1000)) / 1024.0f;
    }
    double longest = 0;
    int64_t held = 0;
    for (auto _ : state) {
        untmain::PassingRows rows(untmain::ReportBudget{}.rows);
        for (const untmain::PassingModel& m : walk) {
            const auto t0 = std::chrono::steady_clock::now();
            rows.add(m);
            longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        held = rows.held();
        benchmark::DoNotOptimize(held);
    }
    state.counters["longestAddMs"] = longest;
    state.counters["held"] = static_cast<double>(held);
}
// The previous fit's reports set aside at a press's start and put back after it was stopped with
// this press's reports written: `reports` files of each (of 4 KB; a rename or a removal does not
// depend on the size) in a folder of the temporary disk. Counters: longestGapMs, the longest time
// the calling (window's) thread went without letting events through; setAsideMs and putBackMs.
void BM_EarlierReportsAsideAndBack(benchmark::State& state) {
    const auto reports = static_cast<int>(state.range(0));
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kalvenor-bench-aside-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    struct Looks : testsupport::Quiet {
        std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
        double longest = 0;
        void processEvents() override {
            const auto now = std::chrono::steady_clock::now();
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    };
    const std::string text(4096, 'x');
    std::vector<std::string> names;
    for (int k = 0; k < reports; ++k) {  // g01-g02-...: names of models of up to 20 maps
        std::string name;
        for (int b = 0; b < 20; ++b)
            if ((k + 1) >> b & 1) name += (name.empty() ? "g" : "-g") + std::string(b + 1 < 10 ? "0" : "") + std::to_string(b + 1);
        names.push_back(name + "-unw.out");
    }
    auto write = [&] {
        for (const std::string& name : names) {
            std::FILE* f = std::fopen(name.c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    };
    double aside = 0, back = 0, longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        write();
        state.ResumeTiming();
        Looks looks;
        auto t0 = std::chrono::steady_clock::now();
        {
            untmain::EarlierReports earlier;
            looks.last = t0;
            earlier.setAside(looks, looks, {});
            aside = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            state.PauseTiming();
            write();  // this press's reports
            state.ResumeTiming();
            t0 = looks.last = std::chrono::steady_clock::now();
            earlier.restore(looks, looks);
            back = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        longest = std::max(longest, looks.longest);
        for (const std::string& name : names) std::remove(name.c_str());
    }
    state.counters["longestGapMs"] = longest;
    state.counters["setAsideMs"] = aside;
    state.counters["putBackMs"] = back;
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_EarlierReportsAsideAndBack)->ArgNames({"reports"})->Arg(16233)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

BENCHMARK(BM_PassingRowsAdd)->ArgNames({"models"})->Arg(6000000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
