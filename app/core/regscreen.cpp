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

// How the bound works, model by model. Let A be the Gram matrix of the centred columns of a group
// of models (rows alike), each scaled to unit length, the target last; a model's part of it is
// G (its k columns), g and c (the target). The model's residual sum of squares, scaled by the
// target's yy, is S = c - g'G^-1 g = min over x of [x; -1]' A [x; -1], reached at beta = G^-1 g.
//
// The least residual sum. The walk's Cholesky factor [R z; 0 sqrt(s)] of the model's part, grown
// one column at a time in double, is the exact factor of A + E with |E_ij| <= eps (forming the
// Gram: gamma_N; centring and scaling: a few u and the centring residue eta; the factorisation by
// reciprocal pivots: gamma_(k+3)). From the minimum, S >= s - eps (1 + ||beta||_1)^2. The walk
// keeps the trace t of (R'R)^-1 = ||R^-1||_F^2, column by column as t += (1 + ||R^-1 r||^2) / d
// for a column r of R with pivot d (back-substitution, backward error gamma_(k+1) |R|): t only
// grows with the columns. With b' = R^-1 z, ||b'|| <= sqrt(t) ||z|| <= sqrt(t) (1 + eps), and
// ||beta - b'|| <= t ||E|| (1 + ||beta||); near the threshold, the model's own solution b of b'
// (back-substitution, within sqrt(t) gamma_(k+1) ||R||_F ||b|| of b') gives the closer bound.
// These hold with a margin when gamma_(k+1) sqrt(2 k t) and k t eps are small; a column that
// breaks them ends the walk below it: a duplicate map, a full set of indicators or a near sum
// leaves the models that hold it all to the fits, and the others are decided.
//
// The driver's figure. It fits [1, C_j x_j] (C_j the power of two of its column) by the singular
// value road and reports s = sqrt(SSE / (N - rank)), SSE = sum (y - yc)^2 of the residuals it forms
// from its coefficients b^ as yc = b0 + b1 x1 + ... in the maps' own units. Whatever b^ is, the
// exact residuals y - X b^ have at least the least residual sum S yy, so the error of its solution
// can only raise its figure; what can lower it is the rounding of the residuals, at most
// gamma_(k+3) ||h|| with h = |y| + |b0^| + sum |bj^| |xj|, and of their sum, gamma_N.
// ||h|| <= ||y|| + ||b^|| ||D||_F for its design D. Its exact coefficients follow from beta by the
// columns' means and spreads; b^ lies within the usual least-squares bound of them for a backward
// error of 100 (N + k) u ||D|| and the condition kappa of D. D = Q T with Q = [1/sqrt(N), the unit
// centred columns] (Q'Q = diag(1, G)) and T upper triangular with ||T^-1||_F^2 = 1/N +
// sum (mean_j^2 + 1/C_j^2) / spread_j^2 (spread_j the centred norm), so kappa <= ||D||_F ||T^-1||_F /
// sqrt(lambda_min(G)) with lambda_min(G) >= 1/t - k eps. A map far from zero enters only there and
// in ||b^||, both under gamma_(k+3). The singular values move by at most the backward error, so
// with kappa far below the driver's rank tolerance it keeps every direction: p and N - p are those
// of the screen. (A design this well conditioned converges; the walk's means and spreads are taken
// with a margin of 1 %.)
//
// A model is decided only when all this holds and even the least figure within the bounds fails
// the screen, which is monotone in the residual error; every other model is fitted.
constexpr double u = 0x1p-53;

double gammaOf(double m) { return m * u / (1.0 - m * u); }

