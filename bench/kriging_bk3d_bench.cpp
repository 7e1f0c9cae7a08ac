// Block kriging of a 200 x 200 grid from 2000 data with a search radius that holds them all (as
// the window's radius rule does): nodes per second for 4 to 8 data with 10 x 10 discretisation
// and for 4 to 32 data with 4 x 4, on 1 and on 8 threads; and a 2000 x 2000 grid over the same
// data as the window writes its parameter file (10 x 10 blocks, 4 to 8 data) on 8 threads; and
// 8000 data at cell centres of a 1000 x 750 grid, where many nodes find data at equal distances,
// against the same data moved by 1 cm, with the window's parameters and search radius.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <utility>

#include <unistd.h>

#include "kriging/untbk3d.h"
#include "tests/support/quiethost.h"

namespace {

using testsupport::QuietHost;

std::filesystem::path prepare(const char* disc, const char* nd, int cells) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kriging-bench-" + std::to_string(::getpid()) + "-" + disc[0] + nd[2] + std::to_string(cells));
    fs::create_directories(dir);
    std::ofstream d(dir / "data.dat", std::ios::binary);
    d << "bench\r\n3\r\nx\r\ny\r\nv\r\n";
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0, 200);
    std::normal_distribution<double> g(0, 1);
    char line[96];
    for (int i = 0; i < 2000; ++i) {
        const double x = u(gen), y = u(gen), v = g(gen);
        std::snprintf(line, sizeof line, "%.4f %.4f %.5f\r\n", x, y, v);
        d << line;
    }
    std::ofstream p(dir / "bk3d.par", std::ios::binary);
    p << "P\r\nSTART\r\ndata.dat  -f\r\n0 1 2 0 3 0\r\n-1e21 1e21\r\n0\r\nx.dat  -f\r\n1 2 0 3 0\r\n1\r\n"
         "bk3d-debug.txt  -f\r\nbk3d.out  -f\r\n"
      << cells << ' ' << 100.0 / cells << ' ' << 200.0 / cells << "\r\n"
      << cells << ' ' << 100.0 / cells << ' ' << 200.0 / cells << "\r\n1 0.0 1.0\r\n" << disc << "\r\n" << nd << "\r\n0\r\n1000 1000 1000\r\n0 0 0\r\n1 0\r\n0 0 0 0 0 0 0 0 0\r\n0\r\n"
         "ext.dat  -f\r\n4\r\n1 0.2\r\n2 0.8 0 0 0\r\n30 30 30\r\n";
    return dir;
}

// 8000 distinct cells of a 1000 x 750 grid of 10 m cells, the data at their centres (shifted by
// `shift`), a smooth field; the radius is the window's: 30 x sqrt(8 x cells x cellsize^2 / data).
std::filesystem::path prepareLattice(double shift) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kriging-bench-" + std::to_string(::getpid()) + "-lattice" +
                                                      (shift != 0.0 ? "-moved" : ""));
    fs::create_directories(dir);
    std::ofstream d(dir / "data.dat", std::ios::binary);
    d << "lattice\r\n3\r\nx\r\ny\r\nv\r\n";
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> col(0, 999), row(0, 749);
    std::set<std::pair<int, int>> cells;
    char line[96];
    while (cells.size() < 8000) {
        const int c = col(gen), r = row(gen);
        if (!cells.insert({c, r}).second) continue;
        const double x = (c + 0.5) * 10.0 + shift, y = (r + 0.5) * 10.0 + shift;
        const double v = std::sin(x / 1700.0) + std::cos(y / 1100.0) + 0.3 * std::sin((x + y) / 400.0);
        std::snprintf(line, sizeof line, "%.2f %.2f %.5f\r\n", x, y, v);
        d << line;
    }
    std::ofstream p(dir / "bk3d.par", std::ios::binary);
    p << "P\r\nSTART\r\ndata.dat  -f\r\n0 1 2 0 3 0\r\n-1e21 1e21\r\n0\r\nx.dat  -f\r\n1 2 0 3 0\r\n1\r\n"
         "bk3d-debug.txt  -f\r\nbk3d.out  -f\r\n1000 5 10\r\n750 5 10\r\n1 0.0 1.0\r\n10 10 1\r\n4 8\r\n0\r\n"
         "8215.84 8215.84 8215.84\r\n0 0 0\r\n1 0\r\n0 0 0 0 0 0 0 0 0\r\n0\r\n"
         "ext.dat  -f\r\n4\r\n1 0.05\r\n2 0.95 0 0 0\r\n3000 3000 3000\r\n";
    return dir;
}

void runIn(benchmark::State& state, const std::filesystem::path& dir, int64_t nodes) {
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    QuietHost host;
    host.threadCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const untbk3d::Outcome o = untbk3d::MAIN(host);
        if (o.result != untbk3d::RunResult::Finished || o.nodes != nodes) state.SkipWithError("run failed");
    }
    state.counters["nodes/s"] = benchmark::Counter(static_cast<double>(nodes) * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}

void runGrid(benchmark::State& state, const char* disc, const char* nd, int cells = 200) {
    runIn(state, prepare(disc, nd, cells), static_cast<int64_t>(cells) * cells);
}

void BM_BlockKriging_4to8_10x10(benchmark::State& state) { runGrid(state, "10 10 1", "4 8"); }
void BM_BlockKriging_4to32_4x4(benchmark::State& state) { runGrid(state, "4 4 1", "4 32"); }
void BM_BlockKriging_Window2000x2000(benchmark::State& state) { runGrid(state, "10 10 1", "4 8", 2000); }
void BM_BlockKriging_LatticeCentres(benchmark::State& state) { runIn(state, prepareLattice(0.0), 750000); }
void BM_BlockKriging_LatticeMoved1cm(benchmark::State& state) { runIn(state, prepareLattice(0.01), 750000); }

}  // namespace

// The argument is the number of threads.
BENCHMARK(BM_BlockKriging_4to8_10x10)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BlockKriging_4to32_4x4)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_BlockKriging_Window2000x2000)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BlockKriging_LatticeCentres)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_BlockKriging_LatticeMoved1cm)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
