#pragma once
// Categories of a categorical grid, their regrouping into new categories, the 0/1 indicator grids
// written beside the source grid, and the configuration block of the log.
#include <cstdint>
#include <string>
#include <vector>

#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

// A cell value as a category: rounded, halves to even.
int64_t categoryOf(float v);

// Distinct categories of slot's grid in the order met, its no-data category left out; refuses
// (message, empty result, ok false) a grid of more than MAXNOSTRATA categories. Progress per row.
struct CategoryScan {
    bool ok = false;
    std::vector<int64_t> categories;
};
CategoryScan findCategories(const Grids& grids, int32_t slot, ui::Services& ui, ui::Status& st);

// Decimal texts of the categories, ascending as text without regard to case ("10" before "2").
std::vector<std::string> sortedCategoryTexts(const std::vector<int64_t>& categories);

// New category names: the memo's lines, empty ones too (a final line end adds none).
std::vector<std::string> newCategoryLines(const std::string& memoText);

// "" when name may become part of an indicator grid's file name, else the message to show.
std::string checkCategoryName(const std::string& name);

// Assignment row "new_old".
inline std::string assignmentRow(const std::string& newCategory, const std::string& oldCategory) {
    return newCategory + "_" + oldCategory;
}

// One indicator grid to write: its new category, its old categories and its file name.
struct IndicatorGrid {
    std::string category;
    std::vector<int64_t> oldCategories;
    std::string fileName;
};

// Groups the assignment rows by new category, in the order of first appearance. An old category
// that is not an integer gives the message "error converting old class into a number
// (bttnIndicatormapsClick)" once per such row and counts as 0.
std::vector<IndicatorGrid> groupAssignments(const std::vector<std::string>& rows, const std::string& sourceGrid,
                                            ui::Services& ui);

// Writes the indicator grids of sourceGrid (read once), NCOLS x NROWS of grid 1. Refuses (message,
// false, nothing written) more grids than the slots can take once sourceSlot is freed, more than
// MAXNOSTRATA old categories for one grid, or a no-data value outside the 32-bit integers.
bool writeIndicatorGrids(const Grids& s, const std::string& sourceGrid, int32_t sourceSlot,
                         const std::vector<IndicatorGrid>& grids, ui::Services& ui, ui::Status& st);

// Appends a written indicator grid as the next slot, its header read without messages.
void appendGrid(Grids& grids, const std::string& fileName);

// Slot whose FILENAME is name: preferred when it still holds it, else the last such; 0 for none.
int32_t slotOfGrid(const Grids& grids, const std::string& name, int32_t preferred);

// The configuration block that closes step 2, one log line per entry.
struct PointColumns {
    std::string x, y, z;
};
std::vector<std::string> configurationLog(const Grids& grids, const PointsState& points, bool logit,
                                          const PointColumns& cols);

}  // namespace untmain