// The models whose maps with holes are exactly `forced`: the same rows for all of them.
struct Group {
    uint32_t forced = 0;
    std::vector<int32_t> maps;  // map of each column: the forced ones, then the free ones ascending
    size_t nforced = 0;
    int32_t n = 0;              // rows
    size_t kc = 0;              // columns
    std::vector<double> A;      // (kc + 1)^2, scaled centred Gram, target last
    double yy = 0;              // the target's centred sum of squares
    double eps = 0;             // bound of |E_ij|
    // by column: usable (not constant); (mean^2 + 1/C^2) / spread^2; ||C x||^2; (|mean| + 1/C) / spread
    std::vector<uint8_t> usable;
    std::vector<double> tinv, dnorm2, weight;
    double ymean = 0, ynorm = 0, yraw = 0;  // the target's |mean|, centred norm and norm
    double svd = 0;             // the driver's backward error, relative to ||D||
    // the largest condition of D decided: far below 1 / svd and 1 / its rank tolerance (relative
    // to its largest singular value), so that it keeps every direction
    double limit = 0;
    std::vector<double> failFrom;  // by coefficients p: the least residual error that surely fails
    bool ok = false;
};

// Builds the group: rows, Gram, what the bounds need of each column. ok stays false when no
// model of the group can be decided.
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
    std::vector<double> z(m * N);
    gr.usable.assign(kc, 0);
    gr.tinv.assign(kc, 0.0);
    gr.dnorm2.assign(kc, 0.0);
    gr.weight.assign(kc, 0.0);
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
        if (!(nrm > 0.0) || !std::isfinite(nrm) || !std::isfinite(r2)) {
            if (c == kc) return;  // the target: nothing to decide
            std::fill(col, col + N, 0.0);  // a constant map: the models with it are fitted
            continue;
        }
        for (size_t r = 0; r < N; ++r) col[r] /= nrm;
        // the rounding of each difference, and the mean left in the column by the rounding of the sums
        eta = std::max(eta, (2.0 * u + gammaOf(dn)) * std::sqrt(dn) * (big + std::fabs(mu)) / nrm);
        if (c == kc) {
            gr.ymean = std::fabs(mu);
            gr.ynorm = nrm;
            gr.yraw = std::sqrt(r2);
            continue;
        }
        const double scale = regress::powerOfTwoBelow(big);  // the driver's scaling of the column
        const double spread = nrm * scale;
        gr.usable[c] = 1;
        gr.tinv[c] = (mu / nrm) * (mu / nrm) + 1.0 / (spread * spread);
        gr.dnorm2[c] = r2 * scale * scale;
        gr.weight[c] = std::fabs(mu) / nrm + 1.0 / spread;
    }
    gr.yy = gr.ynorm * gr.ynorm;
    gr.A.assign(m * m, 0.0);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = 0.0;
            const double *a = z.data() + i * N, *b = z.data() + j * N;
            for (size_t r = 0; r < N; ++r) s += a[r] * b[r];
            gr.A[i * m + j] = gr.A[j * m + i] = s;
        }
    const double dk = static_cast<double>(kc);
    gr.eps = 1.05 * (gammaOf(dn) + 4.0 * u + 2.0 * eta + eta * eta) + 1.05 * gammaOf(dk + 3.0);
    gr.svd = 100.0 * (dn + dk + 1.0) * u;
    gr.limit = std::min(1e-3 / gr.svd, 0.25 / regress::TOLSVD(gr.n));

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
// Counts the models one thread has screened; every kTick of them it adds them to the shared count
// and, on the calling thread, asks goOn. A stop is seen at the next model.
class Ticker {
public:
    Ticker(std::atomic<int64_t>& done, std::atomic<bool>& stopped, const std::function<bool(int64_t)>* goOn)
        : done_(done), stopped_(stopped), goOn_(goOn) {}
    // n more models screened (or passed over): false once the screen stops.
    bool add(int64_t n) {
        pending_ += n;
        if (pending_ >= kTick) flush();
        return !stopped_.load(std::memory_order_relaxed);
    }
    void flush() {
        const int64_t done = done_ += pending_;
        pending_ = 0;
        if (goOn_ && !stopped_ && !(*goOn_)(done)) stopped_ = true;
    }

private:
    static constexpr int64_t kTick = 1024;
    std::atomic<int64_t>& done_;
    std::atomic<bool>& stopped_;
    const std::function<bool(int64_t)>* goOn_;
    int64_t pending_ = 0;
};

