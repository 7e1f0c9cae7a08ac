// The pair loop of the experimental semivariogram: 8000 points with residuals (32 M pairs), the
// pair file written, 200 lags; and the whole step with 25 lags on 1 and 8 threads, on the points
// that bench/gstat_variogram.R gives to gstat's variogram().
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "core/variogram.h"

#include "tests/support/quiet.h"
#include "tests/support/workdir.h"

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
    const testsupport::TempDir dir;
    const std::string file = dir.path("exppointvariogram.txt");
    testsupport::Quiet q;
    for (auto _ : bs) untmain::expVariogram(*s, *s, *s, 200, 500.0, file, q, q);
    const int64_t pairs = static_cast<int64_t>(n) * (n + 1) / 2;
    bs.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PairLoop)->Arg(8000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// 8000 points in a square of 100000, values in -3..3, from the Park-Miller generator (seed 1);
// 25 lags of 2000. Argument: the number of threads.
void BM_ExpVariogram(benchmark::State& bs) {
    const int32_t n = 8000;
    const unsigned threads = static_cast<unsigned>(bs.range(0));
    auto s = std::make_unique<untmain::State>();
    double state = 1;
    auto next = [&state] {
        state = std::fmod(16807.0 * state, 2147483647.0);
        return state / 2147483647.0;
    };
    s->NRDATA = n;
    for (int32_t i = 1; i <= n; ++i) {
        s->VARDATA(1, i) = static_cast<float>(next() * 100000.0);
        s->VARDATA(2, i) = static_cast<float>(next() * 100000.0);
        s->VARDATA(3, i) = static_cast<float>(next() * 6.0 - 3.0);
    }
    const testsupport::TempDir dir;
    const std::string file = dir.path("exppointvariogram.txt");
    testsupport::Quiet q;
    for (auto _ : bs) untmain::expVariogram(*s, *s, *s, 25, 2000.0, file, q, q, threads);
    const int64_t pairs = static_cast<int64_t>(n) * (n + 1) / 2;
    bs.counters["pairs/s"] = benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kIsIterationInvariantRate);
    bs.counters["threads"] = threads;
}
BENCHMARK(BM_ExpVariogram)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
