#include "core/batch.h"

#include <algorithm>

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// A file name line: blanks at its end are not part of the name (an editor leaves them unseen).
std::string fileNameLine(const std::string& line) {
    const auto end = std::find_if(line.rbegin(), line.rend(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    return std::string(line.begin(), end.base());
}

}  // namespace

std::string batchSeparator(const std::string& line) {
    if (line == " " || line == "\t") return line;
    return rtl::trim(line);
}

bool batchLogit(const std::string& line) { return line.substr(0, 7).find("TRUE") != std::string::npos; }

float batchLagSize(const AUXGRIDREC& grid1) {
    const float side = static_cast<float>(std::min(grid1.NCOLS, grid1.NROWS)) * grid1.CELLSIZE;
    return side / 50.0f;
}

AutorunSettings readAutorun(const std::string& fileName) {
    const std::vector<std::string> lines = rtl::readAllLines(fileName);
    if (std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return rtl::trim(l).empty(); }))
        rtl::fail(fileName + " is empty: its first line must give the number of grids");
    rtl::TextReader in(fileName);
    AutorunSettings a;
    const int64_t n = in.readInt();
    const int64_t countLine = in.lineNumber();
    in.skipLine();
    auto lineOf = [&](int64_t line) { return "Line " + std::to_string(line) + " of " + fileName; };
    if (n < 1 || n > MAXNOAUX)
        rtl::fail(lineOf(countLine) + " gives " + std::to_string(n) + " grids: write a number of grids within 1.." +
                  std::to_string(MAXNOAUX) + ".");
    // Every line up to the variogram model must be there: a grid count larger than the grid
    // lines given would otherwise take the point file for a grid.
    const int64_t modelLine = countLine + n + 9;
    if (static_cast<int64_t>(lines.size()) < modelLine)
        rtl::fail(fileName + " has " + std::to_string(lines.size()) + " lines, too few for the " + std::to_string(n) +
                  " grids of its line " + std::to_string(countLine) + ": after the " + std::to_string(n) +
                  " grid lines come 9 lines (point file, separator, top lines, X, Y and target columns, logit, "
                  "Cp tolerance, variogram model), " + std::to_string(modelLine) + " lines in all.");
    const std::string& model = lines[static_cast<size_t>(modelLine - 1)];
    a.exponential = model.find("Exponential") != std::string::npos;
    if (!a.exponential && model.find("Gaussian") == std::string::npos)
        rtl::fail(lineOf(modelLine) + " (\"" + rtl::quoteText(model) + "\") names no variogram model: write Exponential or Gaussian.");

    for (int64_t i = 0; i < n; ++i) a.grids.push_back(fileNameLine(in.readLine()));
    a.pointFile = fileNameLine(in.readLine());
    a.separator = batchSeparator(in.readLine());
    a.header = rtl::trim(in.readLine());
    a.xColumn = rtl::trim(in.readLine());
    a.yColumn = rtl::trim(in.readLine());
    a.zColumn = rtl::trim(in.readLine());
    a.logit = batchLogit(in.readLine());
    // The Cp tolerance: the first value of its own line; the run ends here when it is none.
    const int64_t cpLine = modelLine - 1;
    const std::string& cp = lines[static_cast<size_t>(cpLine - 1)];
    const std::string value = rtl::trim(cp);
    const char* const first = value.data();
    const char* const last = std::find_if(first, first + value.size(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    double v = 0;
    if (rtl::parseReal(first, last, v))
        a.cpText = rtl::fmtFixed64(v, 5, 3);
    else
        a.cpError = lineOf(cpLine) + " (\"" + rtl::quoteText(cp) + "\") gives no Cp tolerance: write a number such as 1.7.";
    return a;
}

}  // namespace untmain