class Walker {
public:
    Walker(const Group& g, std::vector<uint8_t>& out, Ticker& ticker) : g_(g), out_(out), ticker_(ticker), m_(g.kc + 1) {
        R_.assign(m_ * m_, 0.0);
        z_.assign(m_, 0.0);
        x_.assign(m_, 0.0);
        inv_.assign(m_, 0.0);
        for (auto* v : {&rss_, &trace_, &dnorm2_, &tinv_, &weight2_}) v->assign(m_ + 1, 0.0);
        cols_.reserve(m_);
    }

    // The models of the forced columns and the free prefix; the whole subtree after it when grow.
    void run(const std::vector<size_t>& prefix, bool grow) {
        const size_t from = prefix.empty() ? g_.nforced : prefix.back() + 1;
        const int64_t own = g_.nforced + prefix.size() > 0 ? 1 : 0;  // the prefix's model
        const int64_t models = grow ? (int64_t{1} << (g_.kc - from)) - 1 + own : own;
        cols_.clear();
        rss_[0] = g_.A[m_ * m_ - 1];
        trace_[0] = 0.0;
        dnorm2_[0] = static_cast<double>(g_.n);  // the constant's column
        tinv_[0] = 1.0 / static_cast<double>(g_.n);
        weight2_[0] = 0.0;
        maps_ = 0;
        for (size_t c = 0; c < g_.nforced; ++c)
            if (!push(c)) return void(ticker_.add(models));
        for (size_t c : prefix)
            if (!push(c)) return void(ticker_.add(models));
        if (!cols_.empty()) decide();
        if (ticker_.add(own) && grow) extend(from);
    }

private:
    // false: the screen stopped.
    bool extend(size_t from) {
        for (size_t c = from; c < g_.kc; ++c) {
            if (!push(c)) {  // no decision for it nor for the models that hold it
                if (!ticker_.add(int64_t{1} << (g_.kc - c - 1))) return false;
                continue;
            }
            decide();
            const bool on = ticker_.add(1) && extend(c + 1);
            pop(c);
            if (!on) return false;
        }
        return true;
    }

    // x := R^-1 v over the first k columns, by back-substitution a column at a time.
    void solve(size_t k, const double* v) {
        std::copy(v, v + k, x_.begin());
        for (size_t j = k; j-- > 0;) {
            const double* rj = R_.data() + j * m_;
            const double xj = x_[j] * inv_[j];
            x_[j] = xj;
            for (size_t i = 0; i < j; ++i) x_[i] -= rj[i] * xj;
        }
    }

    // Whether a model of k columns with these sums is conditioned well enough for the bounds, as
    // are then the models within it on the walk: all grow with the columns.
    bool bounded(size_t k, double trace, double dnorm2, double tinv) const {
        const double dk = static_cast<double>(k), tau = 1.02 * trace, g = gammaOf(dk + 1.0);
        if (!(g * g * 2.0 * dk * tau <= 1e-6) || !(tau * g_.eps * dk <= 0.01)) return false;
        // kappaOf within limit, in squares: 1.01^2 dnorm2 tinv tau <= limit^2 (1 - k eps tau)
        return 1.0201 * dnorm2 * tinv * tau <= g_.limit * g_.limit * (1.0 - dk * g_.eps * tau);
    }
    double kappaOf(double dk, double tau, double dnorm2, double tinv) const {
        const double lambda = 1.0 / tau - dk * g_.eps;
        return lambda > 0.0 ? 1.01 * std::sqrt(dnorm2 * tinv / lambda) : std::numeric_limits<double>::infinity();
    }

