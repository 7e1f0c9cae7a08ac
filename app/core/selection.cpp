#include "core/selection.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/qvlog.h"
#include "core/untPermutCombi.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

const char* const kManualMessage =
    "Evaluate all fitted regression models (*.out)\r\n"
    "by opening these (text-)files in an editor.\r\n"
    "Then copy the chosen model to <ThisOne.out> and thereafter\r\n"
    "press the OK-button";

// Shows the wait cursor for its lifetime.
class WaitCursor {
public:
    explicit WaitCursor(const std::function<void(bool)>& f) : f_(f) {
        if (f_) f_(true);
    }
    ~WaitCursor() { restore(); }
    void restore() {
        if (f_ && on_) f_(false);
        on_ = false;
    }

private:
    const std::function<void(bool)>& f_;
    bool on_ = true;
};

std::string withoutBlanks(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += c;
    return r;
}

}  // namespace

ReportNumbers readReportNumbers(ReportFile& report) {
    ReportNumbers r;
    const std::string function = report.skipUntilLine("Function");
    r.p = static_cast<int32_t>(std::count(function.begin(), function.end(), 'b'));
    r.n = keyCount(report, "Number of observations");
    const float s = keyFloat(report, "Residual error");
    r.s2 = s * s;
    r.sse = static_cast<float>(static_cast<int64_t>(r.n) - r.p) * r.s2;
    r.r2a = keyFloat(report, "Adjusted coeff.");
    return r;
}

int32_t mapCodeCount(const std::string& reportName) {
    // code "gNN" per map, "-" after each, then "unw.out"
    const auto len = static_cast<int32_t>(reportName.size());
    return len >= 11 ? (len - 7) / 4 : 0;
}

std::string selectionRow(int32_t p, float s2, float cp, int32_t n, float sse, float r2a,
                         const std::string& name, bool subsel) {
    std::string row = rtl::fmtInt(p, 2);
    row += ' ';
    row += rtl::fmtFixed32(s2, 10, 3);
    row += ' ';
    row += rtl::fmtFixed32(cp, 10, 3);
    row += ' ';
    row += rtl::fmtInt(n, 5);
    row += ' ';
    row += rtl::fmtFixed32(sse, 12, 3);
    row += ' ';
    row += rtl::fmtFixed32(r2a, 12, 9);
    row += subsel ? " " : "  ";
    row += name;
    return row;
}

void modelName(std::string& out, uint32_t maps, const char* ext) {
    out.clear();
    untPermutCombi::appendMapsCode(out, maps);
    out += '-';
    out += WEIGHTTAG;
    out += ext;
}

SelectionRows::SelectionRows(std::vector<std::string> texts) : texts_(std::move(texts)) {
    std::stable_sort(texts_.begin(), texts_.end(),
                     [](const std::string& a, const std::string& b) { return rtl::compareTextNoCase(a, b) < 0; });
    passing_ = static_cast<int64_t>(texts_.size());
}

std::string SelectionRows::text(const Held& h) {
    std::string name;
    modelName(name, h.maps, ".out");
    return selectionRow(h.p, h.s2, h.cp, h.n, h.sse, h.r2a, name);
}

bool SelectionRows::before(const Held& a, const Held& b) {
    if (const int c = std::memcmp(a.head, b.head, kHead); c != 0) return c < 0;
    return rtl::compareTextNoCase(text(a), text(b)) < 0;
}

bool PassingRows::beforeRow(const SelectionRows::Held& a, const SelectionRows::Held& b, const std::string& bText) {
    if (const int c = std::memcmp(a.head, b.head, SelectionRows::kHead); c != 0) return c < 0;
    return rtl::compareTextNoCase(SelectionRows::text(a), bText) < 0;
}

std::string SelectionRows::operator[](size_t i) const { return texts_.empty() ? text(held_[i]) : texts_[i]; }

size_t SelectionRows::rowSize(size_t i) const {
    if (!texts_.empty()) return texts_[i].size();
    return held_[i].size < 255 ? held_[i].size : text(held_[i]).size();
}

std::string SelectionRows::name(size_t i) const {
    if (texts_.empty()) {
        std::string name;
        modelName(name, held_[i].maps, ".out");
        return name;
    }
    return texts_[i].substr(texts_[i].find_last_of(' ') + 1);
}

void SelectionRows::truncate(size_t n) {
    if (n < texts_.size()) texts_.resize(n);
    if (n < held_.size()) held_.resize(n);
}

