#include "core/regrun.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/asciigrid.h"
#include "core/canvas.h"
#include "core/pointsinside.h"
#include "core/qvlog.h"
#include "core/reportfile.h"
#include "core/scattergram.h"
#include "core/selection.h"
#include "core/untPermutCombi.h"
#include "regression/DRegmult.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

constexpr size_t kCell = 17;      // a value in the 32-bit default float text and its blank
constexpr uint32_t kUnusable = 1;  // mask bit of a point that no model can use

const char* const kNoMaps = "No auxiliary maps are loaded: step 3a needs at least one map.";

int32_t pointCount(const State& s) { return std::clamp(s.NRDATA, 0, MAXNODATA); }

int percent(int64_t part, int64_t whole) {
    return whole > 0 ? static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(part) / static_cast<double>(whole))) : 0;
}

void appendCell(std::string& out, float v) {
    rtl::appendF32(out, v);
    out += ' ';
}

}  // namespace

bool pointCell(const AUXGRIDREC& g, float x, float y, int32_t& col, int32_t& row) {
    const float half = g.CELLSIZE / 2.0f;
    float c = x - g.XLL;
    c = c + half;
    c = c / g.CELLSIZE;
    float r = half + g.YLL;
    r = r - y;
    r = r / g.CELLSIZE;
    r = r + static_cast<float>(g.NROWS);
    // far outside (or no number): no cell, and no integer overflow below
    if (!(std::fabs(c) < 1e9f) || !(std::fabs(r) < 1e9f)) return false;
    col = static_cast<int32_t>(rtl::roundHalfEven(c));
    row = static_cast<int32_t>(rtl::roundHalfEven(r));
    return col >= 1 && col <= g.NCOLS && row >= 1 && row <= g.NROWS;
}

// ---------------------------------------------------------------- point table

void LOOKUPAUX(State& s, const std::string& FN, int32_t NRDATA, int32_t CURAUX) {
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
        if (pointCell(g1, s.ALLDATA(1, i), s.ALLDATA(2, i), col, row)) hits.push_back({row, col, i});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.row < b.row; });

    asciigrid::GridReader in(FN);
    in.skipHeader();
    std::vector<float> values(static_cast<size_t>(g1.NCOLS));
    size_t h = 0;
    for (int32_t row = 1; row <= g1.NROWS; ++row) {
        in.readRow(values.data(), g1.NCOLS);
        for (; h < hits.size() && hits[h].row == row; ++h)
            s.ALLDATA(CURAUX + 3, hits[h].point) = values[static_cast<size_t>(hits[h].col - 1)];
    }
}

void PREPAREPOINTTABLE(State& s, bool logit, ui::Status& status) {
    const int32_t n = pointCount(s);
    for (int32_t k = 1; k <= s.NOAUX + 3 && k <= MAXNOAUX3; ++k)
        for (int32_t i = 1; i <= n; ++i) s.ALLDATA(k, i) = MISSINGVALUE;

    rtl::TextReader in(logit ? "logitXYZ.txt" : "XYZ.txt");
    for (int32_t i = 1; i <= n; ++i) {
        s.ALLDATA(1, i) = in.readFloat();
        s.ALLDATA(2, i) = in.readFloat();
        s.ALLDATA(3, i) = in.readFloat();
        in.skipLine();
    }
    in.close();

    for (int32_t k = 1; k <= s.NOAUX; ++k) {
        const AUXGRIDREC& g = s.AUXGRIDDATA[static_cast<size_t>(k)];
        status.status("Looking up values Auxiliary map [" + rtl::extractFileName(g.FILENAME) + "] at data points");
        LOOKUPAUX(s, g.FILENAME, n, k);
        status.progress(percent(k, s.NOAUX));
    }
}

void WRITEALLDATA(const State& s) {
    const int32_t n = pointCount(s);
    rtl::TextWriter out(ALLDATAFILE);
    std::string line;
    for (int32_t i = 1; i <= n; ++i) {
        line.clear();
        for (int32_t k = 1; k <= s.NOAUX + 3; ++k) appendCell(line, s.ALLDATA(k, i));
        out.writeln(line);
    }
    out.close();
}

// ---------------------------------------------------------------- input files

