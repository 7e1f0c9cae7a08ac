#include <QApplication>
#include <QTimer>

#include "untmain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Kalvenor");
    TfrmMain frmMain;
    frmMain.show();
    // Platforms without window activation (offscreen) still get the first start.
    QTimer::singleShot(0, &frmMain, &TfrmMain::FormActivate);
    return QApplication::exec();
}
