/*
 * Turns the lines of a point file into checked X, Y and target values, then writes them out as the
 * imported point data. guessSeparator offers a separator and checkSplitEntries validates the typed
 * header and columns. tooManyPoints can refuse a file before it is split, and splitPointLines runs
 * splitLine over every line into a PointTable. preparePoints parses the non-blank data rows and
 * forms the logit range and values, sharedPlacesNote reports repeated places, and closePointImport
 * writes both text files, fills VARDATA and the range fields and draws the pictures.
 * PreparedPoints.rows points into PointTable.rows, so the table must outlive the prepared points
 * unchanged.
 */
#include "core/pointimport.h"

#include <algorithm>
#include <cmath>

#include "core/canvas.h"
#include "core/distplot.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// Characters that can belong to a number or a word, so they are never taken as a separator.
bool separatorNoise(char c) {
    return c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

// Reports a percentage only when it changes, so long files do not repaint per line.
class Progress {
public:
    Progress(ui::Status& st, size_t total) : st_(st), total_(total) {}
    // Rounds done/total to a whole percent half-even, e.g. 1 of 3 gives 33; a total of 0 reports
    // nothing.
    void at(size_t done) {
        if (total_ == 0) return;
        const int p = static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(done) / static_cast<double>(total_)));
        if (p != last_) {
            last_ = p;
            st_.progress(p);
        }
    }

private:
    ui::Status& st_;
    size_t total_;
    // Starts at -1 so the first call always reports, even 0 percent.
    int last_ = -1;
};

// Parses as 64 bits and rejects what int32_t cannot hold, e.g. "3000000000"; v is left alone on
// failure.
bool toInt32(const std::string& text, int32_t& v) {
    int64_t i = 0;
    if (!rtl::parseInt(rtl::trim(text), i) || i < INT32_MIN || i > INT32_MAX) return false;
    v = static_cast<int32_t>(i);
    return true;
}

// A cell as a 32-bit value, read the way the files are read back.
bool cellValue(const std::string& cell, float& v) {
    double d = 0;
    if (!rtl::parseReal(rtl::trim(cell), d)) return false;
    // A double beyond the float range becomes infinite here and is rejected, as is NaN.
    v = static_cast<float>(d);
    return std::isfinite(v);
}

std::string tooManyPointsMessage(const std::string& file, size_t rows) {
    return "More than " + std::to_string(MAXNODATA) + " points in the point file" + (file.empty() ? "" : " " + file) +
           " (" + std::to_string(rows) + " data rows). Reduce to " + std::to_string(MAXNODATA);
}

