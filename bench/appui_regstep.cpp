// Step 3a through the window's own handler (status line, progress bar, combination list, event
// processing and all), offscreen, 1000 points, one thread per core. Compare with
// BM_RegressionStep/<maps>/8: the window should add little to the step itself.
//   BM_RegressionStepWindow/16, /18, /20, /24: 65 535 to 16 777 215 models on the uniform maps;
//   data:1 maps like a user's, target on 4 of them (usermaps Smooth), data:2 with an offset map,
//   data:3 with a duplicate map, data:4 with a full indicator set, data:5 one common factor,
//   data:6 a target of pure noise (nearly every model passes).
// Counters: passing (rows of "Selectie.txt"), reports (written), reportMB (their size),
// selectieMB (the size of "Selectie.txt") and peakMB (the process' peak memory during the step,
// which stays within a fixed bound however many models pass).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QTableWidget>

#include "regdata.h"
#include "rtl/textio.h"
#include "tests/support/quiet.h"
#include "untmain.h"

namespace {

// No dialogs, but events are let through where the window asks for it, as Qt's services do.
struct Services : testsupport::Quiet {
    void processEvents() override { QCoreApplication::processEvents(); }
};

void BM_RegressionStepWindow(benchmark::State& state) {
    benchdata::ensureApplication();
    const int maps = static_cast<int>(state.range(0));
    const int data = static_cast<int>(state.range(1));
    const auto old = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("kalvenor-bench-regwin-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    {
        Services q;
        auto w = std::make_unique<TfrmMain>(&q);
        w->show();
        QCoreApplication::processEvents();  // the first activation clears and initialises
        w->FormActivate();
        benchdata::makeBenchData(w->state(), data, maps);
        const char* titles[] = {"X", "Y", "Z"};
        for (int c = 0; c < 3; ++c) w->strgrdPointData->setItem(0, c, new QTableWidgetItem(titles[c]));
        w->chckbxLogit->setChecked(false);
        benchdata::resetPeakMemory();
        for (auto _ : state) w->bttnRegressionsClick();
        state.counters["peakMB"] = benchdata::peakMemoryMB();
        state.counters["models/s"] = benchmark::Counter(static_cast<double>((int64_t{1} << maps) - 1) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
        uintmax_t bytes = 0, reports = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".out") {
                bytes += e.file_size();
                ++reports;
            }
        state.counters["passing"] = static_cast<double>(rtl::readAllLines("Selectie.txt").size());
        state.counters["reports"] = static_cast<double>(reports);
        state.counters["reportMB"] = static_cast<double>(bytes) / 1e6;
        state.counters["selectieMB"] = static_cast<double>(std::filesystem::file_size("Selectie.txt")) / 1e6;
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegressionStepWindow)
    ->ArgNames({"maps", "data"})
    ->Args({12, 0})
    ->Args({16, 0})
    ->Args({18, 0})
    ->Args({20, 0})
    ->Args({24, 0})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({20, 3})
    ->Args({20, 4})
    ->Args({20, 5})
    ->Args({18, 6})
    ->Args({20, 6})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
