/*
 * Draws the experimental and the fitted semivariogram pictures and saves them as bitmaps. Both
 * entry points first derive one Scale from the lag span and the largest lag semivariance with
 * makeScale. They then clear and frame the picture with drawFrame and put one circle per lag,
 * coloured by its pair count. The experimental picture can also scatter every pair from the pair
 * file and gets a separate legend. The fitted picture adds the model curve from FIT_YMIN, FIT_A
 * and FIT_K.
 */
#include "core/varpictures.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "core/canvas.h"
#include "core/qvlog.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

constexpr TColor clYellow = 0x00FFFF, clLime = 0x00FF00, clGreen = 0x008000, clNavy = 0x800000;
// Class colours in order of rising pair count, one per legend row; the order matches the
// thresholds in classColor.
constexpr TColor kClassColor[5] = {clRed, clYellow, clLime, clGreen, clNavy};

// Axis maxima above this count as unusable, so rounding them to int64_t in drawFrame and axisStep
// stays in range.
constexpr double kMaxAxis = 9.0e18;  // axis values stay within 64-bit integers

// Plot scale of one picture: pixel positions of distances and semivariances.
struct Scale {
    // Picture size in pixels; the plot area leaves 30 pixels left, 10 right, 12 on top and 30
    // below for ticks and labels.
    int W = 0, H = 0;
    // Axis maxima in data units; makeScale replaces an unusable maximum by 1, so neither is 0 when
    // drawing.
    float maxx = 1, maxy = 1;
    int64_t stepx = 1, stepy = 1;

    // Maps 0..maxx onto pixels 30..W-10; e.g. W 440, maxx 5100 and d 2550 give about 30+200=230.
    int x(float d) const { return 30 + pixel(static_cast<float>(W - 40) * d / maxx); }
    // Vertical is inverted: v=maxy lands at pixel 12 and v=0 at H-30, the line of the distance
    // axis.
    int y(float v) const { return 12 + pixel((maxy - v) * static_cast<float>(H - 42) / maxy); }
};

// Never below 0, since m starts at 0; a NaN semivariance is passed over by std::max.
float largestSemivariance(const VariogramState& s) {
    float m = 0.0f;
    for (int32_t k = 1; k <= s.NOLAGS; ++k) m = std::max(m, s.VARIOGRAM(3, k));
    return m;
}

// MAXX and MAXY; an axis without a usable range is drawn from 0 to 1 after a message.
Scale makeScale(const Session& run, const VariogramState& s, const QImage& img, float maxlag, double lagSize,
                ui::Services& services, float& MAXX, float& MAXY) {
    // One lag width beyond the lag span leaves room right of the last lag; e.g. 50 lags of 100
    // (maxlag 5000) give MAXX 5100.
    MAXX = static_cast<float>(lagSize + static_cast<double>(maxlag));
    // Half again above the largest semivariance keeps the circles below the top; e.g. 4 gives 6.
    MAXY = 1.5f * largestSemivariance(s);
    Scale sc;
    sc.W = img.width();
    sc.H = img.height();
    sc.maxx = MAXX;
    sc.maxy = MAXY;
    // Rejects 0, negatives, NaN, infinities and values beyond kMaxAxis.
    auto unusable = [](float m) { return !(m > 0.0f) || !std::isfinite(m) || m > kMaxAxis; };
    std::string problem;
    if (unusable(MAXX)) {
        problem = "The lag span is 0: the distance axis of the variogram picture is drawn from 0 to 1.";
        sc.maxx = 1.0f;
    }
    if (unusable(MAXY)) {
        if (!problem.empty()) problem += "\r\n";
        problem += "No semivariance above 0 in any lag: the semivariance axis of the variogram picture is drawn "
                   "from 0 to 1.";
        sc.maxy = 1.0f;
    }
    // One message covers both axes; it is always logged and shown only outside the batch run.
    if (!problem.empty()) {
        ADDLOG(problem);
        if (!run.BATCHMODE) services.showWarning(problem);
    }
    // Steps are taken after the replacement by 1, so each is at least 1.
    sc.stepx = axisStep(sc.maxx);
    sc.stepy = axisStep(sc.maxy);
    return sc;
}