// True for an empty line too; tabs, CR and other control characters count as blanks.
bool blankLine(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

// A negative header counts as 0 and one past the end leaves no rows; only more than MAXNODATA
// non-blank rows give a message.
std::string tooManyPoints(const std::vector<std::string>& lines, int32_t header, const std::string& file) {
    const size_t first = std::min(lines.size(), static_cast<size_t>(std::max(header, 0)));
    size_t rows = 0;
    for (size_t i = first; i < lines.size(); ++i)
        if (!blankLine(lines[i])) ++rows;
    return rows > static_cast<size_t>(MAXNODATA) ? tooManyPointsMessage(file, rows) : std::string();
}

// Each line that has a non-noise character overwrites sep with its first one, so the last such
// line decides, e.g. "1,2,3" then "4;5;6" gives ';'.
std::optional<char> guessSeparator(const std::vector<std::string>& lines) {
    std::optional<char> sep;
    for (const std::string& line : lines) {
        for (char c : line)
            if (!separatorNoise(c)) {
                sep = c;
                break;
            }
    }
    return sep;
}

// All four entries are parsed before the range check, so header and cols may be partly filled when
// a message is returned; header 0 is allowed, columns start at 1.
std::string checkSplitEntries(const SplitEntries& e, int32_t& header, std::array<int32_t, 3>& cols) {
    if (!toInt32(e.colX, cols[0]) || !toInt32(e.colY, cols[1]) || !toInt32(e.colZ, cols[2]) || !toInt32(e.header, header))
        return "Enter numbers to indicate columns of top lines !";
    if (header < 0 || cols[0] < 1 || cols[1] < 1 || cols[2] < 1)
        return "Columns are counted from 1 and top lines from 0 !";
    return "";
}

PointRow splitLine(std::string line, const std::string& sep, const std::array<int32_t, 3>& cols) {
    PointRow row;
    // Decided before the separator is appended, so a line of only blanks stays blank.
    row.blank = blankLine(line);
    // Ends the line in a separator so the last field is cut like the others; with an empty
    // separator no field is found and every cell stays empty.
    if (line.empty() || line.substr(line.size() - 1) != sep) line += sep;
    // Fields after the highest wanted column are never cut.
    const int32_t last = std::max({cols[0], cols[1], cols[2]});
    size_t from = 0;  // the line is consumed from the front
    // Trace with sep " " and cols {1,2,3}: "1 2  3" becomes "1 2  3 ", giving "1", then "2" with
    // the second blank skipped, then "3".
    for (int32_t k = 1; k <= last; ++k) {
        const size_t at = sep.empty() ? std::string::npos : line.find(sep, from);
        if (at == std::string::npos) break;  // every later field is empty
        std::string field = line.substr(from, at - from);
        from = at + sep.size();
        // Only blanks after a separator are skipped, so a line starting with a blank yields an
        // empty first field.
        if (sep == " ")
            while (from < line.size() && line[from] == ' ') ++from;
        // A column named for several cells fills each of them.
        for (int c = 0; c < 3; ++c)
            if (cols[static_cast<size_t>(c)] == k) row.cells[static_cast<size_t>(c)] = field;
    }
    return row;
}

// Header lines are split and kept too, so row index i is file line i + 1; header is only recorded.
PointTable splitPointLines(const std::vector<std::string>& lines, const std::string& sep, int32_t header,
                           const std::array<int32_t, 3>& cols, ui::Status& st) {
    st.status("Reading X,Y, value of point data");
    PointTable t;
    t.header = header;
    t.rows.reserve(lines.size());
    Progress progress(st, lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        t.rows.push_back(splitLine(lines[i], sep, cols));
        progress.at(i + 1);
    }
    t.split = true;
    ui::idle(st);
    return t;
}

std::string preparePoints(const PointTable& t, PreparedPoints& out) {
    // Reset first, so on any message out holds at most a partial result.
    out = PreparedPoints{};
    if (!t.split) return "Enter a number for the top lines !";
    const size_t first = static_cast<size_t>(std::max(t.header, 0));
    for (size_t i = first; i < t.rows.size(); ++i)
        if (!t.rows[i].blank) out.rows.push_back(&t.rows[i]);
    if (out.rows.empty()) return "The point file holds no data below its top lines !";
    if (out.rows.size() > static_cast<size_t>(MAXNODATA)) return tooManyPointsMessage(t.file, out.rows.size());

    static const char* const names[3] = {"X", "Y", "the target variable"};
    const size_t n = out.rows.size();
    out.x.resize(n);
    out.y.resize(n);
    out.z.resize(n);
    for (size_t j = 0; j < n; ++j) {
        float v[3];
        for (size_t c = 0; c < 3; ++c)
            if (!cellValue(out.rows[j]->cells[c], v[c])) {
                const size_t line = static_cast<size_t>(out.rows[j] - t.rows.data()) + 1;
                return "Line " + std::to_string(line) + " of the point file" + (t.file.empty() ? "" : " " + t.file) +
                       ": the value of " + names[c] + " (\"" +
                       rtl::quoteText(out.rows[j]->cells[c]) + "\") is not a number !";
            }
        out.x[j] = v[0];
        out.y[j] = v[1];
        out.z[j] = v[2];
    }

    // Observed range of the targets, missing values left out.
    bool any = false;
    float low = 0, high = 0;
    for (float z : out.z) {
        // MISSINGVALUE targets are left out of the range and keep MISSINGVALUE as their logit.
        if (z == MISSINGVALUE) continue;
        if (!any) low = high = z;
        any = true;
        if (z > high) high = z;
        if (z < low) low = z;
    }
    const std::string noLogit =
        "The logit transform cannot be formed: the target values are all equal, all missing (-999) "
        "or too close together.";
    if (!any) return noLogit;
    const float span = high - low;
    // Widens the range by 0.0001 on each side so every target maps strictly inside (0, 1), e.g.
    // low 10, high 20 gives minZ 9.999 and maxZ about 20.001.
    const float minZ = static_cast<float>(static_cast<double>(low) - static_cast<double>(span) * 0.0001);
    const float upper = high - minZ;
    const float maxZ = static_cast<float>(static_cast<double>(high) + static_cast<double>(upper) * 0.0001);
    // Equal targets give span 0, so maxZ equals minZ and the transform is refused.
    if (!std::isfinite(minZ) || !std::isfinite(maxZ) || !(maxZ > minZ)) return noLogit;

    out.logit.resize(n);
    const float width = maxZ - minZ;
    for (size_t j = 0; j < n; ++j) {
        if (out.z[j] == MISSINGVALUE) {
            out.logit[j] = MISSINGVALUE;
            continue;
        }
        // With the example range, z = 10 gives p near 0.0001 and a logit near -9.2.
        const float p = (out.z[j] - minZ) / width;
        const float odds = p / (1.0f - p);
        const float l = static_cast<float>(std::log(static_cast<double>(odds)));
        // Float rounding can still put p at 0 or 1 when targets are too close, giving an infinite
        // log.
        if (!std::isfinite(l)) return noLogit;
        out.logit[j] = l;
    }
    // Set only after every point passed, so a refused import leaves these at 0.
    out.trueMinZ = low;
    out.trueMaxZ = high;
    out.minZ = minZ;
    out.maxZ = maxZ;
    return "";
}

// Sorts indices by X, then Y, then index, so equal places are adjacent and each group ascends,
// e.g. x {1,2,1}, y {5,5,5} gives one group {0,2}.
std::vector<std::vector<size_t>> samePlaces(const std::vector<float>& x, const std::vector<float>& y) {
    const size_t n = std::min(x.size(), y.size());
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    auto before = [&](size_t a, size_t b) {
        if (x[a] != x[b]) return x[a] < x[b];
        if (y[a] != y[b]) return y[a] < y[b];
        return a < b;
    };
    std::sort(order.begin(), order.end(), before);
    std::vector<std::vector<size_t>> groups;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && x[order[j]] == x[order[i]] && y[order[j]] == y[order[i]]) ++j;
        if (j - i > 1) groups.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(i),
                                           order.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    // Puts groups in the order of their first point.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.front() < b.front(); });
    return groups;
}

