/*
 * Keeps the auxiliary grids in Grids slots 1..NOAUX. addGrid parses a header into a copy of the
 * next free slot and checks every body value while reporting progress; only after both succeed
 * does it store the copy and raise NOAUX, so a refused grid leaves the list unchanged. removeGrid
 * shifts the later slots down one and clears the last slot. testExtents compares the columns,
 * rows, corner and cell size of every grid with those of grid 1 and reports the first mismatch it
 * finds. gridColumn formats one slot as a column of the grid table.
 */
#include "core/gridimport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/asciigrid.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untmain {

const std::array<const char*, GRIDTABLEROWS> GRIDTABLETITLES = {
    "Filename", "Ncols", "Nrows", "CellSize", "XLL", "YLL", "No_Data"};

GridColumn gridColumn(const Grids& s, int32_t slot, bool inUse) {
    GridColumn c;
    // A slot that is not in use, or outside 1..MAXNOAUX, shows placeholders with a fixed width of
    // 49; otherwise the width is 7 per character of the file name.
    if (!inUse || slot < 1 || slot > MAXNOAUX) {
        c.cells[0] = "unknown";
        for (size_t r = 1; r < c.cells.size(); ++r) c.cells[r] = "undef";
        c.width = 49;
        return c;
    }
    const AUXGRIDREC& g = s.AUXGRIDDATA[slot];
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

bool addGrid(Grids& s, const std::string& fileName, ui::Services& ui, ui::Status* st, CheckShare share) {
    if (s.NOAUX >= MAXNOAUX) {
        ui.showWarning("More than " + std::to_string(MAXNOAUX) + " auxiliary maps. Reduce to " +
                       std::to_string(MAXNOAUX));
        return false;
    }
    // Parse into a copy of the free slot; commit only a sound header.
    AUXGRIDREC rec = s.AUXGRIDDATA[s.NOAUX + 1];
    rec.FILENAME = fileName;
    asciigrid::HeaderFault fault;
    if (const asciigrid::HeaderError e = asciigrid::readHeader(fileName, rec, &fault); e != asciigrid::HeaderError::None) {
        ui.showWarning(asciigrid::headerMessage(fileName, e, fault));
        return false;
    }
    // Every value of the body, so that a bad grid is refused while the import is still open.
    const std::string name = rtl::extractFileName(fileName);
    // A share lets the checks of several grids drive one progress bar: parts grids in all, this
    // one being number before, counted from 0.
    const int64_t parts = std::max<int64_t>(share.count, 1);
    const int64_t before = std::clamp<int64_t>(share.index, 0, parts - 1);
    // the share of the whole check once row rows of this grid are read
    auto percent = [&](int32_t row) { return static_cast<int>(100 * (before * rec.NROWS + row) / (parts * rec.NROWS)); };
    int last = percent(0);
    if (st) {
        st->status("Checking the values of ascii-grid [" + name + "]");
        st->progress(last);
    }
    try {
        asciigrid::checkBody(fileName, rec.NCOLS, rec.NROWS, [&](int32_t row) {
            if (!st) return;
            const int p = percent(row);
            // Progress is sent only when the whole percent changes, not on every row.
            if (p != last) st->progress(last = p);
        });
    } catch (const rtl::RunError& e) {
        // A failing body resets the status; NOAUX and the slots are left untouched.
        if (st) ui::idle(*st);
        ui.showWarning(std::string(e.what()) + "\nThe grid is not added.");
        return false;
    }
    // Only the last grid of a shared check sets the status idle, so the bar stays up between
    // grids.
    if (st && before == parts - 1) ui::idle(*st);
    s.NOAUX += 1;
    s.AUXGRIDDATA[s.NOAUX] = rec;
    return true;
}

bool testExtents(const Grids& s, const Session& run, ui::Services& ui, ui::Status& st) {
    st.status("Checking grid extents of imported maps");
    bool ncols = false, nrows = false, xll = false, yll = false, cell = false;
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    // Corners and cell sizes may differ by up to a thousandth of grid 1's cell size (a cell size
    // of 25 gives 0.025); columns and rows must match exactly.
    const double tol = 0.001 * std::fabs(static_cast<double>(g1.CELLSIZE));
    auto differ = [tol](float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > tol; };
    std::string first;  // the first grid and value that differ from grid 1
    // Compares grids 2..NOAUX with grid 1; with one grid or none the loop never runs, so there is
    // no division by NOAUX-1 and the result is true.
    for (int32_t i = 1; i <= s.NOAUX - 1; ++i) {
        const AUXGRIDREC& g = s.AUXGRIDDATA[i + 1];
        const bool c[5] = {g.NCOLS != g1.NCOLS, g.NROWS != g1.NROWS, differ(g.XLL, g1.XLL), differ(g.YLL, g1.YLL),
                           differ(g.CELLSIZE, g1.CELLSIZE)};
        ncols = ncols || c[0];
        nrows = nrows || c[1];
        xll = xll || c[2];
        yll = yll || c[3];
        cell = cell || c[4];
        // Only the first grid that differs is described, by its first differing field in the order
        // NCOLS, NROWS, XLL, YLL, CELLSIZE.
        if (first.empty()) {
            const char* names[5] = {"NCOLS", "NROWS", "XLL", "YLL", "CELLSIZE"};
            const std::string mine[5] = {std::to_string(g.NCOLS), std::to_string(g.NROWS), rtl::fmtShortest32(g.XLL),
                                         rtl::fmtShortest32(g.YLL), rtl::fmtShortest32(g.CELLSIZE)};
            const std::string theirs[5] = {std::to_string(g1.NCOLS), std::to_string(g1.NROWS), rtl::fmtShortest32(g1.XLL),
                                           rtl::fmtShortest32(g1.YLL), rtl::fmtShortest32(g1.CELLSIZE)};
            for (int k = 0; k < 5 && first.empty(); ++k)
                if (c[k])
                    first = g.FILENAME + " has " + names[k] + " " + mine[k] + ", " + g1.FILENAME + " has " + theirs[k] + ".";
        }
        st.progress(static_cast<int>(rtl::roundHalfEven(100.0 * i / (s.NOAUX - 1))));
    }
    const bool same = !(ncols || nrows || xll || yll || cell);
    ui::idle(st);
    if (same) {
        // Batch mode skips the list on success, while a mismatch warning is always shown.
        if (!run.BATCHMODE) {
            std::string text = "Grid files with auxiliary maps are:\n";
            for (int32_t i = 1; i <= s.NOAUX; ++i) text += s.AUXGRIDDATA[i].FILENAME + "\n";
            ui.showMessage(text);
        }
    } else {
        std::string names;
        if (ncols) names += " NCOLS";
        if (nrows) names += " NROWS";
        if (xll) names += " XLL";
        if (yll) names += " YLL";
        if (cell) names += " CELLSIZE";
        ui.showWarning("These parameters from the gridextent are not the same\nfor all ascii-grids: " + names + "\n" +
                       first + "\nRedo the import with matching grid extents.");
    }
    return same;
}

bool removeGrid(Grids& s, int32_t slot) {
    if (slot < 1 || slot > s.NOAUX) return false;
    // Every slot from slot+1 up to MAXNOAUX moves down one, including unused slots past NOAUX.
    for (int32_t c = slot; c < MAXNOAUX; ++c)
        s.AUXGRIDDATA[c] = s.AUXGRIDDATA[c + 1];
    AUXGRIDREC& last = s.AUXGRIDDATA[MAXNOAUX];
    last = AUXGRIDREC{};
    last.NO_DATA = 0;
    s.NOAUX -= 1;
    return true;
}

bool removeGrid(Grids& s, int32_t slot, ui::Services& ui) {
    if (slot < 1 || slot > s.NOAUX) return false;
    // The name is copied before the shift overwrites the slot.
    const std::string removed = s.AUXGRIDDATA[slot].FILENAME;
    removeGrid(s, slot);
    ui.showMessage(removed + "\nis no longer in list.");
    return true;
}

}  // namespace untmain
