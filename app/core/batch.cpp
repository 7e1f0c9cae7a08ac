#include "core/batch.h"

#include <algorithm>

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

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
    // Every line up to the variogram model must be there: a grid count larger than the grid
    // lines given would otherwise take the point file for a grid.
    const int64_t grids = std::max<int64_t>(n, 0);
    const int64_t modelLine = countLine + grids + 9;
    if (static_cast<int64_t>(lines.size()) < modelLine)
        rtl::fail(fileName + " has " + std::to_string(lines.size()) + " lines, too few for the " + std::to_string(n) +
                  " grids of its line " + std::to_string(countLine) + ": after the " + std::to_string(grids) +
                  " grid lines come 9 lines (point file, separator, top lines, X, Y and target columns, logit, "
                  "Cp tolerance, variogram model), " + std::to_string(modelLine) + " lines in all.");
    const std::string& model = lines[static_cast<size_t>(modelLine - 1)];
    a.exponential = model.find("Exponential") != std::string::npos;
    if (!a.exponential && model.find("Gaussian") == std::string::npos)
        rtl::fail("Line " + std::to_string(modelLine) + " of " + fileName + " (\"" + rtl::quoteText(model) +
                  "\") names no variogram model: write Exponential or Gaussian.");

    for (int64_t i = 0; i < n; ++i) a.grids.push_back(in.readLine());
    a.pointFile = in.readLine();
    a.separator = batchSeparator(in.readLine());
    a.header = rtl::trim(in.readLine());
    a.xColumn = rtl::trim(in.readLine());
    a.yColumn = rtl::trim(in.readLine());
    a.zColumn = rtl::trim(in.readLine());
    a.logit = batchLogit(in.readLine());
    try {
        a.cpText = rtl::fmtFixed64(in.readReal(), 5, 3);
    } catch (const rtl::RunError& e) {
        a.cpError = e.what();  // the run ends at the Cp line; nothing after it counts
    }
    return a;
}

}  // namespace untmain
