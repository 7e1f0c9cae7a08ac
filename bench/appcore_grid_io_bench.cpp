// Reading and writing a 4000 x 4000 grid in the common written form.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/asciigrid.h"
#include "core/gridimport.h"
#include "quiet.h"
#include "rtl/textio.h"
#include "tests/support/workdir.h"

namespace {

// Side of the square grid: 4000 x 4000 gives 16 million cells per pass, the number each cells/s
// counter multiplies by the iteration count.
constexpr int32_t kSide = 4000;

// Shared setup: a temporary folder, a source file that holds only a grid header, the record g1
// that points to it, and a full cell array in memory for the benchmarks to write.
struct GridFiles {
    testsupport::TempDir tmp;
    // Binds to tmp's path, so tmp must stay declared first and be built before this reference is
    // set.
    const std::filesystem::path& dir = tmp.path();
    std::string source, grid;
    untmain::AUXGRIDREC g1;
    untmain::CellArray cells;

    GridFiles() {
        source = (dir / "source.asc").string();
        grid = (dir / "grid.asc").string();
        // Only the six header lines go to disk here; the cells reach a file only through
        // writeGrid.
        rtl::writeAllLines(source, {"ncols 4000", "nrows 4000", "xllcorner 150000", "yllcorner 350000", "cellsize 25",
                                    "NODATA_value -9999"});
        g1.FILENAME = source;
        g1.NCOLS = g1.NROWS = kSide;
        g1.NO_DATA = -9999;
        cells.resize(kSide, kSide);
        // Cells are addressed 1-based as (column, row). A cell gets the no-data value when c + r
        // is a multiple of 97, e.g. (1, 96); every other cell gets a value that changes with both
        // column and row.
        for (int32_t r = 1; r <= kSide; ++r)
            for (int32_t c = 1; c <= kSide; ++c)
                cells.at(c, r) = (c + r) % 97 == 0 ? -9999.0f : 0.37f * static_cast<float>(c) - 0.011f * static_cast<float>(r * r % 1000);
    }
};

// Function-local static, so the 16-million-cell setup is built once, on first use, and shared by
// every benchmark here.
GridFiles& files() {
    static GridFiles f;
    return f;
}

void BM_GridWrite(benchmark::State& state) {
    GridFiles& f = files();
    // Each iteration writes the whole grid again to the same path.
    for (auto _ : state) asciigrid::writeGrid(f.grid, f.g1, f.cells);
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridRead(benchmark::State& state) {
    GridFiles& f = files();
    // Writes the file once, before the timed loop, so only the reading is measured.
    asciigrid::writeGrid(f.grid, f.g1, f.cells);
    untmain::CellArray back;
    for (auto _ : state) {
        // A new reader each iteration skips the header and then reads the body into back, which is
        // reused between iterations.
        asciigrid::GridReader r(f.grid);
        r.skipHeader();
        r.readBody(back, kSide, kSide);
        // Using the last cell keeps the read from being optimised away.
        benchmark::DoNotOptimize(back.at(kSide, kSide));
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole-body check of a grid when it is added: the written form (arg 0) and a grid of short
// decimals as GIS tools write them (arg 1).
void BM_GridAddCheck(benchmark::State& state) {
    GridFiles& f = files();
    std::string path = f.grid;
    if (state.range(0) == 0) {
        asciigrid::writeGrid(f.grid, f.g1, f.cells);
    } else {
        // Arg 1 writes its own file: each value with two decimals and a trailing space, one grid
        // row per line, so no-data cells appear as -9999.00.
        path = (f.dir / "short.asc").string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        std::fputs("ncols 4000\nnrows 4000\nxllcorner 150000\nyllcorner 350000\ncellsize 25\nNODATA_value -9999\n", out);
        for (int32_t r = 1; r <= kSide; ++r) {
            for (int32_t c = 1; c <= kSide; ++c) std::fprintf(out, "%.2f ", static_cast<double>(f.cells.at(c, r)));
            std::fputs("\n", out);
        }
        std::fclose(out);
    }
    Quiet quiet;
    for (auto _ : state) {
        // A new State each iteration, so every add starts empty; if a grid is refused, the run is
        // marked as an error.
        untmain::State s;
        if (!untmain::addGrid(s, path, quiet, &quiet)) state.SkipWithError("grid refused");
        benchmark::DoNotOptimize(s.NOAUX);
    }
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(kSide) * kSide * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridAddCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
