#include "core/variogram.h"

#include <algorithm>
#include <cmath>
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

// Pair lines go out in chunks of about a megabyte.
class PairWriter {
public:
    explicit PairWriter(const std::string& name) : f_(name), buf_(kChunk + kLine + 1) {}
    char* pos() { return p_; }
    void advance(char* p) {
        p_ = p;
        if (p_ - buf_.data() >= kChunk) flush();
    }
    void close() {
        flush();
        f_.close();
    }

private:
    static constexpr ptrdiff_t kChunk = 1 << 20;
    static constexpr ptrdiff_t kLine = 64;
    void flush() {
        *p_ = '\0';  // pair texts hold no NUL
        f_.write(buf_.data());
        p_ = buf_.data();
    }
    rtl::TextWriter f_;
    std::vector<char> buf_;
    char* p_ = buf_.data();
};

}  // namespace

void EXPVARIOGRAM(State& s, int32_t nrLags, double lagSize, const std::string& pairFile, ui::Status& status,
                  ui::Services& services) {
    s.NOLAGS = std::clamp<int32_t>(nrLags, 0, MAXNOVARCLASSES);
    s.LAGWIDTH = static_cast<float>(lagSize);
    s.MAXLAG = static_cast<float>(s.NOLAGS) * s.LAGWIDTH;
    status.status("Estimating experimental variogram");

    PairWriter out(pairFile);

    const int32_t L = s.NOLAGS;
    // ub[k-1] < d <= ub[k] is lag k; the bounds carry the rounding of repeated 32-bit addition.
    float ub[MAXNOVARCLASSES + 1];
    ub[0] = 0.0f;
    {
        float c = 0.0f;
        for (int32_t k = 1; k <= L; ++k) {
            s.LAGS(1, k) = c;
            s.LAGS(2, k) = c + s.LAGWIDTH;
            c = c + s.LAGWIDTH;
            ub[k] = s.LAGS(2, k);
        }
    }
    const float top = ub[L];
    const float perLag = s.LAGWIDTH > 0.0f ? 1.0f / s.LAGWIDTH : 0.0f;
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

    int lastPercent = -1;
    size_t a = 0;  // index of point i among those with a residual
    for (int32_t i = 1; i <= n; ++i) {
        if (s.VARDATA(3, i) != nodata) {
            const float xi = X[a], yi = Y[a], ri = R[a];
            for (size_t b = a; b < m; ++b) {
                const float dx = xi - X[b];
                const float dy = yi - Y[b];
                const float d = std::sqrt(dx * dx + dy * dy);
                const float dr = ri - R[b];
                const float sq = dr * dr;
                char* p = rtl::writeF32(out.pos(), d);
                *p++ = ' ';
                p = rtl::writeF32(p, sq);
                p[0] = '\r';
                p[1] = '\n';
                out.advance(p + 2);
                if (d > 0.0f && d <= top) {
                    int32_t k = static_cast<int32_t>(d * perLag) + 1;
                    k = std::clamp<int32_t>(k, 1, L);
                    while (k > 1 && d <= ub[k - 1]) --k;
                    while (k < L && d > ub[k]) ++k;
                    if (ub[k - 1] < d && d <= ub[k]) {
                        ++count[k];
                        sumD[k] += d;
                        sumS[k] += sq;
                    }
                }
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

    for (int32_t k = 1; k <= L; ++k) {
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
    out.close();
}

}  // namespace untmain
