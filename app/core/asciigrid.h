#pragma once
// ESRI ASCII grids: the six-line header as read, a streaming cell reader, and the written form
// that every grid of the system shares.
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/workflow.h"
#include "rtl/textio.h"

namespace asciigrid {

inline constexpr int HEADERLINES = 6;     // the no-data line may be missing: then five
inline constexpr float DEFAULTNODATA = -9999.0f;  // no-data value of a header without its line

enum class HeaderError {
    None,
    Format,  // too few lines, a line that feeds no keyword, a value that does not convert, a key missing or given twice
    Size,    // NCOLS or NROWS outside 1..MAXDIM, or CELLSIZE <= 0
    Range,   // a number beyond the 32-bit float range
};

// Where and why a header was refused: the 1-based line (0 when no one line is at fault) and, for a
// format error, what is wrong.
struct HeaderFault {
    int line = 0;
    std::string why;
};

// A header line begins with a keyword (a letter), a row of values does not.
bool isHeaderLine(const std::string& line);

// The five geometry lines of a grid as the system writes it: ncols, nrows, xllcorner or xllcenter,
// yllcorner or yllcenter, cellsize, in this order.
using GeometryLines = std::array<std::string, 5>;

// Reads header lines into rec: six, or five when the sixth is already a row of values (the
// no-data line missing; NO_DATA is then DEFAULTNODATA). The lines must name NCOLS, NROWS,
// CELLSIZE, XLL and YLL, each, and no field twice (a corner and a centre of one coordinate count
// as one field). A line feeds every field whose keyword ("NCOL", "NROW", "CELL", "XLL", "YLL",
// "DATA") it contains, upper-cased; its value is the text after the first blank.
// A centre coordinate (XLLCENTER, YLLCENTER) is stored as the corner, half a cell lower. rec is
// left partly filled on an error, and fault tells where and why.
// With written, a sound header also gives its geometry lines in the written order, without a
// byte-order mark: each the line that fed the field, kept as it stands when its keyword (the text
// before the first blank) is the usual one in any letter case, else the usual keyword, one blank
// and the value text as written. So a header of the usual order and keywords without a
// byte-order mark is written as it stands. A header that mixes a corner and a centre gets both
// as corners, the centre's line as the corner it gives.
HeaderError parseHeader(const std::vector<std::string>& lines, untmain::AUXGRIDREC& rec, HeaderFault* fault = nullptr,
                        GeometryLines* written = nullptr);

// Opens path and parses its header. Throws rtl::RunError naming the file when it cannot be read.
HeaderError readHeader(const std::string& path, untmain::AUXGRIDREC& rec, HeaderFault* fault = nullptr,
                       GeometryLines* written = nullptr);

// What the user is told of a header of path refused with error: "Format error in header of "
// path, the line and what is wrong; "Invalid input: " path and the line of a number beyond range;
// the accepted sizes.
std::string headerMessage(const std::string& path, HeaderError error, const HeaderFault& fault);

// Streaming reader of a grid file (or any text of free-format numbers), in chunks.
class GridReader {
public:
    explicit GridReader(const std::string& path);  // throws RunError naming the file
    ~GridReader();
    GridReader(const GridReader&) = delete;
    GridReader& operator=(const GridReader&) = delete;

    // Next line without its end (LF, CR or CR LF). False at the end of the file.
    bool readLine(std::string& line);
    void skipHeader();  // the header lines (five when the no-data line is missing); missing ones are not an error here
    // n values in free format, then the rest of the current line is skipped. A bad value or the
    // end of the file raises RunError("Invalid input ...") naming the file, the row and the column; so does a
    // value beyond the 32-bit float range.
    void readRow(float* dst, int32_t n);
    // As readRow; returns the number of values that the skipped rest of the line held.
    int64_t readRowCountingRest(float* dst, int32_t n);
    // Number of values from here to the end of the file (nothing is kept).
    int64_t countRest();
    // Whole body of nrows rows of ncols values into cells (sized here), row 1 north.
    void readBody(untmain::CellArray& cells, int32_t ncols, int32_t nrows);

    const std::string& path() const { return path_; }
    // True once a value was wanted after the end of the file.
    bool ranOut() const { return ranOut_; }

private:
    bool fill();                 // reads more after end_; false at the end of the file
    void compactFrom(size_t b);  // moves buf_[b..end_) to the front
    [[noreturn]] void badValue() const;
    float cell(double v) const;  // v in 32 bits; beyond the float range is a bad value
    float readValue();  // one value at pos_ in any form, refilling as needed
    void readValues(float* dst, int32_t n);
    int64_t skipRestOfLine(bool count);  // with count: the values skipped, else 0

    std::string path_;
    std::FILE* f_ = nullptr;
    std::unique_ptr<char[]> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool ranOut_ = false;
    int32_t row_ = 0;  // rows read by readRow, for the message
    int32_t col_ = 0;  // column being read by readRow (0 outside), for the message
};

// The reader's error for a value it cannot take: "Invalid input" with the file, the row and the
// column (column 0: the row only).
[[noreturn]] void badCell(const std::string& path, int32_t row, int32_t col);

// Reads every value of the body of a grid of ncols x nrows (nothing is kept); rowRead after each
// row. A bad value or a short body raises the reader's RunError; a body cut short by a row whose
// line ends too early names that row and the value its line lacks, not the last row. A body that
// holds more values than ncols x nrows (a value too many on a line would shift every later cell of
// its row) raises RunError naming the file and both counts.
void checkBody(const std::string& path, int32_t ncols, int32_t nrows, const std::function<void(int32_t row)>& rowRead);

// Line 6 of a written grid.
enum class NoDataForm {
    Float,      // "NODATA_VALUE " + 32-bit default float text (grids in the working folder)
    Indicator,  // "NODATA_VALUE   " + fixed text, width 9, no decimals (indicator grids)
};

// The six header lines of every grid the system writes, CR LF: the geometry lines of sourceGrid's
// header (parseHeader), then the no-data line anew. The one maker of written grid headers; a source
// header that no longer reads is a RunError (headerMessage of the source).
std::string headerText(const std::string& sourceGrid, double noData, NoDataForm form);

// Writes a grid in the common form: headerText, then one line per row, each value followed by one
// blank, CR LF.
class GridWriter {
public:
    GridWriter(const std::string& path, const std::string& sourceGrid, double noData, NoDataForm form);
    void writeRow(const float* v, int32_t n);    // 32-bit default float text
    void writeRow(const int32_t* v, int32_t n);  // decimal integers
    void close();                                // flushes and checks

private:
    rtl::TextWriter w_;
    std::string line_;
};

// Writes cells (row 1 north) with grid 1's header lines and no-data value.
void writeGrid(const std::string& path, const untmain::AUXGRIDREC& grid1, const untmain::CellArray& cells);

}  // namespace asciigrid
