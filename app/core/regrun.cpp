#include "core/regrun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <unordered_map>

#include "core/asciigrid.h"
#include "core/canvas.h"
#include "core/fitranges.h"
#include "core/gridgeom.h"
#include "core/pointsinside.h"
#include "core/qvlog.h"
#include "core/regreports.h"
#include "core/regscreen.h"
#include "core/reportfile.h"
#include "core/scattergram.h"
#include "core/selection.h"
#include "core/untPermutCombi.h"
#include "regression/DRegmult.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/ordered.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

constexpr size_t kCell = 17;      // a value in the 32-bit default float text and its blank
constexpr uint32_t kUnusable = 1;  // mask bit of a point that no model can use

const char* const kNoMaps = "No auxiliary maps are loaded: step 3a needs at least one map.";

int32_t pointCount(const PointsState& s) { return std::clamp(s.NRDATA, 0, MAXNODATA); }

int percent(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(part) / static_cast<double>(whole))) : 0;
}

void appendCell(std::string& out, float v) {
    rtl::appendF32(out, v);
    out += ' ';
}

}  // namespace

// ---------------------------------------------------------------- point table

void LOOKUPAUX(const Grids& s, PointsState& points, const std::string& FN, int32_t NRDATA, int32_t CURAUX) {
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    const int32_t n = std::clamp(NRDATA, 0, MAXNODATA);
    if (g1.NCOLS < 1 || g1.NROWS < 1 || g1.NCOLS > MAXDIM || g1.NROWS > MAXDIM) rtl::fail(rtl::kInvalidInput, FN);

    // Points by row, so the grid is read once, one row at a time.
    struct Hit {
        int32_t row, col, point;
    };
    std::vector<Hit> hits;
    hits.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        int32_t col, row;
        if (pointCell(g1, points.ALLDATA(1, i), points.ALLDATA(2, i), col, row)) hits.push_back({row, col, i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.row < b.row; });

    asciigrid::GridReader in(FN);
    in.skipHeader();
    std::vector<float> values(static_cast<size_t>(g1.NCOLS));
    size_t h = 0;
    for (int32_t row = 1; row <= g1.NROWS; ++row) {
        in.readRow(values.data(), g1.NCOLS);
        for (; h < hits.size() && hits[h].row == row; ++h)
            points.ALLDATA(CURAUX + 3, hits[h].point) = values[static_cast<size_t>(hits[h].col - 1)];
    }
}

void preparePointTable(const Grids& s, PointsState& points, bool logit, ui::Status& status,
                       const std::function<void()>& events) {
    const int32_t n = pointCount(points);
    // the first map's text shows at once (the bar stands at 0 from the step before), then events by
    // the clock
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown = Clock::now();
    auto lookup = [&](int32_t k) {
        status.status("Looking up values Auxiliary map [" + rtl::extractFileName(s.AUXGRIDDATA[k].FILENAME) + "] at data points");
        if (!events) return;
        if (const Clock::time_point now = Clock::now(); k == 1 || now - shown >= std::chrono::milliseconds(40)) {
            shown = now;
            events();
        }
    };
    if (s.NOAUX >= 1) lookup(1);
    for (int32_t k = 1; k <= s.NOAUX + 3 && k <= MAXNOAUX3; ++k)
        for (int32_t i = 1; i <= n; ++i) points.ALLDATA(k, i) = MISSINGVALUE;

    rtl::TextReader in(logit ? "logitXYZ.txt" : "XYZ.txt");
    for (int32_t i = 1; i <= n; ++i) {
        points.ALLDATA(1, i) = in.readFloat();
        points.ALLDATA(2, i) = in.readFloat();
        points.ALLDATA(3, i) = in.readFloat();
        in.skipLine();
    }
    in.close();

    for (int32_t k = 1; k <= s.NOAUX; ++k) {
        const AUXGRIDREC& g = s.AUXGRIDDATA[k];
        if (k > 1) lookup(k);
        LOOKUPAUX(s, points, g.FILENAME, n, k);
        status.progress(percent(k, s.NOAUX));
    }
}

void writeAllData(const Grids& s, const PointsState& points) {
    const int32_t n = pointCount(points);
    rtl::replaceFile(ALLDATAFILE, [&](const std::string& part) {
        rtl::TextWriter out(part);
        std::string line;
        for (int32_t i = 1; i <= n; ++i) {
            line.clear();
            for (int32_t k = 1; k <= s.NOAUX + 3; ++k) appendCell(line, points.ALLDATA(k, i));
            out.writeln(line);
        }
        out.close();
    });
}

// ---------------------------------------------------------------- input files

struct RegressionInput::Impl {
    const Grids& s;
    RegressionState& model;
    RegressionSettings settings;
    int32_t n = 0;       // points
    size_t stride = 0;   // texts per point: target, then maps 1..NOAUX
    std::string cells;   // texts of the point values, kCell characters each
    std::string xy;      // "X Y " per point, 2 * kCell characters each
    PointArray<uint32_t> bad;    // per point: kUnusable, and bit k when map k has no data there
    Slots<std::string, MAXNOAUX> names;  // map file names without folder, [1..NOAUX]
    std::vector<int32_t> maps;   // maps of the current model, ascending
    std::vector<int32_t> rows;   // usable points of the current model, ascending
    std::string buf;             // text of the file being written
    std::string input;           // input text of the current model
    std::string line;            // a report line
    std::vector<double> values;  // per cell: the number its text reads as
    std::vector<uint8_t> readable;  // per cell: the text reads as a number
    std::vector<int32_t> xyRows; // points of "XY.txt" as last written here
    bool xyWritten = false;      // "XY.txt" holds the text of xyRows

