// Step 3a through the window's own handler (status line, progress bar, combination list, event
// processing and all), offscreen, 1000 points, one thread per core. Compare with
// BM_RegressionStep/<maps>/8: the window should add little to the step itself.
//   BM_RegressionStepWindow/16, /18, /20: 65 535, 262 143 and 1 048 575 models.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QTableWidget>

#include "regdata.h"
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
        benchdata::makeRegressionData(w->state(), maps);
        const char* titles[] = {"X", "Y", "Z"};
        for (int c = 0; c < 3; ++c) w->strgrdPointData->setItem(0, c, new QTableWidgetItem(titles[c]));
        w->chckbxLogit->setChecked(false);
        for (auto _ : state) w->bttnRegressionsClick();
        state.counters["models/s"] = benchmark::Counter(static_cast<double>((int64_t{1} << maps) - 1) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RegressionStepWindow)->ArgName("maps")->Arg(12)->Arg(16)->Arg(18)->Arg(20)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
