/*
 * Times three text conversions over 65 536 random values each: rtl::appendF32 and rtl::appendF64
 * appending into a string cleared on each pass, and rtl::parseReal over space-separated text that
 * is built once outside the loop. Each reports values/s as the values per pass times the passes,
 * over the elapsed time.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "rtl/numtext.h"

static std::vector<float> sampleFloats() {
    std::mt19937 g(1);
    std::uniform_real_distribution<float> d(-1000.f, 1000.f);
    std::vector<float> v(1 << 16);
    for (auto& x : v) x = d(g);
    return v;
}

static void BM_AppendF32(benchmark::State& st) {
    auto v = sampleFloats();
    std::string out;
    for (auto _ : st) {
        // clear() keeps the string's capacity, so after the first pass the appends run without
        // reallocating.
        out.clear();
        for (float x : v) rtl::appendF32(out, x);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["values/s"] = benchmark::Counter(double(v.size()) * st.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendF32);

static void BM_ParseReal(benchmark::State& st) {
    auto v = sampleFloats();
    std::string text;
    // Every value, the last one included, is followed by a space, and the token scan below relies
    // on it to stop before end. std::to_string keeps six decimals.
    for (float x : v) text += std::to_string(x) + ' ';
    for (auto _ : st) {
        const char* p = text.data();
        const char* end = p + text.size();
        double sum = 0;
        while (p < end) {
            const char* q = p;
            while (*q != ' ') ++q;
            double d;
            rtl::parseReal(p, q, d);
            sum += d;
            p = q + 1;
        }
        benchmark::DoNotOptimize(sum);
    }
    st.counters["values/s"] = benchmark::Counter(double(v.size()) * st.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParseReal);

static void BM_AppendF64(benchmark::State& st) {
    std::mt19937 g(3);
    std::uniform_real_distribution<double> d(-1e4, 1e4);
    std::vector<double> v(1 << 16);
    for (auto& x : v) x = d(g);
    std::string out;
    for (auto _ : st) {
        out.clear();
        for (double x : v) rtl::appendF64(out, x);
        benchmark::DoNotOptimize(out.data());
    }
    st.counters["values/s"] = benchmark::Counter(double(v.size()) * st.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AppendF64);
