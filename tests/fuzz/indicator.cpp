// Category scan of a grid and the indicator grids written from it. The input: grid text, then
// after a line "%%" the assignment rows "new_old", one a line.
#include "core/gridimport.h"
#include "core/indicator.h"
#include "fuzz.h"
#include "rtl/error.h"
#include "rtl/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("cat.asc", fuzz::cut(rest, "\n%%\n"));
    fuzz::Quiet q;
    static untmain::State s;  // large: made once, reset per run
    untmain::INIT(s);
    if (!untmain::addGrid(s, "cat.asc", q)) return 0;
    const untmain::AUXGRIDREC& g = s.AUXGRIDDATA[1];
    if (static_cast<int64_t>(g.NCOLS) * g.NROWS > 10000) return 0;
    try {
        const untmain::CategoryScan scan = untmain::findCategories(s, 1, q, q);
        std::vector<std::string> rows;
        while (!rest.empty()) rows.emplace_back(fuzz::cut(rest, "\n"));
        for (const auto& r : rows) untmain::checkCategoryName(r);
        if (!scan.ok) return 0;
        const auto grids = untmain::groupAssignments(rows, "cat.asc", q);
        for (const auto& ig : grids)
            if (!untmain::checkCategoryName(ig.category).empty()) return 0;
        if (untmain::writeIndicatorGrids(s, "cat.asc", 1, grids, q, q))
            for (const auto& ig : grids) rtl::deleteFile(ig.fileName);
    } catch (const rtl::RunError&) {
    }
    return 0;
}
