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

void preparePointTable(const Grids& s, PointsState& points, bool logit, ui::Status& status) {
    const int32_t n = pointCount(points);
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
        status.status("Looking up values Auxiliary map [" + rtl::extractFileName(g.FILENAME) + "] at data points");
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

// The maps of a report or input file name (g01-g03-unw.out: bits 1 and 3).
uint32_t mapsOfName(const std::string& name, int32_t noaux) {
    uint32_t maps = 0;
    for (size_t at = 0; at + 3 <= name.size() && name[at] == 'g'; at += 4) {
        int64_t k = 0;
        if (rtl::parseInt(name.data() + at + 1, name.data() + at + 3, k) && k >= 1 && k <= noaux) maps |= 1u << k;
    }
    return maps;
}

// The report name at the end of a row of "Selectie.txt".
std::string rowName(const std::string& row) { return row.substr(row.find_last_of(' ') + 1); }

// What became of the reports of the passing models.
struct ReportsWritten {
    int64_t count = 0;        // reports written
    size_t best = 0;          // of them the first rows; beyond those only the chosen one
    size_t listed = 0;        // rows "Selectie.txt" has room for, the best first
    bool rowsByLimit = false; // they are fewer than the rows held: the limit cut them
    bool byLimit = false;     // the limit left passing models without a report
    uint64_t bytes = 0;       // their size
    bool byFreeSpace = false; // the limit was the disk's free space, not the budget
    bool stopped = false;     // stopped on request
    uint64_t block = 0;       // the disk's block, as counted (0: not known, bytes counted)
    uint64_t freed = 0;       // room of the previous press' reports, counted as free
};

// What a stopped press leaves of the previous one, as the files on disk tell it.
std::string previousResults() {
    if (!rtl::fileExists(SELECTIEFILE)) return "No results of a previous fit are in the working folder.";
    int64_t listed = 0, there = 0;
    for (const auto& row : rtl::readAllLines(SELECTIEFILE)) {
        if (rtl::trim(row).empty()) continue;
        ++listed;
        there += rtl::fileExists(rowName(row));
    }
    if (there == listed) return "The results of the previous fit were kept.";
    return "Selectie.txt of the previous fit was kept, but only " + std::to_string(there) + " of the " +
           std::to_string(listed) + " reports it lists are in the working folder.";
}

// A size for a message: whole gigabytes or megabytes when it is one, else bytes.
std::string sizeText(uint64_t bytes) {
    if (bytes >= 1000000000 && bytes % 1000000000 == 0) return std::to_string(bytes / 1000000000) + " GB";
    if (bytes >= 1000000 && bytes % 1000000 == 0) return std::to_string(bytes / 1000000) + " MB";
    return std::to_string(bytes) + " bytes";
}

// The note of a press whose passing models did not all get a report.
std::string budgetNote(int64_t passing, const ReportsWritten& written, const std::string& tolerance,
                       const ReportBudget& budget) {
    std::string why;
    if (written.byLimit) {
        why = "more reports would " +
              (written.byFreeSpace ? "leave less than " + sizeText(budget.keepFree) + " free on the disk of the working folder"
                                   : "take more than " + sizeText(budget.bytes) + " together") +
              ". Counted: the reports and Selectie.txt in " +
              (written.block > 0 ? "the whole disk blocks of " + std::to_string(written.block) + " bytes they take"
                                 : "their bytes") +
              ", and the log's list of the reports";
        if (written.byFreeSpace && written.freed > 0)
            why += "; the " + std::to_string(written.freed) +
                   " bytes of the previous fit's reports, which this fit replaces, count as free";
    } else {
        why = "the step holds the rows of the best " + std::to_string(written.listed) + " models only";
    }
    std::string listed = " Selectie.txt lists every passing model.";
    if (static_cast<int64_t>(written.listed) < passing)
        listed = " Selectie.txt lists the best " + std::to_string(written.listed) + " of them" +
                 (written.rowsByLimit ? ": more rows would pass the same limit." : ".");
    return "Only the best " + std::to_string(written.count) + " of the " + std::to_string(passing) +
           " models that passed the selection with " + tolerance + " got a report; " +
           std::to_string(passing - written.count) + " got none: " + why + "." + listed +
           " For a report of each, use a lower Cp tolerance or fewer grids.";
}

// The reports of an earlier press, set aside in a folder of their own while this press runs
// (they would join its selection): they go for good once its walk is through, and come back
// when the walk stops or fails, in place of the reports it wrote.
class EarlierReports {
public:
    EarlierReports() {
        std::error_code ec;
        std::filesystem::remove_all(kAside, ec);  // left by a run that ended abnormally
        bool aside = false;
        for (const auto& name : rtl::findFiles("", "*.out")) {
            if (!isRegressionReport(name)) continue;
            if (!aside) aside = std::filesystem::create_directory(kAside, ec) && !ec;
            if (!aside || !rtl::renameFile(name, std::string(kAside) + "/" + name)) rtl::deleteFile(name);
        }
        if (aside) freed_ = rtl::diskUsage(kAside);
    }
    // The room they take, freed when this press is through.
    uint64_t freed() const { return freed_; }
    ~EarlierReports() {
        if (done_) return;
        try {
            restore();
        } catch (...) {
        }
    }
    EarlierReports(const EarlierReports&) = delete;
    EarlierReports& operator=(const EarlierReports&) = delete;

    void commit() {
        std::error_code ec;
        std::filesystem::remove_all(kAside, ec);
        done_ = true;
    }
    void restore() {
        done_ = true;
        for (const auto& name : rtl::findFiles("", "*.out"))
            if (isRegressionReport(name)) rtl::deleteFile(name);
        for (const auto& name : rtl::findFiles(kAside, "*.out")) rtl::renameFile(std::string(kAside) + "/" + name, name);
        std::error_code ec;
        std::filesystem::remove_all(kAside, ec);
    }

private:
    static constexpr const char* kAside = "regression-earlier.tmp";
    bool done_ = false;
    uint64_t freed_ = 0;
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

// The room the reports of one press have, counted before the writing: the budget, or less where
// the disk has less free; a block for the head of the log's list and the note; Selectie.txt, every
// row when they fit, else the best that do with no report but the chosen one.
struct ReportPlan {
    uint64_t limit = 0;        // the bytes the files may take on disk
    uint64_t used = 0;         // taken before the first report: the log's head and Selectie.txt
    uint64_t block = 0;        // the disk's block, as counted (0: not known, bytes counted)
    uint64_t freed = 0;        // room of the previous press' reports, counted as free
    bool byFreeSpace = false;  // the limit is the disk's free space, not the budget
    bool rowsByLimit = false;  // Selectie.txt holds fewer rows than passed: the limit cut them
    size_t listed = 0;         // rows "Selectie.txt" has room for, the best first
    size_t reportRows = 0;     // rows whose reports may be written, the best first
    int64_t toWrite = 0;       // the reports the writing writes, the chosen one included (countReports)
};

ReportPlan planReports(const SelectionRows& rows, const std::string& chosen, const ReportBudget& budget,
                       uint64_t freed) {
    ReportPlan plan;
    plan.limit = budget.bytes;
    const rtl::DiskSpace disk = budget.disk ? budget.disk() : rtl::diskSpace("");
    if (disk.known) {
        plan.block = disk.block;
        plan.freed = freed;
        const uint64_t room = disk.available > UINT64_MAX - freed ? UINT64_MAX : disk.available + freed;
        const uint64_t free = room > budget.keepFree ? room - budget.keepFree : 0;
        if (free < plan.limit) {
            plan.limit = free;
            plan.byFreeSpace = true;
        }
    }
    const uint64_t limit = plan.limit;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, plan.block); };
    const uint64_t head = std::max<uint64_t>(plan.block, 1024);
    const auto fits = [&](uint64_t bytes) { return head <= limit && room(bytes) <= limit - head; };
    uint64_t selectie = 0;
    size_t chosenAt = 0;  // 1 + the chosen row's place
    plan.listed = rows.size();
    for (size_t i = 0; i < rows.size(); ++i) {
        const uint64_t next = selectie + rows[i].size() + 2;
        if (plan.listed == rows.size() && !fits(next)) plan.listed = i;
        if (!chosen.empty() && chosenAt == 0 && rows.name(i) == chosen) chosenAt = i + 1;
        selectie = next;
    }
    plan.used = head + room(selectie);
    plan.reportRows = rows.size();
    if (plan.listed < rows.size()) {
        plan.rowsByLimit = true;
        plan.listed = std::max({plan.listed, chosenAt, size_t{1}});
        plan.reportRows = 0;
    }
    return plan;
}