struct RegressionInput::Impl {
    State& s;
    RegressionSettings settings;
    int32_t n = 0;       // points
    size_t stride = 0;   // texts per point: target, then maps 1..NOAUX
    std::string cells;   // texts of the point values, kCell characters each
    std::string xy;      // "X Y " per point, 2 * kCell characters each
    std::vector<uint32_t> bad;   // per point: kUnusable, and bit k when map k has no data there
    std::vector<std::string> names;  // map file names without folder, [1..NOAUX]
    std::vector<int32_t> maps;   // maps of the current model, ascending
    std::vector<int32_t> rows;   // usable points of the current model, ascending
    std::string buf;             // text of the file being written
    std::string input;           // input text of the current model
    std::string line;            // a report line
    std::vector<int32_t> xyRows; // points of "XY.txt" as last written here
    bool xyWritten = false;      // "XY.txt" holds the text of xyRows

    // "XY.txt" of the current model; not written again while it already holds that text.
    void writeXY();
    // The report text with the titles and coordinates added, into buf.
    void addXY(const std::string& report);

    Impl(State& st, const RegressionSettings& set) : s(st), settings(set) {}

    const char* cell(int32_t point, int32_t k) const {
        return cells.data() + (static_cast<size_t>(point - 1) * stride + static_cast<size_t>(k)) * kCell;
    }
    std::string target() const { return (settings.logit ? "logit-" : "") + settings.targetTitle; }
};

RegressionInput::RegressionInput(State& s, const RegressionSettings& settings)
    : d_(std::make_unique<Impl>(s, settings)) {
    Impl& d = *d_;
    d.n = pointCount(s);
    d.stride = static_cast<size_t>(s.NOAUX) + 1;
    d.cells.reserve(static_cast<size_t>(d.n) * d.stride * kCell);
    d.xy.reserve(static_cast<size_t>(d.n) * 2 * kCell);
    d.bad.assign(static_cast<size_t>(d.n) + 1, 0);
    d.names.assign(static_cast<size_t>(s.NOAUX) + 1, std::string());
    for (int32_t k = 1; k <= s.NOAUX; ++k)
        d.names[static_cast<size_t>(k)] = rtl::extractFileName(s.AUXGRIDDATA[static_cast<size_t>(k)].FILENAME);

    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    for (int32_t i = 1; i <= d.n; ++i) {
        appendCell(d.cells, s.ALLDATA(3, i));
        for (int32_t k = 1; k <= s.NOAUX; ++k) appendCell(d.cells, s.ALLDATA(k + 3, i));
        appendCell(d.xy, s.ALLDATA(1, i));
        appendCell(d.xy, s.ALLDATA(2, i));

        uint32_t b = 0;
        int32_t col, row;
        // a point without map values (outside the grid) or without target fits no model
        if (s.ALLDATA(3, i) == MISSINGVALUE || !pointCell(g1, s.ALLDATA(1, i), s.ALLDATA(2, i), col, row))
            b |= kUnusable;
        for (int32_t k = 1; k <= s.NOAUX; ++k)
            if (s.ALLDATA(k + 3, i) == s.AUXGRIDDATA[static_cast<size_t>(k)].NO_DATA) b |= 1u << k;
        d.bad[static_cast<size_t>(i)] = b;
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
            if ((d.bad[static_cast<size_t>(i)] & mask) == 0) ++count;
        most = std::max(most, count);
    }
    return most;
}

void RegressionInput::SUBSELECTIE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    State& s = d.s;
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
            s.PARS[static_cast<size_t>(map)] = name.substr(0, 3);
        name.erase(0, 4);
    }
    weighttxt_ = name.size() < 3 ? std::string(WEIGHTTAG) : name;

    uint32_t mask = kUnusable;
    d.maps.clear();
    for (int32_t k = 1; k <= s.NOAUX; ++k) {
        if (s.PARS[static_cast<size_t>(k)].empty()) continue;
        s.KOLSUSED[static_cast<size_t>(k)] = true;
        d.maps.push_back(k);
        mask |= 1u << k;
    }
    d.rows.clear();
    for (int32_t i = 1; i <= d.n; ++i) {
        if ((d.bad[static_cast<size_t>(i)] & mask) != 0) continue;
        s.ROWSUSED[static_cast<size_t>(i)] = true;
        d.rows.push_back(i);
    }
}

