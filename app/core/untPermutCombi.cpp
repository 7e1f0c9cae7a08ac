#include "core/untPermutCombi.h"

#include "rtl/error.h"
#include "rtl/files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>

#include "rtl/ordered.h"

namespace untPermutCombi {

int32_t NCOUNTPOSITION = 0;
int32_t RCOUNTPOSITION = 0;
int32_t N = 0;
int32_t R = 0;
int64_t COUNT = 0;
int32_t ACTUALCOUNT = 0;
std::vector<int32_t> X;
rtl::TextWriter FOUT;
std::function<void(bool busy)> WAITCURSOR;

namespace {

std::string line;  // reused for every line of a run

// C(n, r), exactly: each step c * (n - i) / (i + 1) is C(n, i + 1).
int64_t binomial(int32_t n, int32_t r) {
    if (r < 0 || r > n) return 0;
    if (r > n - r) r = n - r;
    int64_t c = 1;
    for (int32_t i = 0; i < r; ++i) {
        int64_t t;
        if (__builtin_mul_overflow(c, static_cast<int64_t>(n - i), &t)) rtl::fail("Arithmetic overflow");
        c = t / (i + 1);
    }
    return c;
}

// The first r-subset: 1, 2, ..., r.
void firstSubset(std::vector<int32_t>& x, int32_t r) {
    x.resize(static_cast<size_t>(std::max(r, 0)));
    std::iota(x.begin(), x.end(), 1);
}

// The next r-subset of 1..n in x[0..r-1]: the highest position that can still grow, the rest
// after it; that position, or -1 after the last subset.
int32_t nextSubsetFrom(int32_t* x, int32_t n, int32_t r) {
    int32_t k = r - 1;
    while (k >= 0 && x[k] >= n - r + k + 1) --k;
    if (k < 0) return -1;
    ++x[k];
    for (int32_t j = k + 1; j < r; ++j) x[j] = x[j - 1] + 1;
    return k;
}
bool nextSubset(int32_t* x, int32_t n, int32_t r) { return nextSubsetFrom(x, n, r) >= 0; }

}  // namespace

void appendCode(std::string& out, const int32_t* members, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        if (k > 0) out += '-';
        const int32_t v = (members[k] + 100) % 100;  // last two digits of member + 100
        out += 'g';
        out += static_cast<char>('0' + v / 10);
        out += static_cast<char>('0' + v % 10);
    }
}

void appendMapsCode(std::string& out, uint32_t maps) {
    int32_t members[32];
    int32_t count = 0;
    for (int32_t k = 1; k <= 31; ++k)
        if (maps & (1u << k)) members[count++] = k;
    appendCode(out, members, count);
}

std::string combinationCode(const int32_t* members, int32_t count) {
    std::string s;
    appendCode(s, members, count);
    return s;
}

void SETUP() {
    FOUT.open(COMBIFILE);
    if (RCOUNTPOSITION > NCOUNTPOSITION) RCOUNTPOSITION = NCOUNTPOSITION;
    N = NCOUNTPOSITION;
    R = RCOUNTPOSITION < 0 ? 0 : RCOUNTPOSITION;
    ACTUALCOUNT = 0;
    firstSubset(X, R);
    ADDLISTENTRY();
}

void ADDLISTENTRY() {
    line.clear();
    appendCode(line, X.data(), R);
    FOUT.writeln(line);
    ++ACTUALCOUNT;
}

void SHOWRESULTS() { FOUT.close(); }

void GENERATE_COMBINATIONS() {
    SETUP();
    {
        // The default cursor comes back also when writing fails.
        struct WaitCursor {
            WaitCursor() { if (WAITCURSOR) WAITCURSOR(true); }
            ~WaitCursor() { if (WAITCURSOR) WAITCURSOR(false); }
        } const cursor;
        COUNT = binomial(N, R);
        for (int64_t step = 1; step < COUNT; ++step) {
            nextSubset(X.data(), N, R);
            ADDLISTENTRY();
        }
    }
    SHOWRESULTS();
}

}  // namespace untPermutCombi

