/*
 * Parses the five or six header lines of a grid into a grid record, streams the body's numbers
 * through a chunked buffer, and writes grids whose header is copied from a source grid.
 * parseHeader does every header check; readHeader feeds it the first lines that
 * GridReader::readLine returns, and headerText reuses its geometry lines for each GridWriter.
 * GridReader keeps one buffer with pos_ (next unread byte), end_ (end of valid bytes) and a sticky
 * eof_, which fill, compactFrom, readLine, readValue and skipRestOfLine all move. checkBody reads
 * a whole body without keeping it and, when the body runs out, rereads the file through shortRow
 * to name the row whose line ended early.
 */
#include "core/asciigrid.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace asciigrid {
namespace {

// Buffer size, 1,048,576 bytes; a single value token that fills the whole buffer cannot be read
// and is a bad value.
constexpr size_t kChunk = size_t{1} << 20;

// The cast makes bytes 0x80 and above (UTF-8 text) non-blank; every control byte, NUL and line
// ends included, counts as a separator.
inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// UTF-8 byte-order mark.
constexpr char kBom[] = "\xEF\xBB\xBF";

// Bytes rtl::scanRealSci10 may read.
constexpr ptrdiff_t kSci10Room = 17;

// Value of a header line: the text after the first blank, ends trimmed; no blank: the whole line.
std::string headerValue(const std::string& line) {
    // For example, "ncols   100 " gives " 100 " and then "100"; "ncols100" has no blank, so its
    // whole text is the value and fails to convert later.
    size_t sp = line.find(' ');
    return rtl::trim(sp == std::string::npos ? line : line.substr(sp));
}

}  // namespace

// Only the first non-blank byte decides; an empty or all-blank line is no header line, and a line
// beginning with '-' or a digit is a row of values.
bool isHeaderLine(const std::string& line) {
    for (char c : line) {
        if (isBlank(c)) continue;
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    }
    return false;
}

