// main of kalvenor-bench: the benchmarks, then what they set up for the whole program is ended.
// An application object left to static destruction would outlive the statics its toolkit made
// after it (the input devices' list), and its children would reach into them at exit.
#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

#include "benchmain.h"

namespace {

std::vector<std::function<void()>>& ends() {
    static std::vector<std::function<void()>> list;
    return list;
}

}  // namespace

void benchmain::atEnd(std::function<void()> f) { ends().push_back(std::move(f)); }

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& list = ends(); !list.empty(); list.pop_back()) list.back()();
    return 0;
}
