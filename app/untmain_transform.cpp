// The window's handlers for categories and indicator grids.
#include "untmain.h"

void TfrmMain::bttnMapSelectedClick() { step([] {}); }
void TfrmMain::mmReclassifiedCatChange() {}
void TfrmMain::bttnCombineClick() { step([] {}); }
void TfrmMain::bttnIndicatormapsClick() { step([] {}); }
void TfrmMain::bttnDataReadyClick() { step([this] { BTTNDATAREADYCLICKDO(); }); }
void TfrmMain::BTTNDATAREADYCLICKDO() {}

