#include <QApplication>
#include <QTimer>

#include "untAbout.h"
#include "untmain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kalvenor");
    TfrmMain frmMain;
    untmain::FRMMAIN = &frmMain;
    TfrmAbout frmAbout;
    untAbout::FRMABOUT = &frmAbout;
    frmMain.show();
    // Platforms without window activation (offscreen) still get the first start.
    QTimer::singleShot(0, &frmMain, &TfrmMain::FormActivate);
    return QApplication::exec();
}
