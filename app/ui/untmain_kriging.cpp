// The window's handlers for kriging.
#include "untmain.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "core/varfit.h"

#include <QCheckBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <array>

#include "core/canvas.h"
#include "core/krigprep.h"
#include "core/krigrun.h"
#include "core/varmodels.h"
#include "kriging/untbk3d.h"
#include "rtl/textio.h"

// Step 5's model: formula, the three values and their labels for the chosen type.
void TfrmMain::cmbbxVariogramTypeChange() {
    // Indexes that name no variogram model leave the fields, labels and formula as they were.
    const int item = cmbbxVariogramType->currentIndex();
    if (!untmain::variogramModelOfItem(item)) return;
    const untmain::ModelChoice c = untmain::modelChoice(state_, item);
    // The edits and labels are paired by index with the values and labels of the choice: 0
    // sill-like minimum, 1 and 2 as the type defines them.
    QLineEdit* edits[3] = {edtYMIN, edtA, edtR};
    QLabel* labels[3] = {lblYMIN, lblA, lblR};
    for (int i = 0; i < 3; ++i) {
        edits[i]->setText(QString::fromStdString(c.values[static_cast<size_t>(i)]));
        labels[i]->setText(QString::fromStdString(c.labels[static_cast<size_t>(i)]));
    }
    lblVariogramFormula->setText(QString::fromStdString(c.formula));
    // Repainted at once so the formula follows the combo box without waiting for the event loop.
    lblVariogramFormula->repaint();
}
// ---------------------------------------------------------------- kriging preparation

void TfrmMain::bttnBK3DprepClick() { step([this] { BK3DPREPDO(); }); }

namespace {

// The model controls of step 5: locked by the preparation, open again when the kriging refuses
// what was prepared.
void setModelOpen(TfrmMain& w, bool open) {
    // Four controls: the three parameter edits and the type selector.
    for (QWidget* c : std::initializer_list<QWidget*>{w.edtYMIN, w.edtA, w.edtR, w.cmbbxVariogramType})
        c->setEnabled(open);
}

// The engine ended the run on what it was given (it stopped or failed), not because another run
// was under way.
bool engineRefused(const untbk3d::Outcome& o) {
    return o.result == untbk3d::RunResult::Stopped || o.result == untbk3d::RunResult::Failed;
}

}  // namespace

void TfrmMain::BK3DPREPDO() {
    const std::array<std::string, 3> texts = {edtYMIN->text().toStdString(), edtA->text().toStdString(),
                                              edtR->text().toStdString()};
    // readModel parses the three texts for the selected type into the state; false when a number
    // cannot be read.
    const bool read = untmain::readModel(state_, state_, cmbbxVariogramType->currentIndex(), texts);
    // Refusals are tried in order and the first non-empty one is shown; the text check comes first
    // so its own message wins over the generic one below.
    std::string refusal = untmain::modelTextRefusal(texts);
    if (refusal.empty() && !read) refusal = "Invalid numbers entered for variogram parameters";
    if (refusal.empty()) refusal = untmain::modelRefusal(state_);
    if (refusal.empty()) refusal = untmain::prepRefusal(state_, state_);
    if (refusal.empty()) refusal = untmain::parameterRefusal(state_, state_, state_, state_);
    if (!refusal.empty()) {
        services_->showWarning(refusal);
        return;
    }
    // Locked before the files are written so the model cannot change under a prepared parameter
    // file; only a run the engine stops or fails opens them again.
    setModelOpen(*this, false);
    // The data file is written before the parameter file that names it.
    untmain::writeGeoEas(state_, state_, state_);
    CREATEBK3DFILE(untmain::GEOEAS);
    // The memo follows the checkbox even when the box was changed while the file was being
    // created.
    mmBK3Dpar->setVisible(chckbxShowPARfile->isChecked());
    bttnKriging->setEnabled(true);
    ADDLOG("");
    ADDLOG("Preparation Ordinary Kriging of residuals finished:");
    ADDLOG(std::string("Bk3D-inputfile with X,Y,residual= ") + untmain::GEOEAS);
    ADDLOG(std::string("Bk3D-parameter file             = ") + untmain::BK3DPARFILENAME);
    ADDLOG("Variogram type                  = " + cmbbxVariogramType->currentText().toStdString());
    // The labels are logged as they stand, so each value is named as the chosen type names it.
    ADDLOG(lblYMIN->text().toStdString() + " = " + texts[0]);
    ADDLOG(lblA->text().toStdString() + " = " + texts[1]);
    ADDLOG(lblR->text().toStdString() + " = " + texts[2]);
}