    // "XY.txt" of the current model; not written again while it already holds that text.
    void writeXY();
    // The report text with the titles and coordinates added, into buf.
    void addXY(const std::string& report);

    Impl(const Grids& g, RegressionState& m, const RegressionSettings& set) : s(g), model(m), settings(set) {}

    const char* cell(int32_t point, int32_t k) const {
        return cells.data() + (static_cast<size_t>(point - 1) * stride + static_cast<size_t>(k)) * kCell;
    }
    std::string target() const { return (settings.logit ? "logit-" : "") + settings.targetTitle; }
};

RegressionInput::RegressionInput(const Grids& s, const PointsState& points, RegressionState& model,
                                 const RegressionSettings& settings)
    : d_(std::make_unique<Impl>(s, model, settings)) {
    Impl& d = *d_;
    d.n = pointCount(points);
    d.stride = static_cast<size_t>(s.NOAUX) + 1;
    d.cells.reserve(static_cast<size_t>(d.n) * d.stride * kCell);
    d.xy.reserve(static_cast<size_t>(d.n) * 2 * kCell);
    d.bad = PointArray<uint32_t>(d.n, 0);
    for (int32_t k = 1; k <= s.NOAUX; ++k)
        d.names[k] = rtl::extractFileName(s.AUXGRIDDATA[k].FILENAME);

    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    for (int32_t i = 1; i <= d.n; ++i) {
        appendCell(d.cells, points.ALLDATA(3, i));
        for (int32_t k = 1; k <= s.NOAUX; ++k) appendCell(d.cells, points.ALLDATA(k + 3, i));
        appendCell(d.xy, points.ALLDATA(1, i));
        appendCell(d.xy, points.ALLDATA(2, i));

        uint32_t b = 0;
        int32_t col, row;
        // a point without map values (outside the grid) or without target fits no model
        if (points.ALLDATA(3, i) == MISSINGVALUE ||
            !pointCell(g1, points.ALLDATA(1, i), points.ALLDATA(2, i), col, row))
            b |= kUnusable;
        for (int32_t k = 1; k <= s.NOAUX; ++k)
            if (points.ALLDATA(k + 3, i) == s.AUXGRIDDATA[k].NO_DATA) b |= 1u << k;
        d.bad[i] = b;
    }
    // The numbers the driver reads from the input texts: those of the texts, not the floats.
    d.values.assign(static_cast<size_t>(d.n) * d.stride, 0.0);
    d.readable.assign(static_cast<size_t>(d.n) * d.stride, 0);
    for (int32_t i = 1; i <= d.n; ++i)
        for (int32_t k = 0; k <= s.NOAUX; ++k) {
            const size_t at = static_cast<size_t>(i - 1) * d.stride + static_cast<size_t>(k);
            double v = 0;
            const char* b = d.cell(i, k);
            const char* const end = b + kCell - 1;  // the text without its blank
            while (b < end && *b == ' ') ++b;
            const char* e = b < end ? rtl::scanReal(b, end, v) : nullptr;
            d.readable[at] = e != nullptr;
            d.values[at] = v;
        }
}

RegressionInput::~RegressionInput() { rtl::deleteFile(INPUTWORKFILE); }

int32_t RegressionInput::mostUsablePoints() const {
    const Impl& d = *d_;
    int32_t most = 0;
    for (int32_t k = 1; k <= std::max(d.s.NOAUX, 1); ++k) {
        const uint32_t mask = kUnusable | (d.s.NOAUX >= 1 ? 1u << k : 0u);
        int32_t count = 0;
        for (int32_t i = 1; i <= d.n; ++i)
            if ((d.bad[i] & mask) == 0) ++count;
        most = std::max(most, count);
    }
    return most;
}

void RegressionInput::SUBSELECTIE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    const Grids& grids = d.s;
    RegressionState& s = d.model;
    for (auto& p : s.PARS) p.clear();
    s.KOLSUSED.fill(false);
    std::fill(s.ROWSUSED.begin(), s.ROWSUSED.end(), false);

    std::string name = REGFILENAME;
    if (const size_t dot = name.find(".dat"); dot != std::string::npos) name.erase(dot, 4);
    nopar_ = 0;
    while (name.find('g') != std::string::npos && name.size() >= 3) {
        ++nopar_;
        int64_t map = 0;
        if (rtl::parseInt(name.data() + 1, name.data() + 3, map) && map >= 1 && map <= MAXNOAUX)
            s.PARS[map] = name.substr(0, 3);
        name.erase(0, 4);
    }
    weighttxt_ = name.size() < 3 ? std::string(WEIGHTTAG) : name;

    uint32_t mask = kUnusable;
    d.maps.clear();
    for (int32_t k = 1; k <= grids.NOAUX; ++k) {
        if (s.PARS[k].empty()) continue;
        s.KOLSUSED[k] = true;
        d.maps.push_back(k);
        mask |= 1u << k;
    }
    d.rows.clear();
    for (int32_t i = 1; i <= d.n; ++i) {
        if ((d.bad[i] & mask) != 0) continue;
        s.ROWSUSED[i] = true;
        d.rows.push_back(i);
    }
}