int32_t RegressionInput::MAAKSELECTIE(const std::string& /*REGFILENAME*/) {
    Impl& d = *d_;
    const bool weighted = weighttxt_ != WEIGHTTAG;
    const bool weightText = weighttxt_ == "gew";  // only this tag carries a weight column
    std::string& b = d.input;
    b.clear();
    b += "van: ";
    for (size_t j = 0; j < d.maps.size(); ++j) {
        if (j > 0) b += " + ";
        b += d.names[static_cast<size_t>(d.maps[j])];
    }
    b += " naar: ";
    b += d.target();
    b += weighted ? " (gewogen)\r\n" : " (ongewogen)\r\n";
    b += std::to_string(nopar_ + 1);
    b += " variabelen\r\n";
    for (int32_t k : d.maps) {
        b += d.names[static_cast<size_t>(k)];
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

std::string& RegressionInput::INPUTTEXT() { return d_->input; }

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
    rtl::TextWriter out(XYFILE);
    out.write(buf);
    out.close();
    xyRows = rows;
    xyWritten = true;
}

int32_t RegressionInput::SCHRIJFSELECTIE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    const int32_t count = MAAKSELECTIE(REGFILENAME);
    // A new file per model costs the file system a fresh entry each time; the one work file,
    // moved to each model's name, is written over instead.
    if (rtl::fileExists(INPUTWORKFILE)) rtl::renameFile(INPUTWORKFILE, REGFILENAME);
    rtl::TextWriter out(REGFILENAME);
    out.write(d.input);
    out.close();
    return count;
}

void RegressionInput::Impl::addXY(const std::string& report) {
    // Lines end at LF, CR or CR LF, as the report is read back.
    const char* p = report.data();
    const char* const end = p + report.size();
    auto readLine = [&]() {
        const char* b = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        line.assign(b, static_cast<size_t>(p - b));
        if (p < end) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
            ++p;
        }
    };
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
        const char* b = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        buf.append(b, static_cast<size_t>(p - b));
        const char* lineEnd = p;
        if (p < end) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
            ++p;
        }
        buf += ' ';
        if (next < rows.size()) {
            buf.append(xy, static_cast<size_t>(rows[next] - 1) * 2 * kCell, 2 * kCell);
            ++next;
        }
        buf += "\r\n";
        while (b < lineEnd && *b == ' ') ++b;  // a line of '=' (after blanks) closes the table
        if (b < lineEnd && *b == '=') break;
    }
}

