// The window's handlers for categories and indicator grids.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "rtl/files.h"
#include "untmain.h"

namespace {

// Shown in the editable combo while no map is chosen; fillMapsCombo puts it back after every
// refill, so the prompt never counts as a selection.
const char* const kMapsPrompt = "Select (categorical!) map";

}  // namespace

// The grids in slot order; each entry keeps its slot.
void TfrmMain::fillMapsCombo() {
    // The combo is editable, and Qt's default for an editable combo adds typed text as a new item
    // with no slot data; NoInsert keeps every item paired with a slot.
    cmbbxMaps->setInsertPolicy(QComboBox::NoInsert);
    cmbbxMaps->clear();
    // Slots run from 1 to NOAUX; each item's data holds its slot, so the handlers read the slot
    // from the data and never from the item's position.
    for (int32_t slot = 1; slot <= state_.NOAUX; ++slot)
        cmbbxMaps->addItem(QString::fromStdString(state_.AUXGRIDDATA[static_cast<size_t>(slot)].FILENAME), slot);
    cmbbxMaps->setCurrentIndex(-1);
    cmbbxMaps->setEditText(kMapsPrompt);
}

void TfrmMain::bttnMapSelectedClick() {
    step([this] {
        const int index = cmbbxMaps->currentIndex();
        // With nothing chosen currentIndex is -1, the slot becomes 0, and the range check below
        // refuses it.
        const int32_t slot = index < 0 ? 0 : cmbbxMaps->itemData(index).toInt();
        if (slot < 1 || slot > state_.NOAUX) {
            services_->showWarning("Select a map with categorical data !");
            IDLE();
            return;
        }
        const untmain::CategoryScan scan = untmain::findCategories(state_, slot, *services_, *this);
        // On a failed scan the earlier category lists, the remembered map and the control
        // visibility stay as they were.
        if (!scan.ok) return;
        // Both the slot and the file name are kept: bttnIndicatormapsClick looks the slot up again
        // by name through slotOfGrid, passing this slot along.
        categorySlot_ = slot;
        categoryGrid_ = state_.AUXGRIDDATA[static_cast<size_t>(slot)].FILENAME;
        lstbxCategories->clear();
        for (const std::string& t : untmain::sortedCategoryTexts(scan.categories))
            lstbxCategories->addItem(QString::fromStdString(t));
        lstbxCategories->repaint();
        lstbxReclassify->clear();  // assignments of an earlier map no longer count
        // The reclassification controls hidden by buildTransform appear now; the indicator button
        // stays hidden until bttnCombineClick has assigned every category.
        for (QWidget* w : std::initializer_list<QWidget*>{Label10, Label11, Label12, Label13, cmbbxReclassifiedCat,
                                                          bttnCombine, lstbxReclassify})
            w->setVisible(true);
        bttnCombine->setEnabled(true);
        bttnIndicatormaps->setVisible(false);
        IDLE();
    });
}

void TfrmMain::mmReclassifiedCatChange() {
    cmbbxReclassifiedCat->clear();
    // The choice list is rebuilt from the memo on every edit; newCategoryLines decides which lines
    // become choices.
    for (const std::string& l : untmain::newCategoryLines(mmReclassifiedCat->toPlainText().toStdString()))
        cmbbxReclassifiedCat->addItem(QString::fromStdString(l));
    if (cmbbxReclassifiedCat->count() > 0) cmbbxReclassifiedCat->setCurrentIndex(0);
    cmbbxReclassifiedCat->repaint();
}

void TfrmMain::bttnCombineClick() {
    step([this] {
        std::vector<int> selected;
        for (int i = 0; i < lstbxCategories->count(); ++i)
            if (lstbxCategories->item(i)->isSelected()) selected.push_back(i);
        const std::string name = cmbbxReclassifiedCat->currentText().toStdString();
        // The name is checked only when categories are selected; with none selected the click just
        // recomputes the two button states below.
        if (!selected.empty()) {
            const std::string refused = untmain::checkCategoryName(name);
            if (!refused.empty()) {
                services_->showWarning(refused);
                return;
            }
        }
        for (int i : selected)
            lstbxReclassify->addItem(QString::fromStdString(
                untmain::assignmentRow(name, lstbxCategories->item(i)->text().toStdString())));
        // Removed from the back so the stored indices still match: with rows 1 and 3 selected,
        // taking row 1 first would move row 3 to 2. takeItem gives up the item, hence the delete.
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) delete lstbxCategories->takeItem(*it);
        bttnCombine->setEnabled(lstbxCategories->count() > 0);
        // Once no category is left unassigned, combining stops and making indicator maps becomes
        // possible.
        bttnIndicatormaps->setVisible(!bttnCombine->isEnabled());
    });
}

void TfrmMain::bttnIndicatormapsClick() {
    step([this] {
        if (categorySlot_ == 0 || lstbxReclassify->count() == 0) {
            services_->showWarning("Find the categories of a map and assign them first !");
            return;
        }
        std::vector<std::string> rows;
        for (int i = 0; i < lstbxReclassify->count(); ++i) rows.push_back(lstbxReclassify->item(i)->text().toStdString());
        const std::string source = categoryGrid_;
        const std::vector<untmain::IndicatorGrid> grids = untmain::groupAssignments(rows, source, *services_);
        // The slot is found again by file name; a result of 0 or less skips the removal below.
        const int32_t slot = untmain::slotOfGrid(state_, source, categorySlot_);
        // On failure the assignment rows stay, so the user can press again.
        if (!untmain::writeIndicatorGrids(state_, source, slot, grids, *services_, *this)) {
            IDLE();
            return;
        }
        lstbxReclassify->clear();

        status("Adding indicator grids to data (removing categorical map)");
        progress(0);
        // The categorical column goes first, so the indicator grids are appended after the
        // remaining grids.
        if (slot > 0) REMOVECOLUMN(slot, false);
        for (size_t j = 0; j < grids.size(); ++j) {
            untmain::appendGrid(state_, grids[j].fileName);
            // Percent of grids appended; for 3 grids, 33.3 rounds to 33, 66.7 to 67, then 100.
            progress(static_cast<int>(rtl::roundHalfEven(100.0 * static_cast<double>(j + 1) / static_cast<double>(grids.size()))));
            STRGRDAUXGRIDSUPDATE(state_.NOAUX);
        }
        IDLE();
        bttnDataReady->setEnabled(true);
        // Cleared so a second press warns instead of reusing the removed map; the refilled combo
        // lists the new slots, indicator grids included.
        categorySlot_ = 0;
        categoryGrid_.clear();
        fillMapsCombo();
    });
}

void TfrmMain::bttnDataReadyClick() { step([this] { BTTNDATAREADYCLICKDO(); }); }

void TfrmMain::BTTNDATAREADYCLICKDO() {
    const untmain::PointColumns cols{edtX->text().toStdString(), edtY->text().toStdString(), edtZ->text().toStdString()};
    // The point columns come from the import tab's edits; once the log lines are added, tab 2,
    // regression, is shown.
    for (const std::string& line : untmain::configurationLog(state_, state_, chckbxLogit->isChecked(), cols)) ADDLOG(line);
    switchToTab(2);
}
