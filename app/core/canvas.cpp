#include "core/canvas.h"

#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QPen>
#include <QRect>
#include <QString>

#include "rtl/error.h"
#include "rtl/files.h"

namespace untmain {

namespace {

QFont pictureFont(int pixels) {
    QFont f;
    // The layout places every text by its top-left corner, so any sans family will do.
    f.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setStyleStrategy(QFont::NoAntialias);  // text pixels in the font colour only
    return f;
}

}  // namespace

Canvas::Canvas(QImage& image)
    : image_(image), pen_(Qt::black), brush_(Qt::white), font_(Qt::black) {
    p_.begin(&image_);
    p_.setRenderHint(QPainter::Antialiasing, false);
    p_.setRenderHint(QPainter::TextAntialiasing, false);
    p_.setFont(pictureFont(CANVASFONTPIXELS));
}

Canvas::~Canvas() {
    if (p_.isActive()) p_.end();
}

void Canvas::setPenColor(TColor c) { pen_ = toQColor(c); }
void Canvas::setBrushColor(TColor c) { brush_ = toQColor(c); }
void Canvas::setFontColor(TColor c) { font_ = toQColor(c); }

void Canvas::setFontPixelSize(int pixels) {
    QFont f = p_.font();
    f.setPixelSize(pixels > 0 ? pixels : 1);
    p_.setFont(f);
}

void Canvas::setFontSize(int points) {
    setFontPixelSize(static_cast<int>(rtl::roundHalfEven(points * 96.0 / 72.0)));
}

void Canvas::moveTo(int x, int y) { pos_ = QPoint(x, y); }

void Canvas::lineTo(int x, int y) {
    // A 1-pixel square-capped pen without antialiasing paints exactly the pixels of the line,
    // both ends included; a line of length 0 paints its one pixel.
    QPen pen(pen_, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p_.setPen(pen);
    p_.setBrush(Qt::NoBrush);
    const QPoint to(x, y);
    if (to == pos_)
        p_.drawPoint(to);
    else
        p_.drawLine(pos_, to);
    pos_ = to;
}

void Canvas::line(int x1, int y1, int x2, int y2) {
    moveTo(x1, y1);
    lineTo(x2, y2);
}

void Canvas::fillRect(int x1, int y1, int x2, int y2) {
    if (x2 <= x1 || y2 <= y1) return;
    p_.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), brush_);
}

void Canvas::fill(TColor c) {
    setBrushColor(c);
    fillRect(0, 0, width(), height());
}

void Canvas::ellipse(int x1, int y1, int x2, int y2) {
    if (x2 - x1 < 2 || y2 - y1 < 2) return;
    p_.setPen(QPen(pen_, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p_.setBrush(brush_);
    p_.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
    p_.setBrush(Qt::NoBrush);
}

void Canvas::textOut(int x, int y, const std::string& text, bool onBrush) {
    const QString s = QString::fromStdString(text);
    if (onBrush) {
        const QFontMetrics fm(p_.font());
        p_.fillRect(QRect(x, y, fm.horizontalAdvance(s), fm.height()), brush_);
    }
    p_.setPen(font_);
    // Placed by the top-left corner, not the baseline.
    p_.drawText(QRect(x, y, 1 << 14, 1 << 14), Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine, s);
}

void saveBmp(const QImage& image, const std::string& fileName) {
    // A picture half written (a full disk) never stands under its name.
    rtl::replaceFile(fileName, [&](const std::string& part) {
        if (!image.save(QString::fromStdString(part), "BMP")) rtl::fail(rtl::kDiskWriteError, fileName);
    });
}

QImage newPicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

int pixel(float v) {
    if (!(v > -1e6f)) v = -1e6f;
    if (v > 1e6f) v = 1e6f;
    return static_cast<int>(rtl::roundHalfEven(v));
}

}  // namespace untmain