    bool push(size_t c) {
        if (!g_.usable[c]) return false;
        const size_t d = cols_.size();
        double* rc = R_.data() + d * m_;  // column d of R: rows 0..d
        double s2 = 0.0, zs = 0.0;
        for (size_t i = 0; i < d; ++i) {
            double v = g_.A[cols_[i] * m_ + c];
            const double* ri = R_.data() + i * m_;
            for (size_t j = 0; j < i; ++j) v -= ri[j] * rc[j];
            v *= inv_[i];
            rc[i] = v;
            s2 += v * v;
            zs += v * z_[i];
        }
        const double d2 = g_.A[c * m_ + c] - s2;
        if (!(d2 > 0.0)) return false;
        solve(d, rc);  // the column's coefficients on the columns before it
        double xx = 1.0;
        for (size_t i = 0; i < d; ++i) xx += x_[i] * x_[i];
        const double trace = trace_[d] + xx / d2;
        const double dnorm2 = dnorm2_[d] + g_.dnorm2[c], tinv = tinv_[d] + g_.tinv[c];
        if (!bounded(d + 1, trace, dnorm2, tinv)) return false;
        rc[d] = std::sqrt(d2);
        inv_[d] = 1.0 / rc[d];
        z_[d] = (g_.A[c * m_ + m_ - 1] - zs) * inv_[d];
        rss_[d + 1] = rss_[d] - z_[d] * z_[d];
        trace_[d + 1] = trace;
        dnorm2_[d + 1] = dnorm2;
        tinv_[d + 1] = tinv;
        weight2_[d + 1] = weight2_[d] + g_.weight[c] * g_.weight[c];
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
        const double dof = static_cast<double>(g_.n - p);
        if (!(rss_[k] > 0.0) || rss_[k] * g_.yy * (1.0 + 1e-8) < fail * fail * dof) return;  // passes or near

        // first with ||R^-1 z|| <= sqrt(t) ||z||, then, near the threshold, with the model's coefficients
        const double dk = static_cast<double>(k), w2 = std::sqrt(weight2_[k]);
        const double crude = 1.01 * std::sqrt(1.02 * trace_[k]);
        if (!fails(k, std::sqrt(dk) * crude, crude, crude * w2, 0.0, fail, dof)) {
            solve(k, z_.data());
            double b1 = 0.0, b2 = 0.0, bw = 0.0;
            for (size_t i = 0; i < k; ++i) {
                b1 += std::fabs(x_[i]);
                b2 += x_[i] * x_[i];
                bw += std::fabs(x_[i]) * g_.weight[cols_[i]];
            }
            b2 = std::sqrt(b2);
            // the back-substitution's error
            const double d1 = 1.01 * std::sqrt(1.02 * trace_[k] * dk * (1.0 + g_.eps)) * gammaOf(dk + 1.0) * b2;
            if (!fails(k, b1, b2, bw, d1, fail, dof)) return;
        }
        out_[maps_ >> 1] = 1;
    }

    // Whether the model of k columns surely fails, its scaled solution b' = R^-1 z within
    // ||.||_1 <= b1, ||.||_2 <= b2, sum |b'_j| weight_j <= bw of a vector whose distance from b' is
    // at most d1.
    bool fails(size_t k, double b1, double b2, double bw, double d1, double fail, double dof) const {
        const double dk = static_cast<double>(k), tau = 1.02 * trace_[k], eps = g_.eps;
        const double theta = tau * eps * dk;
        const double delta = d1 + theta * (1.0 + b2 + d1) / (1.0 - theta);  // of the exact coefficients
        const double beta = b1 + std::sqrt(dk) * delta;
        const double scaled = rss_[k] - eps * (1.0 + beta) * (1.0 + beta);
        if (!(scaled > 0.0)) return false;

        // the rounding of the driver's residuals, from a bound of its coefficients
        const double exact = 1.01 * (g_.ymean + g_.ynorm * (bw + delta * std::sqrt(weight2_[k])));
        const double kappa = kappaOf(dk, tau, dnorm2_[k], tinv_[k]), ke = kappa * g_.svd;
        const double residual = g_.ynorm / std::sqrt(static_cast<double>(g_.n));  // ||r|| / ||D|| at most
        const double coef = exact + ke / (1.0 - ke) * (2.0 * exact + (kappa + 1.0) * residual);
        const double er = gammaOf(dk + 3.0) * 1.01 * (g_.yraw + coef * std::sqrt(dnorm2_[k]));
        const double root = std::sqrt(scaled * g_.yy) - er;
        if (!(root > 0.0)) return false;
        const double lo = root * root * (1.0 - 4.0 * gammaOf(static_cast<double>(g_.n)));
        return std::sqrt(lo / dof) * (1.0 - 8.0 * u) >= fail;
    }