bool SelectionRows::operator==(const SelectionRows& o) const {
    if (size() != o.size() || passing_ != o.passing_) return false;
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i] != o[i]) return false;
    return true;
}

PassingRows::PassingRows(size_t most) : most_(std::max<size_t>(most, 1)), slack_(std::max<size_t>(most_ / 4, 1024)) {}

void PassingRows::add(const PassingModel& m) {
    ++rows_.passing_;
    std::vector<SelectionRows::Held>& held = rows_.held_;
    // The bound at once: its pages are taken as the rows come, and the rows held are never copied
    // to a larger vector (a copy of millions of them would hold the window's thread).
    if (held.capacity() < most_ + slack_) held.reserve(most_ + slack_);
    SelectionRows::Held h{};
    h.maps = m.maps;
    h.n = static_cast<uint16_t>(std::clamp(m.n, 0, 65535));
    h.p = static_cast<uint8_t>(std::clamp(m.p, 0, 255));
    h.s2 = m.s2;
    h.cp = m.cp;
    h.sse = m.sse;
    h.r2a = m.r2a;
    const std::string row = rtl::upperAscii(SelectionRows::text(h));
    std::memcpy(h.head, row.data(), std::min(row.size(), SelectionRows::kHead));
    h.size = static_cast<uint8_t>(std::min<size_t>(row.size(), 255));
    if (cut_ && !beforeRow(h, cutoff_, cutoffText_)) return;  // never among the best
    held.push_back(h);
    sorted_ = false;
    if (held.size() >= most_ + slack_) trim();
}

// The rows held come before a row of a sample of them, at the share of the kept rows and half the
// slack, in one pass; those that do not go once at least most_ come before it (else the best are
// selected, which takes many times as long). The rows are held in any order: sort() orders them.
void PassingRows::trim() {
    using Held = SelectionRows::Held;
    std::vector<Held>& held = rows_.held_;
    const size_t n = held.size();
    const size_t samples = std::min<size_t>(n, 4096);
    std::vector<Held> sample(samples);
    for (size_t i = 0; i < samples; ++i) sample[i] = held[i * n / samples];
    const size_t at = std::min(samples - 1, (most_ + slack_ / 2) * samples / n);
    std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(at), sample.end(), SelectionRows::before);
    const Held cut = sample[at];
    const std::string cutText = SelectionRows::text(cut);
    const auto kept = std::partition(held.begin(), held.end(), [&](const Held& h) { return beforeRow(h, cut, cutText); });
    if (static_cast<size_t>(kept - held.begin()) < most_) {
        keepBest();
        return;
    }
    held.erase(kept, held.end());
    cut_ = true;
    cutoff_ = cut;
    cutoffText_ = cutText;
}

void PassingRows::keepBest() {
    std::vector<SelectionRows::Held>& held = rows_.held_;
    if (held.size() <= most_) return;
    std::nth_element(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(most_), held.end(), SelectionRows::before);
    cut_ = true;
    cutoff_ = held[most_];
    cutoffText_ = SelectionRows::text(cutoff_);
    held.resize(most_);
}