void TfrmMain::CREATEBK3DFILE(const std::string& FN) {
    // The core returns the parameter file's lines; the memo shows them joined with '\n'.
    const std::vector<std::string> lines = untmain::CREATEBK3DFILE(state_, state_, state_, state_, FN);
    QStringList text;
    text.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& l : lines) text << QString::fromStdString(l);
    mmBK3Dpar->setPlainText(text.join('\n'));
    mmBK3Dpar->setVisible(chckbxShowPARfile->isChecked());
    mmBK3Dpar->repaint();
}

void TfrmMain::chckbxShowPARfileChange() {
    const bool show = chckbxShowPARfile->isChecked();
    mmBK3Dpar->setVisible(show);
    lblShowParFile->setVisible(show);
}

namespace {

// Split on '\n' with empty parts kept: an empty memo gives one empty line.
std::vector<std::string> memoLines(const QPlainTextEdit* memo) {
    const QStringList lines = memo->toPlainText().split('\n');
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(lines.size()));
    for (const QString& l : lines) out.push_back(l.toStdString());
    return out;
}

// The kriging reads "bk3d.par", not the memo: an edit not saved is saved, passed over or the run
// cancelled, as the user answers. False when the run is cancelled.
bool parameterMemoSettled(const QPlainTextEdit* memo, ui::Services& services) {
    const std::vector<std::string> lines = memoLines(memo);
    // An unchanged memo needs no question.
    if (!untmain::parameterMemoDiffers(lines)) return true;
    // The answer is the index of the chosen entry: 0 save, 1 run as is, 2 cancel.
    const size_t answer = services.ask(
        std::string("The parameter file shown was edited and not saved; the kriging reads ") +
            untmain::BK3DPARFILENAME + ".\r\nSave the edit and run, run " + untmain::BK3DPARFILENAME +
            " as it is, or cancel?",
        {"Save and run", "Run the file as it is", "Cancel"});
    // Only "Save and run" writes the file; any answer other than 0 or 1 cancels.
    if (answer == 0) rtl::writeAllLines(untmain::BK3DPARFILENAME, lines);
    return answer == 0 || answer == 1;
}

}  // namespace

// "Save (edited) file": the memo's lines as they stand.
void TfrmMain::MenuItem3Click() {
    // Written without comparing or asking, even when the memo matches the file.
    step([this] { rtl::writeAllLines(untmain::BK3DPARFILENAME, memoLines(mmBK3Dpar)); });
}

void TfrmMain::chckbxShowLOGfileChange() {
    const bool show = chckbxShowLOGfile->isChecked();
    mmBK3Dlog->setVisible(show);
    lblShowLOGfile->setVisible(show);
}

// ---------------------------------------------------------------- kriging run

namespace {

// The engine's way out: the status line, the progress bar, the log memo and the node hand-over.
class EngineHost : public untbk3d::Host {
public:
    // The list of files in use is worked out once, when the host is made, and a copy is handed out
    // on each call.
    EngineHost(TfrmMain& w, const untmain::State& s) : w_(w), files_(untmain::krigingFilesInUse(s, s)) {}
    void status(const std::string& text) override { w_.status(text); }
    // Repainted only when the engine asks for it.
    void progress(int percent) override { w_.progress1->setValue(std::clamp(percent, 0, 100)); }
    int progressShown() const override { return w_.progress1->value(); }
    void repaint() override { w_.repaint(); }
    void log(const std::string& line) override {
        // Windows line ends become '\n', so a multi-line entry shows as separate lines.
        w_.mmBK3Dlog->appendPlainText(QString::fromStdString(line).replace("\r\n", "\n"));
    }
    void node(int32_t col, int32_t row, float est, float var, float missing) override {
        // Each node goes to VULIMGMAPRES, which drops it unless a map run is attached.
        w_.VULIMGMAPRES(col, row, est, var, missing);
    }
    std::vector<std::string> filesInUse() const override { return files_; }
    int threads() const override { return w_.threads(); }
    // A stop is asked for only by a request to close the window.
    bool stopRequested() override { return w_.closeRequested(); }

private:
    TfrmMain& w_;
    std::vector<std::string> files_;
};

std::string targetTitle(const QTableWidget* t) {
    // Row 0, column 2 holds the target column's title; an empty string when there is no item.
    const QTableWidgetItem* it = t->item(0, 2);
    return it ? it->text().toStdString() : std::string();
}

}  // namespace