int textLen(const std::string& t) { return static_cast<int>(t.size()); }

void drawFrame(QImage& img, const Scale& sc) {
    Canvas c(img);
    c.fill(clWhite);
    c.setFontSize(6);
    c.setPenColor(clBlack);
    c.setFontColor(clBlack);
    const int W = sc.W, H = sc.H;
    // Ticks run from 0 while below the rounded maximum; the cap of 1000 bounds the loop whatever
    // the step.
    const int64_t endX = rtl::roundHalfEven(sc.maxx);
    int64_t t = 0;
    for (int n = 0; n < 1000; ++n) {
        const int x = sc.x(static_cast<float>(t));
        c.line(x, H - 25, x, H - 30);
        const std::string l = tickLabel(t);
        // Shifts the label left by two pixels per character so that longer labels stay centred
        // under their tick.
        c.textOut(x - 2 * textLen(l), H - 25, l);
        t += sc.stepx;
        if (!(t < endX)) break;
    }
    const int64_t endY = rtl::roundHalfEven(sc.maxy);
    t = 0;
    for (int n = 0; n < 1000; ++n) {
        const int y = sc.y(static_cast<float>(t));
        c.line(25, y, 30, y);
        const std::string l = tickLabel(t);
        // The label starts four pixels per character plus five left of the tick, ending near x 25.
        c.textOut(30 - 4 * textLen(l) - 5, y - 5, l);
        t += sc.stepy;
        if (!(t < endY)) break;
    }
    // Vertical axis from the top margin down to the corner, then the horizontal axis to 10 pixels
    // short of the right edge.
    c.moveTo(30, 12);
    c.lineTo(30, H - 30);
    c.lineTo(W - 10, H - 30);
    c.textOut(1, 0, "gamma");
    c.textOut(30 + (W - 40) / 2, H - 15, "lag h");
}

// Pair counts are kept as float in VARIOGRAM row 2; the largest is rounded for the class bounds.
int64_t largestPairCount(const VariogramState& s) {
    float m = 0.0f;
    for (int32_t k = 1; k <= s.NOLAGS; ++k) m = std::max(m, s.VARIOGRAM(2, k));
    return rtl::roundHalfEven(m);
}

// Five classes in steps of a fifth of the largest count, each upper bound inclusive; e.g. with
// 1000, 150 is red, 350 yellow, 1000 navy and 0 red.
TColor classColor(float n, int64_t maxn) {
    const double mx = static_cast<double>(maxn);
    if (n <= 0.2 * mx) return clRed;
    if (n <= 0.4 * mx) return clYellow;
    if (n <= 0.6 * mx) return clLime;
    if (n <= 0.8 * mx) return clGreen;
    return clNavy;
}

// Radius-4 circle at the lag's mean distance and semivariance; an empty lag (0, 0, 0) lands on the
// origin in red.
void drawLagCircles(QImage& img, const VariogramState& s, const Scale& sc) {
    const int64_t maxn = largestPairCount(s);
    Canvas c(img);
    c.setPenColor(clBlack);
    for (int32_t k = 1; k <= s.NOLAGS; ++k) {
        c.setBrushColor(classColor(s.VARIOGRAM(2, k), maxn));
        const int x = sc.x(s.VARIOGRAM(1, k));
        const int y = sc.y(s.VARIOGRAM(3, k));
        c.ellipse(x - 4, y - 4, x + 4, y + 4);
    }
}

