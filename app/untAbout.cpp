/*
 * Builds a fixed-size, modeless about box: a picture drawn in code on the left, two disabled lists
 * for the program's goals and acknowledgements, and an OK button that hides the box. FormActivate
 * refills the lists on every window activation and again on every show, so the limits they quote
 * come from untmain's MAXNOAUX, MAXDIM and MAXNODATA at that moment. Hiding instead of closing
 * keeps the box for the next time the menu shows it.
 */
#include "untAbout.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <string>

#include "core/workflow.h"

namespace {

// A small map: a smooth surface in greens and browns, sample points on it.
QPixmap aboutPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A banded pattern: v stays in 0..95, so every channel stays in range. For pixel (10,
            // 20): 30 + 40 + (200 >> 6 = 3) = 73, giving the colour (193, 186, 104).
            const int v = (x * 3 + y * 2 + ((x * y) >> 6)) % 96;
            img.setPixel(x, y, qRgb(120 + v, 150 + v / 2, 80 + v / 3));
        }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(QColor(200, 30, 30));
    // Sample points in picture coordinates; all lie inside the 169 x 177 picture it is called
    // with.
    const int pts[][2] = {{24, 30}, {60, 52}, {110, 38}, {140, 80}, {35, 110}, {90, 100}, {130, 140}, {60, 150}};
    for (const auto& q : pts) p.drawEllipse(QPoint(q[0], q[1]), 3, 3);
    p.setPen(QPen(QColor(30, 30, 120), 2));
    // Inset so the 2-pixel frame falls wholly inside the image.
    p.drawRect(1, 1, w - 3, h - 3);
    return QPixmap::fromImage(img);
}

QListWidget* infoList(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    l->setGeometry(x, y, w, h);
    l->setFrameShape(QFrame::NoFrame);
    QPalette pal = l->palette();
    // The base takes the button colour so the lists blend into the dialog; disabling them below
    // keeps them from taking selection or focus.
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    l->setPalette(pal);
    l->setEnabled(false);  // it only displays
    return l;
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName("frmAbout");
    setWindowTitle("About Kalvenor");
    // Only a title bar is requested, without the usual close and minimize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(false);
    setFixedSize(530, 282);
    QFont f("Arial");
    f.setPixelSize(11);
    setFont(f);
    setAutoFillBackground(true);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setGeometry(4, 4, 169, 177);
    Image1->setScaledContents(true);
    Image1->setPixmap(aboutPicture(169, 177));

    ListBox1 = infoList(this, "ListBox1", 176, 4, 350, 209);
    ListBox2 = infoList(this, "ListBox2", 4, 214, 485, 65);
    QFont italic = ListBox2->font();
    italic.setItalic(true);
    ListBox2->setFont(italic);

    bttnOK = new QPushButton("OK", this);
    bttnOK->setObjectName("bttnOK");
    // Anchored bottom-right with a 4-pixel margin: x = 530 - 75 - 4 = 451, y = 282 - 57 - 4 = 221.
    bttnOK->setGeometry(530 - 75 - 4, 282 - 57 - 4, 75, 57);
    bttnOK->raise();  // over the right end of the acknowledgements, whose lines stop short of it
    connect(bttnOK, &QPushButton::clicked, this, &TfrmAbout::bttnOKClick);
}

bool TfrmAbout::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

void TfrmAbout::showEvent(QShowEvent* e) {
    // Centred on the available area of its screen each time it appears.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    FormActivate();  // platforms without activation still get the lists
    QDialog::showEvent(e);
}

void TfrmAbout::FormActivate() {
    const QString aux = QString::number(untmain::MAXNOAUX);
    const QString dim = QString::number(untmain::MAXDIM);
    const QString data = QString::number(untmain::MAXNODATA);
    ListBox1->clear();
    ListBox1->addItems({
        "Program goals:",
        "1. To find the best relation between max. " + aux + " auxiliary maps",
        "   (>15 is not practical as many 1000s of models must be fit)",
        "   of max. " + dim + "x" + dim + " grid cells",
        "   and a target variable at max. " + data + " locations;",
        "2. To apply this relation (regression mapping);",
        "3. To block-krige the residuals of the regression",
        "   and construct a Kalvenor map (max " + dim + "x" + dim + ").",
        "Features: ",
        "- Optional transformation of categorical maps to indicator maps;",
        "- Optional logit transform of point measurements.",
        "",
        "Made by the Kalvenor developers, 2025-2026.",
    });
    ListBox1->repaint();
    ListBox2->clear();
    ListBox2->addItems({
        "Acknowledgements:",
        "Regression by singular value decomposition, after published numerical methods;",
        "combinations of maps by a published lexicographic combination generator;",
        "block kriging of residuals after a published kriging program (3.0)",
    });
    ListBox2->repaint();
}

// Hidden, not closed, so MenuItem2Click can show it again.
void TfrmAbout::bttnOKClick() { hide(); }
