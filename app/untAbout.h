#pragma once
// The about box: what the program is for, its limits and the methods it builds on. Modeless,
// created hidden and shown from the menu.
#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    QLabel* Image1;
    QListWidget* ListBox1;  // program goals
    QListWidget* ListBox2;  // acknowledgements
    QPushButton* bttnOK;

    void FormActivate();  // refills both lists
    void bttnOKClick();   // hides the box

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
};
