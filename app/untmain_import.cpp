// The window's handlers for point data.
#include "untmain.h"

// Handlers for the point-data buttons, each running its work inside step. The data button selects
// filter entry 2, asks services_ for a file and passes a chosen name to BTTNDATADO; when no name
// comes back, nothing follows.
void TfrmMain::bttnDataClick() {
    step([this] {
        pndlgOpen.FilterIndex = 2;
        if (auto name = services_->openFile(pndlgOpen.Filter, pndlgOpen.FilterIndex)) BTTNDATADO(*name);
    });
}

void TfrmMain::BTTNDATADO(const std::string&) {}
void TfrmMain::bttnImportPointDataClick() { step([this] { BTTNIMPORTPOINTDATACLICKDO(); }); }
void TfrmMain::BTTNIMPORTPOINTDATACLICKDO() {}
void TfrmMain::bttnImportReadyClick() { step([this] { BTTNIMPORTREADYCLICKDO(); }); }
void TfrmMain::BTTNIMPORTREADYCLICKDO() {}
void TfrmMain::chckbxLogitChange() {}

