// The window's handlers for kriging.
#include "untmain.h"

// Handlers for the kriging page: its buttons and menu item run through step, and the preparation
// button hands its work to BK3DPREPDO.
void TfrmMain::cmbbxVariogramTypeChange() {}
void TfrmMain::bttnBK3DprepClick() { step([this] { BK3DPREPDO(); }); }
void TfrmMain::BK3DPREPDO() {}
void TfrmMain::chckbxShowPARfileChange() {}
void TfrmMain::MenuItem3Click() { step([] {}); }
void TfrmMain::bttnKrigingClick() { step([] {}); }
void TfrmMain::chckbxShowLOGfileChange() {}
