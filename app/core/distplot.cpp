/*
 * Reads a point file line by line, keeps the third number of every line whose target is not
 * MISSINGVALUE in a 1-based list, and gathers its minimum, maximum, sum and sum of squares on the
 * way. The list is then sorted. After that the image gets axes and labels, a red line of the
 * empirical cumulative fraction, and a blue line that sums the normal density with the sample mean
 * and deviation over the gaps between sorted values. The return value counts every line read,
 * missing targets included.
 */
#include "core/distplot.h"

#include <cmath>
#include <memory>
#include <utility>

#include "core/canvas.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// Hoare partition around the middle value: i and j move toward each other and cross, then each
// side is sorted recursively. Values equal to the pivot stop both scans, so runs of equal values
// split instead of running past L or R.
void sortRange(LIST& a, int32_t L, int32_t R) {
    int32_t i = L;
    int32_t j = R;
    const float pivot = a[(L + R) / 2];
    do {
        while (a[i] < pivot) ++i;
        while (pivot < a[j]) --j;
        if (i <= j) {
            std::swap(a[i], a[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (L < j) sortRange(a, L, j);
    if (i < R) sortRange(a, i, R);
}

}  // namespace

// An empty list (first 1, last 0) or a single entry is left as it is.
void QUICKSORT(LIST& values, int32_t first, int32_t last) {
    if (first < last) sortRange(values, first, last);
}

int32_t DRAWIMAGE(QImage& image, const std::string& fileName) {
    auto list = std::make_unique<LIST>();
    int32_t nrdata = 0;
    int32_t n = 0;  // values in the list: the lines without a missing target
    float low = 0, high = 0, sum = 0, sumsq = 0;

    rtl::TextReader in(fileName);
    do {
        in.readReal();
        in.readReal();
        const float z = in.readFloat();
        in.skipLine();
        ++nrdata;
        if (z == MISSINGVALUE) continue;
        // n grows before the store, so values fill entries 1..n; since n never exceeds nrdata,
        // which stops at MAXNODATA, the index stays inside the list.
        ++n;
        (*list)[n] = z;
        if (n == 1) {
            low = z;
            high = z;
        }
        if (z > high) high = z;
        if (z < low) low = z;
        sum += z;
        sumsq += z * z;
    } while (!in.eof() && nrdata < MAXNODATA);  // the list holds MAXNODATA values, no more
    in.close();

    float mu = 0, sigma = 0;
    if (n > 0) {
        const float fn = static_cast<float>(n);
        mu = sum / fn;
        // Population variance: the mean of the squares minus the squared mean, divided by n rather
        // than n-1.
        float var = sumsq / fn - mu * mu;
        if (!(var > 0)) var = 0;  // 32-bit sums can go slightly negative
        sigma = std::sqrt(var);
    }
    QUICKSORT(*list, 1, n);

    const int W = image.width();
    const int H = image.height();
    const float plotW = static_cast<float>(W - 40);
    const float plotH = static_cast<float>(H - 40);
    const bool spread = high > low;
    const float span = high - low;
    // All values equal: no scale, so the one value stands in the middle.
    auto xOf = [&](float v) { return 30 + (spread ? pixel(plotW * (v - low) / span) : pixel(plotW * 0.5f)); };
    // A fraction of 1 maps to y 10 and a fraction of 0 maps to y H-30, the x axis.
    auto yOf = [&](float f) { return 10 + pixel(plotH * (1.0f - f)); };

    Canvas c(image);
    c.fill(clWhite);
    c.setPenColor(clBlack);
    c.moveTo(30, 10);
    c.lineTo(30, H - 30);
    c.lineTo(W - 10, H - 30);

    c.setFontColor(clBlack);
    c.textOut(0, 10, "100%");
    c.textOut(0, H - 30 - 16, "0%");
    c.textOut(16, H - 20, "min");
    c.textOut(W - 10 - 16, H - 20, "max");

    if (n == 0) return nrdata;
    const LIST& v = *list;
    const float fn = static_cast<float>(n);

    c.setPenColor(clRed);
    c.moveTo(30, H - 30);
    // From the corner of the axes to the lowest value at fraction 1/n; the loop's first step
    // repeats this point, which paints its one pixel.
    c.lineTo(xOf(v[1]), yOf(1.0f / fn));
    for (int32_t i = 1; i <= n; ++i) c.lineTo(xOf(v[i]), yOf(static_cast<float>(i) / fn));

    // Spread 0: the normal density is undefined.
    if (!spread || !(sigma > 0)) return nrdata;
    const float twoVar = 2.0f * sigma * sigma;
    const float norm = sigma * 2.5066282746310002f;
    auto phi = [&](float x) {
        const float d = x - mu;
        return std::exp(-(d * d) / twoVar) / norm;
    };
    c.setPenColor(clBlue);
    float P = phi(v[1]);
    c.moveTo(30, H - 30);
    c.lineTo(xOf(v[1]), yOf(P));
    for (int32_t i = 2; i <= n; ++i) {
        // Each gap between neighbouring sorted values, times the density at its right end, is
        // added to the running P.
        P = P + phi(v[i]) * (v[i] - v[i - 1]);
        c.lineTo(xOf(v[i]), yOf(P));
    }
    return nrdata;
}

}  // namespace untmain
