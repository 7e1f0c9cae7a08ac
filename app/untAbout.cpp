#include "untAbout.h"

namespace untAbout {
TfrmAbout* FRMABOUT = nullptr;
}

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Kalvenor");
    setFixedSize(530, 282);
}