bool PassingRows::sort(size_t threads, const std::function<bool(int64_t sorted)>& goOn) {
    using Held = SelectionRows::Held;
    constexpr size_t kHead = SelectionRows::kHead;
    std::vector<Held>& held = rows_.held_;
    const size_t m = held.size();
    threads = std::max<size_t>(threads, 1);
    const auto ask = [&goOn](int64_t sorted) { return !goOn || goOn(sorted); };
    if (sorted_) return ask(static_cast<int64_t>(m));
    if (!ask(0)) return false;
    const auto byHead = [](const Held& a, const Held& b) { return std::memcmp(a.head, b.head, kHead) < 0; };

    // Buckets by the rows' heads, split at heads of a sample: rows of one head share a bucket, so
    // each bucket is sorted on its own, those with the same head by their whole rows.
    constexpr size_t kBucket = size_t{1} << 14, kPart = size_t{1} << 16;
    using Head = std::array<char, kHead>;
    std::vector<Head> split;
    if (const size_t wanted = std::min<size_t>(m / kBucket, 4096); wanted > 1) {
        const size_t samples = std::min(m, wanted * 16);
        std::vector<Head> sample(samples);
        for (size_t i = 0; i < samples; ++i) std::memcpy(sample[i].data(), held[i * m / samples].head, kHead);
        std::sort(sample.begin(), sample.end(),
                  [](const Head& a, const Head& b) { return std::memcmp(a.data(), b.data(), kHead) < 0; });
        for (size_t b = 1; b < wanted; ++b) {
            const Head& h = sample[b * samples / wanted];
            if (split.empty() || std::memcmp(split.back().data(), h.data(), kHead) < 0) split.push_back(h);
        }
    }
    const size_t buckets = split.size() + 1;
    const size_t parts = (m + kPart - 1) / kPart;
    // Rounds of a few parts or buckets on all threads, goOn between them: a round gives each thread
    // about `each` rows, tens of milliseconds at most.
    const auto inRounds = [&](size_t count, size_t each, const std::function<size_t(size_t)>& weight,
                              const std::function<void(size_t)>& body, const std::function<int64_t()>& sorted) {
        for (size_t first = 0; first < count;) {
            size_t end = first, load = 0;
            while (end < count && (end == first || load < threads * each)) load += weight(end++);
            rtl::forEachIndex(threads, end - first, [&](size_t k) { body(first + k); });
            first = end;
            if (!ask(sorted())) return false;
        }
        return true;
    };
    const auto partOf = [&](size_t part) { return std::min(kPart, m - part * kPart); };
    const auto none = [] { return int64_t{0}; };
    std::vector<uint16_t> bucketOf(m);
    std::vector<size_t> count(parts * buckets, 0);  // rows per part and bucket
    const auto bucket = [&](const Held& h) {
        return static_cast<size_t>(std::upper_bound(split.begin(), split.end(), h.head, [](const char* head, const Head& s) {
                                       return std::memcmp(head, s.data(), kHead) < 0;
                                   }) - split.begin());
    };
    if (!inRounds(parts, kPart, partOf, [&](size_t part) {
            for (size_t i = part * kPart; i < part * kPart + partOf(part); ++i) {
                const size_t b = bucket(held[i]);
                bucketOf[i] = static_cast<uint16_t>(b);
                ++count[part * buckets + b];
            }
        }, none))
        return false;
    std::vector<size_t> start(buckets + 1, 0);  // where each bucket's rows go
    for (size_t b = 0; b < buckets; ++b) {
        start[b + 1] = start[b];
        for (size_t part = 0; part < parts; ++part) start[b + 1] += count[part * buckets + b];
    }
    // Each row to its bucket's part, in place: a row not of the bucket in hand goes to the next
    // place of its own bucket, and the row found there is looked at next (without a copy of the
    // rows, whose memory is bounded; a part at a time, goOn between the parts).
    {
        std::vector<size_t> next(start.begin(), start.end() - 1);
        size_t steps = 0;
        for (size_t b = 0; b < buckets; ++b)
            while (next[b] < start[b + 1]) {
                const size_t i = next[b];
                if (const size_t d = bucketOf[i]; d == b) {
                    ++next[b];
                } else {
                    const size_t j = next[d]++;
                    std::swap(held[i], held[j]);
                    std::swap(bucketOf[i], bucketOf[j]);
                }
                if (++steps % kPart == 0 && !ask(0)) return false;
            }
    }
    bucketOf = {};
    std::atomic<int64_t> sorted{0};
    if (!inRounds(buckets, kBucket, [&](size_t b) { return start[b + 1] - start[b]; }, [&](size_t b) {
            const auto first = held.begin() + static_cast<std::ptrdiff_t>(start[b]);
            const auto last = held.begin() + static_cast<std::ptrdiff_t>(start[b + 1]);
            std::sort(first, last, byHead);
            // rows of one head: by their whole texts, each made once
            std::vector<std::pair<std::string, Held>> same;
            for (auto run = first; run != last;) {
                auto end = run + 1;
                while (end != last && std::memcmp(end->head, run->head, kHead) == 0) ++end;
                if (end - run > 1) {
                    same.clear();
                    for (auto k = run; k != end; ++k) same.emplace_back(SelectionRows::text(*k), *k);
                    std::sort(same.begin(), same.end(),
                              [](const auto& a, const auto& b) { return rtl::compareTextNoCase(a.first, b.first) < 0; });
                    for (size_t k = 0; k < same.size(); ++k) run[static_cast<std::ptrdiff_t>(k)] = same[k].second;
                }
                run = end;
            }
            sorted += static_cast<int64_t>(last - first);
        }, [&] { return sorted.load(); }))
        return false;
    sorted_ = true;
    return true;
}

