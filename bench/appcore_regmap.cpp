// Step 3b on 5 grids of n x n cells with a 3-map model: read, compute, write, paint.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "regdata.h"

#include "core/gridimport.h"
#include "core/regmap.h"
#include "core/workflow.h"
#include "tests/support/quiet.h"
#include "rtl/textio.h"
#include "tests/support/workdir.h"

namespace {

// Builds a new State with five n x n grids, map1 to map5, of random values, then writes a report
// for a model on map1, map3 and map4 that the map step finds through BEST_NAME.
void makeGrids(untmain::State& s, int n) {
    // The fixed seed makes every run produce the same grid values.
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> u(0, 99999);
    untmain::INIT(s);
    for (int k = 1; k <= 5; ++k)
        benchdata::addBenchGrid(s, "map" + std::to_string(k) + ".asc", n, n, [&](int, int) {
            const int v = u(gen);
            // Each v in 0..99999 becomes v/100, a point, then v%100, e.g. 12345 gives 123.45; when
            // v%100 is below 10 only one digit follows, so 12305 gives 123.5.
            return std::to_string(v / 100) + '.' + std::to_string(v % 100);
        });
    const std::string eq(73, '='), dash(73, '-');
    // The file name and the x1 to x3 lines both name maps 1, 3 and 4; the four b lines and the 4 x
    // 4 covariance rows match those three maps plus b0.
    rtl::TextWriter r("g01-g03-g04-unw.out");
    r.writeln(eq);
    r.writeln("Study name : bench");
    r.writeln("x1         : map1.asc");
    r.writeln("x2         : map3.asc");
    r.writeln("x3         : map4.asc");
    r.writeln("y          : z");
    r.writeln("Parameter    Est.value");
    r.writeln(dash);
    r.writeln("   b0  1.500000000E+000");
    r.writeln("   b1  2.500000000E-001");
    r.writeln("   b2 -1.000000000E-002");
    r.writeln("   b3  3.000000000E-002");
    r.writeln("Variance-Covariance Matrix of estimated parameters");
    r.writeln("   b0   b1   b2   b3");
    r.writeln(dash);
    r.writeln("  1.0E-001  1.0E-003  1.0E-003  1.0E-003");
    r.writeln("  1.0E-003  1.0E-004  0.0E+000  0.0E+000");
    r.writeln("  1.0E-003  0.0E+000  1.0E-004  0.0E+000");
    r.writeln("  1.0E-003  0.0E+000  0.0E+000  1.0E-004");
    r.close();
    s.BEST_NAME = "g01-g03-g04-unw.out";
    s.TRUEMINZ = 0;
    s.TRUEMAXZ = 40;
}

void BM_RegressionMap(benchmark::State& state) {
    benchdata::ensureApplication();
    const int n = static_cast<int>(state.range(0));
    const testsupport::WorkDir wd;
    auto s = std::make_unique<untmain::State>();
    makeGrids(*s, n);
    testsupport::Quiet q;
    // The same State fills all four State arguments, and q fills both of the last two.
    for (auto _ : state) benchmark::DoNotOptimize(untmain::makeRegressionMap(*s, *s, *s, *s, "z", 200, 200, q, q));
    state.counters["cells/s"] = benchmark::Counter(static_cast<double>(n) * n * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
// One iteration per size, since each pass already covers all n x n cells of the five grids.
BENCHMARK(BM_RegressionMap)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
