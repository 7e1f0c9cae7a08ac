// The window's handlers for regression.
#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/regmap.h"
#include "core/regrun.h"
#include "core/selection.h"
#include "core/untPermutCombi.h"
#include "rtl/textio.h"
#include "untmain.h"

namespace {

// Text of row 0 of a column of the point table ("" when the table has no such cell).
std::string pointTitle(const QTableWidget* t, int col) {
    // Row 0 holds the column titles of the point table.
    const QTableWidgetItem* it = t->item(0, col);
    return it ? it->text().toStdString() : std::string();
}

}  // namespace

void TfrmMain::bttnRegressionsClick() { step([this] { BTTNREGRESSIONSCLICKDO(); }); }

void TfrmMain::BTTNREGRESSIONSCLICKDO() {
    untmain::RegressionSettings set;
    // The tolerance is read from the field's text as it stands at the press.
    set.cpcrit = untmain::cpTolerance(edtCpcrit->text().toStdString());
    set.logit = chckbxLogit->isChecked();
    set.manual = chckbxManualRegressionModelSelection->isChecked();
    set.xTitle = pointTitle(strgrdPointData, 0);
    set.yTitle = pointTitle(strgrdPointData, 1);
    set.targetTitle = pointTitle(strgrdPointData, 2);
    set.threads = threads_;
    // The run learns whether a batch is on, so it can log rather than show what would stop the
    // batch.
    set.batch = batchRunning_;
    set.budget = reportBudget_;

    untmain::RegressionHooks hooks;
    // Each call with true must be matched by one with false: Qt keeps override cursors on a stack.
    hooks.waitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // The static hook stays set after this step, for every later writing of the combinations.
    untPermutCombi::WAITCURSOR = hooks.waitCursor;  // while the combinations are written
    // The report file is read again and shown whole in the memo, one line per file line.
    hooks.showReport = [this](const std::string& file) {
        QString text;
        for (const auto& line : rtl::readAllLines(file)) {
            text += QString::fromStdString(line);
            text += '\n';
        }
        mmBestFit->setPlainText(text);
    };
    hooks.listed = [this](int32_t maps) { combinations_->setMaps(maps); };  // the list is made as it is shown
    hooks.stopRequested = [this] { return closeRequested(); };
    // shown before the step's status is idle
    hooks.selected = [this](untmain::SelectionRows& rows) {
        // The rows are moved in, so the hook's argument is left empty.
        selection_->setRows(std::move(rows));
        lstbxSelectie->repaint();
    };

    untmain::RegressionOutcome out = untmain::runRegressions(state_, state_, state_, set, *services_, *this, hooks);
    // During a batch the budget note joins the others with a blank line between, the same way note
    // does, and is shown when the batch ends.
    if (batchRunning_ && !out.budgetNote.empty()) {  // logged by the run
        if (!batchNote_.empty()) batchNote_ += "\r\n\r\n";
        batchNote_ += out.budgetNote;
    }
    if (out.stopped) return;  // the previous press' list and picture stay with its files
    if (out.refused) {
        // A refused run empties the selection list, so no earlier selection stays shown.
        selection_->setRows({});
        return;
    }
    if (out.chosen) {
        imgBestFit->setPixmap(QPixmap::fromImage(out.scattergram));
        imgBestFit->repaint();
    }
    // without a chosen model there is nothing for step 3b to map
    bttnRegressionMap->setEnabled(out.chosen);
}

void CombinationList::setMaps(int32_t maps) {
    // Resetting the model makes every view ask rowCount and data again for the new count.
    beginResetModel();
    maps_ = maps;
    endResetModel();
}

int CombinationList::rowCount(const QModelIndex& parent) const {
    // Capped at INT32_MAX because Qt counts rows in int; a flat list, so child indices have no
    // rows.
    return parent.isValid() ? 0 : static_cast<int>(std::min<int64_t>(untmain::combinationCount(maps_), INT32_MAX));
}

QVariant CombinationList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Each row's text is made when a view asks for it, so no full list of combinations is held.
    return QString::fromStdString(untmain::combinationAt(maps_, index.row()));
}

void SelectionList::setRows(untmain::SelectionRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int SelectionList::rowCount(const QModelIndex& parent) const {
    // Same cap and flat-list rule as the combination list.
    return parent.isValid() ? 0 : static_cast<int>(std::min<size_t>(rows_.size(), INT32_MAX));
}

QVariant SelectionList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return QString::fromStdString(rows_[static_cast<size_t>(index.row())]);
}

void TfrmMain::edtCpcritChange() {
    const std::string text = edtCpcrit->text().toStdString();
    const untmain::CpTolerance t = untmain::cpTolerance(text);
    // The field shows cpTolerance's text when it differs from what was typed; otherwise it is left
    // as typed.
    if (t.text != text) edtCpcrit->setText(QString::fromStdString(t.text));
    // The state takes the parsed value on every change of the field.
    state_.CPCRIT = t.value;
}

void TfrmMain::bttnRegressionMapClick() { step([this] { BTTNREGRESSIONMAPCLICKDO(); }); }

void TfrmMain::BTTNREGRESSIONMAPCLICKDO() {
    const std::string title = pointTitle(strgrdPointData, 2);
    lblMap->setText(QString::fromStdString("Map of " + title));
    bool stopped = false;
    const QImage picture =
        untmain::makeRegressionMap(state_, state_, state_, state_, title, imgMAP->width(), imgMAP->height(), *services_,
                                   *this, [this, &stopped] { return stopped = closeRequested(); });
    if (stopped) return;  // the previous map stays
    imgMAP->setPixmap(QPixmap::fromImage(picture));
    imgMAP->repaint();
    // Step 4 opens only once a map has been made.
    bttnProceedVariogramAnalysis->setEnabled(true);
    // LOOKUPFIT reads the regression map file back into the state, with the data counts passed in.
    untmain::LOOKUPFIT(state_, state_, state_, untmain::REGRESSIONMAPFILENAME, state_.NRDATA, state_.CORRNRDATA);
    IDLE();
}

void TfrmMain::bttnProceedVariogramAnalysisClick() { step([this] { BTTNPROCEEDVARIOGRAMANALYSISCLICKDO(); }); }

void TfrmMain::BTTNPROCEEDVARIOGRAMANALYSISCLICKDO() {
    // Tab 3 is the variogram step.
    switchToTab(3);
    // The lag defaults come from the state as it stands after the regression map.
    const untmain::LagDefaults d = untmain::lagDefaults(state_);
    fltspndtLagSize->setValue(d.lagSize);
    spndtNrLags->setValue(d.lags);
    fltspndtLagSize->repaint();
    spndtNrLags->repaint();
}