SelectionRows PassingRows::rows() {
    if (!sorted_) sort(1);
    if (rows_.held_.size() > most_) rows_.held_.resize(most_);
    return std::move(rows_);
}

bool cpcritValue(const std::string& text, float& value) {
    double v = 0;
    if (!rtl::parseReal(rtl::trim(text), v)) return false;
    value = static_cast<float>(v);
    return true;
}

CpTolerance cpTolerance(const std::string& text) {
    CpTolerance t;
    if (cpcritValue(text, t.value)) t.text = text;
    return t;
}

float mallowsCp(const ReportNumbers& r, float sigma2) {
    float cp = r.sse / sigma2;
    cp = cp - static_cast<float>(r.n);
    cp = cp + static_cast<float>(2 * r.p);
    return cp;
}

namespace {

constexpr const char* kNoChoice = " No model was chosen.";
constexpr const char* kDivide = " Divide the target values by a power of ten and fit again.";

// Half a unit of the 8th decimal with which a report gives the residual error.
constexpr double kReadError = 0.5e-8;
// How far a Cp may be off by that reading: half a unit of the decimal with which the tolerance
// is typed (1.7).
constexpr double kCpPrecision = 0.05;
// A full model whose residual error is at most this part of its largest target fits exactly: its
// residuals are the rounding of its 32-bit target values (2^-24 of each) and of the fit.
constexpr double kExactFit = 1e-6;
// A map added never raises the least residual sum of squares, so the largest is a one-map model's;
// a sum within this factor of the 32-bit range counts as beyond it, as the fits' rounding may
// take a larger model's sum past that one's.
constexpr float kSumMargin = 1.001f;

// The smallest power of ten, as text, that multiplies x to at least 1.
std::string powerOfTenAbove(double x) {
    const int k = std::max(1, static_cast<int>(std::ceil(std::log10(x) - 1e-9)));
    return k <= 6 ? "1" + std::string(static_cast<size_t>(k), '0') : "1e" + std::to_string(k);
}

}  // namespace

std::string cpRefusal(const CpScale& f) {
    if (!std::isfinite(f.sigma2))
        return std::string("Residual error of the full model is too large: its square, the residual variance, is "
                           "beyond the range of 32-bit numbers, so Cp cannot judge the models.") +
               kDivide + kNoChoice;
    const float sum = f.largest.sse * kSumMargin;
    if (!std::isfinite(sum))
        return "Residual error of " + f.largestName + " is too large: its residual sum of squares, " +
               std::to_string(static_cast<int64_t>(f.largest.n) - f.largest.p) +
               " times its square, is beyond the range of 32-bit numbers, so Cp cannot judge the models." + kDivide +
               kNoChoice;
    if (f.sigma2 > 0.0f && !std::isfinite(sum / f.sigma2))
        return "Residual error of " + f.largestName + " is too large against that of the full model: its residual "
               "sum of squares over the full model's residual variance is beyond the range of 32-bit numbers, so Cp "
               "cannot judge the models." + std::string(kNoChoice);

    // A model near the threshold has about the full model's residual error s and about n for its
    // sum over sigma2; read back, both residual errors are off by kReadError, its Cp by 4 n of it / s.
    const double s = f.s > 0.0 ? f.s : std::sqrt(static_cast<double>(f.sigma2));
    if (s <= kExactFit * f.target) return "";
    const double off = 4.0 * static_cast<double>(f.n) * kReadError;
    if (off <= kCpPrecision * s) return "";
    std::string shown;
    rtl::appendFixed64(shown, s, 1, 8);
    return "Residual error of the full model is too small for the 8 decimals of the regression reports: it is " +
           shown + ", so Cp cannot judge the models to the precision the selection needs. Multiply the " +
           "target values by a power of ten (at least " + powerOfTenAbove(off / (kCpPrecision * s)) +
           ") and fit again." + kNoChoice;
}