namespace untmain {

namespace {

// The subset at position index (from 0) of the lexicographic list of the r-subsets of 1..n: the
// smallest first member whose subsets reach the index, and so on.
std::vector<int32_t> subsetAt(int32_t n, int32_t r, int64_t index) {
    std::vector<int32_t> x(static_cast<size_t>(r));
    int32_t from = 1;
    for (int32_t k = 0; k < r; ++k) {
        for (int32_t v = from;; ++v) {
            const int64_t after = untPermutCombi::binomial(n - v, r - k - 1);  // subsets that go on from v
            if (index < after) {
                x[static_cast<size_t>(k)] = v;
                from = v + 1;
                break;
            }
            index -= after;
        }
    }
    return x;
}

}  // namespace

int64_t writeCombinations(int32_t NOAUX, const std::function<void(const std::string&)>& each) {
    int64_t count = 0;
    rtl::TextWriter groups(COMBIGROUPSFILE);
    untPermutCombi::NCOUNTPOSITION = NOAUX;
    for (int32_t r = 1; r <= NOAUX; ++r) {
        untPermutCombi::RCOUNTPOSITION = r;
        untPermutCombi::GENERATE_COMBINATIONS();
        rtl::TextReader in(untPermutCombi::COMBIFILE);
        do {
            const std::string code = in.readLine();
            groups.writeln(code);
            if (each) each(code);
            ++count;
        } while (!in.eof());
        in.close();
    }
    rtl::deleteFile(untPermutCombi::COMBIFILE);  // never created when there are no maps
    groups.close();
    return count;
}

int64_t writeCombinations(int32_t NOAUX, size_t threads, const std::function<bool(int64_t done)>& goOn) {
    // Every code of r maps takes 4 r + 1 bytes with its line end, so each range of the list has
    // its place in both files: the threads write their ranges there, in no set order.
    constexpr int64_t kRange = 1 << 12;
    rtl::BlockFile groups(COMBIGROUPSFILE);
    std::atomic<bool> stopped{false};
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int64_t> done{0};
    uint64_t groupsAt = 0;  // where the codes of r maps start in "combigroups.txt"
    for (int32_t r = 1; r <= NOAUX && !stopped; ++r) {
        const int64_t codes = untPermutCombi::binomial(NOAUX, r);
        const auto line = static_cast<uint64_t>(4 * r + 1);
        {
            untPermutCombi::NCOUNTPOSITION = NOAUX;
            untPermutCombi::RCOUNTPOSITION = r;
            untPermutCombi::N = NOAUX;
            untPermutCombi::R = r;
            untPermutCombi::COUNT = codes;
            struct WaitCursor {
                WaitCursor() { if (untPermutCombi::WAITCURSOR) untPermutCombi::WAITCURSOR(true); }
                ~WaitCursor() { if (untPermutCombi::WAITCURSOR) untPermutCombi::WAITCURSOR(false); }
            } const cursor;
            rtl::BlockFile combi(untPermutCombi::COMBIFILE);
            const auto ranges = static_cast<size_t>((codes + kRange - 1) / kRange);
            // a size of few codes goes faster on this thread alone
            rtl::forEachIndex(codes < (1 << 16) ? 1 : threads, ranges, [&](size_t k) {
                if (stopped) return;
                const int64_t first = static_cast<int64_t>(k) * kRange, n = std::min(kRange, codes - first);
                std::vector<int32_t> x = subsetAt(NOAUX, r, first);
                std::string text;
                untPermutCombi::appendCode(text, x.data(), r);
                text += "\r\n";
                text.resize(static_cast<size_t>(n) * line);
                // each line from the one before: member j's digits stand at 4 j + 1
                for (size_t at = line; at < text.size(); at += line) {
                    char* const code = text.data() + at;
                    std::memcpy(code, code - line, line);
                    for (int32_t j = untPermutCombi::nextSubsetFrom(x.data(), NOAUX, r); j < r; ++j) {
                        const int32_t v = (x[static_cast<size_t>(j)] + 100) % 100;
                        code[4 * j + 1] = static_cast<char>('0' + v / 10);
                        code[4 * j + 2] = static_cast<char>('0' + v % 10);
                    }
                }
                const uint64_t at = static_cast<uint64_t>(first) * line;
                combi.writeAt(at, text.data(), text.size());
                groups.writeAt(groupsAt + at, text.data(), text.size());
                done += n;
                if (std::this_thread::get_id() == caller && goOn && !goOn(done)) stopped = true;
            });
            if (stopped) break;
            combi.commit();
            untPermutCombi::X = subsetAt(NOAUX, r, codes - 1);
            untPermutCombi::ACTUALCOUNT = static_cast<int32_t>(codes);
        }
        groupsAt += static_cast<uint64_t>(codes) * line;
    }
    rtl::deleteFile(untPermutCombi::COMBIFILE);  // never created when there are no maps
    if (stopped) return -1;
    groups.commit();
    return done;
}

int64_t combinationCount(int32_t NOAUX) { return NOAUX >= 1 && NOAUX <= 62 ? (int64_t{1} << NOAUX) - 1 : 0; }

std::string combinationAt(int32_t NOAUX, int64_t index) {
    if (index < 0 || index >= combinationCount(NOAUX)) return {};
    // the size: all subsets of one map come first, then those of two, ...
    int32_t r = 1;
    for (int64_t c; index >= (c = untPermutCombi::binomial(NOAUX, r)); ++r) index -= c;
    const std::vector<int32_t> x = subsetAt(NOAUX, r, index);
    return untPermutCombi::combinationCode(x.data(), r);
}

std::vector<std::string> PERMUTATIES(int32_t NOAUX) {
    std::vector<std::string> list;
    writeCombinations(NOAUX, [&list](const std::string& code) { list.push_back(code); });
    return list;
}

int64_t combinationIndex(int32_t NOAUX, uint32_t maps) {
    const int32_t r = __builtin_popcount(maps);
    int64_t index = 0;
    for (int32_t k = 1; k < r; ++k) index += untPermutCombi::binomial(NOAUX, k);
    // within the size: the subsets that come before, member by member
    int32_t from = 1, k = 0;
    for (int32_t v = 1; v <= NOAUX; ++v) {
        if (!(maps & (1u << v))) continue;
        for (int32_t u = from; u < v; ++u) index += untPermutCombi::binomial(NOAUX - u, r - k - 1);
        from = v + 1;
        ++k;
    }
    return index;
}

void CombinationWalker::startAt(int64_t index) {
    int32_t r = 1;
    for (int64_t c; r <= n_ && index >= (c = untPermutCombi::binomial(n_, r)); ++r) index -= c;
    r_ = r;
    oneSize_ = false;
    fresh_ = r <= n_;
    if (fresh_) x_ = subsetAt(n_, r, index);
}

void CombinationWalker::startSize(int32_t r) {
    r_ = r;
    oneSize_ = true;
    untPermutCombi::firstSubset(x_, r);
    fresh_ = r >= 1 && r <= n_;
}

bool CombinationWalker::next(uint32_t& maps) {
    if (!fresh_) {
        if (!untPermutCombi::nextSubset(x_.data(), n_, r_)) {
            if (oneSize_ || r_ >= n_) return false;
            startSize(r_ + 1);
            oneSize_ = false;
        }
    }
    fresh_ = false;
    maps = 0;
    for (int32_t v : x_) maps |= 1u << v;
    return true;
}

}  // namespace untmain
