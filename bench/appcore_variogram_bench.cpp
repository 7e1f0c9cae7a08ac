// The pair loop of the experimental semivariogram: 8000 points with residuals (32 M pairs), the
// pair file written, 200 lags.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include <unistd.h>

#include "core/variogram.h"

#include "quiet.h"

namespace {

void BM_PairLoop(benchmark::State& bs) {
    const int32_t n = static_cast<int32_t>(bs.range(0));
    auto s = std::make_unique<untmain::State>();
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> xy(0.0f, 100000.0f), r(-3.0f, 3.0f);
    s->NRDATA = n;
    for (int32_t i = 1; i <= n; ++i) {
        s->VARDATA(1, i) = xy(gen);
        s->VARDATA(2, i) = xy(gen);
        s->VARDATA(3, i) = r(gen);
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("kalvenor-bench-vg-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "exppointvariogram.txt").string();
    Quiet q;
    for (auto _ : bs) untmain::EXPVARIOGRAM(*s, 200, 500.0, file, q, q);
    const int64_t pairs = static_cast<int64_t>(n) * (n + 1) / 2;
    bs.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_PairLoop)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