int32_t RegressionInput::makeSelection(const std::string& /*REGFILENAME*/) {
    Impl& d = *d_;
    const bool weighted = weighttxt_ != WEIGHTTAG;
    const bool weightText = weighttxt_ == "gew";  // only this tag carries a weight column
    std::string& b = d.input;
    b.clear();
    b += "van: ";
    for (size_t j = 0; j < d.maps.size(); ++j) {
        if (j > 0) b += " + ";
        b += d.names[d.maps[j]];
    }
    b += " naar: ";
    b += d.target();
    b += weighted ? " (gewogen)\r\n" : " (ongewogen)\r\n";
    b += std::to_string(nopar_ + 1);
    b += " variabelen\r\n";
    for (int32_t k : d.maps) {
        b += d.names[k];
        b += "\r\n";
    }
    b += d.target();
    b += "\r\n";
    const auto count = static_cast<int32_t>(d.rows.size());
    b += std::to_string(count);
    b += " observaties\r\n";
    b.reserve(b.size() + d.rows.size() * ((d.maps.size() + 1) * kCell + 32));
    for (int32_t i : d.rows) {
        for (int32_t k : d.maps) b.append(d.cell(i, k), kCell);
        b.append(d.cell(i, 0), kCell);
        if (weightText) b += "weight (still to be inserted) ";
        b += "\r\n";
    }
    d.writeXY();
    return count;
}

std::string& RegressionInput::inputText() { return d_->input; }

void RegressionInput::Impl::writeXY() {
    if (xyWritten && xyRows == rows) return;
    xyWritten = false;
    buf.clear();
    buf += settings.xTitle;
    buf += ' ';
    buf += settings.yTitle;
    buf += " \r\n";
    for (int32_t i : rows) {
        buf.append(xy, static_cast<size_t>(i - 1) * 2 * kCell, 2 * kCell);
        buf += "\r\n";
    }
    rtl::replaceFile(XYFILE, [&](const std::string& part) {
        rtl::TextWriter out(part);
        out.write(buf);
        out.close();
    });
    xyRows = rows;
    xyWritten = true;
}

int32_t RegressionInput::SCHRIJFSELECTIE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    const int32_t count = makeSelection(REGFILENAME);
    // A new file per model costs the file system a fresh entry each time; the one work file,
    // moved to each model's name, is written over instead.
    if (rtl::fileExists(INPUTWORKFILE)) rtl::renameFile(INPUTWORKFILE, REGFILENAME);
    rtl::TextWriter out(REGFILENAME);
    out.write(d.input);
    out.close();
    return count;
}

namespace {

// The report text with the titles and the coordinates of the rows added, into buf.
void addXYTo(std::string& buf, std::string& line, const std::string& report, const std::vector<int32_t>& rows,
             const std::string& xy, const RegressionSettings& settings) {
    // Lines end as the report is read back.
    const char* p = report.data();
    const char* const end = p + report.size();
    auto readLine = [&]() { line.assign(rtl::nextLine(p, end)); };
    buf.clear();
    buf.reserve(report.size() + rows.size() * (2 * kCell + 1) + 64);
    bool header = false;
    while (p < end) {
        readLine();
        buf += line;
        if (lineStartsWith(line, OBSTABLEKEY)) {
            buf += ' ';
            buf += settings.xTitle;
            buf += ' ';
            buf += settings.yTitle;
            buf += ' ';
            header = true;
        }
        buf += "\r\n";
        if (header) break;
    }
    if (header && p < end) {  // the dashed line
        readLine();
        buf += line;
        buf += "\r\n";
    }
    size_t next = 0;
    while (header && p < end) {
        const std::string_view row = rtl::nextLine(p, end);
        buf += row;
        buf += ' ';
        if (next < rows.size()) {
            buf.append(xy, static_cast<size_t>(rows[next] - 1) * 2 * kCell, 2 * kCell);
            ++next;
        }
        buf += "\r\n";
        const size_t first = row.find_first_not_of(' ');  // a line of '=' (after blanks) closes the table
        if (first != std::string_view::npos && row[first] == '=') break;
    }
}

}  // namespace

void RegressionInput::Impl::addXY(const std::string& report) { addXYTo(buf, line, report, rows, xy, settings); }

void RegressionInput::ADDXY2OUTFILE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    const std::string report = DRegmult::reportFileName(REGFILENAME);
    if (!rtl::fileExists(report)) return;

    // "XY.txt" holds the lines just written for this model; they are taken from memory.
    std::string text;
    {
        rtl::TextReader in(report);
        while (!in.eof()) {
            text += in.readLine();
            text += "\r\n";
        }
    }
    d.addXY(text);

    // Written over the report itself: the same result as a work file renamed to the report,
    // without a new file per model.
    rtl::TextWriter out(report);
    out.write(d.buf);
    out.close();
}

void RegressionInput::writeReportXY(const std::string& REGFILENAME, const std::string& reportText) {
    Impl& d = *d_;
    d.addXY(reportText);
    rtl::TextWriter out(DRegmult::reportFileName(REGFILENAME));
    out.write(d.buf);
    out.close();
}

void RegressionInput::releaseInput(const std::string& REGFILENAME) {
    if (!rtl::renameFile(REGFILENAME, INPUTWORKFILE)) rtl::deleteFile(REGFILENAME);
}

// ---------------------------------------------------------------- the step

namespace {

// What became of one model.
struct ModelResult {
    enum Kind : uint8_t { Skipped, Kept, Dropped, Failed } kind = Skipped;
    bool collinear = false;  // fitted with fewer directions than coefficients
    PassingModel model;  // Kept: the numbers of its row of "Selectie.txt"
    std::string text;  // Failed: why
    std::string report;  // Kept: its report, when held (else it is made again for the writing)
};

// The numbers of a report as the selection reads them back from its text; p counts the
// parameters the fit estimated (its rank), as the report's residual error does.
ReportNumbers reportNumbers(const DRegmult::Result& r, std::string& text) {
    ReportNumbers q;
    q.p = regress::estimatedParameters(r.p, r.rank);
    q.n = r.n;
    auto readBack = [&text](double v, int d) {
        text.clear();
        rtl::appendFixed64(text, v, 10, d);
        return keyNumber("=" + text);
    };
    const float s = reportResidualError(std::sqrt(r.test.VR), text);
    q.s2 = s * s;
    q.sse = static_cast<float>(q.n - q.p) * q.s2;
    q.r2a = r.test.R2A >= 0.0 && r.test.R2A <= 1.0 ? static_cast<float>(readBack(r.test.R2A, 8)) : 0.0f;
    return q;
}

// Fits models of one press; one per thread, sharing the read-only input.
class ModelFitter {
public:
    explicit ModelFitter(const RegressionInput::Impl& in) : in_(in) {}