// Neighbouring count ranges share their end; e.g. with 1000 the rows read [0;200], [200;400],
// [400;600], [600;800] and [800;1000].
void drawLegend(QImage& img, int64_t maxn) {
    Canvas c(img);
    c.fill(clWhite);
    c.setPenColor(clBlack);
    c.setFontColor(clBlack);
    c.setFontSize(8);
    c.textOut(1, 1, "Legend (n=point pairs)");
    const double mx = static_cast<double>(maxn);
    const int64_t bound[6] = {0,
                              rtl::roundHalfEven(0.2 * mx),
                              rtl::roundHalfEven(0.4 * mx),
                              rtl::roundHalfEven(0.6 * mx),
                              rtl::roundHalfEven(0.8 * mx),
                              maxn};
    for (int K = 1; K <= 5; ++K) {
        const int y = 20 * K + 10;
        c.setBrushColor(kClassColor[K - 1]);
        c.ellipse(1, y - 4, 9, y + 4);
        c.setBrushColor(clWhite);
        c.textOut(20, y - 8, "n=[" + std::to_string(bound[K - 1]) + ";" + std::to_string(bound[K]) + "]", true);
    }
}

void plotPointCloud(QImage& img, const PointsState& s, const Scale& sc, const std::string& fn, ui::Status& status) {
    status.status("plotting experimental semivariances");
    rtl::TextReader r(fn);
    const int64_t n = s.CORRNRDATA;
    const int64_t n2 = n * n;
    // Progress steps once per hundredth of CORRNRDATA squared, at least every pair.
    const int64_t every = std::max<int64_t>(1, rtl::roundHalfEven(static_cast<double>(n2) / 100.0));
    const QRgb grey = toQColor(clGray).rgb();
    int64_t pairs = 0;
    // Each line holds a distance and a squared residual difference; the cloud plots the latter as
    // read, without the halving used for the lag semivariance.
    while (!r.seekEof()) {
        const float d = r.readFloat();
        const float sq = r.readFloat();
        r.skipLine();
        const int x = sc.x(d), y = sc.y(sq);
        // Pairs outside the picture, such as distances beyond the axis end, are skipped.
        if (x >= 0 && y >= 0 && x < img.width() && y < img.height()) img.setPixel(x, y, grey);
        ++pairs;
        if (pairs % every == 0 && n2 > 0)
            status.progress(static_cast<int>(rtl::roundHalfEven(static_cast<double>(pairs) * 100.0 / static_cast<double>(n2))));
    }
}

void saveLogged(const QImage& img, const std::string& file, const std::string& line) {
    saveBmp(img, file);
    ADDLOG(line);
}

}  // namespace

// About a tenth of the power of ten nearest m, doubled past 15 ticks; e.g. 5100 gives 10^4/10=1000
// (5.1 ticks), and 3000 gives 100, 30 ticks, so 200. 0 for an unusable m, else at least 1.
int64_t axisStep(float m) {
    if (!(m > 0.0f) || !std::isfinite(m)) return 0;
    const double e = std::min<double>(18.0, static_cast<double>(rtl::roundHalfEven(std::log10(static_cast<double>(m)))));
    int64_t step = std::max<int64_t>(1, rtl::roundHalfEven(std::pow(10.0, e) * 0.1));
    if (static_cast<double>(m) / static_cast<double>(step) > 15.0) step *= 2;
    return step;
}

// Returns the shorter of the integer digits and the trimmed float text; on a tie the integer
// digits win.
std::string tickLabel(int64_t t) {
    std::string s = rtl::fmtF32(static_cast<float>(t), 8);
    // A zero exponent is dropped whole; otherwise the exponent loses its leading zeros, and then a
    // plus sign goes.
    for (const char* z : {"E+000", "E-000"}) {
        const size_t p = s.find(z);
        if (p != std::string::npos) s.erase(p, 5);
    }
    for (const char* z : {"E+0", "E-0"}) {
        for (size_t p = s.find(z); p != std::string::npos; p = s.find(z)) s.erase(p + 2, 1);
    }
    const size_t plus = s.find('+');
    if (plus != std::string::npos) s.erase(plus, 1);
    const std::string i = std::to_string(t);
    return i.size() <= s.size() ? i : s;
}

