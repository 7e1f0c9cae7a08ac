/*
 * Scans a categorical grid for its distinct categories, turns rows of the form "new_old" into
 * indicator grids, writes them as 0/1 grids beside the source, and builds the closing
 * configuration log. findCategories feeds sortedCategoryTexts for display. newCategoryLines and
 * checkCategoryName vet the new names, and groupAssignments turns the assignment rows into
 * IndicatorGrid records. writeIndicatorGrids writes all of them in one pass over the source.
 * appendGrid adds a grid as the next slot and slotOfGrid finds one by file name; slots run from 1
 * to NOAUX, and the written size comes from slot 1.
 */
#include "core/indicator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <unordered_set>

#include "core/asciigrid.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untmain {

namespace {

// Reports a percentage only when it changes; optionally lets pending events through then.
class Progress {
public:
    // A total of zero or less turns progress off: at then returns false without touching the
    // status.
    Progress(ui::Status& st, int64_t total) : st_(st), total_(total) {}
    bool at(int64_t done) {
        if (total_ <= 0) return false;
        // Rounds halves to even, e.g. 1 of 8 rows is 12.5 and shows 12, while 3 of 8 is 37.5 and
        // shows 38.
        const int p = static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(done) / static_cast<double>(total_)));
        // An unchanged percentage makes no status call, so a 10,000-row grid updates the bar about
        // once per 100 rows; the false result lets callers skip event processing too.
        if (p == last_) return false;
        last_ = p;
        st_.progress(p);
        return true;
    }

private:
    ui::Status& st_;
    int64_t total_;
    // -1 is a percentage that a nonnegative done never gives, so the first call always reports.
    int last_ = -1;
};

// No-data value of an indicator grid's source: the text after "NODATA_VALUE" on header line 6;
// when that line does not hold it, the value that the header rules gave.
double sourceNoData(const std::string& sourceGrid, double headerValue) {
    // After the loop, line holds the last header line read; a file with fewer header lines gives
    // headerValue.
    asciigrid::GridReader r(sourceGrid);
    std::string line;
    for (int i = 0; i < asciigrid::HEADERLINES; ++i)
        if (!r.readLine(line)) return headerValue;
    const std::string up = rtl::upperAscii(line);
    const size_t at = up.find("NODATA_VALUE");
    double v = 0;
    // The text is upper-cased, so "NODATA_value -9999" also matches; skipping 12 characters passes
    // the keyword, and -9999 is returned only when the trimmed rest parses as a number.
    if (at != std::string::npos && rtl::parseReal(rtl::trim(up.substr(at + 12)), v)) return v;
    return headerValue;
}

}  // namespace

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
int64_t categoryOf(float v) { return rtl::roundHalfEven(static_cast<double>(v)); }

CategoryScan findCategories(const Grids& s, int32_t slot, ui::Services& ui, ui::Status& st) {
    CategoryScan scan;
    const AUXGRIDREC& g = s.AUXGRIDDATA[slot];
    asciigrid::GridReader r(g.FILENAME);
    st.status("Finding unique categories...");
    r.skipHeader();
    // No-data is compared as a category, so a cell of -9999.4 is skipped like a no-data of -9999.
    const int64_t noData = categoryOf(g.NO_DATA);
    std::unordered_set<int64_t> seen;
    // A negative NCOLS gives an empty row buffer rather than a huge allocation.
    std::vector<float> row(static_cast<size_t>(std::max(g.NCOLS, 0)));
    Progress progress(st, g.NROWS);
    for (int32_t i = 1; i <= g.NROWS; ++i) {
        r.readRow(row.data(), g.NCOLS);
        // Starting each row at noData also skips leading no-data cells; a repeat of the previous
        // cell skips the set lookup.
        int64_t last = noData;  // runs of one category are common
        for (float v : row) {
            const int64_t c = categoryOf(v);
            if (c == last || c == noData) continue;
            last = c;
            // Only a first meeting reaches the list, so categories keep the order in which they
            // were first met.
            if (!seen.insert(c).second) continue;
            // The refusal comes at the first category beyond MAXNOSTRATA, and scan is returned
            // with ok still false.
            if (static_cast<int32_t>(seen.size()) > MAXNOSTRATA) {
                // The status goes idle before the warning, so it does not stay busy behind the
                // message.
                ui::idle(st);
                ui.showWarning("More than " + std::to_string(MAXNOSTRATA) + " categories in " + g.FILENAME +
                               ". Choose a map with at most " + std::to_string(MAXNOSTRATA) + " categories.");
                return scan;
            }
            scan.categories.push_back(c);
        }
        progress.at(i);
    }
    ui::idle(st);
    scan.ok = true;
    return scan;
}