HeaderError parseHeader(const std::vector<std::string>& lines, untmain::AUXGRIDREC& rec, HeaderFault* fault,
                        GeometryLines* written) {
    // A caller may pass no fault; the reset keeps stale text from an earlier call out of the
    // result.
    HeaderFault local;
    HeaderFault& f = fault ? *fault : local;
    f = HeaderFault{};
    auto formatError = [&](int line, std::string why) {
        f.line = line;
        f.why = std::move(why);
        return HeaderError::Format;
    };
    if (lines.empty()) return formatError(0, "the file is empty");
    // HEADERLINES - 1 is 5, so a file of 4 lines ends inside the header.
    if (lines.size() < static_cast<size_t>(HEADERLINES - 1))
        return formatError(0, "the file ends after line " + std::to_string(lines.size()) + ", within the header (" +
                                  std::to_string(HEADERLINES) + " lines, " + std::to_string(HEADERLINES - 1) +
                                  " without NODATA_value)");
    // Without the no-data line the sixth line is the first row of values.
    const bool noDataLine = lines.size() >= static_cast<size_t>(HEADERLINES) &&
                            isHeaderLine(lines[static_cast<size_t>(HEADERLINES - 1)]);
    const int count = noDataLine ? HEADERLINES : HEADERLINES - 1;
    // With a no-data line, NO_DATA is instead overwritten when that line is parsed.
    if (!noDataLine) rec.NO_DATA = DEFAULTNODATA;
    // Range errors are only recorded here and raised after every format check, so a format fault
    // in any line outranks them.
    int outOfRange = 0;  // first line with a value beyond the float range
    int xllLine = 0, yllLine = 0, cellLine = 0;
    std::array<int, 6> fieldLine{};  // 1-based line that fed NCOLS, NROWS, XLL, YLL, CELLSIZE, NO_DATA
    std::array<const char*, 6> fieldKey{};  // the key by which that line fed it
    // The first key given twice: a reader that takes the first value and one that takes the last
    // would place the grid apart.
    std::string twice;
    int twiceLine = 0;
    // True when v converts to a 32-bit float.
    auto fits = [](double v) { float x; return rtl::toFloat32(v, x); };
    int64_t ncols = 0, nrows = 0;
    double xll = 0, yll = 0, cell = 0;
    bool xCentre = false, yCentre = false;
    for (int i = 0; i < count; ++i) {
        const std::string& text = lines[static_cast<size_t>(i)];
        const std::string up = rtl::upperAscii(text);
        const std::string value = headerValue(text);
        // CENTER on a line marks whichever of XLL or YLL that same line feeds as a centre.
        const bool centre = up.find("CENTER") != std::string::npos;
        std::string unread;  // the first key of the line whose value does not convert
        auto real = [&](double& field, const char* key) {
            double v = 0;
            if (rtl::parseReal(value, v)) field = v; else if (unread.empty()) unread = key;
            // The range test runs even when the parse failed, on the value the field already held.
            if (!fits(field) && outOfRange == 0) outOfRange = i + 1;
        };
        auto integer = [&](int64_t& field, const char* key) {
            int64_t v = 0;
            if (rtl::parseInt(value, v)) field = v; else if (unread.empty()) unread = key;
        };
        bool fed = false;
        auto feeds = [&](size_t k, const char* key, const char* either) {
            if (fieldLine[k] != 0 && twice.empty()) {
                const int first = fieldLine[k];
                const std::string name = std::strcmp(fieldKey[k], key) == 0 ? key : either;
                twice = name + " is given twice, in line " + std::to_string(first) + " (\"" +
                        rtl::quoteText(lines[static_cast<size_t>(first - 1)]) + "\") and in line " +
                        std::to_string(i + 1) + " (\"" + rtl::quoteText(text) + "\")";
                twiceLine = i + 1;
            }
            fieldLine[k] = i + 1;
            fieldKey[k] = key;
            fed = true;
        };
        if (up.find("NCOL") != std::string::npos) { integer(ncols, "ncols"); feeds(0, "ncols", "ncols"); }
        if (up.find("NROW") != std::string::npos) { integer(nrows, "nrows"); feeds(1, "nrows", "nrows"); }
        // cellLine is kept so that a range fault of a centre coordinate, which also depends on
        // cellsize, can be placed on the later of the two lines.
        if (up.find("CELL") != std::string::npos) { real(cell, "cellsize"); feeds(4, "cellsize", "cellsize"); cellLine = i + 1; }
        if (up.find("XLL") != std::string::npos) {
            const char* key = centre ? "xllcenter" : "xllcorner";
            real(xll, key);
            xCentre = centre;
            feeds(2, key, "xllcorner (or xllcenter)");
            xllLine = i + 1;
        }
        if (up.find("YLL") != std::string::npos) {
            const char* key = centre ? "yllcenter" : "yllcorner";
            real(yll, key);
            yCentre = centre;
            feeds(3, key, "yllcorner (or yllcenter)");
            yllLine = i + 1;
        }
        if (up.find("DATA") != std::string::npos) {
            // Starting from the current NO_DATA leaves it unchanged when the text does not
            // convert; that case returns a format error below anyway.
            double nd = rec.NO_DATA;
            real(nd, "NODATA_value");
            rec.NO_DATA = static_cast<float>(nd);
            feeds(5, "NODATA_value", "NODATA_value");
        }
        // A line may feed several fields, but one that feeds none is refused.
        if (!fed)
            return formatError(i + 1, "\"" + rtl::quoteText(text) +
                                          "\" is no header line: it names none of ncols, nrows, xllcorner, yllcorner, "
                                          "cellsize, NODATA_value");
        if (!unread.empty()) {
            // Without a blank, the value is the whole line, so the cause is told apart from a
            // malformed number.
            if (text.find(' ') == std::string::npos)
                return formatError(i + 1, "\"" + rtl::quoteText(text) + "\" has no blank between " + unread + " and its value");
            return formatError(i + 1, unread + " \"" + rtl::quoteText(value) + "\" is not a" +
                                          (unread == "ncols" || unread == "nrows" ? " whole number" : " number"));
        }
    }
    // A key that no line names would keep whatever the slot held before: every one must be there.
    const std::array<const char*, 5> names = {"ncols", "nrows", "xllcorner (or xllcenter)", "yllcorner (or yllcenter)",
                                              "cellsize"};
    // Only the first five slots are required; NODATA_value may be absent, in which case the
    // default set above stays.
    for (size_t k = 0; k < names.size(); ++k)
        if (fieldLine[k] == 0)
            return formatError(0, std::string(names[k]) + " is missing: none of lines 1 to " + std::to_string(count) +
                                      " names it");
    // A missing key is reported before a duplicate one.
    if (!twice.empty()) return formatError(twiceLine, twice);
    // The shift waits until every line is read, because cellsize may come after the centre line.
    // For example, xllcenter 100 with cellsize 10 gives a corner of 95.
    if (xCentre) xll -= cell / 2;
    if (yCentre) yll -= cell / 2;
    if (outOfRange == 0 && !fits(xll)) outOfRange = xCentre ? std::max(xllLine, cellLine) : xllLine;
    if (outOfRange == 0 && !fits(yll)) outOfRange = yCentre ? std::max(yllLine, cellLine) : yllLine;
    // This returns before XLL, YLL and CELLSIZE are stored, which leaves rec partly filled.
    if (outOfRange > 0) {
        f.line = outOfRange;
        return HeaderError::Range;
    }
    rec.XLL = static_cast<float>(xll);
    rec.YLL = static_cast<float>(yll);
    rec.CELLSIZE = static_cast<float>(cell);
    // Values outside the range are stored as -1 or MAXDIM + 1 rather than being wrapped into
    // int32, so rec shows an invalid size, not a plausible one.
    auto dim = [](int64_t v) { return v < 0 ? int32_t{-1} : v > untmain::MAXDIM ? untmain::MAXDIM + 1 : static_cast<int32_t>(v); };
    rec.NCOLS = dim(ncols);
    rec.NROWS = dim(nrows);
    // !(x > 0) also rejects a NaN cell size.
    if (ncols < 1 || ncols > untmain::MAXDIM || nrows < 1 || nrows > untmain::MAXDIM || !(rec.CELLSIZE > 0))
        return HeaderError::Size;
    // This is reached only when every check has passed, so each fieldLine slot below is non-zero
    // and a valid index.
    if (written) {
        // Readers take both coordinates as corners or both as centres: a mix is written as corners.
        const bool mixed = xCentre != yCentre;
        const std::array<const char*, 5> keys = {"ncols", "nrows", xCentre && !mixed ? "xllcenter" : "xllcorner",
                                                 yCentre && !mixed ? "yllcenter" : "yllcorner", "cellsize"};
        for (size_t k = 0; k < keys.size(); ++k) {
            std::string text = lines[static_cast<size_t>(fieldLine[k] - 1)];
            // Only a line that opens the file can carry the 3-byte mark, and it would otherwise
            // hide the keyword from the comparison below.
            if (text.compare(0, sizeof kBom - 1, kBom) == 0) text.erase(0, sizeof kBom - 1);
            const bool shifted = mixed && ((k == 2 && xCentre) || (k == 3 && yCentre));
            // the line as written when its keyword is the usual one, else that keyword and the value as written
            if (shifted)
                text = std::string(keys[k]) + ' ' + rtl::fmtShortest64(k == 2 ? xll : yll);
            else if (rtl::upperAscii(text.substr(0, text.find(' '))) != rtl::upperAscii(keys[k]))
                text = std::string(keys[k]) + ' ' + headerValue(text);
            (*written)[k] = std::move(text);
        }
    }
    return HeaderError::None;
}

