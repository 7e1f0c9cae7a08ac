#include "core/variogram.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

CriteriumLabel criterium(const AUXGRIDREC& grid1, int32_t nrLags, double lagSize) {
    const float half =
        std::min(static_cast<float>(grid1.NCOLS) * grid1.CELLSIZE, static_cast<float>(grid1.NROWS) * grid1.CELLSIZE) *
        0.5f;
    const float actual = static_cast<float>(static_cast<double>(nrLags) * lagSize);
    CriteriumLabel l;
    l.caption = rtl::fmtInt(nrLags) + "*" + rtl::trim(rtl::fmtFixed64(lagSize, 7, 2)) + "=" +
                rtl::trim(rtl::fmtFixed32(actual, 10, 2)) + "; should be <=" + rtl::trim(rtl::fmtFixed32(half, 10, 2));
    l.color = actual > half ? clRed : clBlack;
    return l;
}

namespace {

// Longest pair line: two number texts (at most 24 characters each), a blank, CR LF.
constexpr size_t kMaxLine = 24 + 1 + 24 + 2;
// The line of two finite numbers: their texts are 16 characters each.
constexpr size_t kFixedLine = 16 + 1 + 16 + 2;
// Lines a block that writes its own lines offers to the file at a time.
constexpr size_t kPiece = size_t{1} << 18;

// True when every pair of the points has a finite distance and squared difference, so that every
// line has the fixed length: all values finite and small enough that no square overflows.
bool fixedLines(const std::vector<float>& X, const std::vector<float>& Y, const std::vector<float>& R) {
    const auto small = [](const std::vector<float>& v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return std::fabs(x) <= 1e18f; });
    };
    return small(X) && small(Y) && small(R);
}

// Lag k holds ub[k-1] < d <= ub[k]; the bounds carry the rounding of repeated 32-bit addition.
struct LagBounds {
    float ub[MAXNOVARCLASSES + 1];
    int32_t L = 0;
    float perLag = 0.0f;

    // The lag of distance d, or 0 when d is in none.
    // Without branches on d in the usual case: distances come in no order.
    int32_t lagOf(float d) const {
        if (L < 1) return 0;
        float x = d * perLag;
        x = x >= 0.0f ? x : 0.0f;  // also when not a number
        x = x <= static_cast<float>(L) ? x : static_cast<float>(L);
        int32_t k = std::min(static_cast<int32_t>(x) + 1, L);
        while (k > 1 && d <= ub[k - 1]) --k;
        while (k < L && d > ub[k]) ++k;
        const bool in = (ub[k - 1] < d) & (d <= ub[k]);
        return in ? k : 0;
    }
};

// The pair file when the blocks write their own lines. Writes to one file go one at a time in
// the system anyway; a block that finds the gate taken goes on with its lines instead of waiting.
struct DirectFile {
    rtl::BlockFile& file;
    std::mutex gate;
};

// Pair count and the sums of distance and squared difference per lag (slot 0: pairs in no lag).
struct LagSums {
    int64_t count[MAXNOVARCLASSES + 1];
    double dist[MAXNOVARCLASSES + 1], sq[MAXNOVARCLASSES + 1];
};

// Pairs per block: fixed, so that the blocks and with them the sums are the same for any number
// of threads.
constexpr size_t kBlockPairs = size_t{1} << 15;

// Consecutive rows a0..a1-1 of the pair triangle: their pair lines and their lag sums, summed in
// pair order.
struct Block {
    size_t a0 = 0, a1 = 0;
    LagSums sums;
    char* text = nullptr;
    size_t textLen = 0;
    bool ready = false;

    // With `direct`, the lines go straight to their place in that file, a piece at a time, and
    // textLen is left 0; else they stay in text for the caller to write in order. text has room
    // for the block's lines.
    void fill(const float* X, const float* Y, const float* R, size_t m, const LagBounds& lb,
              DirectFile* direct) {
        char* const start = text;
        char* p = start;
        uint64_t offset = (a0 * m - a0 * (a0 - 1) / 2) * kFixedLine;  // lines of the rows before a0
        const size_t L = static_cast<size_t>(lb.L) + 1;
        std::fill(sums.count, sums.count + L, int64_t{0});
        std::fill(sums.dist, sums.dist + L, 0.0);
        std::fill(sums.sq, sums.sq + L, 0.0);
        for (size_t a = a0; a < a1; ++a) {
            const float xi = X[a], yi = Y[a], ri = R[a];
            for (size_t b = a; b < m; ++b) {
                const float dx = xi - X[b];
                const float dy = yi - Y[b];
                const float d = std::sqrt(dx * dx + dy * dy);
                const float dr = ri - R[b];
                const float s2 = dr * dr;
                p = rtl::writeF32(p, d);
                *p++ = ' ';
                p = rtl::writeF32(p, s2);
                p[0] = '\r';
                p[1] = '\n';
                p += 2;
                const int32_t k = lb.lagOf(d);
                ++sums.count[k];
                sums.dist[k] += d;
                sums.sq[k] += s2;
            }
            if (direct) {
                const size_t n = static_cast<size_t>(p - start);
                const bool last = a + 1 == a1;
                if (last || (n >= kPiece && direct->gate.try_lock())) {
                    if (last) direct->gate.lock();
                    std::lock_guard<std::mutex> g(direct->gate, std::adopt_lock);
                    direct->file.writeAt(offset, start, n);
                    offset += n;
                    p = start;
                }
            }
        }
        textLen = static_cast<size_t>(p - start);
    }
};