// Sorting as text puts "-1" before "10" and "10" before "2"; the stable sort keeps equal texts in
// input order.
std::vector<std::string> sortedCategoryTexts(const std::vector<int64_t>& categories) {
    std::vector<std::string> texts;
    texts.reserve(categories.size());
    for (int64_t c : categories) texts.push_back(rtl::fmtInt(c));
    std::stable_sort(texts.begin(), texts.end(),
                     [](const std::string& a, const std::string& b) { return rtl::compareTextNoCase(a, b) < 0; });
    return texts;
}

// "a\n\nb" gives "a", "", "b"; in "a\r\n" the final line end adds no line and the carriage return
// is stripped, giving only "a". Empty text gives no lines.
std::vector<std::string> newCategoryLines(const std::string& memoText) {
    std::vector<std::string> lines;
    if (memoText.empty()) return lines;
    size_t from = 0;
    for (;;) {
        const size_t at = memoText.find('\n', from);
        if (at == std::string::npos) {
            if (from < memoText.size()) lines.push_back(memoText.substr(from));
            break;
        }
        lines.push_back(memoText.substr(from, at - from));
        from = at + 1;
    }
    for (auto& l : lines)
        if (!l.empty() && l.back() == '\r') l.pop_back();
    return lines;
}

// "_" is refused because assignment rows are split at their first "_"; "/", "\\", ":" and ".." are
// refused because the name becomes part of a file name.
std::string checkCategoryName(const std::string& name) {
    if (name.find_first_of("/\\:_") == std::string::npos && name.find("..") == std::string::npos) return "";
    return "The category name \"" + rtl::quoteText(name) + "\" may not hold /, \\, :, .. or _ !";
}

std::vector<IndicatorGrid> groupAssignments(const std::vector<std::string>& rows, const std::string& sourceGrid,
                                            ui::Services& ui) {
    std::vector<IndicatorGrid> grids;
    std::vector<bool> marked(rows.size(), false);
    const std::string folder = rtl::extractFileDir(sourceGrid);
    const std::string file = rtl::extractFileName(sourceGrid);
    // A row without "_" has an empty new category, and its whole text is then read as the old
    // category.
    auto newOf = [](const std::string& row) {
        const size_t at = row.find('_');
        return at == std::string::npos ? std::string() : row.substr(0, at);
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        if (marked[i]) continue;
        IndicatorGrid g;
        g.category = newOf(rows[i]);
        g.fileName = folder + "IND_" + g.category + "_" + file;
        // Gathers every later row of the same new category and marks it, so the outer loop skips
        // it. For example, "A_3", "B_5", "A_7" give A with {3, 7} and then B with {5}.
        for (size_t j = i; j < rows.size(); ++j) {
            if (marked[j] || newOf(rows[j]) != g.category) continue;
            const size_t at = rows[j].find('_');
            int64_t old = 0;
            if (!rtl::parseInt(at == std::string::npos ? rows[j] : rows[j].substr(at + 1), old)) {
                ui.showWarning("error converting old class into a number (bttnIndicatormapsClick)");
                old = 0;
            }
            g.oldCategories.push_back(old);
            marked[j] = true;
        }
        grids.push_back(std::move(g));
    }
    return grids;
}

