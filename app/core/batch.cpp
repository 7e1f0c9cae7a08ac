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
    rtl::TextReader in(fileName);
    AutorunSettings a;
    const int64_t n = in.readInt();
    in.skipLine();
    for (int64_t i = 0; i < n; ++i) {
        if (in.eof()) {  // every further grid line is missing too; the first empty name ends the run
            a.grids.emplace_back();
            break;
        }
        a.grids.push_back(in.readLine());
    }
    a.pointFile = in.readLine();
    a.separator = batchSeparator(in.readLine());
    a.header = rtl::trim(in.readLine());
    a.xColumn = rtl::trim(in.readLine());
    a.yColumn = rtl::trim(in.readLine());
    a.zColumn = rtl::trim(in.readLine());
    a.logit = batchLogit(in.readLine());
    try {
        a.cpText = rtl::fmtFixed64(in.readReal(), 5, 3);
        in.skipLine();
    } catch (const rtl::RunError& e) {
        a.cpError = e.what();
        return a;  // the run ends at the Cp line; nothing after it counts
    }
    a.exponential = in.readLine().find("Exponential") != std::string::npos;
    return a;
}

}  // namespace untmain
