#include "core/gridimport.h"

#include <cmath>
#include <cstdlib>

#include "core/asciigrid.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untmain {

const std::array<const char*, GRIDTABLEROWS> GRIDTABLETITLES = {
    "Filename", "Ncols", "Nrows", "CellSize", "XLL", "YLL", "No_Data"};

GridColumn gridColumn(const State& s, int32_t slot, bool inUse) {
    GridColumn c;
    if (!inUse || slot < 1 || slot > MAXNOAUX) {
        c.cells[0] = "unknown";
        for (int r = 1; r < GRIDTABLEROWS; ++r) c.cells[static_cast<size_t>(r)] = "undef";
        c.width = 49;
        return c;
    }
    const AUXGRIDREC& g = s.AUXGRIDDATA[static_cast<size_t>(slot)];
    c.cells[0] = rtl::extractFileName(g.FILENAME);
    c.cells[1] = rtl::fmtInt(g.NCOLS);
    c.cells[2] = rtl::fmtInt(g.NROWS);
    c.cells[3] = rtl::fmtFixed32(g.CELLSIZE, 6, 1);
    c.cells[4] = rtl::fmtFixed32(g.XLL, 10, 2);
    c.cells[5] = rtl::fmtFixed32(g.YLL, 10, 2);
    c.cells[6] = rtl::fmtFixed32(g.NO_DATA, 6, 1);
    c.width = 7 * static_cast<int>(c.cells[0].size());
    return c;
}

bool addGrid(State& s, const std::string& fileName, ui::Services& ui) {
    if (s.NOAUX >= MAXNOAUX) {
        ui.showMessage("More than " + std::to_string(MAXNOAUX) + " auxiliary maps. Reduce to " +
                       std::to_string(MAXNOAUX));
        return false;
    }
    // Parse into a copy of the free slot; commit only a sound header.
    AUXGRIDREC rec = s.AUXGRIDDATA[static_cast<size_t>(s.NOAUX + 1)];
    rec.FILENAME = fileName;
    int rangeLine = 0;
    switch (asciigrid::readHeader(fileName, rec, &rangeLine)) {
    case asciigrid::HeaderError::Range:
        ui.showMessage(std::string(rtl::kInvalidInput) + ": " + fileName + ", line " + std::to_string(rangeLine));
        return false;
    case asciigrid::HeaderError::Format:
        ui.showMessage("Format error in header of " + fileName);
        return false;
    case asciigrid::HeaderError::Size:
        ui.showMessage("Grid size not accepted in " + fileName + ": NCOLS and NROWS must lie within 1.." +
                       std::to_string(MAXDIM) + " and CELLSIZE must be above 0");
        return false;
    case asciigrid::HeaderError::None:
        break;
    }
    s.NOAUX += 1;
    s.AUXGRIDDATA[static_cast<size_t>(s.NOAUX)] = rec;
    return true;
}

bool testExtents(State& s, ui::Services& ui, ui::Status& st) {
    st.status("Checking grid extents of imported maps");
    bool ncols = false, nrows = false, xll = false, yll = false, cell = false;
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    const double tol = 0.001 * std::fabs(static_cast<double>(g1.CELLSIZE));
    auto differ = [tol](float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > tol; };
    for (int32_t i = 1; i <= s.NOAUX - 1; ++i) {
        const AUXGRIDREC& g = s.AUXGRIDDATA[static_cast<size_t>(i + 1)];
        ncols = ncols || g.NCOLS != g1.NCOLS;
        nrows = nrows || g.NROWS != g1.NROWS;
        cell = cell || differ(g.CELLSIZE, g1.CELLSIZE);
        xll = xll || differ(g.XLL, g1.XLL);
        yll = yll || differ(g.YLL, g1.YLL);
        st.progress(static_cast<int>(rtl::roundHalfEven(100.0 * i / (s.NOAUX - 1))));
    }
    const bool same = !(ncols || nrows || xll || yll || cell);
    if (same) {
        if (!s.BATCHMODE) {
            std::string text = "Grid files with auxiliary maps are:\n";
            for (int32_t i = 1; i <= s.NOAUX; ++i) text += s.AUXGRIDDATA[static_cast<size_t>(i)].FILENAME + "\n";
            ui.showMessage(text);
        }
    } else {
        std::string names;
        if (ncols) names += " NCOLS";
        if (nrows) names += " NROWS";
        if (xll) names += " XLL";
        if (yll) names += " YLL";
        if (cell) names += " CELLSIZE";
        ui.showMessage("These parameters from the gridextent are not the same\nfor all ascii-grids: " + names +
                       "\nRedo the import with matching grid extents.");
    }
    ui::idle(st);
    return same;
}

bool removeGrid(State& s, int32_t column, ui::Services& ui) {
    const int32_t c = s.EXTERNALCALL ? s.EXTERNALINPUT : column;
    if (c < 1 || c > s.NOAUX) return false;
    const std::string removed = s.AUXGRIDDATA[static_cast<size_t>(c)].FILENAME;
    for (int32_t slot = c; slot < MAXNOAUX; ++slot)
        s.AUXGRIDDATA[static_cast<size_t>(slot)] = s.AUXGRIDDATA[static_cast<size_t>(slot + 1)];
    AUXGRIDREC& last = s.AUXGRIDDATA[MAXNOAUX];
    last = AUXGRIDREC{};
    last.NO_DATA = 0;
    if (!s.EXTERNALCALL) ui.showMessage(removed + "\nis no longer in list.");
    s.NOAUX -= 1;
    return true;
}

}  // namespace untmain
