#include "core/variogram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"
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
    std::unique_ptr<char[]> own;  // the block's lines when the caller writes them
    size_t textLen = 0;

    // With `direct`, the lines go straight to their place in that file, a piece at a time, and
    // textLen is left 0; else they stay in `text` for the caller to write in order. text has room
    // for the block's lines. Writes to one file go one at a time in the system anyway: a block
    // that finds the file busy goes on with its lines instead of waiting.
    void fill(const float* X, const float* Y, const float* R, size_t m, const LagBounds& lb, char* text,
              rtl::BlockFile* direct) {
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
                if (a + 1 == a1) {
                    direct->writeAt(offset, start, n);
                } else if (n < kPiece || !direct->tryWriteAt(offset, start, n)) {
                    continue;
                }
                offset += n;
                p = start;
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

}  // namespace

void expVariogram(const Grids& grids, const PointsState& points, VariogramState& s, int32_t nrLags, double lagSize,
                  const std::string& pairFile, ui::Status& status, ui::Services& services, int threads) {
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
    const int32_t n = std::clamp<int32_t>(points.NRDATA, 0, MAXNODATA);
    const float nodata = grids.AUXGRIDDATA[1].NO_DATA;
    std::vector<float> X, Y, R;
    X.reserve(static_cast<size_t>(n));
    Y.reserve(static_cast<size_t>(n));
    R.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        if (points.VARDATA(3, i) == nodata) continue;
        X.push_back(points.VARDATA(1, i));
        Y.push_back(points.VARDATA(2, i));
        R.push_back(points.VARDATA(3, i));
    }
    const size_t m = X.size();
    const std::vector<std::pair<size_t, size_t>> cuts = cutRows(m, kBlockPairs);

    // Lines of one length have their place in the file known ahead: the blocks write them there
    // themselves and hold only their sums, so every block has a slot and the threads run ahead
    // freely, each with its own room for lines. Otherwise the lines go out here in pair order,
    // from a few slots with room for them, which bounds how far the threads run ahead.
    const bool fixed = fixedLines(X, Y, R);
    size_t textRoom = 0;
    for (const auto& c : cuts) {
        const size_t pairs = (c.second - c.first) * (2 * m - c.first - c.second + 1) / 2;
        textRoom = std::max(textRoom, pairs * (fixed ? kFixedLine : kMaxLine));
    }
    constexpr size_t kMostThreadsWithText = 16;
    const size_t used = std::min(rtl::threadCount(threads), fixed ? cuts.size() + 1 : kMostThreadsWithText);

    // Progress after every point whose rows are all done.
    int lastPercent = -1;
    int32_t point = 1;  // the next point to report
    size_t a = 0;       // its index among the points with a residual
    size_t rowsDone = 0;
    const auto report = [&] {
        for (; point <= n && (points.VARDATA(3, point) == nodata || a < rowsDone); ++point) {
            if (points.VARDATA(3, point) != nodata) ++a;
            const int percent = static_cast<int>(rtl::roundHalfEven(static_cast<double>(point) * 100.0 / n));
            if (percent != lastPercent) {
                status.progress(percent);
                lastPercent = percent;
            }
            services.processEvents();
        }
    };
    report();
    {
        std::vector<std::unique_ptr<char[]>> threadText(fixed ? used : 0);
        rtl::OrderedRing<Block> ring(used - 1, fixed ? cuts.size() : std::min(cuts.size(), 2 * used),
                                     [&](Block& b, size_t t) {
                                         char* text = b.own.get();
                                         if (fixed) {
                                             if (!threadText[t]) threadText[t].reset(new char[textRoom]);
                                             text = threadText[t].get();
                                         }
                                         b.fill(X.data(), Y.data(), R.data(), m, lb, text, fixed ? &out : nullptr);
                                     });
        size_t next = 0;  // the next block to fill
        uint64_t written = 0;
        rtl::runInOrder(
            ring,
            [&](Block& b) {
                if (next == cuts.size()) return false;
                b.a0 = cuts[next].first;
                b.a1 = cuts[next].second;
                ++next;
                if (!fixed && !b.own) b.own.reset(new char[textRoom]);
                return true;
            },
            [&](const Block& b) {
                // The block's sums join the lag sums in block order.
                if (!fixed) {
                    out.writeAt(written, b.own.get(), b.textLen);
                    written += b.textLen;
                }
                for (int32_t k = 1; k <= lb.L; ++k) {
                    count[k] += b.sums.count[k];
                    sumD[k] += b.sums.dist[k];
                    sumS[k] += b.sums.sq[k];
                }
                rowsDone = b.a1;
                report();
            });
    }
    report();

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
