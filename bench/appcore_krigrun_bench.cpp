// The window's side of a kriging run on a 2000 x 2000 grid: the node hand-over (painting and the
// interim residual grids) and the final maps (read-back, four grids, the final picture).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "core/canvas.h"
#include "core/krigrun.h"
#include "rtl/textio.h"

namespace {

// Side of the kriging grid: 2000 x 2000 gives 4 million nodes per pass.
constexpr int32_t kSide = 2000;

// Fills a State whose first auxiliary grid is a header-only file, sets regression values and
// variances for every cell, and makes a temporary folder the working directory.
struct Fixture {
    std::filesystem::path dir, old;
    untmain::State s;

    Fixture() {
        old = std::filesystem::current_path();
        // The process id in the folder name keeps runs that happen at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() / ("kalvenor-krigrun-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The grid's file name is relative, so it resolves inside this folder; the destructor
        // returns to the old directory before it deletes the folder.
        std::filesystem::current_path(dir);
        rtl::writeAllLines("grid1.asc", {"ncols 2000", "nrows 2000", "xllcorner 0", "yllcorner 0", "cellsize 25",
                                         "NODATA_value -9999"});
        auto& g = s.AUXGRIDDATA[1];
        g.FILENAME = "grid1.asc";
        g.NCOLS = g.NROWS = kSide;
        g.NO_DATA = -9999;
        s.REGR.resize(kSide, kSide);
        s.REGR_SD2.resize(kSide, kSide);
        for (int32_t r = 1; r <= kSide; ++r)
            for (int32_t c = 1; c <= kSide; ++c) {
                // Cells where 7c + r is a multiple of 311 are no-data, e.g. (44, 3); all others
                // start from 40 and change slowly with c - r.
                s.REGR.at(c, r) = (c * 7 + r) % 311 == 0 ? -9999.0f : 40.0f + 0.01f * static_cast<float>(c - r);
                s.REGR_SD2.at(c, r) = 0.2f + 0.0001f * static_cast<float>(c);
            }
        s.MINRES = -3;
        s.MAXRES = 3;
        s.TRUEMINZ = 10;
        s.TRUEMAXZ = 80;
    }
    ~Fixture() {
        std::filesystem::current_path(old);
        std::error_code ec;
        // This error_code overload reports a failed removal in ec rather than throwing from a
        // destructor.
        std::filesystem::remove_all(dir, ec);
    }
};

// Built once on first use and shared by both benchmarks.
Fixture& fixture() {
    static Fixture f;
    return f;
}

// Hands every node to run, row by row. Nodes where c + 3r is a multiple of 53, e.g. (50, 1), pass
// -999 for all three values; the others pass a small value tied to c - r and a second value
// growing from 0.5 with the row.
void handOver(untmain::KrigRun& run) {
    for (int32_t r = 1; r <= kSide; ++r)
        for (int32_t c = 1; c <= kSide; ++c) {
            const bool est = (c + 3 * r) % 53 != 0;
            run.VULIMGMAPRES(c, r, est ? 0.001f * static_cast<float>(c - r) : -999.0f,
                             est ? 0.5f + 0.0001f * static_cast<float>(r) : -999.0f, -999.0f);
        }
}

void BM_NodeHandOver(benchmark::State& state) {
    Fixture& f = fixture();
    QImage res = untmain::newPicture(200, 200), qv = untmain::newPicture(200, 200);
    for (auto _ : state) {
        // One State fills all four State arguments; each iteration makes a new run and starts it
        // with begin().
        untmain::KrigRun run(f.s, f.s, f.s, f.s, res, qv);
        run.begin();
        handOver(run);
        benchmark::DoNotOptimize(run.nodes());
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NodeHandOver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FinalMaps(benchmark::State& state) {
    Fixture& f = fixture();
    QImage res = untmain::newPicture(200, 200), qv = untmain::newPicture(200, 200);
    for (auto _ : state) {
        // Building the run and handing over the nodes happen while timing is paused, so only
        // finish() is measured.
        state.PauseTiming();
        untmain::KrigRun run(f.s, f.s, f.s, f.s, res, qv);
        run.begin();
        handOver(run);
        state.ResumeTiming();
        run.finish();
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FinalMaps)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