bool writeIndicatorGrids(const Grids& s, const std::string& sourceGrid, int32_t sourceSlot,
                         const std::vector<IndicatorGrid>& grids, ui::Services& ui, ui::Status& st) {
    // The source slot is about to be freed, so it is not counted: with NOAUX 5 and sourceSlot 2,
    // kept is 4.
    const int32_t kept = s.NOAUX - (sourceSlot >= 1 && sourceSlot <= s.NOAUX ? 1 : 0);
    if (kept + static_cast<int64_t>(grids.size()) > MAXNOAUX) {
        ui.showWarning(std::to_string(grids.size()) + " indicator maps and " + std::to_string(kept) +
                       " other auxiliary maps are more than " + std::to_string(MAXNOAUX) +
                       " auxiliary maps. Combine more categories.");
        return false;
    }
    for (const IndicatorGrid& g : grids)
        if (static_cast<int64_t>(g.oldCategories.size()) > MAXNOSTRATA) {
            ui.showWarning("More than " + std::to_string(MAXNOSTRATA) + " categories combined into " + g.category);
            return false;
        }
    // The header fallback comes from the source slot when it is valid, else -9999; sourceNoData
    // prefers the file's own header text.
    const double headerNoData = sourceSlot >= 1 && sourceSlot <= MAXNOAUX
                                    ? static_cast<double>(s.AUXGRIDDATA[sourceSlot].NO_DATA)
                                    : -9999.0;
    const double noData = sourceNoData(sourceGrid, headerNoData);
    const int64_t noDataCat = rtl::roundHalfEven(noData);
    // Indicator cells are written as 32-bit integers, so the no-data category must fit in one.
    if (noDataCat < INT32_MIN || noDataCat > INT32_MAX) {
        ui.showWarning("The no-data value of " + sourceGrid + " is too large for an indicator map.");
        return false;
    }

    st.status("Creating indicator grids");
    // The size comes from grid 1, not from the source slot; the source is read with these
    // dimensions.
    const int32_t ncols = s.AUXGRIDDATA[1].NCOLS;
    const int32_t nrows = s.AUXGRIDDATA[1].NROWS;
    std::vector<std::vector<int64_t>> olds;
    for (const IndicatorGrid& g : grids) {
        // Sorted copies let each cell be tested by binary search.
        olds.push_back(g.oldCategories);
        std::sort(olds.back().begin(), olds.back().end());
    }
    // Every grid is written aside and put in place when all are whole.
    std::vector<std::string> parts;
    for (const IndicatorGrid& g : grids) parts.push_back(g.fileName + ".tmp");
    // Until done is set, any exit, thrown or returned, deletes every part that exists.
    struct PartsLeft {
        const std::vector<std::string>& names;
        bool done = false;
        ~PartsLeft() {
            if (!done)
                for (const std::string& n : names)
                    if (rtl::fileExists(n)) rtl::deleteFile(n);
        }
    } partsLeft{parts};
    std::vector<std::pair<std::string, std::string>> named;  // a failure names the grid, not its part
    for (size_t k = 0; k < grids.size(); ++k) named.emplace_back(parts[k], grids[k].fileName);
    try {
        std::vector<std::unique_ptr<asciigrid::GridWriter>> out;  // closed before the parts are removed
        for (const std::string& part : parts)
            out.push_back(std::make_unique<asciigrid::GridWriter>(part, sourceGrid, noData, asciigrid::NoDataForm::Indicator));
        asciigrid::GridReader in(sourceGrid);
        in.skipHeader();
        const size_t w = static_cast<size_t>(std::max(ncols, 0));
        std::vector<float> cells(w);
        std::vector<int64_t> cats(w);
        std::vector<int32_t> values(w);
        Progress progress(st, nrows);
        for (int32_t r = 1; r <= nrows; ++r) {
            in.readRow(cells.data(), ncols);
            for (size_t c = 0; c < w; ++c) cats[c] = categoryOf(cells[c]);
            for (size_t k = 0; k < grids.size(); ++k) {
                const auto& o = olds[k];
                // No-data stays no-data, a member of the group gives 1 and any other category
                // gives 0; with olds {3, 7}, cells 3, 5 and -9999 become 1, 0 and -9999.
                for (size_t c = 0; c < w; ++c)
                    values[c] = cats[c] == noDataCat                            ? static_cast<int32_t>(noDataCat)
                                : std::binary_search(o.begin(), o.end(), cats[c]) ? 1
                                                                                  : 0;
                out[k]->writeRow(values.data(), ncols);
            }
            // Events are let through only when the percentage changed.
            if (progress.at(r)) ui.processEvents();
        }
        // The writers are closed and destroyed before any rename, so renames act on finished
        // files.
        for (auto& o : out) o->close();
        out.clear();
        for (size_t k = 0; k < grids.size(); ++k)
            if (!rtl::renameFile(parts[k], grids[k].fileName))
                rtl::failBecause(rtl::kAccessDenied, grids[k].fileName, errno);
    } catch (...) {
        // Rethrows with each part's name mapped to its grid's file name.
        rtl::rethrowNaming(named);
    }
    // Reached only after every rename succeeded, so the guard leaves the finished grids alone.
    partsLeft.done = true;
    return true;
}