HeaderError readHeader(const std::string& path, untmain::AUXGRIDREC& rec, HeaderFault* fault, GeometryLines* written) {
    GridReader r(path);
    std::vector<std::string> lines;
    std::string line;
    while (lines.size() < static_cast<size_t>(HEADERLINES) && r.readLine(line)) lines.push_back(line);
    return parseHeader(lines, rec, fault, written);
}

std::string headerMessage(const std::string& path, HeaderError error, const HeaderFault& fault) {
    // Format and None share the final text, which is built from fault.line and fault.why.
    switch (error) {
    case HeaderError::Range:
        return std::string(rtl::kInvalidInput) + ": " + path + ", line " + std::to_string(fault.line);
    case HeaderError::Size:
        return "Grid size not accepted in " + path + ": NCOLS and NROWS must lie within 1.." +
               std::to_string(untmain::MAXDIM) + " and CELLSIZE must be above 0";
    case HeaderError::Format:
    case HeaderError::None:
        break;
    }
    return "Format error in header of " + path + (fault.line > 0 ? ", line " + std::to_string(fault.line) : "") + ": " +
           fault.why;
}

// ---- GridReader ----

GridReader::GridReader(const std::string& path) : path_(path), buf_(new char[kChunk]) {
    // The library's error is raised again with the path appended, so the message names the file.
    try {
        f_ = rtl::openForReading(path);
    } catch (const rtl::RunError& e) {
        rtl::fail(std::string(e.what()) + ": " + path);
    }
}

GridReader::~GridReader() {
    if (f_) std::fclose(f_);
}

