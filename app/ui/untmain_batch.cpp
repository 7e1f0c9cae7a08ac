// The window's handlers for batch run.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <utility>

#include "core/batch.h"
#include "core/varmodels.h"
#include "radiogroup.h"
#include "rtl/error.h"
#include "untmain.h"

namespace {

// Passes every request on and counts the messages: a step that shows one has failed.
class MessageCounter : public ui::Services {
public:
    explicit MessageCounter(ui::Services& inner) : inner_(inner) {}
    void showMessage(const std::string& text) override {
        ++shown_;
        inner_.showMessage(text);
    }
    void showWarning(const std::string& text) override {
        ++shown_;
        inner_.showWarning(text);
    }
    size_t ask(const std::string& question, const std::vector<std::string>& answers) override {
        return inner_.ask(question, answers);
    }
    std::optional<std::string> openFile(const std::string& filters, int& filterIndex) override {
        return inner_.openFile(filters, filterIndex);
    }
    void processEvents() override { inner_.processEvents(); }
    int shown() const { return shown_; }

private:
    ui::Services& inner_;
    int shown_ = 0;
};

// Puts the counter in place of the window's services for the run.
class CounterInPlace {
public:
    CounterInPlace(ui::Services*& slot, MessageCounter& counter) : slot_(slot), old_(slot) { slot_ = &counter; }
    ~CounterInPlace() { slot_ = old_; }
    CounterInPlace(const CounterInPlace&) = delete;
    CounterInPlace& operator=(const CounterInPlace&) = delete;

private:
    ui::Services*& slot_;
    ui::Services* old_;
};

}  // namespace

// The wizard from the grids to the hand-over of the fitted variogram, with the entries of
// "autorun.txt". It stops at the first step that reports a failure. A note that a step could only
// log while the batch ran (a message would have stopped it) is shown once the batch has ended.
void TfrmMain::BATCH() {
    batchNote_.clear();
    auto showNote = [this] {
        if (!batchNote_.empty()) services_->showWarning(std::exchange(batchNote_, std::string()));
    };
    batchRunning_ = true;
    IDLE();
    try {
        runBatch();
    } catch (...) {
        batchRunning_ = false;
        showNote();
        throw;
    }
    batchRunning_ = false;
    showNote();
}

std::string TfrmMain::batchStatus() const {
    const QGroupBox* boxes[] = {grpbx0_Import, grpbx1_Transform, grpbx2_Regression, grpbx3_Variogram, grpbx4_Kriging};
    const int i = tbcntrlSTEPS->currentIndex();
    std::string text = std::string("Batch run of ") + untmain::AUTORUNFILENAME;
    if (i >= 0 && i < 5) text += ": " + boxes[i]->title().trimmed().toStdString();
    return text;
}

void TfrmMain::note(const std::string& text) {
    if (text.empty()) return;
    ADDLOG("");
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) ADDLOG(text.substr(from, at - from));
    ADDLOG(text.substr(from));
    if (!batchRunning_) {
        services_->showWarning(text);
        return;
    }
    if (!batchNote_.empty()) batchNote_ += "\r\n\r\n";
    batchNote_ += text;
}

void TfrmMain::runBatch() {
    state_.BATCHMODE = true;
    const untmain::AutorunSettings a = untmain::readAutorun(untmain::AUTORUNFILENAME);
    state_.NOAUX = 0;

    MessageCounter counter(*services_);
    CounterInPlace inPlace(services_, counter);
    auto failed = [&counter] { return counter.shown() > 0; };

    // one check of all grids: the bar goes once from 0 to 100
    const auto grids = static_cast<int32_t>(a.grids.size());
    for (int32_t i = 0; i < grids; ++i) {
        BTTNASCDO(a.grids[static_cast<size_t>(i)], {i, grids});
        if (failed()) return;
    }
    BTTNASCTESTCLICKDO();
    if (failed()) return;

    pndlgOpen.FilterIndex = 2;
    BTTNDATADO(a.pointFile);
    edtSEP->setText(QString::fromStdString(a.separator));
    edtHeader->setText(QString::fromStdString(a.header));
    edtX->setText(QString::fromStdString(a.xColumn));
    edtY->setText(QString::fromStdString(a.yColumn));
    edtZ->setText(QString::fromStdString(a.zColumn));
    BTTNIMPORTPOINTDATACLICKDO();
    if (failed()) return;
    BTTNIMPORTREADYCLICKDO();
    if (failed()) return;

    chckbxLogit->setChecked(a.logit);
    BTTNDATAREADYCLICKDO();
    if (failed()) return;

    if (!a.cpError.empty()) rtl::fail(a.cpError, untmain::AUTORUNFILENAME);
    edtCpcrit->setText(QString::fromStdString(a.cpText));
    BTTNREGRESSIONSCLICKDO();
    if (failed()) return;
    BTTNREGRESSIONMAPCLICKDO();
    if (failed()) return;
    BTTNPROCEEDVARIOGRAMANALYSISCLICKDO();
    if (failed()) return;

    rdgrpConstant->setItemIndex(0);
    spndtNrLags->setValue(untmain::BATCHNRLAGS);
    fltspndtLagSize->setValue(untmain::batchLagSize(state_.AUXGRIDDATA[1]));
    BTTNEXPERIMENTALSEMIVARIOGRAMDO();
    if (failed()) return;

    using untmain::VariogramModel;
    rdgrpVariogramType->setItemIndex(
        untmain::variogramModelItem(a.exponential ? VariogramModel::Exponential : VariogramModel::Gaussian));
    BTTNFITDO();
    if (state_.REDOFIT) {
        rdgrpConstant->setItemIndex(1);
        BTTNFITDO();
    }
    if (!state_.FITERROR)
        GOTOKRIGINGDO(this);
    else
        services_->showWarning("Automatic variogram fit failed. Try manually or fit with other program" +
                               (state_.FITFAILURE.empty() ? std::string() : "\r\n" + state_.FITFAILURE));
}
