#include "core/regscreen.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/reportfile.h"
#include "core/selection.h"
#include "regression/regress.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"

namespace untmain {

float reportResidualError(double s, std::string& text) {
    text.assign("=");
    rtl::appendFixed64(text, s, 10, 8);
    return static_cast<float>(keyNumber(text));
}

bool failsCp(double s, int32_t n, int32_t p, float sigma2, float cpcrit, std::string& text) {
    ReportNumbers q;
    q.p = p;
    q.n = n;
    const float sr = reportResidualError(s, text);
    q.s2 = sr * sr;
    q.sse = static_cast<float>(q.n - q.p) * q.s2;
    return !(mallowsCp(q, sigma2) <= static_cast<float>(q.p) + cpcrit);
}

namespace {

// How the bound works. Let A be the Gram matrix of the centred data of a group of models (rows
// alike), columns scaled to unit length, the target last. A model's residual sum of squares,
// scaled, is the Schur complement S = c - g'G^-1 g of its columns, S = min over x of
// [x; -1]' A [x; -1]. The Cholesky factor computed in double is the exact one of A + E with
// |E_ij| <= eps (forming the Gram: gamma_N; centring and scaling: a few u and the centring
// residue eta; the factorisation: gamma_(k+2)). From the minimum, |S(A + E) - S(A)| <=
// eps (1 + max ||b||_1)^2 with b the coefficients of either problem, and ||b||_1 <= beta =
// k (1 + eps) / (lambda_lo - k eps), lambda_lo a lower bound of the smallest eigenvalue of the
// group's full Gram (its principal submatrices, the models, have none smaller). The driver's own
// figure differs from the exact one by the rounding of its residuals (gamma_(k+3) times a bound
// H of |y| + |b0| + sum |b_j||x_j|, and gamma_N in the sum) and by its solution's error, bounded
// generously from the condition of its power-of-two scaled design (kappa^2 < 1e10 is required,
// far from its rank tolerance N u, so the driver keeps every direction). A model is decided only
// when even the lowest residual sum of squares within both bounds fails the screen, which is
// monotone in the residual error; every other model is fitted.
constexpr double u = 0x1p-53;

double gammaOf(double m) { return m * u / (1.0 - m * u); }

// Eigenvalues of the symmetric k x k matrix a (row-major), by cyclic Jacobi rotations.
std::vector<double> eigenvalues(std::vector<double> a, size_t k) {
    for (int sweep = 0; sweep < 60; ++sweep) {
        double off = 0.0, diag = 0.0;
        for (size_t i = 0; i < k; ++i) {
            diag += a[i * k + i] * a[i * k + i];
            for (size_t j = i + 1; j < k; ++j) off += a[i * k + j] * a[i * k + j];
        }
        if (off <= 1e-36 * diag) break;
        for (size_t p = 0; p + 1 < k; ++p)
            for (size_t q = p + 1; q < k; ++q) {
                const double apq = a[p * k + q];
                if (apq == 0.0) continue;
                const double theta = (a[q * k + q] - a[p * k + p]) / (2.0 * apq);
                const double t = std::fabs(theta) > 1e150 ? 0.5 / theta
                                                          : (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (size_t r = 0; r < k; ++r) {
                    const double arp = a[r * k + p], arq = a[r * k + q];
                    a[r * k + p] = c * arp - s * arq;
                    a[r * k + q] = s * arp + c * arq;
                }
                for (size_t r = 0; r < k; ++r) {
                    const double apr = a[p * k + r], aqr = a[q * k + r];
                    a[p * k + r] = c * apr - s * aqr;
                    a[q * k + r] = s * apr + c * aqr;
                }
            }
    }
    std::vector<double> l(k);
    for (size_t i = 0; i < k; ++i) l[i] = a[i * k + i];
    return l;
}

// The models whose maps with holes are exactly `forced`: the same rows for all of them.
struct Group {
    uint32_t forced = 0;
    std::vector<int32_t> maps;  // map of each column: the forced ones, then the free ones ascending
    size_t nforced = 0;
    int32_t n = 0;              // rows
    size_t kc = 0;              // columns
    std::vector<double> A;      // (kc + 1)^2, scaled centred Gram, target last
    double yy = 0;              // the target's centred sum of squares
    double lambdaLo = 0;        // lower bound of the smallest eigenvalue of the columns' part of A
    double fastScaled = 0;      // eps (1 + beta)^2
    double h = 0;               // bound of || |y| + |b0| + sum |b_j||x_j| ||
    double solution = 0;        // bound of the driver's solution error, squared
    std::vector<double> failFrom;  // by coefficients p: the least residual error that surely fails
    bool ok = false;
};

// Builds the group: rows, Gram, bounds. ok stays false when the design gives no useful bound.
void buildGroup(Group& gr, const ScreenData& d, const std::vector<int32_t>& pts, const std::vector<uint32_t>& holes,
                uint32_t free, float sigma2, float cpcrit) {
    for (int32_t k = 1; k <= d.maps; ++k)
        if (gr.forced & (1u << k)) gr.maps.push_back(k);
    gr.nforced = gr.maps.size();
    for (int32_t k = 1; k <= d.maps; ++k)
        if (free & (1u << k)) gr.maps.push_back(k);
    gr.kc = gr.maps.size();
    std::vector<int32_t> rows;
    for (size_t r = 0; r < pts.size(); ++r)
        if ((holes[r] & gr.forced) == 0) rows.push_back(pts[r]);
    gr.n = static_cast<int32_t>(rows.size());
    const size_t kc = gr.kc, m = kc + 1, N = rows.size();
    if (N < 3 || kc == 0) return;
    const double dn = static_cast<double>(N);

    // centred, scaled columns (target last), with what the bounds need of each
    std::vector<double> z(m * N), mean(m), norm(m), raw(m);
    double eta = 0.0;
    for (size_t c = 0; c < m; ++c) {
        const size_t k = c < kc ? static_cast<size_t>(gr.maps[c]) : 0;
        double* col = z.data() + c * N;
        double s = 0.0, big = 0.0, r2 = 0.0;
        for (size_t r = 0; r < N; ++r) {
            col[r] = d.values[static_cast<size_t>(rows[r] - 1) * d.stride + k];
            s += col[r];
            big = std::max(big, std::fabs(col[r]));
            r2 += col[r] * col[r];
        }
        double mu = s / dn, t = 0.0;
        for (size_t r = 0; r < N; ++r) t += col[r] - mu;
        mu += t / dn;
        double ss = 0.0;
        for (size_t r = 0; r < N; ++r) {
            col[r] = col[r] - mu;
            ss += col[r] * col[r];
        }
        const double nrm = std::sqrt(ss);
        if (!(nrm > 0.0) || !std::isfinite(nrm)) return;  // a constant column: singular models
        for (size_t r = 0; r < N; ++r) col[r] /= nrm;
        mean[c] = mu;
        norm[c] = nrm;
        raw[c] = std::sqrt(r2);
        // the rounding of each difference, and the mean left in the column by the rounding of the sums
        eta = std::max(eta, (2.0 * u + gammaOf(dn)) * std::sqrt(dn) * (big + std::fabs(mu)) / nrm);
    }
    gr.yy = norm[kc] * norm[kc];
    gr.A.assign(m * m, 0.0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            const double *a = z.data() + i * N, *b = z.data() + j * N;
            for (size_t r = 0; r < N; ++r) s += a[r] * b[r];
            gr.A[i * m + j] = gr.A[j * m + i] = s;
        }
    const double dk = static_cast<double>(kc);
    const double eps = 1.05 * (gammaOf(dn) + 4.0 * u + 2.0 * eta + eta * eta) + 1.05 * gammaOf(dk + 2.0);

    std::vector<double> G(kc * kc);
    for (size_t i = 0; i < kc; ++i)
        for (size_t j = 0; j < kc; ++j) G[i * kc + j] = gr.A[i * m + j];
    const std::vector<double> lg = eigenvalues(G, kc);
    gr.lambdaLo = *std::min_element(lg.begin(), lg.end()) - dk * eps - 10.0 * dk * dk * u;
    if (!(gr.lambdaLo > 4.0 * dk * eps) || !(gr.lambdaLo > 1e-8)) return;
    const double beta = dk * (1.0 + eps) / (gr.lambdaLo - dk * eps);
    gr.fastScaled = eps * (1.0 + beta) * (1.0 + beta);

    // the driver's design: the constant and the columns, each scaled by a power of two
    std::vector<double> B(m * m);
    {
        std::vector<double> x(m * N);
        for (size_t r = 0; r < N; ++r) x[r] = 1.0;
        for (size_t c = 0; c < kc; ++c) {
            double* col = x.data() + (c + 1) * N;
            double big = 0.0;
            for (size_t r = 0; r < N; ++r) {
                col[r] = d.values[static_cast<size_t>(rows[r] - 1) * d.stride + static_cast<size_t>(gr.maps[c])];
                big = std::max(big, std::fabs(col[r]));
            }
            int e = 0;
            std::frexp(big, &e);  // big in [2^(e-1), 2^e)
            for (size_t r = 0; r < N; ++r) col[r] = std::ldexp(col[r], 1 - e);
        }
        for (size_t i = 0; i < m; ++i)
            for (size_t j = 0; j <= i; ++j) {
                double s = 0.0;
                const double *a = x.data() + i * N, *b = x.data() + j * N;
                for (size_t r = 0; r < N; ++r) s += a[r] * b[r];
                B[i * m + j] = B[j * m + i] = s;
            }
    }
    const std::vector<double> lb = eigenvalues(B, m);
    const double top = *std::max_element(lb.begin(), lb.end());
    const double low = *std::min_element(lb.begin(), lb.end()) - 10.0 * static_cast<double>(m * m) * u * top;
    if (!(low > 1e-10 * top)) return;
    const double kappa2 = top / low;

    double xm = 0.0, xr = 0.0;
    for (size_t c = 0; c < kc; ++c) {
        xm = std::max(xm, std::fabs(mean[c]) / norm[c]);
        xr = std::max(xr, raw[c] / norm[c]);
    }
    const double ny = norm[kc];
    gr.h = 1.01 * (raw[kc] + std::sqrt(dn) * (std::fabs(mean[kc]) + beta * ny * xm) + beta * ny * xr);
    const double sol = 100.0 * (dn + dk) * u * kappa2 * (gr.h + raw[kc]);
    gr.solution = sol * sol;

    // by p, the least residual error that surely fails (the screen is monotone in it)
    std::string text;
    gr.failFrom.assign(kc + 2, std::numeric_limits<double>::infinity());
    for (size_t p = 2; p <= kc + 1 && static_cast<int32_t>(p) < gr.n; ++p) {
        const auto P = static_cast<int32_t>(p);
        double hi = 1e15;
        if (!failsCp(hi, gr.n, P, sigma2, cpcrit, text)) continue;
        if (failsCp(0.0, gr.n, P, sigma2, cpcrit, text)) {
            gr.failFrom[p] = 0.0;
            continue;
        }
        // bisection on the bit patterns of positive doubles, which order as the values
        uint64_t lo = 0, hib;
        std::memcpy(&hib, &hi, sizeof hib);
        while (hib - lo > 1) {
            const uint64_t mid = lo + (hib - lo) / 2;
            double v;
            std::memcpy(&v, &mid, sizeof v);
            if (failsCp(v, gr.n, P, sigma2, cpcrit, text))
                hib = mid;
            else
                lo = mid;
        }
        std::memcpy(&hi, &hib, sizeof hi);
        gr.failFrom[p] = hi;
    }
    gr.ok = true;
}

// Walks the models of a group from a prefix of columns, growing the Cholesky factor one column
// at a time, and marks those that surely fail.
class Walker {
public:
    Walker(const Group& g, std::vector<uint8_t>& out) : g_(g), out_(out), m_(g.kc + 1) {
        R_.assign(m_ * m_, 0.0);
        z_.assign(m_, 0.0);
        rss_.assign(m_ + 1, 0.0);
        cols_.reserve(m_);
    }

    // The models of the forced columns and the free prefix; the whole subtree after it when grow.
    void run(const std::vector<size_t>& prefix, bool grow) {
        cols_.clear();
        rss_[0] = g_.A[m_ * m_ - 1];
        maps_ = 0;
        for (size_t c = 0; c < g_.nforced; ++c)
            if (!push(c)) return;
        for (size_t c : prefix)
            if (!push(c)) return;
        if (!cols_.empty()) decide();
        if (grow) extend(prefix.empty() ? g_.nforced : prefix.back() + 1);
    }

private:
    void extend(size_t from) {
        for (size_t c = from; c < g_.kc; ++c) {
            if (!push(c)) continue;  // no decision for it nor for the models that hold it
            decide();
            extend(c + 1);
            pop(c);
        }
    }

    bool push(size_t c) {
        const size_t d = cols_.size();
        double* rc = R_.data() + d * m_;  // column d of R: rows 0..d
        double s2 = 0.0, zs = 0.0;
        for (size_t i = 0; i < d; ++i) {
            double v = g_.A[cols_[i] * m_ + c];
            const double* ri = R_.data() + i * m_;
            for (size_t j = 0; j < i; ++j) v -= ri[j] * rc[j];
            v /= ri[i];
            rc[i] = v;
            s2 += v * v;
            zs += v * z_[i];
        }
        const double d2 = g_.A[c * m_ + c] - s2;
        if (!(d2 > 0.5 * g_.lambdaLo)) return false;
        rc[d] = std::sqrt(d2);
        z_[d] = (g_.A[c * m_ + m_ - 1] - zs) / rc[d];
        rss_[d + 1] = rss_[d] - z_[d] * z_[d];
        cols_.push_back(c);
        maps_ |= 1u << g_.maps[c];
        return true;
    }
    void pop(size_t c) {
        cols_.pop_back();
        maps_ &= ~(1u << g_.maps[c]);
    }

    void decide() {
        const size_t k = cols_.size();
        const auto p = static_cast<int32_t>(k) + 1;
        if (!(p < g_.n)) return;  // too few observations: skipped by the run
        const double fail = g_.failFrom[static_cast<size_t>(p)];
        if (!std::isfinite(fail)) return;
        const double rss = rss_[k] * g_.yy;
        const double er = gammaOf(static_cast<double>(k) + 3.0) * g_.h;
        const double spread = g_.fastScaled * g_.yy + 2.0 * std::sqrt(std::max(rss, 0.0)) * er + er * er + g_.solution;
        const double lo = (rss - spread) * (1.0 - 2.0 * gammaOf(static_cast<double>(g_.n)));
        if (!(lo > 0.0)) return;
        const double s = std::sqrt(lo / static_cast<double>(g_.n - p)) * (1.0 - 8.0 * u);
        if (s >= fail) out_[maps_ >> 1] = 1;
    }

    const Group& g_;
    std::vector<uint8_t>& out_;
    size_t m_;
    std::vector<double> R_, z_, rss_;
    std::vector<size_t> cols_;
    uint32_t maps_ = 0;
};

}  // namespace

std::vector<uint8_t> surelyFailing(const ScreenData& d, float sigma2, float cpcrit, int threads,
                                   const std::function<bool()>& goOn) {
    const int32_t nm = d.maps;
    if (nm < 1 || nm > 26 || nm + 1 > regress::MULFITMAXPAR || !(sigma2 > 0.0f) || !std::isfinite(sigma2)) return {};
    const uint32_t full = ((1u << nm) - 1u) << 1;
    std::vector<int32_t> pts;
    std::vector<uint32_t> holes;
    uint32_t H = 0;
    for (int32_t i = 1; i <= d.points; ++i) {
        const uint32_t b0 = d.bad[i - 1];
        if (b0 & d.unusable) continue;
        const uint32_t b = b0 & full;
        if (b == full) continue;  // no model uses it
        for (int32_t k = 0; k <= nm; ++k) {
            if (k > 0 && (b & (1u << k))) continue;
            const size_t at = static_cast<size_t>(i - 1) * d.stride + static_cast<size_t>(k);
            if (!d.readable[at] || !std::isfinite(d.values[at])) return {};  // such runs fail: fit them
        }
        pts.push_back(i);
        holes.push_back(b);
        H |= b;
    }
    if (__builtin_popcount(H) > 10) return {};

    std::vector<uint32_t> forced;
    for (uint32_t g = H;; g = (g - 1) & H) {
        forced.push_back(g);
        if (g == 0) break;
    }
    std::vector<Group> groups(forced.size());
    const size_t nthreads = static_cast<size_t>(std::max(threads, 1));
    rtl::forEachIndex(nthreads, groups.size(), [&](size_t i) {
        groups[i].forced = forced[i];
        buildGroup(groups[i], d, pts, holes, full & ~H, sigma2, cpcrit);
    });

    // tasks: a group and a prefix of up to three free columns; a full-length prefix takes its subtree
    struct Task {
        size_t group;
        std::vector<size_t> prefix;
        bool grow;
    };
    std::vector<Task> tasks;
    // split deep enough for the threads to share one large group; many groups share by themselves
    const size_t kDepth = groups.size() > 8 ? 1 : 3;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        if (!g.ok) continue;
        const size_t nf = g.kc - g.nforced;
        std::vector<size_t> prefix;
        const size_t depth = std::min(kDepth, nf);
        // every prefix of length 0..depth, in lexicographic order
        auto add = [&](auto&& self, size_t from) -> void {
            tasks.push_back({gi, prefix, prefix.size() == depth});
            if (prefix.size() == depth) return;
            for (size_t c = from; c < g.kc; ++c) {
                prefix.push_back(c);
                self(self, c + 1);
                prefix.pop_back();
            }
        };
        add(add, g.nforced);
    }
    std::vector<uint8_t> out(size_t{1} << nm, 0);
    // goOn is asked on this thread after each task it takes; false: the others take no more
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> stopped{goOn && !goOn()};
    rtl::forEachIndex(nthreads, tasks.size(), [&](size_t t) {
        if (stopped) return;
        Walker w(groups[tasks[t].group], out);
        w.run(tasks[t].prefix, tasks[t].grow);
        if (goOn && std::this_thread::get_id() == caller && !goOn()) stopped = true;
    });
    if (stopped) return {};
    return out;
}

}  // namespace untmain