    // Fits the model of the maps, without screen, for what Cp needs of it: its numbers as read
    // back, its residual error as fitted and its largest target value in size. false: no report.
    bool fitNumbers(uint32_t maps, ReportNumbers& q, double& s, double& target) {
        if (!prepare(maps)) return false;
        DRegmult::run(settings_, data_, result_, work_, false);
        if (result_.code != DRegmult::RUN_OK || isBlocked()) return false;
        q = reportNumbers(result_, text_);
        s = std::sqrt(result_.test.VR);
        target = 0;
        for (int32_t i = 0; i < data_.N; ++i) target = std::max(target, std::fabs(data_.Y[i]));
        return true;
    }

    // Fits and screens against sigma2 (unless not screened). The report of a model kept is
    // written after the walk (reportText); where something stands in the way of its name, the
    // write is tried now, so that the failure is told as before.
    // hold: a model kept gets its report text now.
    void run(uint32_t maps, float sigma2, bool screened, float cpcrit, bool hold, ModelResult& out) {
        out.text.clear();
        out.report.clear();
        out.collinear = false;
        if (!prepare(maps)) {
            out.kind = failed_ ? ModelResult::Failed : ModelResult::Skipped;
            if (failed_) out.text = rtl::kInvalidInput;
            return;
        }
        DRegmult::run(settings_, data_, result_, work_, false);
        if (result_.code != DRegmult::RUN_OK) {
            out.kind = ModelResult::Failed;
            out.text = result_.message;
            return;
        }
        out.collinear = result_.rank < result_.p;
        const ReportNumbers q = reportNumbers(result_, text_);
        const float cp = screened ? mallowsCp(q, sigma2) : 0.0f;
        const bool pass = !screened || cp <= static_cast<float>(q.p) + cpcrit;
        if (isBlocked()) {
            format(buf_);
            try {
                rtl::TextWriter w(report_);
                w.write(buf_);
                w.close();
            } catch (const std::exception& e) {
                rtl::deleteFile(report_);
                out.kind = ModelResult::Failed;
                out.collinear = false;
                out.text = e.what();
                return;
            }
            if (!pass) rtl::deleteFile(report_);
        }
        if (!pass) {
            out.kind = ModelResult::Dropped;
            return;
        }
        out.kind = ModelResult::Kept;
        out.model = {maps, q.p, q.n, q.s2, cp, q.sse, q.r2a};
        if (hold) format(out.report);
    }

    // The report text of a model the walk kept, into text: the same fit again.
    void reportText(uint32_t maps, std::string& text) {
        prepare(maps);
        DRegmult::run(settings_, data_, result_, work_, false);
        format(text);
    }

private:
    // The usable rows and the numbers of the model; false when skipped (too few rows) or when a
    // number has no readable text (failed_).
    bool prepare(uint32_t maps) {
        failed_ = false;
        maps_ = maps;
        modelName(report_, maps, ".out");
        const uint32_t mask = maps | kUnusable;
        rows_.clear();
        for (int32_t i = 1; i <= in_.n; ++i)
            if ((in_.bad[i] & mask) == 0) rows_.push_back(i);
        const auto nopar = static_cast<int32_t>(__builtin_popcount(maps));
        const auto n = static_cast<int32_t>(rows_.size());
        if (!(nopar + 1 < n)) return false;

        cols_.resize(static_cast<size_t>(nopar) + 1);
        data_.X.clear();
        size_t c = 0;
        for (int32_t k = 1; k <= MAXNOAUX; ++k) {
            if (!(maps & (1u << k))) continue;
            fill(cols_[c], k);
            data_.X.push_back(cols_[c].data());
            ++c;
        }
        fill(cols_[c], 0);
        if (failed_) return false;
        data_.Y = cols_[c].data();
        data_.NVAR = nopar;
        data_.N = n;
        settings_.INFNAME.clear();
        settings_.PARAMI = 1;
        settings_.VARIANCEMODEL = 0;
        return true;
    }

    void fill(std::vector<double>& col, int32_t k) {
        col.resize(rows_.size());
        for (size_t r = 0; r < rows_.size(); ++r) {
            const size_t at = static_cast<size_t>(rows_[r] - 1) * in_.stride + static_cast<size_t>(k);
            col[r] = in_.values[at];
            if (!in_.readable[at]) failed_ = true;
        }
    }

    // The report of the fit just run, with the titles and coordinates added, into text.
    void format(std::string& text) {
        names();
        DRegmult::formatReport(settings_, data_, result_, work_);
        addXYTo(text, text_, result_.report, rows_, in_.xy, in_.settings);
    }

    // The texts of the report: input name, title, names of the maps and of the target.
    void names() {
        std::string& name = settings_.INFNAME;
        name.assign(report_, 0, report_.size() - 4);
        name += ".dat";
        std::string& title = data_.TITLE;
        title = "van: ";
        data_.XNAME.clear();
        for (int32_t k = 1; k <= MAXNOAUX; ++k) {
            if (!(maps_ & (1u << k))) continue;
            if (!data_.XNAME.empty()) title += " + ";
            title += in_.names[k];
            data_.XNAME.push_back(in_.names[k]);
        }
        data_.YNAME = in_.target();
        title += " naar: ";
        title += data_.YNAME;
        title += " (ongewogen)";
    }