bool GridReader::fill() {
    if (eof_) return false;
    // Once every byte has been consumed, both indexes return to 0 and the whole buffer is free
    // again.
    if (pos_ >= end_) pos_ = end_ = 0;
    // Only a full buffer is compacted; otherwise the next read appends after end_.
    if (end_ == kChunk) compactFrom(pos_);
    size_t got = std::fread(buf_.get() + end_, 1, kChunk - end_, f_);
    if (got == 0) {
        // A zero read without a stream error marks the end, and eof_ stops every later read.
        if (std::ferror(f_)) rtl::fail(std::string(rtl::kDiskReadError) + ": " + path_);
        eof_ = true;
        return false;
    }
    end_ += got;
    return true;
}

void GridReader::compactFrom(size_t b) {
    if (b > 0) {
        std::memmove(buf_.get(), buf_.get() + b, end_ - b);
        end_ -= b;
        // If pos_ lay before b, it would point into moved bytes, so it is set to the front.
        pos_ = pos_ >= b ? pos_ - b : 0;
    }
}

// Segments are appended across refills, so a line longer than the buffer is still returned whole.
bool GridReader::readLine(std::string& line) {
    line.clear();
    if (pos_ >= end_ && !fill()) return false;
    for (;;) {
        const char* p = buf_.get();
        size_t e = pos_;
        while (e < end_ && p[e] != '\n' && p[e] != '\r') ++e;
        line.append(p + pos_, e - pos_);
        pos_ = e;
        if (e < end_) break;
        if (!fill()) return true;  // last line without an end
    }
    const char c = buf_[pos_++];
    // The refill lets a CR at the end of one chunk and an LF at the start of the next count as one
    // line end.
    if (c == '\r' && (pos_ < end_ || fill()) && buf_[pos_] == '\n') ++pos_;
    return true;
}

void GridReader::skipHeader() {
    std::string line;
    // Missing lines make readLine return false here, which is ignored.
    for (int i = 0; i < HEADERLINES - 1; ++i) readLine(line);
    // the optional no-data line: a line that begins with a keyword, not a value
    while (pos_ < end_ || fill()) {
        const char c = buf_[pos_];
        if (c == '\n' || c == '\r' || !isBlank(c)) break;
        ++pos_;
    }
    if (pos_ < end_ && isHeaderLine(std::string(1, buf_[pos_]))) readLine(line);
}

void badCell(const std::string& path, int32_t row, int32_t col) {
    std::string m = std::string(rtl::kInvalidInput) + ": " + path + ", row " + std::to_string(row);
    if (col > 0) m += ", column " + std::to_string(col);
    rtl::fail(m);
}

// row_ counts finished rows, so the row being read is row_ + 1.
void GridReader::badValue() const { badCell(path_, row_ + 1, col_); }

float GridReader::cell(double v) const {
    float f;
    // badValue never returns, so f is not used uninitialised.
    if (!rtl::toFloat32(v, f)) badValue();
    return f;
}

int64_t GridReader::skipRestOfLine(bool count) {
    int64_t values = 0;
    // inValue carries over a refill, so a token split by a chunk boundary is counted once. For
    // example, " 1 2  3" counts 3.
    bool inValue = false;  // a value may run across a refill
    for (;;) {
        const char* p = buf_.get();
        if (count) {
            for (; pos_ < end_ && p[pos_] != '\n' && p[pos_] != '\r'; ++pos_) {
                const bool blank = isBlank(p[pos_]);
                if (!blank && !inValue) ++values;
                inValue = !blank;
            }
        } else {
            while (pos_ < end_ && p[pos_] != '\n' && p[pos_] != '\r') ++pos_;
        }
        if (pos_ < end_) break;
        // A last line without an end returns its count at the end of the file.
        if (!fill()) return values;
    }
    const char c = buf_[pos_++];
    if (c == '\r' && (pos_ < end_ || fill()) && buf_[pos_] == '\n') ++pos_;
    return values;
}

int64_t GridReader::countRest() {
    int64_t values = 0;
    bool inValue = false;
    for (;;) {
        const char* p = buf_.get();
        // Line ends are blanks here, so tokens on every remaining line are counted.
        for (; pos_ < end_; ++pos_) {
            const bool blank = isBlank(p[pos_]);
            if (!blank && !inValue) ++values;
            inValue = !blank;
        }
        if (!fill()) return values;
    }
}

void GridReader::readRow(float* dst, int32_t n) {
    readValues(dst, n);
    skipRestOfLine(false);
    // The row counter advances only after the whole row, leaving error messages inside it with the
    // right row.
    ++row_;
}

int64_t GridReader::readRowCountingRest(float* dst, int32_t n) {
    readValues(dst, n);
    const int64_t rest = skipRestOfLine(true);
    ++row_;
    return rest;
}