namespace {

const char* const kSigmaZero =
    "Residual error of the full model is 0: Cp is undefined, every model is kept and shown with Cp 0.";

// From the sorted list of passing models on: the choice, the reports (writeReports, when set;
// false: stopped, nothing more is written), "Selectie.txt" (the rows the writer leaves room for),
// the chosen report. idle: the status is set idle at the end (a selection inside step 3a leaves it
// to the step, which goes on).
// "Selectie.txt" of the rows, a part at a time; false: stopped, the file left as it was. With a
// count to show (how.goOn), the file is made on a thread of its own while the calling thread shows
// the count and takes a close between the parts: a write the disk holds up holds no event.
bool writeSelectie(const SelectionRows& rows, const SelectieWriting& how) {
    struct Stopped {};
    const size_t threads = std::max<size_t>(how.threads, 1);
    constexpr size_t kPart = size_t{1} << 14;
    const auto n = static_cast<int64_t>(rows.size());
    std::atomic<int64_t> written{0};
    std::atomic<bool> halt{false};
    bool stopped = false;
    const auto write = [&] {
        try {
            rtl::replaceFile(SELECTIEFILE, [&](const std::string& part) {
                rtl::TextWriter w(part);
                std::vector<std::string> texts(threads);
                for (size_t first = 0; first < rows.size();) {
                    // a close at the end waits for the step's end: the file is whole
                    if (halt) throw Stopped{};
                    const size_t end = std::min(rows.size(), first + threads * kPart);
                    rtl::forEachIndex(threads, (end - first + kPart - 1) / kPart, [&](size_t k) {
                        std::string& text = texts[k];
                        text.clear();
                        for (size_t i = first + k * kPart; i < std::min(end, first + (k + 1) * kPart); ++i) {
                            text += rows[i];
                            text += "\r\n";
                        }
                    });
                    for (size_t k = 0; k < (end - first + kPart - 1) / kPart; ++k) w.write(texts[k]);
                    first = end;
                    written = static_cast<int64_t>(first);
                }
                w.close();
            });
        } catch (const Stopped&) {
            stopped = true;
        }
    };
    if (!how.goOn) {
        write();
        return !stopped;
    }
    ui::alongside(write, [&] {
        if (!halt && !how.goOn(written, n)) halt = true;
    });
    if (!stopped) how.goOn(n, n);  // the whole count, shown once the file is in place
    return !stopped;
}

void finishSelection(RegressionState& s, SelectionOutcome& out, bool manual, ui::Services& services, ui::Status& status,
                     WaitCursor& cursor, const std::function<void(const std::string&)>& showReport, bool idle,
                     const ReportWriter& writeReports = {}, const SelectieWriting& selectie = {}) {
    const SelectionRows& rows = out.rows;
    if (!rows.empty() && !manual) {
        rtl::TextWriter sub(SUBSELFILE);
        rtl::TextReader in;
        int32_t pmin = 9999;
        float best = std::numeric_limits<float>::infinity();
        // each row as read back from "Selectie.txt"; those of the fewest parameters come first
        for (size_t i = 0; i < rows.size(); ++i) {
            in.openText(rows[i] + "\r\n", SELECTIEFILE);
            const int32_t p = in.readInt32();
            if (p > pmin) break;
            const float s2 = in.readFloat();
            const float cp = in.readFloat();
            const int32_t n = in.readInt32();
            const float sse = in.readFloat();
            const float r2a = in.readFloat();
            const std::string name = withoutBlanks(in.readLine());
            pmin = p;
            sub.writeln(selectionRow(p, s2, cp, n, sse, r2a, name, true));
            if (s2 < best) {
                best = s2;
                s.BEST_NAME = name;
                out.bestCp = cp;
            }
        }
        sub.close();
    }
    size_t listed = rows.size();
    if (writeReports && !rows.empty() && !writeReports(rows, s.BEST_NAME, listed)) {
        out.stopped = true;
        cursor.restore();
        return;
    }
    out.rows.truncate(listed);
    if (!writeSelectie(out.rows, selectie)) {
        out.stopped = true;
        cursor.restore();
        return;
    }

    if (out.rows.empty()) {
        cursor.restore();
        if (idle) ui::idle(status);
        return;
    }
    if (manual) {
        services.showMessage(kManualMessage);
        s.BEST_NAME = THISONEFILE;
    }

    cursor.restore();
    if (s.BEST_NAME.empty()) {
        if (idle) ui::idle(status);
        return;
    }
    if (showReport) showReport(s.BEST_NAME);
    writeBestFit(s.BEST_NAME);
    if (idle) ui::idle(status);
}

}  // namespace

