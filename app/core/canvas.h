#pragma once
// Drawing on a picture the way every picture of the program is drawn: colours as 0x00BBGGRR
// values, 1-pixel lines that include both end points, filled rectangles that stop before their
// right and bottom edges, text placed by its top-left corner, and saving as BMP.
#include <cstdint>
#include <string>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

namespace untmain {

// Colour value 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clGray = 0x808080;

inline QColor toQColor(TColor c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Default font of the pictures: height 11 pixels, Arial where it exists.
inline constexpr int CANVASFONTPIXELS = 11;

// A painter on one image; pen, brush and font colour are set like on a plain canvas.
// The image must stay alive and unmoved while the canvas lives.
class Canvas {
public:
    explicit Canvas(QImage& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }

    void setPenColor(TColor c);
    void setBrushColor(TColor c);
    void setFontColor(TColor c);
    void setFontPixelSize(int pixels);
    void setFontSize(int points);  // at 96 pixels per inch

    // Lines with the pen from the current position; both end points are painted.
    void moveTo(int x, int y);
    void lineTo(int x, int y);
    void line(int x1, int y1, int x2, int y2);

    // Brush-filled rectangle covering x1..x2-1, y1..y2-1 (no outline).
    void fillRect(int x1, int y1, int x2, int y2);
    void fill(TColor c);  // the whole picture; sets the brush colour

    // Ellipse inside the box x1..x2-1, y1..y2-1: brush inside, pen outline.
    void ellipse(int x1, int y1, int x2, int y2);

    // Text with its top-left corner at (x, y) in the font colour; transparent, so lines already
    // drawn stay whole whatever width the font family gives, or on the brush colour when asked.
    void textOut(int x, int y, const std::string& text, bool onBrush = false);

private:
    QImage& image_;
    QPainter p_;
    QColor pen_, brush_, font_;
    QPoint pos_;
};

// Saves the picture as a BMP file, in place of an old one as a whole; a failure raises
// RunError("Disk write error") and leaves the old file.
void saveBmp(const QImage& image, const std::string& fileName);

// A picture of w x h pixels ready for a Canvas.
QImage newPicture(int w, int h);

// Rounds a 32-bit pixel position (halves to even); values far outside any picture are held at
// +-1e6 and NaN goes to -1e6, so drawing stays defined.
int pixel(float v);

}  // namespace untmain