    const Group& g_;
    std::vector<uint8_t>& out_;
    Ticker& ticker_;
    size_t m_;
    std::vector<double> R_, z_, x_, inv_;  // inv_: 1 / the diagonal of R
    // by columns pushed: scaled residual sum, trace of (R'R)^-1, ||D||_F^2, ||T^-1||_F^2, sum of weights^2
    std::vector<double> rss_, trace_, dnorm2_, tinv_, weight2_;
    std::vector<size_t> cols_;
    uint32_t maps_ = 0;
};

}  // namespace

std::vector<uint8_t> surelyFailing(const ScreenData& d, float sigma2, float cpcrit, int threads,
                                   const std::function<bool(int64_t)>& goOn) {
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
    // goOn is asked on this thread only: between groups, and inside the walks every few thousand
    // models, so that no part of the work keeps it waiting long; false: the others stop too
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int64_t> done{0};
    std::atomic<bool> stopped{goOn && !goOn(int64_t{0})};
    const std::function<bool(int64_t)>* callerGoOn = goOn ? &goOn : nullptr;
    auto onCaller = [&] { return std::this_thread::get_id() == caller ? callerGoOn : nullptr; };
    rtl::forEachIndex(nthreads, groups.size(), [&](size_t i) {
        if (stopped) return;
        groups[i].forced = forced[i];
        buildGroup(groups[i], d, pts, holes, full & ~H, sigma2, cpcrit);
        if (const auto* ask = onCaller(); ask && !(*ask)(done.load())) stopped = true;
    });
    if (stopped) return {};

    // tasks: a group and a prefix of free columns; a leaf prefix takes its subtree too
    struct Task {
        size_t group;
        std::vector<size_t> prefix;
        bool grow;
    };
    std::vector<Task> tasks;
    // split deep enough for the threads to share one large group (many groups share by themselves),
    // and until no subtree holds more than 2^kUnit models: a thread that waits for the others'
    // last tasks waits for no more than that
    const size_t kDepth = groups.size() > 8 ? 1 : 3;
    constexpr size_t kUnit = 14;
    int64_t passed = 0;  // models of the groups that decide nothing
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const Group& g = groups[gi];
        if (!g.ok) {
            passed += (int64_t{1} << (g.kc - g.nforced)) - (g.nforced == 0 ? 1 : 0);
            continue;
        }
        const size_t nf = g.kc - g.nforced;
        std::vector<size_t> prefix;
        const size_t depth = std::min(kDepth, nf);
        // the prefixes in lexicographic order
        auto add = [&](auto&& self, size_t from) -> void {
            const bool leaf = from >= g.kc || (prefix.size() >= depth && g.kc - from <= kUnit);
            tasks.push_back({gi, prefix, leaf});
            if (leaf) return;
            for (size_t c = from; c < g.kc; ++c) {
                prefix.push_back(c);
                self(self, c + 1);
                prefix.pop_back();
            }
        };
        add(add, g.nforced);
    }
    done += passed;
    std::vector<uint8_t> out(size_t{1} << nm, 0);
    rtl::forEachIndex(nthreads, tasks.size(), [&](size_t t) {
        if (stopped) return;
        Ticker ticker(done, stopped, onCaller());
        Walker w(groups[tasks[t].group], out, ticker);
        w.run(tasks[t].prefix, tasks[t].grow);
        ticker.flush();
    });
    if (stopped || (goOn && !goOn(done.load()))) return {};
    return out;
}

}  // namespace untmain
