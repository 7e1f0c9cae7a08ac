// The window's handlers for variogram.
#include "untmain.h"

// Handlers for the variogram page: the semivariogram, fit and go-to-kriging buttons each call a
// *DO member inside step, and GOTOKRIGINGDO gets the window itself as its QObject.
void TfrmMain::spndtNrLagsChange() {}
void TfrmMain::fltspndtLagSizeChange() {}
void TfrmMain::bttnExperimentalSemivariogramClick() { step([this] { BTTNEXPERIMENTALSEMIVARIOGRAMDO(); }); }
void TfrmMain::BTTNEXPERIMENTALSEMIVARIOGRAMDO() {}
void TfrmMain::bttnFITClick() { step([this] { BTTNFITDO(); }); }
void TfrmMain::BTTNFITDO() {}
void TfrmMain::bttnGotoKrigingClick() { step([this] { GOTOKRIGINGDO(this); }); }
void TfrmMain::GOTOKRIGINGDO(QObject*) {}