void RegressionInput::ADDXY2OUTFILE(const std::string& REGFILENAME) {
    Impl& d = *d_;
    const std::string report = DRegmult::REPORTNAME(REGFILENAME);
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

void RegressionInput::WRITEREPORTXY(const std::string& REGFILENAME, const std::string& reportText) {
    Impl& d = *d_;
    d.addXY(reportText);
    rtl::TextWriter out(DRegmult::REPORTNAME(REGFILENAME));
    out.write(d.buf);
    out.close();
}

void RegressionInput::RELEASEINPUT(const std::string& REGFILENAME) {
    if (!rtl::renameFile(REGFILENAME, INPUTWORKFILE)) rtl::deleteFile(REGFILENAME);
}

// ---------------------------------------------------------------- the step

RegressionOutcome runRegressions(State& s, const RegressionSettings& settings, ui::Services& services,
                                 ui::Status& status, const RegressionHooks& hooks) {
    RegressionOutcome out;
    float cpcrit = 1.7f;
    cpcritValue(settings.cpcritText, cpcrit);
    s.CPCRIT = cpcrit;

    if (s.NOAUX < 1 || s.NOAUX > MAXNOAUX) {
        services.showWarning(kNoMaps);
        out.refused = true;
        return out;
    }
    PREPAREPOINTTABLE(s, settings.logit, status);
    if (const std::string outside = noPointInsideGrids(s); !outside.empty()) {
        ui::idle(status);
        services.showWarning(outside);
        out.refused = true;
        return out;
    }
    RegressionInput input(s, settings);
    if (input.mostUsablePoints() > MAXREGOBS) {
        services.showWarning("More than " + std::to_string(MAXREGOBS) +
                             " usable points for one regression model: the regression takes at most " +
                             std::to_string(MAXREGOBS) + " observations.");
        ui::idle(status);
        out.refused = true;
        return out;
    }

    // Reports of an earlier press would join the selection.
    for (const auto& name : rtl::findFiles("", "*.out"))
        if (isRegressionReport(name)) rtl::deleteFile(name);

    out.combinations = PERMUTATIES(s.NOAUX);
    WRITEALLDATA(s);
    status.progress(100);

    const auto m = static_cast<int32_t>(out.combinations.size());
    const std::string mText = std::to_string(m);
    ADDLOG("");
    ADDLOG("In total " + mText + " regression models were fitted.");
    ui::idle(status);

    // Input files of an earlier run under the names of this one: each goes at its model's turn.
    std::vector<std::string> staleInputs = rtl::findFiles("", "*.dat");
    std::sort(staleInputs.begin(), staleInputs.end());

    std::vector<std::string> reports;
    std::string name;
    for (int32_t i = 1; i <= m; ++i) {
        name = out.combinations[static_cast<size_t>(i - 1)];
        name += '-';
        name += WEIGHTTAG;
        name += ".dat";
        services.processEvents();
        input.SUBSELECTIE(name);
        // The input text goes to the driver in memory; its file would be deleted after the fit.
        const int32_t n = input.MAAKSELECTIE(name);
        ++out.models;
        DRegmult::INFNAME = name;
        DRegmult::PARAMI = 1;
        DRegmult::INTERACTIEF = false;
        DRegmult::VARIANCEMODEL = 0;
        if (input.NOPAR() + DRegmult::PARAMI < n) {
            const std::string report = DRegmult::REPORTNAME(name);
            int32_t rc;
            std::string why;
            std::swap(DRegmult::INTEXT, input.INPUTTEXT());
            DRegmult::REPORTTOTEXT = true;
            try {
                rc = DRegmult::MAIN();
                why = DRegmult::LASTERROR;
                // the report is written once, with the coordinates already added
                if (rc == DRegmult::RUN_OK) input.WRITEREPORTXY(name, DRegmult::REPORTTEXT);
            } catch (const std::exception& e) {
                rc = DRegmult::RUN_INPUT_ERROR;
                why = rtl::shownMessage(e);
                rtl::deleteFile(report);
            }
            std::swap(DRegmult::INTEXT, input.INPUTTEXT());
            DRegmult::INTEXT.clear();
            DRegmult::REPORTTOTEXT = false;
            if (rc == DRegmult::RUN_OK) {
                reports.push_back(report);
                if (DRegmult::RANK < input.NOPAR() + DRegmult::PARAMI)
                    ADDLOG(report + ": maps collinear: minimum-norm coefficients");
            } else {
                ++out.failed;
                ADDLOG("No regression report for " + name + ": " + (why.empty() ? "fit refused" : why));
            }
        } else {
            ++out.skipped;
        }
        status.status(std::to_string(i) + " of " + mText + " regression fits done.");
        status.progress(percent(i, m));
        if (std::binary_search(staleInputs.begin(), staleInputs.end(), name)) rtl::deleteFile(name);
    }

    ui::idle(status);
    if (out.skipped > 0) {
        ADDLOG("No regression could be done on " + std::to_string(out.skipped) + " combinations of auxiliary data: ");
        ADDLOG("(too few datapoints).");
    }
    if (out.failed > 0)
        ADDLOG("The regression driver wrote no report for " + std::to_string(out.failed) + " combinations.");

    status.status("Selecting the best regression model");
    const SelectionOutcome sel = SELECTBEST(s, reports, settings.manual, services, status, hooks.waitCursor, hooks.showReport);
    out.selection = sel.rows;
    status.progress(percent(out.models, m));

    const std::string tolerance = "Cp<=(p+" + settings.cpcritText + ")";
    if (s.BEST_NAME.empty()) {
        const std::string text = "No regression model passed the selection with " + tolerance + ": no best model was chosen.";
        ADDLOG("");
        ADDLOG(text);
        ui::idle(status);
        services.showWarning(text);
    } else {
        s.BESTLOGIT = settings.logit;
        ADDLOG("");
        ADDLOG("File " + s.BEST_NAME + " contains the best regression model.");
        if (sel.rows.size() == 1) {
            ADDLOG("But: no regressions fitted the criterium with " + tolerance + " !");
        } else {
            ADDLOG("All reasonable regression results with " + tolerance + " are in the files:");
            for (const auto& row : sel.rows) {
                const size_t g = row.find('g');
                ADDLOG(g == std::string::npos ? std::string() : row.substr(g));
            }
        }
        out.scattergram = newPicture(200, 200);
        ADDLOG(DRAWFIT(out.scattergram, BESTFITFILE));
        out.chosen = true;
    }
    rtl::deleteFile(COMBIGROUPSFILE);
    rtl::deleteFile(SUBSELFILE);
    ui::idle(status);
    return out;
}

}  // namespace untmain
