// Step 3a through the window's own handler (status line, progress bar, combination list, event
// processing and all), offscreen, 1000 points, one thread per core. Compare with
// BM_RegressionStep/<maps>/8: the window should add little to the step itself.
//   BM_RegressionStepWindow/16, /18, /20, /24: 65 535 to 16 777 215 models on the uniform maps;
//   data:1 maps like a user's, target on 4 of them (usermaps Smooth), data:2 with an offset map,
//   data:3 with a duplicate map, data:4 with a full indicator set, data:5 one common factor,
//   data:6 a target of pure noise (nearly every model passes).
// Each run presses "a." twice in a fresh folder, the second time over the first press' reports,
// then starts a new window in that folder, over the reports of the earlier fit, until its first
// start is through.
// Counters: passing (rows of "Selectie.txt"), reports (written), reportMB (their size),
// selectieMB (the size of "Selectie.txt"), all after the second press; peakMB (the process' peak
// memory over both presses, which stays within a fixed bound however many models pass);
// cpu1, cpu2 and cpuStart (the CPU seconds of the whole process, all threads, in the first press,
// the second and the start); press1, press2 and start (their seconds); gap1ms, gap2ms and
// gapStartms (the longest time in each that the window's thread let no event through, from the
// click or the window's making up to the end of its work).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QTableWidget>
#include <QTimer>

#include "core/qvlog.h"
#include "regdata.h"
#include "rtl/textio.h"
#include "tests/support/quiet.h"
#include "untmain.h"

namespace {

using Clock = std::chrono::steady_clock;

// No dialogs, but events are let through where the window asks for it, as Qt's services do.
struct Services : testsupport::Quiet {
    void processEvents() override { QCoreApplication::processEvents(); }
};

// The CPU seconds of the process so far, all threads.
double processCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The longest time the window's thread lets no event through: a timer of 1 ms notes the time
// between its turns, which come only while events are handled, and up to the end.
class EventGaps {
public:
    EventGaps() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        longest_ = 0;
        last_ = Clock::now();
        timer_.start(1);
    }
    // The longest gap in ms since start().
    double stop() {
        note();
        timer_.stop();
        return longest_;
    }

private:
    void note() {
        const Clock::time_point now = Clock::now();
        longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }
    QTimer timer_;
    Clock::time_point last_;
    double longest_ = 0;
};

// What one phase cost: CPU seconds of the process, seconds and the longest gap between events.
struct Phase {
    double cpu = 0, seconds = 0, gapMs = 0;
};

template <class Work>
Phase measure(EventGaps& gaps, Work&& work) {
    const double cpu = processCpu();
    const Clock::time_point t0 = Clock::now();
    gaps.start();
    work();
    Phase p;
    p.gapMs = gaps.stop();
    p.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    p.cpu = processCpu() - cpu;
    return p;
}

size_t regressionReports(const std::filesystem::path& dir) {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += untmain::isRegressionReport(e.path().filename().string());
    return n;
}

// A window made as the program makes it at its start, whose first start is through once no step
// runs and the earlier fit's reports are gone (or stay put, should the start leave them).
std::unique_ptr<TfrmMain> startWindow(Services& q, const std::filesystem::path& dir) {
    auto w = std::make_unique<TfrmMain>(&q);
    w->show();
    QTimer::singleShot(0, w.get(), &TfrmMain::FormActivate);
    size_t left = SIZE_MAX;
    int still = 0;
    Clock::time_point looked{};
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (w->state().FIRSTSTART || w->stepRunning() || Clock::now() - looked < std::chrono::milliseconds(100)) continue;
        looked = Clock::now();
        const size_t n = regressionReports(dir);
        if (n == 0 || (n == left && ++still >= 20)) break;
        if (n != left) still = 0;
        left = n;
    }
    return w;
}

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
        EventGaps gaps;
        auto w = std::make_unique<TfrmMain>(&q);
        w->show();
        QCoreApplication::processEvents();  // the first activation clears and initialises
        w->FormActivate();
        benchdata::makeBenchData(w->state(), data, maps);
        const char* titles[] = {"X", "Y", "Z"};
        for (int c = 0; c < 3; ++c) w->strgrdPointData->setItem(0, c, new QTableWidgetItem(titles[c]));
        w->chckbxLogit->setChecked(false);
        benchdata::resetPeakMemory();
        Phase first, second, start;
        for (auto _ : state) {
            first = measure(gaps, [&] { w->bttnRegressionsClick(); });
            second = measure(gaps, [&] { w->bttnRegressionsClick(); });
            state.PauseTiming();
            state.counters["peakMB"] = benchdata::peakMemoryMB();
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
            w.reset();  // the program ends; a new one starts in the folder
            state.ResumeTiming();
            start = measure(gaps, [&] { w = startWindow(q, dir); });
        }
        state.counters["models/s"] = benchmark::Counter(2 * static_cast<double>((int64_t{1} << maps) - 1) * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate);
        state.counters["cpu1"] = first.cpu;
        state.counters["cpu2"] = second.cpu;
        state.counters["cpuStart"] = start.cpu;
        state.counters["press1"] = first.seconds;
        state.counters["press2"] = second.seconds;
        state.counters["start"] = start.seconds;
        state.counters["gap1ms"] = first.gapMs;
        state.counters["gap2ms"] = second.gapMs;
        state.counters["gapStartms"] = start.gapMs;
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
