// The window's handlers for point data.
#include <QBrush>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/pointsinside.h"
#include "rtl/textio.h"
#include "untmain.h"

namespace {

// The point table as the split left it: top lines as fixed rows, one empty row after the last line.
void showPointTable(QTableWidget* grid, const untmain::PointTable& t, const QBrush& fixedBrush) {
    // Painting is held off while every cell is replaced, and turned back on at the end so the
    // table repaints once instead of once per item.
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    // One row more than the split lines: with 10 lines the table gets 11 rows, and the last one
    // stays empty.
    grid->setRowCount(static_cast<int>(t.rows.size()) + 1);
    for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
        // Rows with an index below t.header are the top lines: with header 1 only row 0 is fixed;
        // with header 0 none is.
        const bool fixed = r < t.header;
        for (int c = 0; c < 3; ++c) {
            auto* it = new QTableWidgetItem(QString::fromStdString(t.rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)]));
            if (fixed) {
                // Fixed rows keep only the enabled flag, so they cannot be selected or edited, and
                // the brush sets them apart from the data rows.
                it->setFlags(Qt::ItemIsEnabled);
                it->setBackground(fixedBrush);
            }
            // The table takes ownership of each item it is given.
            grid->setItem(r, c, it);
        }
    }
    grid->setUpdatesEnabled(true);
}

}  // namespace

void TfrmMain::bttnDataClick() {
    step([this] {
        pndlgOpen.FilterIndex = 2;
        // A cancelled dialog gives no name and leaves everything as it was; the filter index is
        // reset to 2 before each opening.
        if (auto name = services_->openFile(pndlgOpen.Filter, pndlgOpen.FilterIndex)) BTTNDATADO(*name);
    });
}

void TfrmMain::BTTNDATADO(const std::string& fileName) {
    // The file is shown raw in the memo; the table stays hidden until the split is done.
    const std::vector<std::string> lines = rtl::readAllLines(fileName);
    bttnImportPointData->setEnabled(true);
    mmData->setVisible(true);
    strgrdPointData->setVisible(false);
    std::string text;
    for (const std::string& l : lines) text.append(l).append("\n");
    mmData->setPlainText(QString::fromStdString(text));
    state_.FNPOINTDATA = fileName;
    pointTable_ = {};  // a split of another file no longer counts
    // Only a guessed separator replaces the field's text; when none is guessed the previous entry
    // stays.
    if (auto sep = untmain::guessSeparator(lines)) edtSEP->setText(QString(QLatin1Char(*sep)));
    edtHeader->setText("1");
}

void TfrmMain::bttnImportPointDataClick() { step([this] { BTTNIMPORTPOINTDATACLICKDO(); }); }

void TfrmMain::BTTNIMPORTPOINTDATACLICKDO() {
    const untmain::SplitEntries entries{edtSEP->text().toStdString(), edtHeader->text().toStdString(),
                                        edtX->text().toStdString(), edtY->text().toStdString(),
                                        edtZ->text().toStdString()};
    int32_t header = 0;
    std::array<int32_t, 3> cols{};
    // checkSplitEntries fills header and cols from the entries; a non-empty text is the refusal.
    const std::string refused = untmain::checkSplitEntries(entries, header, cols);
    std::vector<std::string> lines;
    // The file is read only for accepted entries; refused entries still clear the table below
    // before the warning is shown.
    if (refused.empty()) {
        lines = rtl::readAllLines(state_.FNPOINTDATA);
        // Counted before anything changes: a file that is too large stays shown as loaded, and
        // "d." waits until a file is loaded again.
        if (const std::string many = untmain::tooManyPoints(lines, header, state_.FNPOINTDATA); !many.empty()) {
            bttnImportPointData->setEnabled(false);
            bttnImportReady->setEnabled(false);
            mmData->setVisible(true);
            strgrdPointData->setVisible(false);
            pointTable_ = {};
            services_->showWarning(many);
            return;
        }
    }
    // From here the table replaces the memo and any earlier split is dropped, so a refusal leaves
    // an empty table rather than a stale one.
    bttnImportReady->setEnabled(true);
    mmData->setVisible(false);
    strgrdPointData->setVisible(true);
    strgrdPointData->clearContents();
    strgrdPointData->setRowCount(1);
    pointTable_ = {};
    // The cleared table is painted before the split, which can take a while on a long file.
    repaint();
    if (!refused.empty()) {
        services_->showWarning(refused);
        return;
    }
    // The split keeps the name of its file so a later change of file can be told apart.
    pointTable_ = untmain::splitPointLines(lines, entries.sep, header, cols, *this);
    pointTable_.file = state_.FNPOINTDATA;
    showPointTable(strgrdPointData, pointTable_, palette().button());
    // Said here rather than at step 3: other columns or another point file are still a click away.
    if (const std::string outside = untmain::noPointInsideGrids(state_, pointTable_); !outside.empty()) {
        // The table stays shown, but step 1 cannot be closed until the columns or the file are
        // changed.
        bttnImportReady->setEnabled(false);
        services_->showWarning(outside);
    }
}

void TfrmMain::bttnImportReadyClick() { step([this] { BTTNIMPORTREADYCLICKDO(); }); }

void TfrmMain::BTTNIMPORTREADYCLICKDO() {
    // Everything is checked before anything is written; on a refusal step 1 stays open.
    untmain::PreparedPoints prepared;
    // preparePoints fills prepared only; state_ is first written by closePointImport.
    const std::string refused = untmain::preparePoints(pointTable_, prepared);
    if (!refused.empty()) {
        services_->showWarning(refused);
        return;
    }
    const untmain::PointPictures pics = untmain::closePointImport(state_, prepared, *this);
    imgPointDist->setPixmap(QPixmap::fromImage(pics.data));
    imgLogitPointDist->setPixmap(QPixmap::fromImage(pics.logit));

    // Step 1 is closed for good: all of its buttons are locked and only step 2's button opens.
    for (QWidget* b : std::initializer_list<QWidget*>{bttnAsc, bttnData, bttnAscTest, bttnImportPointData, bttnImportReady})
        b->setEnabled(false);
    bttnDataReady->setEnabled(true);
    strgrdAUXgrids->setEnabled(false);
    fillMapsCombo();
    switchToTab(1);
    // note does nothing on an empty text; otherwise it logs the text and shows it, or keeps it for
    // the end of a batch.
    note(untmain::sharedPlacesNote(pointTable_, prepared));
}

void TfrmMain::chckbxLogitChange() {
    bttnRegressionMap->setText(chckbxLogit->isChecked()
                                   ? "Use best regression model to make regression map (with backtransformation)"
                                   : "Use best regression model to make regression map");
}