// Rows of m points cut into blocks of about `target` pairs (at least one row each).
std::vector<std::pair<size_t, size_t>> cutRows(size_t m, size_t target) {
    std::vector<std::pair<size_t, size_t>> cuts;
    size_t a0 = 0, pairs = 0;
    for (size_t a = 0; a < m; ++a) {
        pairs += m - a;
        if (pairs >= target || a + 1 == m) {
            cuts.emplace_back(a0, a + 1);
            a0 = a + 1;
            pairs = 0;
        }
    }
    return cuts;
}

// Blocks computed by worker threads; the owner takes them in order. Blocks that write their own
// lines hold only their sums, so the workers run ahead freely; blocks whose lines the owner
// writes use a ring of slots with room for the lines, which bounds how far they run ahead.
class BlockPipe {
public:
    BlockPipe(const std::vector<std::pair<size_t, size_t>>& cuts, const float* X, const float* Y, const float* R,
              size_t m, const LagBounds& lb, DirectFile* direct, unsigned threads)
        : cuts_(cuts), X_(X), Y_(Y), R_(R), m_(m), lb_(lb), direct_(direct) {
        constexpr size_t kRing = 32;
        size_t workers = threads > 1 ? std::min<size_t>(threads, cuts_.size()) : 0;
        if (!direct_) workers = std::min(workers, kRing / 2);
        for (const auto& c : cuts_) {
            const size_t pairs = (c.second - c.first) * (2 * m_ - c.first - c.second + 1) / 2;
            textRoom_ = std::max(textRoom_, pairs * (direct_ ? kFixedLine : kMaxLine));
        }
        if (direct_) {
            slots_.resize(cuts_.size());
            if (!workers) own_.reset(new char[textRoom_]);
        } else {
            slots_.resize(std::min(cuts_.size(), workers ? 2 * workers : 1));
            for (size_t i = 0; i < slots_.size(); ++i) texts_.emplace_back(new char[textRoom_]);
            for (size_t i = 0; i < slots_.size(); ++i) slots_[i].text = texts_[i].get();
        }
        for (size_t t = 0; t < workers; ++t) pool_.emplace_back([this] { work(); });
    }
    ~BlockPipe() {
        {
            std::lock_guard<std::mutex> g(mu_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : pool_) t.join();
    }
    BlockPipe(const BlockPipe&) = delete;
    BlockPipe& operator=(const BlockPipe&) = delete;

    // Block c (taken in order 0, 1, ...), filled; valid until release().
    Block& take(size_t c) {
        Block& b = slots_[c % slots_.size()];
        if (pool_.empty()) {
            setRows(b, c);
            if (direct_) b.text = own_.get();
            b.fill(X_, Y_, R_, m_, lb_, direct_);
            return b;
        }
        std::unique_lock<std::mutex> lk(mu_);
        done_.wait(lk, [&] { return b.ready || error_; });
        if (error_) std::rethrow_exception(error_);
        return b;
    }
    void release(size_t c) {
        if (pool_.empty()) return;
        {
            std::lock_guard<std::mutex> g(mu_);
            slots_[c % slots_.size()].ready = false;
            released_ = c + 1;
        }
        wake_.notify_all();
    }

private:
    void setRows(Block& b, size_t c) const {
        b.a0 = cuts_[c].first;
        b.a1 = cuts_[c].second;
    }
    void work() {
        std::unique_ptr<char[]> mine;
        std::unique_lock<std::mutex> lk(mu_);
        for (;;) {
            wake_.wait(lk, [&] { return stop_ || (next_ < cuts_.size() && next_ < released_ + slots_.size()); });
            if (stop_) return;
            const size_t c = next_++;
            Block& b = slots_[c % slots_.size()];
            setRows(b, c);
            lk.unlock();
            std::exception_ptr error;
            try {
                if (direct_) {
                    if (!mine) mine.reset(new char[textRoom_]);
                    b.text = mine.get();
                }
                b.fill(X_, Y_, R_, m_, lb_, direct_);
            } catch (...) {
                error = std::current_exception();
            }
            lk.lock();
            if (error && !error_) error_ = error;
            b.ready = true;
            done_.notify_all();
            if (next_ >= cuts_.size()) return;
        }
    }

    const std::vector<std::pair<size_t, size_t>>& cuts_;
    const float *X_, *Y_, *R_;
    size_t m_;
    const LagBounds& lb_;
    DirectFile* direct_;
    size_t textRoom_ = 0;
    std::vector<Block> slots_;
    std::vector<std::unique_ptr<char[]>> texts_;
    std::unique_ptr<char[]> own_;
    std::mutex mu_;
    std::condition_variable wake_, done_;
    size_t next_ = 0, released_ = 0;
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> pool_;
};

}  // namespace