    // Something stands under the report's name: the earlier reports are cleared at the start, so
    // this is one that could not be, and writing there fails.
    bool isBlocked() const {
        std::error_code ec;
        return std::filesystem::symlink_status(report_, ec).type() != std::filesystem::file_type::not_found;
    }

    const RegressionInput::Impl& in_;
    DRegmult::Settings settings_;
    DRegmult::Data data_;
    DRegmult::Result result_;
    DRegmult::Work work_;
    std::vector<std::vector<double>> cols_;
    std::vector<int32_t> rows_;
    std::string report_, text_, buf_;
    uint32_t maps_ = 0;
    bool failed_ = false;
};

// Runs the models of the walk on all threads in ranges of the list (FitRanges): a thread starts
// its range at its first index and fits the models the screen leaves; the ranges come back to the
// calling thread in the order of the list, whatever the number of threads.
class OrderedRun {
public:
    struct Item {
        int64_t index;  // in the list
        uint32_t maps;
        ModelResult result;
    };
    using Work = std::function<void(ModelFitter&, uint32_t maps, ModelResult&)>;
    // The models [first, end) of the list, those with a fit in items; false: no further range
    // is taken (the run stops; the work in hand is finished first).
    using Done = std::function<bool(int64_t first, int64_t end, std::vector<Item>& items)>;

    // unfitted: per model (maps >> 1), 1 when it takes no fit; empty: every model is fitted.
    // points: the rows of the point table.
    OrderedRun(std::vector<std::unique_ptr<ModelFitter>>& fitters, Work work, const std::vector<uint8_t>& unfitted,
               int32_t maps, int32_t points)
        : fitters_(fitters), work_(std::move(work)), maps_(maps), ranges_(maps, points, unfitted, fitters.size()) {}

    void run(const Done& done) {
        const size_t threads = fitters_.size();
        const int64_t m = ranges_.count();
        rtl::OrderedRing<Range> ring(threads - 1, 4 * threads, [this](Range& r, size_t t) {
            r.items.clear();
            CombinationWalker walk(maps_);
            walk.startAt(r.first);
            uint32_t maps;
            for (int64_t i = r.first; i < r.end && walk.next(maps); ++i) {
                if (ranges_.unfitted(maps)) continue;
                r.items.push_back({i, maps, {}});
                work_(*fitters_[t], maps, r.items.back().result);
            }
        });
        int64_t next = 0;
        rtl::runInOrder(
            ring,
            [&](Range& r) {
                r.first = next;
                r.end = next < m ? ranges_.endOf(next) : next;
                next = r.end;
                return r.first < r.end;
            },
            [&](const Range& r) { return done(r.first, r.end, r.items); });  // false: the ring finishes what it holds
    }

private:
    struct Range {
        int64_t first = 0, end = 0;
        mutable std::vector<Item> items;  // done() may take their texts
    };

