/*
 * Reads pairs of observed and fitted values from a text file until its end or MAXNODATA pairs, and
 * tracks one range lo..hi over both columns. It plots each pair as a small red square against a
 * gray 1:1 line, with both axes scaled by that shared range, then saves the image as a bitmap and
 * returns the log line.
 */
#include "core/scattergram.h"

#include <vector>

#include "core/canvas.h"
#include "core/workflow.h"
#include "rtl/textio.h"

namespace untmain {

std::string DRAWFIT(QImage& IMG, const std::string& FN) {
    std::vector<float> obs, fit;
    float lo = 0, hi = 0;

    rtl::TextReader in(FN);
    do {
        const float o = in.readFloat();
        const float f = in.readFloat();
        in.skipLine();
        if (obs.empty()) {  // the range starts from the first value
            lo = o;
            hi = o;
        }
        obs.push_back(o);
        fit.push_back(f);
        // Both values widen the one range, so the axes share a scale and a perfect fit lies on the
        // diagonal.
        for (const float v : {o, f}) {
            if (v > hi) hi = v;
            if (v < lo) lo = v;
        }
    } while (!in.eof() && obs.size() < static_cast<size_t>(MAXNODATA));
    in.close();

    const int W = IMG.width();
    const int H = IMG.height();
    // Margins of 30 pixels at the left and bottom and 10 at the top and right leave 40 in each
    // dimension.
    const float plotW = static_cast<float>(W - 40);
    const float plotH = static_cast<float>(H - 40);
    const bool spread = hi > lo;
    const float span = hi - lo;
    {
        // The scope ends the canvas before the image is saved.
        Canvas c(IMG);
        c.fill(clWhite);
        c.setPenColor(clBlack);
        c.moveTo(30, 10);
        c.lineTo(30, H - 30);
        c.lineTo(W - 10, H - 30);

        c.setFontColor(clBlack);
        c.textOut(0, 10, "max fit");
        c.textOut(0, H - 46, "min");
        c.textOut(16, H - 20, "min");
        c.textOut(W - 50, H - 20, "max data");

        c.setPenColor(clGray);
        c.line(30, H - 30, W - 10, 10);

        c.setBrushColor(clRed);
        for (size_t k = 0; k < obs.size(); ++k) {
            // Zero range: every pair is the same value, drawn in the middle of the 1:1 line.
            const int X = 30 + (spread ? pixel(plotW * (obs[k] - lo) / span) : pixel(plotW * 0.5f));
            // Y is inverted so that hi lands at the top (10) and lo at the bottom (H-30); with
            // W=240, lo=0, hi=10 and obs=5, X=30+pixel(100).
            const int Y = 10 + (spread ? pixel(plotH * (hi - fit[k]) / span) : pixel(plotH * 0.5f));
            c.fillRect(X - 1, Y - 1, X + 1, Y + 1);
        }
    }
    saveBmp(IMG, BESTFITBMP);
    return std::string("Best fitted regression model scattergram was saved to ") + BESTFITBMP;
}

}  // namespace untmain