void expVariogram(State& s, int32_t nrLags, double lagSize, const std::string& pairFile, ui::Status& status,
                  ui::Services& services, unsigned threads) {
    s.NOLAGS = std::clamp<int32_t>(nrLags, 0, MAXNOVARCLASSES);
    s.LAGWIDTH = static_cast<float>(lagSize);
    s.MAXLAG = static_cast<float>(s.NOLAGS) * s.LAGWIDTH;
    status.status("Estimating experimental variogram");

    rtl::BlockFile out(pairFile);

    LagBounds lb;
    lb.L = s.NOLAGS;
    lb.ub[0] = 0.0f;
    {
        float c = 0.0f;
        for (int32_t k = 1; k <= lb.L; ++k) {
            s.LAGS(1, k) = c;
            s.LAGS(2, k) = c + s.LAGWIDTH;
            c = c + s.LAGWIDTH;
            lb.ub[k] = s.LAGS(2, k);
        }
    }
    lb.perLag = s.LAGWIDTH > 0.0f ? 1.0f / s.LAGWIDTH : 0.0f;
    int64_t count[MAXNOVARCLASSES + 1] = {};
    double sumD[MAXNOVARCLASSES + 1] = {};
    double sumS[MAXNOVARCLASSES + 1] = {};

    // Points with a residual, in their order.
    const int32_t n = std::clamp<int32_t>(s.NRDATA, 0, MAXNODATA);
    const float nodata = s.AUXGRIDDATA[1].NO_DATA;
    std::vector<float> X, Y, R;
    X.reserve(static_cast<size_t>(n));
    Y.reserve(static_cast<size_t>(n));
    R.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        if (s.VARDATA(3, i) == nodata) continue;
        X.push_back(s.VARDATA(1, i));
        Y.push_back(s.VARDATA(2, i));
        R.push_back(s.VARDATA(3, i));
    }
    const size_t m = X.size();
    if (threads == 0) threads = 1;

    const std::vector<std::pair<size_t, size_t>> cuts = cutRows(m, kBlockPairs);

    {
        // Lines of one length have their place in the file known ahead: the blocks write them
        // there themselves. Otherwise the lines go out here in pair order.
        const bool fixed = fixedLines(X, Y, R);
        uint64_t written = 0;
        DirectFile direct{out, {}};
        BlockPipe pipe(cuts, X.data(), Y.data(), R.data(), m, lb, fixed ? &direct : nullptr, threads);
        int lastPercent = -1;
        size_t a = 0;     // index of point i among those with a residual
        size_t next = 0;  // next block to take
        size_t rowsDone = 0;
        for (int32_t i = 1; i <= n; ++i) {
            if (s.VARDATA(3, i) != nodata) {
                while (a >= rowsDone) {
                    // The block's sums join the lag sums in block order.
                    const Block& b = pipe.take(next);
                    if (!fixed) {
                        out.writeAt(written, b.text, b.textLen);
                        written += b.textLen;
                    }
                    for (int32_t k = 1; k <= lb.L; ++k) {
                        count[k] += b.sums.count[k];
                        sumD[k] += b.sums.dist[k];
                        sumS[k] += b.sums.sq[k];
                    }
                    rowsDone = b.a1;
                    pipe.release(next);
                    ++next;
                }
                ++a;
            }
            const int percent = static_cast<int>(rtl::roundHalfEven(static_cast<double>(i) * 100.0 / n));
            if (percent != lastPercent) {
                status.progress(percent);
                lastPercent = percent;
            }
            services.processEvents();
        }
    }

    for (int32_t k = 1; k <= lb.L; ++k) {
        if (count[k] > 0) {
            const double c = static_cast<double>(count[k]);
            s.VARIOGRAM(1, k) = static_cast<float>(sumD[k] / c);
            s.VARIOGRAM(2, k) = static_cast<float>(c);
            s.VARIOGRAM(3, k) = static_cast<float>(0.5 * sumS[k] / c);
        } else {
            s.VARIOGRAM(1, k) = 0.0f;
            s.VARIOGRAM(2, k) = 0.0f;
            s.VARIOGRAM(3, k) = 0.0f;
        }
    }
    out.commit();
}

}  // namespace untmain