void DRAWVARIOGRAM(const Session& run, const PointsState& points, VariogramState& s, QImage& plot, QImage& legend,
                   const std::string& fn, float maxlag, double lagSize, bool pointCloud, ui::Status& status,
                   ui::Services& services) {
    status.status("Drawing experimental variogram");
    float MAXX = 0, MAXY = 0;
    const Scale sc = makeScale(run, s, plot, maxlag, lagSize, services, MAXX, MAXY);

    // Starting values for all three types: nugget 0 and sill part two thirds of MAXY, i.e. the
    // largest lag semivariance; e.g. 4 gives MAXY 6 and sill part 4. MAXY is taken as computed,
    // before any replacement by 1.
    const float sill = 2.0f * MAXY / 3.0f;
    s.EXP_YMIN = s.GAU_YMIN = s.SPH_YMIN = 0.0f;
    s.EXP_A = s.GAU_A = s.SPH_A = sill;
    // Ranges from MAXX: Exponential 3×MAXX, Gaussian √3×MAXX, Spherical MAXX/2; e.g. MAXX 5100
    // gives 15300, about 8833 and 2550.
    s.EXP_R = 6.0f * MAXX * 0.5f;
    s.GAU_R = static_cast<float>(static_cast<double>(MAXX) * 3.4641016151377544 * 0.5);
    s.SPH_R = MAXX * 0.5f;

    // drawFrame fills the picture white, so it must come before the cloud and the circles.
    drawFrame(plot, sc);
    ui::idle(status);
    if (pointCloud) {
        plotPointCloud(plot, points, sc, fn, status);
    }
    ui::idle(status);
    status.status("plotting semivariances per lag class");
    drawLagCircles(plot, s, sc);
    ui::idle(status);
    drawLegend(legend, largestPairCount(s));

    saveLogged(plot, "ExpSV.bmp", "Picture of experimental semivariogram was saved to ExpSV.bmp");
    saveLogged(legend, "legend-ExpSV.bmp", "Picture of legend to experimental semivariogram was saved to legend-ExpSV.bmp");
}

void DRAWFITTEDVARIOGRAM(const Session& run, const VariogramState& s, QImage& plot, float maxlag, double lagSize,
                         bool gauss, ui::Status& status, ui::Services& services) {
    status.status("Drawing fitted variogram");
    float MAXX = 0, MAXY = 0;
    const Scale sc = makeScale(run, s, plot, maxlag, lagSize, services, MAXX, MAXY);
    drawFrame(plot, sc);
    ui::idle(status);
    status.status("plotting semivariances per lag class");
    drawLagCircles(plot, s, sc);
    ui::idle(status);

    QPolygon curve;
    // The curve starts at the origin and rises straight up to the nugget at h 0.
    curve << QPoint(sc.x(0.0f), sc.y(0.0f)) << QPoint(sc.x(0.0f), sc.y(s.FIT_YMIN));
    // Slightly under one pixel per step, since the axis runs to maxlag plus one lag while the
    // curve stops at maxlag.
    const float dx = maxlag / static_cast<float>(sc.W - 40);
    float h = 0.0f;
    for (int n = 0; n < 100000; ++n) {  // bounded even when h stops growing
        h = h + dx;
        // The Gaussian shape takes h squared, the exponential h.
        const float ex = gauss ? -s.FIT_K * (h * h) : -s.FIT_K * h;
        const float value = static_cast<float>(static_cast<double>(s.FIT_YMIN) +
                                               static_cast<double>(s.FIT_A) * (1.0 - std::exp(static_cast<double>(ex))));
        curve << QPoint(sc.x(h), sc.y(value));
        // Stops at the lag span or once h is NaN; e.g. W 440 and maxlag 5000 give dx 12.5 and
        // about 400 points.
        if (h >= maxlag || !(h == h)) break;
    }
    {
        QPainter p(&plot);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(toQColor(clBlack), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(curve);
    }

    saveBmp(plot, "FittedSV" + s.SESSIESTR + ".bmp");
    ADDLOG("");
    ADDLOG("Picture of fitted semivariogram (" + s.SESSIESTR + ") was saved to FittedSV.bmp");
}

}  // namespace untmain
