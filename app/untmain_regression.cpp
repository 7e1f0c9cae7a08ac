// The window's handlers for regression.
#include "untmain.h"

// Handlers for the regression page: each of its three buttons runs inside step and calls its
// matching *DO member, so the click is kept apart from the work.
void TfrmMain::bttnRegressionsClick() { step([this] { BTTNREGRESSIONSCLICKDO(); }); }
void TfrmMain::BTTNREGRESSIONSCLICKDO() {}
void TfrmMain::edtCpcritChange() {}
void TfrmMain::bttnRegressionMapClick() { step([this] { BTTNREGRESSIONMAPCLICKDO(); }); }
void TfrmMain::BTTNREGRESSIONMAPCLICKDO() {}
void TfrmMain::bttnProceedVariogramAnalysisClick() { step([this] { BTTNPROCEEDVARIOGRAMANALYSISCLICKDO(); }); }
void TfrmMain::BTTNPROCEEDVARIOGRAMANALYSISCLICKDO() {}

