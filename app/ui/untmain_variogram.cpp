// The window's handlers for variogram.
#include <QComboBox>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "core/canvas.h"
#include "core/varfit.h"
#include "core/variogram.h"
#include "core/varmodels.h"
#include "core/varpictures.h"
#include "radiogroup.h"
#include "untmain.h"

namespace {

// Whether the type chosen for the fit is fitted on squared lags.
bool squaredLags(const TRadioGroup& types) {
    // variogramModelOfItem maps the radio index to a model type; an index with no model gives a
    // null pointer and so false.
    const untmain::VariogramModelType* t = untmain::variogramModelOfItem(types.itemIndex());
    return t && t->gauss;
}

}  // namespace

// Both spin edits refresh the same criterium caption.
void TfrmMain::spndtNrLagsChange() { SPNDTNRLAGSCHANGEDO(); }
void TfrmMain::fltspndtLagSizeChange() { SPNDTNRLAGSCHANGEDO(); }

void TfrmMain::SPNDTNRLAGSCHANGEDO() {
    // The criterium is judged against grid slot 1 with the lag count and lag size as they stand;
    // it yields a caption and its colour.
    const untmain::CriteriumLabel l =
        untmain::criterium(state_.AUXGRIDDATA[1], spndtNrLags->value(), fltspndtLagSize->value());
    lblCriterium->setText(QString::fromStdString(l.caption));
    QPalette pal = lblCriterium->palette();
    pal.setColor(QPalette::WindowText, untmain::toQColor(l.color));
    lblCriterium->setPalette(pal);
    lblCriterium->repaint();
}

void TfrmMain::bttnExperimentalSemivariogramClick() { step([this] { BTTNEXPERIMENTALSEMIVARIOGRAMDO(); }); }

void TfrmMain::BTTNEXPERIMENTALSEMIVARIOGRAMDO() {
    // The pair semivariances go to PAIRFILENAME, which DRAWVARIOGRAM reads back right after, with
    // state_.MAXLAG as it stands after the computation.
    untmain::expVariogram(state_, state_, state_, spndtNrLags->value(), fltspndtLagSize->value(), untmain::PAIRFILENAME,
                          *this, *services_, threads_);
    DRAWVARIOGRAM(untmain::PAIRFILENAME, state_.MAXLAG);
    // Fitting needs an experimental variogram, so its button opens only here.
    bttnFIT->setEnabled(true);
    repaint();
    services_->processEvents();
    // The file is named in the log only when the box is ticked; FormClose passes the same box to
    // removeWorkFiles.
    if (chckbxPoints->isChecked())
        ADDLOG(std::string("File with all point-to-point semivariances = ") + untmain::PAIRFILENAME);
}

void TfrmMain::DRAWVARIOGRAM(const std::string& FN, float MAXLAG) {
    // Fresh images on each draw; the old pixmaps are replaced, not drawn over.
    QImage plot = untmain::newPicture(untmain::VARPICTUREW, untmain::VARPICTUREH);
    QImage legend = untmain::newPicture(untmain::LEGENDW, untmain::LEGENDH);
    untmain::DRAWVARIOGRAM(state_, state_, state_, plot, legend, FN, MAXLAG, fltspndtLagSize->value(),
                           chckbxPoints->isChecked(), *this, *services_);
    imgVariogram->setPixmap(QPixmap::fromImage(plot));
    imgLegend->setPixmap(QPixmap::fromImage(legend));
}

void TfrmMain::DRAWFITTEDVARIOGRAM(float MAXLAG) {
    QImage plot = untmain::newPicture(untmain::VARPICTUREW, untmain::VARPICTUREH);
    // the lags computed, not the lag-size edit as it stands now
    untmain::DRAWFITTEDVARIOGRAM(state_, state_, plot, MAXLAG, static_cast<double>(state_.LAGWIDTH),
                                 squaredLags(*rdgrpVariogramType), *this, *services_);
    imgVariogram->setPixmap(QPixmap::fromImage(plot));
}

void TfrmMain::bttnFITClick() { step([this] { BTTNFITDO(); }); }

void TfrmMain::BTTNFITDO() {
    untmain::FitSettings f;
    f.gauss = squaredLags(*rdgrpVariogramType);
    // Index 0 means weighting by point pairs and, below, fitting a nugget, the defaults set in
    // buildVariogram.
    f.weighted = rdgrpWeighting->itemIndex() == 0;
    f.fitNugget = rdgrpConstant->itemIndex() == 0;
    QImage plot = untmain::newPicture(untmain::VARPICTUREW, untmain::VARPICTUREH);
    const untmain::FitOutcome r = untmain::fitVariogram(state_, state_, state_, f, plot, *this, *services_);
    if (!r.fitted) {
        // "d. Continue" would carry an earlier fit that the settings no longer show.
        bttnGotoKriging->setEnabled(false);
        return;
    }
    imgVariogram->setPixmap(QPixmap::fromImage(plot));
    const int type = rdgrpVariogramType->itemIndex();
    untmain::logFit(state_, state_, r, cmbbxVariogramType->itemText(type).toStdString(),
                    {lblYMIN->text().toStdString(), lblA->text().toStdString(), lblR->text().toStdString()},
                    *services_);
    // A model that is not positive definite is not handed over: the engine would refuse it later,
    // in words about its parameter file. The warning has said to fit again.
    bttnGotoKriging->setEnabled(!state_.REDOFIT);
}

void TfrmMain::bttnGotoKrigingClick() { step([this] { GOTOKRIGINGDO(this); }); }

void TfrmMain::GOTOKRIGINGDO(QObject*) {
    // Tab 4 is kriging; both memos are emptied so no parameter or log text from an earlier
    // preparation remains.
    switchToTab(4);
    mmBK3Dpar->clear();
    mmBK3Dlog->clear();
    {
        QSignalBlocker block(cmbbxVariogramType);  // the change handler is called once, below
        // The radio order Exponential, Gaussian matches the first two combo items, so the index
        // carries over; Spherical exists only in the combo.
        cmbbxVariogramType->setCurrentIndex(rdgrpVariogramType->itemIndex());
    }
    cmbbxVariogramTypeChange();
    // The log records the labels and edits as they stand after the change handler has run.
    ADDLOG("");
    ADDLOG("Leaving the variogram fitting module.");
    ADDLOG("Final fitted variogram: " + cmbbxVariogramType->currentText().toStdString());
    ADDLOG(lblYMIN->text().toStdString() + " = " + edtYMIN->text().toStdString());
    ADDLOG(lblA->text().toStdString() + " = " + edtA->text().toStdString());
    ADDLOG(lblR->text().toStdString() + " = " + edtR->text().toStdString());
}