// Group entries are positions in p.rows, turned into file lines through the pointers into t.rows.
std::string sharedPlacesNote(const PointTable& t, const PreparedPoints& p) {
    const std::vector<std::vector<size_t>> groups = samePlaces(p.x, p.y);
    if (groups.empty()) return "";
    // All groups are counted in points; only the first kListed are named.
    constexpr size_t kListed = 20;  // places named; the rest are counted
    size_t points = 0;
    std::string where;
    for (size_t g = 0; g < groups.size(); ++g) {
        points += groups[g].size();
        if (g >= kListed) continue;
        where += g == 0 ? ": " : "; ";
        where += "lines ";
        for (size_t k = 0; k < groups[g].size(); ++k) {
            // Joins the lines of a group as "3, 7 and 9".
            if (k > 0) where += k + 1 == groups[g].size() ? " and " : ", ";
            where += std::to_string(static_cast<size_t>(p.rows[groups[g][k]] - t.rows.data()) + 1);
        }
    }
    if (groups.size() > kListed) where += "; and " + std::to_string(groups.size() - kListed) + " more places";
    return std::to_string(points) + " points of the point file" + (t.file.empty() ? "" : " " + t.file) +
           " share a place with another point (the same X and Y), at " + std::to_string(groups.size()) +
           (groups.size() == 1 ? " place" : " places") + where +
           ".\r\nKriging cannot tell such points apart and leaves the blocks near them unestimated. Remove the "
           "repeated points, or average each group into one point, in the point file and import it again.";
}

// Writes the cells as typed in the file while VARDATA gets the parsed floats, at 1-based indices.
PointPictures closePointImport(PointsState& s, const PreparedPoints& p, ui::Status& st) {
    const size_t n = p.rows.size();
    st.status("Saving pointdata to file");
    rtl::replaceFile(XYZFILENAME, [&](const std::string& part) {
        rtl::TextWriter w(part);
        Progress progress(st, n);
        std::string line;
        for (size_t j = 0; j < n; ++j) {
            const auto& c = p.rows[j]->cells;
            line.assign(c[0]).append(" ").append(c[1]).append(" ").append(c[2]);
            w.writeln(line);
            const int i = static_cast<int>(j) + 1;
            s.VARDATA(1, i) = p.x[j];
            s.VARDATA(2, i) = p.y[j];
            s.VARDATA(3, i) = p.z[j];
            progress.at(j + 1);
        }
        w.close();
    });
    ui::idle(st);

    PointPictures pics;
    pics.data = newPicture(CPDFSIZE, CPDFSIZE);
    // NRDATA is set again from the logit picture, whose result is the one kept.
    s.NRDATA = DRAWIMAGE(pics.data, XYZFILENAME);
    saveBmp(pics.data, DATACPDFFILENAME);

    s.TRUEMAXZ = p.trueMaxZ;
    s.TRUEMINZ = p.trueMinZ;
    s.MINZ = p.minZ;
    s.MAXZ = p.maxZ;

    rtl::replaceFile(LOGITXYZFILENAME, [&](const std::string& part) {
        rtl::TextWriter w(part);
        std::string line;
        for (size_t j = 0; j < n; ++j) {
            line.clear();
            // Writes the parsed floats, not the typed text, so a missing target appears as
            // MISSINGVALUE.
            rtl::appendF32(line, p.x[j]);
            line += ' ';
            rtl::appendF32(line, p.y[j]);
            line += ' ';
            rtl::appendF32(line, p.logit[j]);
            w.writeln(line);
        }
        w.close();
    });

    pics.logit = newPicture(CPDFSIZE, CPDFSIZE);
    s.NRDATA = DRAWIMAGE(pics.logit, LOGITXYZFILENAME);
    saveBmp(pics.logit, LOGITDATACPDFFILENAME);
    return pics;
}

}  // namespace untmain
