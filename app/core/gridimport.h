#pragma once
// Adding, testing and removing auxiliary grids, and the texts of the grid table.
#include <array>
#include <cstdint>
#include <string>

#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr int GRIDTABLEROWS = 7;
extern const std::array<const char*, GRIDTABLEROWS> GRIDTABLETITLES;  // column 0

struct GridColumn {
    std::array<std::string, GRIDTABLEROWS> cells;
    int width = 0;  // pixels
};

// Table column of a slot (1..30): its header when in use, else the free texts.
GridColumn gridColumn(const Grids& grids, int32_t slot, bool inUse);

// The part that one grid's check is of a check of several grids in a row: grid index (0-based) of
// count. The bar shows the share of the whole check.
struct CheckShare {
    int32_t index = 0;
    int32_t count = 1;
};

// Reads the header of a grid file into the next slot, after reading every value of its body (with
// progress on st, at share's part of the bar). A grid that cannot be read, whose header or body is
// bad, or that would be the 31st takes no slot; its message is shown. True when added. The status
// goes idle after a refusal or the last grid of share; before another grid of the check it stays.
bool addGrid(Grids& grids, const std::string& fileName, ui::Services& ui, ui::Status* st = nullptr,
             CheckShare share = {});

// Compares the extents of all grids with grid 1; shows the list of grids (not in a batch run) or
// the names of the values that differ. True when all agree.
bool testExtents(const Grids& grids, const Session& session, ui::Services& ui, ui::Status& st);

// Removes the grid of a slot (1..NOAUX); the later ones move up. False when there was nothing to
// remove. With ui, the message names the grid that left the list.
bool removeGrid(Grids& grids, int32_t slot);
bool removeGrid(Grids& grids, int32_t slot, ui::Services& ui);

}  // namespace untmain