// How many reports the writing writes, into plan.toWrite: the best first up to the first that
// would pass the limit (each in its blocks, with its line in the log's list), and the chosen one
// in any case. Their sizes are made as the writing makes their texts, on all threads, a part at a
// time, only as far as the limit reaches. goOn() is asked between the parts: false stops.
bool countReports(ReportPlan& plan, const SelectionRows& rows, const std::string& chosen,
                  std::vector<std::unique_ptr<ModelFitter>>& fitters,
                  const std::unordered_map<std::string, std::string>& held, int32_t noaux,
                  const std::function<bool()>& goOn) {
    const size_t threads = fitters.size();
    const size_t part = 8 * threads;
    std::vector<uint64_t> sizes(part);
    std::vector<std::string> texts(threads);  // per thread
    uint64_t used = plan.used;
    bool chosenIn = chosen.empty(), full = false;
    plan.toWrite = 0;
    for (size_t from = 0; from < plan.reportRows && !full; from += part) {
        const size_t to = std::min(plan.reportRows, from + part);
        rtl::forEachIndex(threads, threads, [&](size_t t) {
            for (size_t i = from + t; i < to; i += threads) {
                const std::string name = rows.name(i);
                const auto h = held.find(name);
                if (h == held.end()) fitters[t]->reportText(mapsOfName(name, noaux), texts[t]);
                sizes[i - from] = h == held.end() ? texts[t].size() : h->second.size();
            }
        });
        for (size_t i = from; i < to && !full; ++i) {
            const std::string name = rows.name(i);
            const uint64_t c = rtl::onDisk(sizes[i - from], plan.block) + name.size() + 2;
            full = used > plan.limit || c > plan.limit - used;
            if (full) break;
            used += c;
            ++plan.toWrite;
            chosenIn = chosenIn || name == chosen;
        }
        if (!goOn()) return false;
    }
    if (!chosenIn) ++plan.toWrite;
    return true;
}