    std::vector<std::unique_ptr<ModelFitter>>& fitters_;
    Work work_;
    int32_t maps_;
    FitRanges ranges_;
};

// The scale of Cp: the full model's residual mean square, the Cp's sigma squared, of the largest
// models that give a report (the full model itself unless it is skipped or refused); and the
// largest residual sum of squares.
CpScale cpScaleOf(ModelFitter& fitter, int32_t noaux) {
    CpScale scale;
    scale.sigma2 = 1e7f;
    for (int32_t k = noaux; k >= 1; --k) {
        CombinationWalker walk(noaux);
        walk.startSize(k);
        bool found = false;
        uint32_t maps;
        while (walk.next(maps)) {
            ReportNumbers q;
            double sd, target;
            if (!fitter.fitNumbers(maps, q, sd, target)) continue;
            if (!found || q.s2 < scale.sigma2) {
                scale.sigma2 = q.s2;
                scale.s = sd;
                scale.n = q.n;
                scale.target = target;
            }
            found = true;
        }
        if (found) break;
    }
    // The largest residual sum of squares: a map added never raises it, so it is a one-map model's.
    {
        CombinationWalker walk(noaux);
        walk.startSize(1);
        uint32_t maps;
        while (walk.next(maps)) {
            ReportNumbers q;
            double sd, target;
            if (!fitter.fitNumbers(maps, q, sd, target) || q.sse <= scale.largest.sse) continue;
            scale.largest = q;
            modelName(scale.largestName, maps, ".out");
        }
    }
    return scale;
}

// Where something stands under a report's name, the model is fitted (not dropped by the screen)
// and the write fails as before.
void fitWhereBlocked(std::vector<uint8_t>& drop, int32_t noaux) {
    if (drop.empty()) return;
    for (const auto& e : std::filesystem::directory_iterator(".", std::filesystem::directory_options::skip_permission_denied)) {
        const std::string name = e.path().filename().string();
        if (!isRegressionReport(name)) continue;
        const uint32_t maps = mapsOfName(name, noaux);
        if ((maps >> 1) < drop.size()) drop[maps >> 1] = 0;
    }
}

// Input files of an earlier run under the names of this one, by their place in the list.
std::vector<std::pair<int64_t, std::string>> staleInputs(int32_t noaux) {
    std::vector<std::pair<int64_t, std::string>> stale;
    std::string name;
    for (const std::string& file : rtl::findFiles("", "*.dat")) {
        const uint32_t maps = mapsOfName(file, noaux);
        if (maps == 0) continue;
        modelName(name, maps, ".dat");
        if (name == file) stale.emplace_back(combinationIndex(noaux, maps), file);
    }
    std::sort(stale.begin(), stale.end());
    return stale;
}

// The log's totals of the walk, said once they are true: the models fitted, those the screen
// ruled out without a fit, those skipped and those the driver refused.
void logTotals(const RegressionOutcome& out, int64_t m) {
    const std::string mText = std::to_string(m);
    ADDLOG("");
    if (out.unfitted == 0 && out.skipped == 0) {
        ADDLOG("In total " + mText + " regression models were fitted.");
    } else {
        std::string total = "In total " + mText + " regression models: " +
                            std::to_string(m - out.unfitted - out.skipped) + " were fitted";
        if (out.unfitted > 0) total += ", " + std::to_string(out.unfitted) + " were ruled out by the screen without a fit";
        ADDLOG(total + ".");
    }
    if (out.skipped > 0) {
        ADDLOG("No regression could be done on " + std::to_string(out.skipped) + " combinations of auxiliary data: ");
        ADDLOG("(too few datapoints).");
    }
    if (out.failed > 0)
        ADDLOG("The regression driver wrote no report for " + std::to_string(out.failed) + " combinations.");
}

// The bytes of the files the step writes once the reports are written, at most: "alldata.txt",
// "XY.txt", "bestfit.txt" and the scattergram's picture, each written beside the one it replaces.
std::vector<uint64_t> filesAfterReports(const Grids& s, int32_t points) {
    const auto n = static_cast<uint64_t>(std::max(points, 0));
    const uint64_t columns = static_cast<uint64_t>(s.NOAUX) + 3;
    return {n * (columns * kCell + 2), n * (2 * kCell + 2), n * (2 * (kCell - 1) + 1 + 2),
            uint64_t{54} + 200 * 200 * 4};
}

// The log's lines of the chosen model: its name, the note when some passing models got no report
// (shown too, but for a batch run or when the window is to close), and the list of the reports
// written.
void logChosen(RegressionOutcome& out, const std::string& chosen, const ReportsWritten& written, int64_t passing,
               const std::string& tolerance, const RegressionSettings& settings, bool closing, ui::Services& services) {
    ADDLOG("");
    ADDLOG("File " + chosen + " contains the best regression model.");
    // the note first: the list below names only the reports that exist
    if (written.count < passing) {
        const std::string text = budgetNote(passing, written, tolerance, settings.budget);
        ADDLOG(text);
        out.budgetNote = text;
        if (!settings.batch && !closing) services.showWarning(text);  // a close waits for no answer
    }
    if (passing == 1) {
        ADDLOG("But: no regressions fitted the criterium with " + tolerance + " !");
    } else {
        std::vector<std::string> lines{"All reasonable regression results with " + tolerance + " are in the files:"};
        bool chosenListed = false;
        for (size_t k = 0; k < std::min(written.best, out.selection.size()); ++k) {
            lines.push_back(out.selection.name(k));
            chosenListed = chosenListed || lines.back() == chosen;
        }
        if (!chosenListed) lines.push_back(chosen);  // its row comes after the best ones
        ADDLOG(lines);
    }
}

}  // namespace