void TfrmMain::VULIMGMAPRES(int32_t COL, int32_t ROW, float PRED, float VAREST, float MIS) {
    // Nodes are ignored with no run attached, and the picture is refreshed only when the run says
    // so; processEvents keeps the window answering while the engine works.
    if (!krigRun_ || !krigRun_->VULIMGMAPRES(COL, ROW, PRED, VAREST, MIS)) return;
    imgMapRes->setPixmap(QPixmap::fromImage(krigRun_->residualPicture()));
    repaint();
    services_->processEvents();
}

void TfrmMain::bttnKrigingClick() {
    step([this] {
        // A cancelled question ends the step before any check or file is touched.
        if (!parameterMemoSettled(mmBK3Dpar, *services_)) return;
        const std::string refusal = untmain::krigingRefusal(state_, state_);
        if (!refusal.empty()) {
            services_->showWarning(refusal);
            return;
        }
        // the closing text of a run that makes no maps: logged, then shown
        auto tell = [this](const std::string& text, bool warning) {
            ADDLOG("");
            ADDLOG(text);
            if (warning)
                services_->showWarning(text);
            else
                services_->showMessage(text);
        };
        // The log memo starts empty on every run.
        mmBK3Dlog->clear();
        mmBK3Dlog->setVisible(chckbxShowLOGfile->isChecked());
        status("Starting Kriging predictions");
        untmain::KrigRun::clearLeftovers();
        const int64_t option = untmain::krigingOption();
        // Any option other than 1 or 2 makes the maps below.
        if (option == 1 || option == 2) {
            // Cross-validation or jackknife: the engine's rows in its output file, no maps.
            EngineHost host(*this, state_);
            const untbk3d::Outcome outcome = untbk3d::MAIN(host);
            // The model controls open again so the user can change what the engine would not take.
            if (engineRefused(outcome)) setModelOpen(*this, true);
            const std::string failure = untmain::engineFailure(outcome);
            if (failure.empty())
                tell(untmain::crossValidationSummary(outcome, option), false);
            else
                tell(failure, true);
            return;
        }
        imgMapRes->setVisible(true);
        imgMapQV->setVisible(true);
        Label27->setText("Map of residuals");
        Label27->repaint();
        const std::string target = targetTitle(strgrdPointData);
        Label30->setText(QString::fromStdString("Kalvenor map of " + target));

        // Both pictures are sized to their widgets at the moment of the press.
        QImage qv = untmain::newPicture(imgMapQV->width(), imgMapQV->height());
        QImage res = untmain::newPicture(imgMapRes->width(), imgMapRes->height());
        untmain::KrigRun run(state_, state_, state_, state_, res, qv);
        // begin draws the pictures' start state, which is shown before the engine starts.
        run.begin();
        imgMapRes->setPixmap(QPixmap::fromImage(res));
        imgMapQV->setPixmap(QPixmap::fromImage(qv));
        repaint();

        untbk3d::Outcome outcome;
        {
            // The destructor clears krigRun_ also when MAIN throws, so the pointer never outlives
            // the block it points into.
            struct Attached {  // the node hand-over reaches this run only while the engine runs
                TfrmMain& w;
                ~Attached() { w.krigRun_ = nullptr; }
            } attached{*this};
            krigRun_ = &run;
            EngineHost host(*this, state_);
            outcome = untbk3d::MAIN(host);
        }
        // The residual picture is shown even when the run failed, so the nodes done so far stay
        // visible.
        imgMapRes->setPixmap(QPixmap::fromImage(res));
        if (engineRefused(outcome)) setModelOpen(*this, true);

        const std::string failure = untmain::runFailure(outcome, run);
        if (!failure.empty()) {
            tell(failure, true);
            return;
        }
        // A non-empty text from finish ends the step as a message, not a warning, and the final
        // pictures are not shown again.
        const std::string replaced = run.finish();
        if (!replaced.empty()) {
            tell(replaced, false);
            return;
        }
        imgMapRes->setPixmap(QPixmap::fromImage(res));
        imgMapQV->setPixmap(QPixmap::fromImage(qv));
        repaint();
        untmain::logKriging(target);
        // what the maps hold: every block kriged, or the count with the likely cause
        const std::vector<std::string> count =
            untmain::krigingCount(outcome, untmain::pointsSharingAPlace(state_, state_));
        std::string text;
        for (const std::string& l : count) {
            ADDLOG(l);
            // Lines are joined with "\r\n" for the warning.
            text += (text.empty() ? "" : "\r\n") + l;
        }
        // A single line is only logged; a warning appears only when the count has more than one
        // line.
        if (count.size() > 1) services_->showWarning(text);
    });
}