// Writes the reports of the passing models (their rows sorted, best first) while together they
// stay within the budget and leave its free space on the working folder's disk: fitted again and
// written on the fitters' threads, taken in order by the calling thread up to the first that
// would pass the limit; those written past it meanwhile (a few per thread) are removed again.
// The chosen report is written in any case. tick() is asked between reports: false stops.
ReportsWritten writeReports(std::vector<std::unique_ptr<ModelFitter>>& fitters, const SelectionRows& rows,
                            const std::unordered_map<std::string, std::string>& held, const std::string& chosen,
                            int32_t noaux, const ReportPlan& plan, const std::function<bool(int64_t written)>& tick) {
    ReportsWritten out;
    const uint64_t limit = plan.limit;
    out.block = plan.block;
    out.freed = plan.freed;
    out.byFreeSpace = plan.byFreeSpace;
    out.listed = plan.listed;
    out.rowsByLimit = out.byLimit = plan.rowsByLimit;
    uint64_t used = plan.used;
    const size_t reportRows = plan.reportRows;
    const auto room = [&](uint64_t bytes) { return rtl::onDisk(bytes, out.block); };
    auto write = [](const std::string& name, const std::string& text) {
        rtl::TextWriter w(name);
        w.write(text);
        w.close();
    };

    struct Batch {
        size_t first = 0, count = 0;
        std::vector<std::string> names;
        std::vector<size_t> sizes;
        std::vector<uint8_t> written;     // on disk already
        std::vector<std::string> texts;   // of those not yet: no room for them ahead of their turn
    };
    constexpr size_t kBatch = 4;
    const size_t threads = fitters.size();
    size_t next = 0, taken = 0;
    bool chosenDone = chosen.empty();
    // Reports are written ahead of their turn only while those taken and those written ahead
    // leave room for them, so the disk never holds more than the limit (and one report).
    std::atomic<uint64_t> taking{used}, ahead{0};
    const auto cost = [&](const std::string& name, size_t bytes) { return room(bytes) + name.size() + 2; };
    {
        std::vector<std::string> texts(threads);  // per thread
        rtl::OrderedRing<Batch> ring(threads - 1, 4 * threads, [&](Batch& b, size_t t) {
            b.names.resize(b.count);
            b.sizes.resize(b.count);
            b.written.assign(b.count, 0);
            b.texts.resize(b.count);
            for (size_t k = 0; k < b.count; ++k) {
                b.names[k] = rows.name(b.first + k);
                b.texts[k].clear();
                const auto h = held.find(b.names[k]);
                if (h == held.end()) fitters[t]->reportText(mapsOfName(b.names[k], noaux), texts[t]);
                const std::string& text = h == held.end() ? texts[t] : h->second;
                b.sizes[k] = text.size();
                const uint64_t c = cost(b.names[k], text.size());
                uint64_t now = ahead.load();
                bool room = false;
                while (!room && taking.load() + now + c <= limit) room = ahead.compare_exchange_weak(now, now + c);
                if (room) {
                    write(b.names[k], text);
                    b.written[k] = 1;
                } else {
                    b.texts[k] = text;
                }
            }
        });
        rtl::runInOrder(
            ring,
            [&](Batch& b) {
                b.first = next;
                b.count = std::min(kBatch, reportRows - next);
                next += b.count;
                return b.count > 0;
            },
            [&](const Batch& b) {
                for (size_t k = 0; k < b.count; ++k) {
                    const uint64_t c = cost(b.names[k], b.sizes[k]);
                    if (used > limit || c > limit - used) {
                        out.byLimit = true;
                        return false;  // the ring finishes what it holds
                    }
                    if (b.written[k])
                        ahead -= c;
                    else
                        write(b.names[k], b.texts[k]);
                    used += c;
                    taking = used;
                    ++taken;
                    ++out.count;
                    out.bytes += b.sizes[k];
                    chosenDone = chosenDone || b.names[k] == chosen;
                    if (!tick(out.count)) {
                        out.stopped = true;
                        return false;
                    }
                }
                return true;
            });
    }
    out.best = taken;
    if (out.stopped) return out;  // the step takes back every report of the press
    for (size_t k = taken; k < next; ++k) rtl::deleteFile(rows.name(k));
    if (!chosenDone) {
        const auto h = held.find(chosen);
        std::string text;
        if (h == held.end()) fitters[0]->reportText(mapsOfName(chosen, noaux), text);
        write(chosen, h == held.end() ? text : h->second);
        ++out.count;
        out.bytes += h == held.end() ? text.size() : h->second.size();
    }
    return out;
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
    preparePointTable(s, points, settings.logit, status);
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
        earlier.restore();
        points.ALLDATA = pointTable;
        model.BEST_NAME = bestBefore;
        rtl::deleteFile(COMBIGROUPSFILE);
        rtl::deleteFile(SUBSELFILE);
        tell(what + " " + previousResults());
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
    // The full model's residual mean square, the Cp's sigma squared: of the largest models that
    // give a report (the full model itself unless it is skipped or refused).
    CpScale scale;
    scale.sigma2 = 1e7f;
    for (int32_t k = s.NOAUX; k >= 1; --k) {
        CombinationWalker walk(s.NOAUX);
        walk.startSize(k);
        bool found = false;
        uint32_t maps;
        while (walk.next(maps)) {
            ReportNumbers q;
            double sd, target;
            if (!fitters[0]->fitNumbers(maps, q, sd, target)) continue;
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
        CombinationWalker walk(s.NOAUX);
        walk.startSize(1);
        uint32_t maps;
        while (walk.next(maps)) {
            ReportNumbers q;
            double sd, target;
            if (!fitters[0]->fitNumbers(maps, q, sd, target) || q.sse <= scale.largest.sse) continue;
            scale.largest = q;
            modelName(scale.largestName, maps, ".out");
        }
    }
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
        // where something stands under a report's name, the model is fitted and the write fails as before
        if (!drop.empty())
            for (const auto& e : std::filesystem::directory_iterator(".", std::filesystem::directory_options::skip_permission_denied)) {
                const std::string name = e.path().filename().string();
                if (!isRegressionReport(name)) continue;
                const uint32_t maps = mapsOfName(name, s.NOAUX);
                if ((maps >> 1) < drop.size()) drop[maps >> 1] = 0;
            }
        out.unfitted = std::count(drop.begin(), drop.end(), uint8_t{1});
    }

    PassingRows rows(settings.budget.rows);
    std::string name;
    // The reports of the first models kept are held for the writing, within the budget's memory.
    std::atomic<uint64_t> heldBytes{0};
    std::unordered_map<std::string, std::string> held;
    const uint64_t hold = settings.budget.held;
    OrderedRun runner(fitters, [sigma2, screened, cpcrit, hold, &heldBytes](ModelFitter& f, uint32_t maps, ModelResult& r) {
        f.run(maps, sigma2, screened, cpcrit, heldBytes < hold, r);
        heldBytes += r.report.size();
    }, drop, s.NOAUX, input.impl().n);
    // Input files of an earlier run under the names of this one, by their place in the list.
    std::vector<std::pair<int64_t, std::string>> stale;
    for (const std::string& file : rtl::findFiles("", "*.dat")) {
        const uint32_t maps = mapsOfName(file, s.NOAUX);
        if (maps == 0) continue;
        modelName(name, maps, ".dat");
        if (name == file) stale.emplace_back(combinationIndex(s.NOAUX, maps), file);
    }
    std::sort(stale.begin(), stale.end());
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

    // Said once it is true: the models fitted, and those the screen ruled out without a fit.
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

    status.status("Selecting the best regression model");
    status.progress(0);  // no count of its own: the fits' full bar would say more than is done
    ReportsWritten written;
    int64_t toWrite = -1;  // the reports the budget lets be written (-1: not counted yet)
    auto reports = [&](const SelectionRows& sorted, const std::string& chosen, size_t& listed) {
        ReportPlan plan = planReports(sorted, chosen, settings.budget, earlier.freed());
        if (!countReports(plan, sorted, chosen, fitters, held, s.NOAUX, [&] { return goOn([] {}); })) {
            written.stopped = true;
            return false;
        }
        toWrite = plan.toWrite;
        const std::string all = std::to_string(toWrite);
        phase(0, toWrite, all, " regression reports written.");
        shown = Clock::time_point{};  // the new phase takes events at once, before its first report
        if (!goOn([] {})) {
            written.stopped = true;
            return false;
        }
        written = writeReports(fitters, sorted, held, chosen, s.NOAUX, plan, [&](int64_t count) {
            return goOn([&] { phase(count, toWrite, all, " regression reports written."); });
        });
        listed = written.listed;
        if (written.stopped) return false;
        phase(written.count, toWrite, all, " regression reports written.");
        return true;
    };
    SelectionOutcome sel = selectFromRows(model, rows.rows(), screened ? sigma2 : 0.0f, settings.manual,
                                                services, status, hooks.waitCursor, hooks.showReport, reports);
    if (sel.stopped)
        return stop(toWrite < 0 ? std::string("Writing the regression reports stopped on request before the first report.")
                                : "Writing the regression reports stopped on request after " +
                                      std::to_string(written.count) + " of " + std::to_string(toWrite) + " reports.");
    fitters.clear();
    writeAllData(s, points);
    earlier.commit();
    // The model description and "XY.txt" of the last combination, as the walk leaves them.
    if (lastMaps != 0) {
        modelName(name, lastMaps, ".dat");
        input.SUBSELECTIE(name);
        input.makeSelection(name);
    }
    const int64_t passing = sel.rows.passing();
    out.selection = std::move(sel.rows);
    out.reports = written.count;
    out.reportBytes = written.bytes;
    status.progress(percent(out.models, m));

    const std::string tolerance = "Cp<=(p+" + settings.cpcrit.text + ")";
    if (model.BEST_NAME.empty()) {
        tell("No regression model passed the selection with " + tolerance + ": no best model was chosen.");
    } else {
        model.BESTLOGIT = settings.logit;
        ADDLOG("");
        ADDLOG("File " + model.BEST_NAME + " contains the best regression model.");
        // the note first: the list below names only the reports that exist
        if (written.count < passing) {
            const std::string text = budgetNote(passing, written, tolerance, settings.budget);
            ADDLOG(text);
            out.budgetNote = text;
            if (!settings.batch) services.showWarning(text);
        }
        if (passing == 1) {
            ADDLOG("But: no regressions fitted the criterium with " + tolerance + " !");
        } else {
            std::vector<std::string> lines{"All reasonable regression results with " + tolerance + " are in the files:"};
            for (size_t k = 0; k < out.selection.size(); ++k)
                if (k < written.best || out.selection.name(k) == model.BEST_NAME) lines.push_back(out.selection.name(k));
            ADDLOG(lines);
        }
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
