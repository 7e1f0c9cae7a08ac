#pragma once
// The benchmarks' own main: what a benchmark sets up for the whole program (the application
// object) is ended there after the last benchmark, before main returns, while the libraries'
// own statics still stand.
#include <functional>

namespace benchmain {

// Runs f once the benchmarks are through, the last added first.
void atEnd(std::function<void()> f);

}  // namespace benchmain
