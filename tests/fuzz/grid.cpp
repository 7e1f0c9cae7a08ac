// Grid header and body: the import's header check and the streaming body reader.
#include "core/asciigrid.h"
#include "core/gridimport.h"
#include "fuzz.h"
#include "rtl/error.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    fuzz::writeFile("grid.asc", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Quiet q;
    static untmain::State s;  // large: made once, reset per run
    untmain::INIT(s);
    if (!untmain::addGrid(s, "grid.asc", q)) return 0;
    const untmain::AUXGRIDREC& g = s.AUXGRIDDATA[1];
    // The header that written grids get reads back as the same geometry.
    {
        const std::string head = asciigrid::headerText("grid.asc", g.NO_DATA, asciigrid::NoDataForm::Float);
        std::vector<std::string> lines;
        for (size_t b = 0, e; (e = head.find("\r\n", b)) != std::string::npos; b = e + 2) lines.push_back(head.substr(b, e - b));
        untmain::AUXGRIDREC back;
        if (lines.size() != 6 || asciigrid::parseHeader(lines, back) != asciigrid::HeaderError::None ||
            back.NCOLS != g.NCOLS || back.NROWS != g.NROWS || back.XLL != g.XLL || back.YLL != g.YLL ||
            back.CELLSIZE != g.CELLSIZE || back.NO_DATA != g.NO_DATA)
            std::abort();
    }
    if (static_cast<int64_t>(g.NCOLS) * g.NROWS > 10000) return 0;  // keep each run short
    try {
        asciigrid::GridReader r("grid.asc");
        r.skipHeader();
        untmain::CellArray cells;
        r.readBody(cells, g.NCOLS, g.NROWS);
    } catch (const rtl::RunError&) {
    }
    return 0;
}