void appendGrid(Grids& s, const std::string& fileName) {
    // When the slots are full, the grid is silently not added.
    if (s.NOAUX >= MAXNOAUX) return;
    // Starts from the record already in the next slot, so fields that readHeader does not set keep
    // that slot's values.
    AUXGRIDREC rec = s.AUXGRIDDATA[s.NOAUX + 1];
    rec.FILENAME = fileName;
    asciigrid::readHeader(fileName, rec);  // our own header: its messages are not shown here
    // NOAUX grows only after readHeader returns.
    s.NOAUX += 1;
    s.AUXGRIDDATA[s.NOAUX] = rec;
}

int32_t slotOfGrid(const Grids& s, const std::string& name, int32_t preferred) {
    if (preferred >= 1 && preferred <= s.NOAUX && s.AUXGRIDDATA[preferred].FILENAME == name)
        return preferred;
    // The search runs backwards, so the last slot holding the name wins.
    for (int32_t i = s.NOAUX; i >= 1; --i)
        if (s.AUXGRIDDATA[i].FILENAME == name) return i;
    return 0;
}

std::vector<std::string> configurationLog(const Grids& s, const PointsState& points, bool logit,
                                          const PointColumns& cols) {
    std::vector<std::string> log = {"This was the final configuration for mapping:", "", "Auxiliary maps were:"};
    for (int32_t i = 1; i <= s.NOAUX; ++i) {
        const AUXGRIDREC& g = s.AUXGRIDDATA[i];
        const std::string n = rtl::fmtInt(i);
        log.push_back(n + ": Filename=" + g.FILENAME);
        log.push_back(n + ": NCOLS   =" + rtl::fmtInt(g.NCOLS));
        log.push_back(n + ": NROWS   =" + rtl::fmtInt(g.NROWS));
        log.push_back(n + ": CELLSIZE=" + rtl::fmtFixed32(g.CELLSIZE, 7, 2));
        log.push_back(n + ": XLL     =" + rtl::fmtFixed32(g.XLL, 10, 2));
        log.push_back(n + ": YLL     =" + rtl::fmtFixed32(g.YLL, 10, 2));
        log.push_back(n + ": NODATA  =" + rtl::fmtFixed32(g.NO_DATA, 7, 1));
        log.push_back("");
    }
    log.push_back("");
    log.push_back(logit ? "Values of the transformed target variable (Z) were written to logitXYZ.txt"
                        : "Values of the target variable (Z) were written to XYZ.txt");
    log.push_back("Original values were read from " + points.FNPOINTDATA);
    log.push_back("Column X=" + cols.x);
    log.push_back("Column Y=" + cols.y);
    log.push_back("Column Z=" + cols.z);
    log.push_back("Picture of the cumulative PDF of the data was saved to DataCPDF.bmp");
    log.push_back("Picture of the cumulative PDF of the logit-transformed data was saved to logit-DataCPDF.bmp");
    return log;
}

}  // namespace untmain