SelectionOutcome SELECTBEST(const Grids& grids, RegressionState& s, const std::vector<std::string>& reports,
                            bool manual, ui::Services& services, ui::Status& status,
                            const std::function<void(bool)>& waitCursor,
                            const std::function<void(const std::string&)>& showReport) {
    SelectionOutcome out;
    WaitCursor cursor(waitCursor);
    status.status("zoeken beste regressiemodel.");
    s.BEST_NAME.clear();

    std::vector<ReportNumbers> numbers;
    numbers.reserve(reports.size());
    for (const auto& name : reports) {
        ReportFile report(name);
        numbers.push_back(readReportNumbers(report));
    }

    // Residual variance of the largest models that have a report.
    CpScale scale;
    scale.sigma2 = 1e7f;
    for (int32_t k = grids.NOAUX; k >= 1; --k) {
        bool found = false;
        for (size_t i = 0; i < reports.size(); ++i) {
            if (mapCodeCount(reports[i]) != k) continue;
            if (!found || numbers[i].s2 < scale.sigma2) {
                scale.sigma2 = numbers[i].s2;
                scale.n = numbers[i].n;
            }
            found = true;
        }
        if (found) break;
    }
    out.sigma2 = scale.sigma2;
    for (size_t i = 0; i < reports.size(); ++i)
        if (!(numbers[i].sse <= scale.largest.sse)) {
            scale.largest = numbers[i];
            scale.largestName = reports[i];
        }
    if (const std::string why = cpRefusal(scale); !why.empty()) {
        ADDLOG(why);
        cursor.restore();
        ui::idle(status);
        services.showWarning(why);
        return out;
    }
    out.screened = !(out.sigma2 == 0.0f);
    if (!out.screened) ADDLOG(kSigmaZero);

    std::vector<std::string> rows;
    for (size_t i = 0; i < reports.size(); ++i) {
        const ReportNumbers& r = numbers[i];
        const float cp = out.screened ? mallowsCp(r, out.sigma2) : 0.0f;
        if (!out.screened || cp <= static_cast<float>(r.p) + s.CPCRIT)
            rows.push_back(selectionRow(r.p, r.s2, cp, r.n, r.sse, r.r2a, reports[i]));
        else
            rtl::deleteFile(reports[i]);
    }
    out.rows = SelectionRows(std::move(rows));
    finishSelection(s, out, manual, services, status, cursor, showReport, true);
    return out;
}

SelectionOutcome selectFromRows(RegressionState& s, SelectionRows rows, float sigma2, bool manual,
                                ui::Services& services, ui::Status& status,
                                const std::function<void(bool)>& waitCursor,
                                const std::function<void(const std::string&)>& showReport,
                                const ReportWriter& writeReports, const SelectieWriting& selectie) {
    SelectionOutcome out;
    WaitCursor cursor(waitCursor);
    status.status("zoeken beste regressiemodel.");
    s.BEST_NAME.clear();
    out.sigma2 = sigma2;
    out.screened = !(sigma2 == 0.0f);
    if (!out.screened) ADDLOG(kSigmaZero);
    out.rows = std::move(rows);
    finishSelection(s, out, manual, services, status, cursor, showReport, false, writeReports, selectie);
    return out;
}

void writeBestFit(const std::string& report) {
    ReportFile in(report);
    const int32_t n = keyCount(in, "Number of observations");
    in.skipUntilLine(OBSTABLEKEY);
    std::string line;
    in.readLine(line);  // the dashed line
    // Written aside and put in place only when whole: a bad report leaves the old file.
    const std::string part = std::string(BESTFITFILE) + ".tmp";
    try {
        rtl::TextWriter out(part);
        std::string text;
        for (int32_t i = 0; i < n; ++i) {
            if (!in.readLine(line)) rtl::fail(rtl::kInvalidInput, report, "line " + std::to_string(in.lineNumber() + 1));
            double v[3];
            lineNumbers(line, v, 3, report, in.lineNumber());
            text.clear();
            rtl::appendF32(text, toFloat(v[1], report, in.lineNumber()));
            text += ' ';
            rtl::appendF32(text, toFloat(v[2], report, in.lineNumber()));
            out.writeln(text);
        }
        out.close();
        if (!rtl::renameFile(part, BESTFITFILE)) rtl::failBecause(rtl::kAccessDenied, BESTFITFILE, errno);
    } catch (...) {
        rtl::deleteFile(part);
        rtl::rethrowNaming(part, BESTFITFILE);
    }
}

}  // namespace untmain
