#pragma once
// The about box: shown from the menu, modeless.
#include <QDialog>

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);
};

namespace untAbout {
extern TfrmAbout* FRMABOUT;
}