void GridReader::readValues(float* dst, int32_t n) {
    const char* const base = buf_.get();
    const char* p = base + pos_;
    const char* e = base + end_;
    for (int32_t i = 0; i < n; ++i) {
        col_ = i + 1;
        while (p < e && isBlank(*p)) ++p;
        // The fast path reads raw pointers without refilling, so it needs kSci10Room bytes ahead;
        // a token scanRealSci10 rejects, or one near end_, goes to readValue.
        if (e - p >= kSci10Room) {
            double v;
            if (const char* q = rtl::scanRealSci10(p, v)) {
                dst[i] = cell(v);
                p = q;
                continue;
            }
        }
        // readValue may refill or compact, so pos_ is synchronised before the call and p and e are
        // rebuilt from it after.
        pos_ = static_cast<size_t>(p - base);
        dst[i] = readValue();
        p = base + pos_;
        e = base + end_;
    }
    pos_ = static_cast<size_t>(p - base);
    // Outside a row, errors name the row only.
    col_ = 0;
}

float GridReader::readValue() {
    // Skip separators.
    for (;;) {
        const char* p = buf_.get();
        while (pos_ < end_ && isBlank(p[pos_])) ++pos_;
        if (pos_ < end_) break;
        if (!fill()) {
            // This is set before badValue throws, so checkBody can tell a body that ran out from a
            // bad token.
            ranOut_ = true;
            badValue();
        }
    }
    {
        // Most tokens stand whole in the buffer: one pass.
        double v;
        const char* base = buf_.get();
        const char* q = rtl::scanReal(base + pos_, base + end_, v);
        // A token that touches end_ may continue in the next chunk; for example, "12" at the
        // buffer end followed by "34" in the file. It is accepted only once the file has ended.
        if (q && (q < base + end_ || eof_)) {
            pos_ = static_cast<size_t>(q - base);
            return cell(v);
        }
    }
    // The token must stand whole in the buffer.
    size_t b = pos_, e = pos_;
    for (;;) {
        const char* p = buf_.get();
        while (e < end_ && !isBlank(p[e])) ++e;
        if (e < end_ || eof_) break;
        const size_t len = e - b;
        // The partial token is moved to the front so the refill can append the rest of it after
        // it.
        compactFrom(b);
        b = 0;
        e = len;
        pos_ = 0;
        // A token that already fills the whole buffer cannot grow, so it is refused. At the end of
        // the file, the token ends at end_.
        if (end_ == kChunk || !fill()) {
            if (end_ == kChunk) badValue();
            e = end_;
            break;
        }
    }
    double v;
    // For example, "1.2.3" or "abc" fails here and is reported with the row and column.
    if (!rtl::parseReal(buf_.get() + b, buf_.get() + e, v)) badValue();
    pos_ = e;
    return cell(v);
}

void GridReader::readBody(untmain::CellArray& cells, int32_t ncols, int32_t nrows) {
    cells.resize(ncols, nrows);
    for (int32_t r = 1; r <= nrows; ++r) readRow(cells.row(r), ncols);
}

namespace {

int64_t valuesOn(const std::string& line) {
    int64_t n = 0;
    bool inValue = false;
    for (char c : line) {
        const bool blank = isBlank(c);
        if (!blank && !inValue) ++n;
        inValue = !blank;
    }
    return n;
}

// The body ran out, and row took values from a line whose rest was skipped: when the row spans
// lines, the line before its last ended too early, and every later row was read out of step.
// Raises the reader's error at the first value that row took from its last line; returns when the
// row stands on one line (a row too long, not too short).
void shortRow(const std::string& path, int32_t ncols, int32_t row) {
    GridReader r(path);
    r.skipHeader();
    std::vector<float> skipped(static_cast<size_t>(ncols));
    // The rows before the faulty one are reread only to reach its first line.
    for (int32_t i = 1; i < row; ++i) r.readRow(skipped.data(), ncols);
    int64_t before = 0;  // values of the row on the lines before its last
    std::string line;
    while (r.readLine(line)) {
        const int64_t n = valuesOn(line);
        // The line on which the running count reaches ncols is the row's last line, and before
        // holds what the earlier lines gave. For example, with ncols 4, lines of 3 and then 5
        // values give before 3 and column 4.
        if (before + n >= ncols) break;
        before += n;
    }
    // The row began and ended on one line, so the original error is left to be thrown again.
    if (before == 0) return;
    rtl::fail(std::string(rtl::kInvalidInput) + ": " + path + ", row " + std::to_string(row) + ", column " +
              std::to_string(before + 1) + ": the line ends before this value");
}

}  // namespace