RegressionOutcome runRegressions(const Grids& s, PointsState& points, RegressionState& model,
                                 const RegressionSettings& settings, ui::Services& services, ui::Status& status,
                                 const RegressionHooks& hooks) {
    RegressionOutcome out;
    const float cpcrit = settings.cpcrit.value;
    model.CPCRIT = cpcrit;

    if (s.NOAUX < 1 || s.NOAUX > MAXNOAUX) {
        services.showWarning(kNoMaps);
        out.refused = true;
        return out;
    }
    preparePointTable(s, points, settings.logit, status, [&services] { services.processEvents(); });
    if (const std::string outside = noPointInsideGrids(s, points); !outside.empty()) {
        ui::idle(status);
        services.showWarning(outside);
        out.refused = true;
        return out;
    }
    RegressionInput input(s, points, model, settings);
    if (input.mostUsablePoints() > MAXREGOBS) {
        services.showWarning("More than " + std::to_string(MAXREGOBS) +
                             " usable points for one regression model: the regression takes at most " +
                             std::to_string(MAXREGOBS) + " observations.");
        ui::idle(status);
        out.refused = true;
        return out;
    }

    const auto pointTable = points.ALLDATA;  // a stopped press leaves the previous one's
    const std::string bestBefore = model.BEST_NAME;
    EarlierReports earlier;
    // A message of the step: in the log after an empty line, and shown.
    auto tell = [&](const std::string& text) {
        ADDLOG("");
        ADDLOG(text);
        ui::idle(status);
        services.showWarning(text);
    };
    // A stop, or a refusal once the models are listed, leaves the reports, the selection and
    // "alldata.txt" of the previous press, and says what of them the folder holds.
    auto stop = [&](const std::string& what, bool refused = false) {
        earlier.restore(services, status, settings.removeFile, settings.renameFile);
        points.ALLDATA = pointTable;
        model.BEST_NAME = bestBefore;
        rtl::deleteFile(COMBIGROUPSFILE);
        rtl::deleteFile(SUBSELFILE);
        tell(what + " " + previousResults(model.LASTPRESS));
        (refused ? out.refused : out.stopped) = true;
        return out;
    };
    // Events, status and bar by the clock: a model takes microseconds, a repaint milliseconds. A
    // close request is taken at each look.
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown{};
    auto goOn = [&](auto&& show) {
        if (const Clock::time_point now = Clock::now(); now - shown >= std::chrono::milliseconds(40)) {
            shown = now;
            show();
            services.processEvents();
        }
        return !(hooks.stopRequested && hooks.stopRequested());
    };
    const int64_t m = combinationCount(s.NOAUX);
    const std::string mText = std::to_string(m);
    const auto stoppedAfter = [&](int64_t models) {
        return "Fit of all combinations stopped on request after " + std::to_string(models) + " of " + mText +
               " regression models.";
    };
    const size_t threads = rtl::threadCount(settings.threads);
    // Each phase shows its count and its bar, the first and the last at once.
    auto phase = [&](int64_t done, int64_t whole, const std::string& wholeText, const char* what) {
        status.status(std::to_string(done) + " of " + wholeText + what);
        status.progress(percent(done, whole));
    };
    // the previous fit's reports would join this press's selection
    if (!earlier.setAside(services, status, hooks.stopRequested, settings.removeFile, settings.renameFile))
        return stop(stoppedAfter(0));
    phase(0, m, mText, " combinations listed.");
    out.combinations = writeCombinations(s.NOAUX, threads, [&](int64_t done) {
        return goOn([&] { phase(done, m, mText, " combinations listed."); });
    });
    if (out.combinations < 0) return stop(stoppedAfter(0));
    phase(m, m, mText, " combinations listed.");
    if (hooks.listed) hooks.listed(s.NOAUX);
    if (hooks.combination) {
        CombinationWalker codes(s.NOAUX);
        std::string code;
        for (uint32_t maps; codes.next(maps);) {
            code.clear();
            untPermutCombi::appendMapsCode(code, maps);
            hooks.combination(code);
        }
    }

    std::vector<std::unique_ptr<ModelFitter>> fitters;
    for (size_t t = 0; t < threads; ++t)
        fitters.push_back(std::make_unique<ModelFitter>(input.impl()));

    if (settings.screen) phase(0, m, mText, " models screened.");  // its first fits come next
    const CpScale scale = cpScaleOf(*fitters[0], s.NOAUX);
    if (const std::string why = cpRefusal(scale); !why.empty()) return stop(why, true);
    const float sigma2 = scale.sigma2;
    const bool screened = !(sigma2 == 0.0f);

    // The models that surely fail the screen need no fit: no report of theirs would stay.
    std::vector<uint8_t> drop;
    if (screened && settings.screen) {
        const RegressionInput::Impl& in = input.impl();
        std::vector<uint32_t> bad(static_cast<size_t>(in.n));
        for (int32_t i = 1; i <= in.n; ++i) bad[static_cast<size_t>(i - 1)] = in.bad[i];
        ScreenData data;
        data.points = in.n;
        data.maps = s.NOAUX;
        data.stride = in.stride;
        data.values = in.values.data();
        data.readable = in.readable.data();
        data.bad = bad.data();
        data.unusable = kUnusable;
        // the count at each look, which comes every thousand models or so; events by the clock,
        // the first at once
        int64_t screenShown = 0;
        shown = Clock::time_point{};  // the new phase takes events at once
        drop = surelyFailing(data, sigma2, cpcrit, static_cast<int>(fitters.size()), [&](int64_t done) {
            if (done != screenShown) phase(screenShown = done, m, mText, " models screened.");
            return goOn([] {});
        });
        if (hooks.stopRequested && hooks.stopRequested()) return stop(stoppedAfter(0));
        fitWhereBlocked(drop, s.NOAUX);
        out.unfitted = std::count(drop.begin(), drop.end(), uint8_t{1});
    }

    PassingRows rows(settings.budget.rows);
    std::string name;
    // The reports of the first models kept are held for the writing, within the budget's memory.
    std::atomic<uint64_t> heldBytes{0};
    HeldReports held;
    const uint64_t hold = settings.budget.held;
    OrderedRun runner(fitters, [sigma2, screened, cpcrit, hold, &heldBytes](ModelFitter& f, uint32_t maps, ModelResult& r) {
        f.run(maps, sigma2, screened, cpcrit, heldBytes < hold, r);
        heldBytes += r.report.size();
    }, drop, s.NOAUX, input.impl().n);
    const std::vector<std::pair<int64_t, std::string>> stale = staleInputs(s.NOAUX);
    size_t staleNext = 0;
    int64_t stoppedAt = 0;
    runner.run([&](int64_t first, int64_t end, std::vector<OrderedRun::Item>& items) {
        for (OrderedRun::Item& item : items) {
            ModelResult& r = item.result;
            if (r.collinear || r.kind == ModelResult::Failed) modelName(name, item.maps, ".dat");
            if (r.collinear) {
                std::string report = name;
                report.replace(report.size() - 4, 4, ".out");
                ADDLOG(report + ": maps collinear: minimum-norm coefficients");
            }
            switch (r.kind) {
                case ModelResult::Skipped: ++out.skipped; break;
                case ModelResult::Kept:
                    rows.add(r.model);
                    if (!r.report.empty()) {
                        modelName(name, item.maps, ".out");
                        held.emplace(name, std::move(r.report));
                    }
                    break;
                case ModelResult::Dropped: break;
                case ModelResult::Failed:
                    ++out.failed;
                    ADDLOG("No regression report for " + name + ": " + (r.text.empty() ? "fit refused" : r.text));
                    break;
            }
        }
        for (; staleNext < stale.size() && stale[staleNext].first < end; ++staleNext) rtl::deleteFile(stale[staleNext].second);
        out.models += static_cast<int32_t>(end - first);
        const Clock::time_point now = Clock::now();
        if (first == 0 || end == m || now - shown >= std::chrono::milliseconds(40)) {
            shown = now;
            status.status(std::to_string(end) + " of " + mText + " regression fits done.");
            status.progress(percent(end, m));
            services.processEvents();
        }
        if (end < m && hooks.stopRequested && hooks.stopRequested()) {
            stoppedAt = end;
            return false;
        }
        return true;
    });
    const uint32_t lastMaps = m > 0 ? static_cast<uint32_t>(((uint64_t{1} << s.NOAUX) - 1) << 1) : 0u;
    if (stoppedAt > 0) return stop(stoppedAfter(stoppedAt));

    logTotals(out, m);

    status.status("Selecting the best regression model");
    status.progress(0);  // the fits' full bar would say more than is done
    // The selection's phases, each with its count; a close is taken between their parts.
    const int64_t rowsHeld = rows.held();
    const std::string heldText = std::to_string(rowsHeld);
    shown = Clock::time_point{};  // the new phase takes events at once
    int64_t sortedSoFar = 0;
    const bool inOrder = rows.sort(threads, [&](int64_t done) {
        sortedSoFar = done;
        if (done == rowsHeld) phase(done, rowsHeld, heldText, " passing models sorted.");
        return goOn([&] { phase(done, rowsHeld, heldText, " passing models sorted."); });
    });
    if (!inOrder)
        return stop("Selecting the best regression model stopped on request after " + std::to_string(sortedSoFar) +
                    " of " + heldText + " passing models sorted.");
    ReportsWritten written;
    int64_t toWrite = -1;  // the reports the budget may let be written (-1: not counted yet)
    int64_t selectieRows = -1, selectieWritten = 0;  // rows of "Selectie.txt" (-1: not begun)
    const ReportTexts texts{fitters.size(), [&fitters](size_t t, uint32_t maps, std::string& text) {
                                fitters[t]->reportText(maps, text);
                            }};
    auto reports = [&](const SelectionRows& sorted, const std::string& chosen, size_t& listed) {
        DiskFiles files;
        files.previous = earlier.freed() + previousFitRoom();
        files.log = rtl::diskUsage(LOGFILENAME);
        files.after = filesAfterReports(s, input.impl().n);
        ReportPlan plan = planReports(sorted, chosen, settings.budget, files);
        toWrite = plan.candidates;
        const std::string all = std::to_string(toWrite);
        phase(0, toWrite, all, " regression reports written.");
        shown = Clock::time_point{};  // the new phase takes events at once, before its first report
        if (!goOn([] {})) {
            written.stopped = true;
            return false;
        }
        written = writeReports(texts, sorted, held, chosen, s.NOAUX, plan, [&](int64_t count) {
            return goOn([&] { phase(count, toWrite, all, " regression reports written."); });
        });
        out.reportTexts += written.made;
        listed = written.listed;
        if (written.stopped) return false;
        phase(written.count, toWrite, all, " regression reports written.");
        return true;
    };
    SelectieWriting selectie;
    selectie.threads = threads;
    selectie.goOn = [&](int64_t done, int64_t all) {
        const std::string allText = std::to_string(all);
        const bool moved = selectieRows < 0 || done != selectieWritten;
        if (selectieRows < 0) {  // its first count at once
            phase(0, all, allText, " rows of Selectie.txt written.");
            shown = Clock::time_point{};
        }
        selectieRows = all;
        selectieWritten = done;
        if (!moved) {  // the disk holds the file up: events only, the count stays
            services.processEvents();
            return !(hooks.stopRequested && hooks.stopRequested());
        }
        if (done == all) {  // once, whatever the clock
            phase(done, all, allText, " rows of Selectie.txt written.");
            shown = Clock::now();
        }
        return goOn([&] { phase(done, all, allText, " rows of Selectie.txt written."); });
    };
    SelectionOutcome sel = selectFromRows(model, rows.rows(), screened ? sigma2 : 0.0f, settings.manual,
                                          services, status, hooks.waitCursor, hooks.showReport, reports, selectie);
    if (sel.stopped) {
        if (selectieRows >= 0)
            return stop("Writing Selectie.txt stopped on request after " + std::to_string(selectieWritten) + " of " +
                        std::to_string(selectieRows) + " rows.");
        return stop(toWrite < 0 ? std::string("Writing the regression reports stopped on request before the first report.")
                                : "Writing the regression reports stopped on request after " +
                                      std::to_string(written.count) + " of " + std::to_string(toWrite) + " reports.");
    }
    fitters.clear();
    // small files, but written after the reports: the disk may hold them up
    const auto answer = [&services] { services.processEvents(); };
    ui::alongside([&] { writeAllData(s, points); }, answer);
    const auto closing = [&] { return hooks.stopRequested && hooks.stopRequested(); };
    earlier.commit(services, status, closing, settings.removeFile);
    // The model description and "XY.txt" of the last combination, as the walk leaves them.
    if (lastMaps != 0) {
        modelName(name, lastMaps, ".dat");
        ui::alongside([&] {
            input.SUBSELECTIE(name);
            input.makeSelection(name);
        }, answer);
    }
    const int64_t passing = sel.rows.passing();
    out.selection = std::move(sel.rows);
    out.reports = written.count;
    out.reportBytes = written.bytes;
    model.LASTPRESS = {written.count, passing, written.count < passing ? reportsCut(written, settings.budget) : ""};
    status.progress(percent(out.models, m));

    const std::string tolerance = "Cp<=(p+" + settings.cpcrit.text + ")";
    if (model.BEST_NAME.empty()) {
        tell("No regression model passed the selection with " + tolerance + ": no best model was chosen.");
    } else {
        model.BESTLOGIT = settings.logit;
        logChosen(out, model.BEST_NAME, written, passing, tolerance, settings, closing(), services);
        out.scattergram = newPicture(200, 200);
        ADDLOG(DRAWFIT(out.scattergram, BESTFITFILE));
        out.chosen = true;
    }
    rtl::deleteFile(COMBIGROUPSFILE);
    rtl::deleteFile(SUBSELFILE);
    if (hooks.selected) hooks.selected(out.selection);  // a long list is shown before the step ends
    ui::idle(status);
    return out;
}

}  // namespace untmain
