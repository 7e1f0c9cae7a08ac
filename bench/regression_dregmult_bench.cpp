// One regression driver run, file in and report out: 1000 observations, 12 maps.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "regression/DRegmult.h"
#include "regression/fmath.h"
#include "regression/matrices.h"
#include "regression/regress.h"

namespace {

// Writes an input file from a fixed seed. It holds a title line, a count line, the 12 map names
// and the target name, and an observation count line. Then come 1000 rows, each with 12 values in
// 0..100 followed by the target, all ending in CRLF. Ten significant digits keep the written
// values close to those drawn.
std::string writeInput(const std::filesystem::path& dir) {
    const std::string name = (dir / "g4095-unw.dat").string();
    std::ofstream out(name, std::ios::binary);
    out << "Benchmark\r\n13 variabelen\r\n";
    for (int j = 1; j <= 12; ++j) out << "map" << j << ".asc\r\n";
    out << "target\r\n1000 observaties\r\n";
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 100);
    out.precision(10);
    for (int i = 0; i < 1000; ++i) {
        double y = 3;
        for (int j = 1; j <= 12; ++j) {
            const double x = u(gen);
            // The target is 3 plus the sum of 0.1·j·x_j over j. With every x at 50 that is 3 +
            // 5·78 = 393.
            y += j * 0.1 * x;
            out << x << ' ';
        }
        // Noise of at most 1 (0.01 times a draw in 0..100) keeps the fit from being exact.
        out << y + u(gen) * 0.01 << "\r\n";
    }
    return name;
}

void BM_DRegmultMain(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "kalvenor-bench-dregmult";
    std::filesystem::create_directories(dir);
    // These settings are namespace state of DRegmult. They are set once before timing and left in
    // place after this benchmark.
    DRegmult::INFNAME = writeInput(dir);
    DRegmult::PARAMI = 1;
    DRegmult::INTERACTIEF = false;
    DRegmult::VARIANCEMODEL = 0;
    for (auto _ : state) benchmark::DoNotOptimize(DRegmult::MAIN());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DRegmultMain)->Unit(benchmark::kMicrosecond);

// One run on numbers in memory (1000 observations, 12 maps), with and without its report text.
void BM_DRegmultRun(benchmark::State& state) {
    // This uses the same seed and the same 13 draws per row as writeInput, so the 12 columns equal
    // the file's values. Here y is the raw draw, unrelated to them.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 100);
    std::vector<std::vector<double>> x(12, std::vector<double>(1000));
    std::vector<double> y(1000);
    for (int k = 0; k < 1000; ++k) {
        for (auto& col : x) col[static_cast<size_t>(k)] = u(gen);
        y[static_cast<size_t>(k)] = u(gen);
    }
    // X holds raw pointers into the columns of x, and Y into y, so both vectors must outlive every
    // run below.
    DRegmult::Data d;
    d.TITLE = "Benchmark";
    d.YNAME = "target";
    d.NVAR = 12;
    d.N = 1000;
    for (int j = 0; j < 12; ++j) {
        d.XNAME.push_back("map" + std::to_string(j + 1) + ".asc");
        d.X.push_back(x[static_cast<size_t>(j)].data());
    }
    d.Y = y.data();
    DRegmult::Settings set;
    set.INFNAME = "g01-unw.dat";
    DRegmult::Work work;
    DRegmult::Result r;
    const bool report = state.range(0) != 0;
    for (auto _ : state) {
        DRegmult::run(set, d, r, work, report);
        benchmark::DoNotOptimize(r.test.VR);
    }
}
BENCHMARK(BM_DRegmultRun)->ArgName("report")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_SvdMulfit(benchmark::State& state) {
    matrices::PMATRIX X, V;
    matrices::PVECTOR Y, B;
    matrices::DIMMATRIX(X, 12, 1000);
    matrices::DIMVECTOR(Y, 1000);
    matrices::DIMVECTOR(B, 12);
    matrices::DIMMATRIX(V, 12, 12);
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 100);
    for (int k = 1; k <= 1000; ++k) {
        for (int j = 1; j <= 12; ++j) X[j][k] = u(gen);
        Y[k] = u(gen);
    }
    for (auto _ : state) benchmark::DoNotOptimize(regress::MULFIT(X, Y, 1000, 12, true, B, V));
}
BENCHMARK(BM_SvdMulfit)->Unit(benchmark::kMicrosecond);

}  // namespace