void checkBody(const std::string& path, int32_t ncols, int32_t nrows, const std::function<void(int32_t)>& rowRead) {
    GridReader r(path);
    r.skipHeader();
    // A non-positive ncols gives an empty buffer, not a negative size.
    std::vector<float> row(static_cast<size_t>(ncols > 0 ? ncols : 0));
    int64_t extra = 0;  // values the readers would skip after a row
    int32_t firstSkip = 0;  // the first row after which values were skipped
    try {
        for (int32_t i = 1; i <= nrows; ++i) {
            const int64_t rest = r.readRowCountingRest(row.data(), ncols);
            // Only the first row that had values skipped is remembered; shortRow examines that
            // row.
            if (rest > 0 && firstSkip == 0) firstSkip = i;
            extra += rest;
            if (rowRead) rowRead(i);
        }
    } catch (const rtl::RunError&) {
        if (r.ranOut() && firstSkip > 0) shortRow(path, ncols, firstSkip);
        // When shortRow returns or is not called, the reader's own error goes on unchanged.
        throw;
    }
    // Values after the last row count as surplus. For example, ncols 3, nrows 2 and lines "1 2 3
    // 4" and "5 6 7" give extra 1 and "7 values for 3 x 2 = 6 cells".
    extra += r.countRest();
    if (extra > 0) {
        // The 64-bit product keeps sizes such as 100000 x 100000 from overflowing int32.
        const int64_t cells = int64_t{ncols} * nrows;
        rtl::fail("More values than NCOLS x NROWS in " + path + ": " + std::to_string(cells + extra) + " values for " +
                  std::to_string(ncols) + " x " + std::to_string(nrows) + " = " + std::to_string(cells) + " cells");
    }
}

// ---- GridWriter ----

std::string headerText(const std::string& sourceGrid, double noData, NoDataForm form) {
    GeometryLines head;
    untmain::AUXGRIDREC rec;
    HeaderFault fault;
    // The source header is parsed again in full, so a source file changed or removed since it was
    // first read fails here.
    if (const HeaderError e = readHeader(sourceGrid, rec, &fault, &head); e != HeaderError::None)
        rtl::fail(headerMessage(sourceGrid, e, fault));
    std::string text;
    for (const std::string& l : head) text.append(l).append("\r\n");
    if (form == NoDataForm::Float)
        text.append("NODATA_VALUE ").append(rtl::fmtF32(static_cast<float>(noData)));
    else
        text.append("NODATA_VALUE   ").append(rtl::fmtFixed64(noData, 9, 0));
    return text.append("\r\n");
}

GridWriter::GridWriter(const std::string& path, const std::string& sourceGrid, double noData, NoDataForm form) {
    // The header is built before the output is opened, so a bad source header fails with no writer
    // opened.
    const std::string head = headerText(sourceGrid, noData, form);
    w_.open(path);
    w_.write(head);
}

void GridWriter::writeRow(const float* v, int32_t n) {
    // each value: at most 24 characters and its blank; then CR LF
    line_.resize(static_cast<size_t>(n > 0 ? n : 0) * 25 + 2);
    char* const b = line_.data();
    char* o = b;
    for (int32_t i = 0; i < n; ++i) {
        o = rtl::writeF32(o, v[i]);
        *o++ = ' ';
    }
    *o++ = '\r';
    *o++ = '\n';
    // The line is cut back to the bytes actually written before being passed on.
    line_.resize(static_cast<size_t>(o - b));
    w_.write(line_);
}

void GridWriter::writeRow(const int32_t* v, int32_t n) {
    line_.clear();
    for (int32_t i = 0; i < n; ++i) {
        line_ += rtl::fmtInt(v[i]);
        line_ += ' ';
    }
    // The line end comes from writeln here, not from bytes appended to line_.
    w_.writeln(line_);
}

void GridWriter::close() { w_.close(); }

void writeGrid(const std::string& path, const untmain::AUXGRIDREC& grid1, const untmain::CellArray& cells) {
    // The header is taken from the file named in grid1.FILENAME, which must therefore still exist
    // and read as a valid header.
    GridWriter w(path, grid1.FILENAME, grid1.NO_DATA, NoDataForm::Float);
    for (int32_t r = 1; r <= cells.rows(); ++r) w.writeRow(cells.row(r), cells.cols());
    w.close();
}

}  // namespace asciigrid
