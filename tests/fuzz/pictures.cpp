// Files read back for the pictures: the scattergram's pairs, the distribution's points and the
// variogram's pair cloud. The first byte picks the reader.
#include <QGuiApplication>
#include <QImage>

#include "core/distplot.h"
#include "core/scattergram.h"
#include "core/varpictures.h"
#include "fuzz.h"
#include "rtl/error.h"

// Writes all but the first byte to in.txt and passes that file to one of three picture readers,
// chosen by the first byte modulo 3. The offscreen Qt application is made once, here, before any
// run. Every RunError is caught, so a bad file ends only its own run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The platform must be set before the QGuiApplication is built; being static, the application
    // lives across all runs.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    // An empty input has no selector byte.
    if (size < 1) return 0;
    fuzz::writeFile("in.txt", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    fuzz::Quiet q;
    try {
        switch (data[0] % 3) {
        case 0: {
            QImage img(150, 150, QImage::Format_RGB32);
            untmain::DRAWFIT(img, "in.txt");
            break;
        }
        case 1: {
            QImage img(150, 150, QImage::Format_RGB32);
            untmain::DRAWIMAGE(img, "in.txt");
            break;
        }
        default: {
            untmain::State s;
            // Three lags with rising values and a fixed 10 in the third variogram row, so the
            // input changes only what is read from in.txt.
            s.NOLAGS = 3;
            for (int i = 1; i <= 3; ++i) {
                s.LAGS(1, i) = static_cast<float>(i);
                s.VARIOGRAM(1, i) = static_cast<float>(i);
                s.VARIOGRAM(2, i) = static_cast<float>(i);
                s.VARIOGRAM(3, i) = 10;
            }
            QImage plot(400, 400, QImage::Format_RGB32), legend(160, 140, QImage::Format_RGB32);
            untmain::DRAWVARIOGRAM(s, s, s, plot, legend, "in.txt", 3, 1.0, true, q, q);
        }
        }
    } catch (const rtl::RunError&) {
    }
    return 0;
}
