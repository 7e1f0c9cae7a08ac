#pragma once
// Point data: the separator guess, the split of the point file into X, Y and target cells, and
// the closing of the import ("XYZ.txt", "logitXYZ.txt", the logit range, the two CPDF pictures).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr const char* XYZFILENAME = "XYZ.txt";
inline constexpr const char* LOGITXYZFILENAME = "logitXYZ.txt";
inline constexpr const char* DATACPDFFILENAME = "DataCPDF.bmp";
inline constexpr const char* LOGITDATACPDFFILENAME = "logit-DataCPDF.bmp";
inline constexpr int CPDFSIZE = 150;  // both pictures are CPDFSIZE x CPDFSIZE

// The first character of what the last line leaves after removing signs, points, digits and
// ASCII letters; none when no line leaves anything.
std::optional<char> guessSeparator(const std::vector<std::string>& lines);

// The entries of the split: separator and 1-based column numbers as typed.
struct SplitEntries {
    std::string sep;
    std::string header, colX, colY, colZ;
};

// One line of the point file after the split.
struct PointRow {
    std::array<std::string, 3> cells;  // X, Y, target, as found between the separators
    bool blank = false;                // the line held nothing but blanks and control characters
};

// The point table: header fixed rows, then the data rows, in file order.
struct PointTable {
    bool split = false;  // the last split ran through (entries accepted, file read)
    std::string file;    // the point file, for messages
    int32_t header = 0;  // top lines, fixed rows
    std::vector<PointRow> rows;
    int32_t dataRows() const { return static_cast<int32_t>(rows.size()) - header; }
};

// Checks the entries: the message to show, or "" with header and columns filled in.
std::string checkSplitEntries(const SplitEntries& e, int32_t& header, std::array<int32_t, 3>& cols);

// Splits one line at sep (every run of blanks counts as one when sep is one blank); fields
// cols[0..2] (1-based) land in the cells, fields beyond them are ignored.
PointRow splitLine(std::string line, const std::string& sep, const std::array<int32_t, 3>& cols);

// The refusal of a point file with more than MAXNODATA data rows (lines after the top lines that
// hold more than blanks and control characters), to be said before its lines are split, with the
// file's name and its number of data rows; "" when the rows fit.
std::string tooManyPoints(const std::vector<std::string>& lines, int32_t header, const std::string& file);

// Splits every line of the file; progress per line.
PointTable splitPointLines(const std::vector<std::string>& lines, const std::string& sep, int32_t header,
                           const std::array<int32_t, 3>& cols, ui::Status& st);

// The points checked and transformed, nothing written yet.
struct PreparedPoints {
    std::vector<const PointRow*> rows;  // data rows in order, blank lines left out
    std::vector<float> x, y, z, logit;  // logit is MISSINGVALUE where z is
    float trueMinZ = 0, trueMaxZ = 0, minZ = 0, maxZ = 0;
};

// Checks the table (top lines, rows present, at most MAXNODATA rows, every X, Y and target cell
// a number) and forms the logit range and transform. Returns the message to show, or "".
std::string preparePoints(const PointTable& t, PreparedPoints& out);

// Groups of points that share a place (the same X and Y), each group in point order, the groups
// in the order of their first point; points with a place of their own are in none.
std::vector<std::vector<size_t>> samePlaces(const std::vector<float>& x, const std::vector<float>& y);

// The note on points of the table that share a place: how many, at which lines of the point file,
// and what to do; "" when every point has a place of its own. The points stay as they are.
std::string sharedPlacesNote(const PointTable& t, const PreparedPoints& p);

// Closes the import: writes "XYZ.txt", sets VARDATA and the logit range, draws and saves
// "DataCPDF.bmp" (setting NRDATA), writes "logitXYZ.txt", draws and saves "logit-DataCPDF.bmp".
struct PointPictures {
    QImage data, logit;
};
PointPictures closePointImport(PointsState& points, const PreparedPoints& p, ui::Status& st);

}  // namespace untmain
