/*
 * Prepares a kriging run of the regression residuals: it checks the variogram model and the
 * points, writes the jittered residuals to the GEOEAS files and builds the lines of the parameter
 * file. readModel reads the chosen model's three texts into the variogram and kriging states.
 * modelTextRefusal, modelRefusal, prepRefusal and parameterRefusal each return "" or the message
 * that blocks the run. bk3dParLines derives the grid origin, search radius and engine range from
 * grid 1 and the state, and CREATEBK3DFILE writes them to BK3DPARFILENAME. A point counts only
 * when its residual (VARDATA row 3) differs from grid 1's no-data value.
 */
#include "core/krigprep.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/pointimport.h"
#include "core/varmodels.h"
#include "kriging/untbk3d.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// A text field's number as a 32-bit float; false when it is none (or too large for 32 bits).
bool toFloat(const std::string& text, float& out) {
    // An unparsable text leaves out at 0; a parsed number whose float is not finite is also
    // refused.
    double d = 0;
    const bool ok = rtl::parseReal(rtl::trim(text), d);
    out = ok ? static_cast<float>(d) : 0.0f;
    return ok && std::isfinite(out);
}

// True only when the text parses back to exactly the float v.
bool readsBackAs(const std::string& text, float v) {
    double d = 0;
    return rtl::parseReal(rtl::trim(text), d) && static_cast<float>(d) == v;
}

std::string shortest(float v, int w) { return rtl::padLeft(rtl::fmtShortest32(v), w); }

// v:w:d unless that text is further from v than a millionth of it (a radius of 0.001 written as
// 0.00 would stop the engine); then the shortest text of v.
std::string nearNumber(float v, int w, int d) {
    std::string s = rtl::fmtFixed32(v, w, d);
    double back = 0;
    if (rtl::parseReal(rtl::trim(s), back) &&
        std::fabs(back - static_cast<double>(v)) <= 1e-6 * std::fabs(static_cast<double>(v)))
        return s;
    return shortest(v, w);
}

bool isWritten(const Grids& grids, const PointsState& s, int32_t i) {
    // Exact float equality: a residual holding grid 1's no-data value marks a point with no
    // residual.
    return s.VARDATA(3, i) != grids.AUXGRIDDATA[1].NO_DATA;
}

// Loops then cover at most MAXNODATA points, and none when NRDATA is negative.
int32_t pointCount(const PointsState& s) { return std::clamp(s.NRDATA, 0, MAXNODATA); }

// Step 5's three values as the messages name them.
const char* const kModelFields[3] = {"nugget C0", "sill part (Sill-C0)", "range R"};

// The largest value the messages offer: a little below the 32-bit maximum (3.4028235E+38).
constexpr double kLargest = 3.4e38;
constexpr const char* kLargestText = "3.4E+38";

std::string tooLarge(const std::string& what, const std::string& value) {
    return "The " + what + " (" + value + ") is too large for the 32-bit numbers of the kriging.\r\nEnter a value of at most " +
           kLargestText + ".";
}

// A number of "bk3d.par" as the kriging reads it: the n-th token (from 1) of a line; false when it
// is none or beyond the 32-bit range.
bool writtenNumber(const std::string& line, size_t n, double& v, std::string& text) {
    // Tokens are runs of bytes above the space character; for "  12.50  12.50  12.50  -max" and n
    // 1, text is "12.50". Fewer than n tokens gives false.
    size_t i = 0;
    for (size_t k = 1;; ++k) {
        while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
        const size_t b = i;
        while (i < line.size() && static_cast<unsigned char>(line[i]) > ' ') ++i;
        if (b == i) return false;
        if (k < n) continue;
        text = line.substr(b, i - b);
        return rtl::parseReal(text, v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max());
    }
}

const std::string kBlanks(64, ' ');
// Counts above 64 give only 64 blanks, because substr clamps its length.
std::string blanks(size_t n) { return kBlanks.substr(0, n); }

}  // namespace

bool readModel(VariogramState& variogram, KrigingModelState& s, int item,
               const std::array<std::string, 3>& texts) {
    const VariogramModelType* t = variogramModelOfItem(item);
    // With no model chosen, the states are left untouched.
    if (!t) return false;  // no model chosen
    // Pointers to the chosen model's own nugget, sill-part and range members in the variogram
    // state.
    float* dst[3] = {&(variogram.*t->ymin), &(variogram.*t->a), &(variogram.*t->r)};
    s.IT1 = t->it;
    bool ok = true;
    // toFloat runs before the && so all three fields are set even after a failure; an unparsable
    // field becomes 0.
    for (size_t k = 0; k < 3; ++k) ok = toFloat(texts[k], *dst[k]) && ok;
    s.NUGGET = *dst[0];
    s.CC1 = *dst[1];
    s.AA1 = *dst[2];
    return ok;
}

// Checks in two passes: first that all three texts are numbers, then that each fits a float, so a
// non-number anywhere gives the general message.
std::string modelTextRefusal(const std::array<std::string, 3>& texts) {
    double v[3] = {0, 0, 0};
    for (size_t k = 0; k < 3; ++k)
        if (!rtl::parseReal(rtl::trim(texts[k]), v[k])) return "Invalid numbers entered for variogram parameters";
    for (size_t k = 0; k < 3; ++k) {
        float f = 0;
        const std::string text = rtl::trim(texts[k]);
        if (!rtl::toFloat32(v[k], f)) return tooLarge(kModelFields[k], text);
        // Catches underflow: 1e-50 becomes a float 0 although the text was not 0. Because the
        // range must be above 0, only the nugget and the sill part are offered 0.
        if (f == 0.0f && v[k] != 0.0) {
            const std::string least = rtl::fmtShortest32(std::numeric_limits<float>::denorm_min());
            return std::string("The ") + kModelFields[k] + " (" + text +
                   ") is too close to 0 for the 32-bit numbers of the kriging: it would be 0.\r\nEnter " +
                   (k == 2 ? "a range of at least " + least : "0 or a value of at least " + least) + ".";
        }
    }
    return "";
}

std::string modelRefusal(const KrigingModelState& s) {
    const std::string refit = "fit the variogram again with \"Nugget=0\" on the tab \"Fitting variogram of residuals\".";
    auto negative = [&](const char* what, const char* enter, float v) {
        return std::string("The ") + what + " is negative (" + rtl::fmtShortest32(v) +
               "): this variogram is not positive definite and cannot be kriged.\r\nEnter " + enter +
               " of 0 or more, or " + refit;
    };
    // "-0" passes, as it does in the engine
    if (s.NUGGET < 0.0f) return negative("nugget C0", "a nugget", s.NUGGET);
    if (s.CC1 < 0.0f) return negative("sill part (Sill-C0)", "a sill part", s.CC1);
    if (s.NUGGET == 0.0f && s.CC1 == 0.0f)
        return "The nugget C0 and the sill part (Sill-C0) are both 0: this variogram has no variance and cannot be "
               "kriged.\r\nEnter a nugget or a sill part greater than 0.";
    // The negated test also refuses a NaN range.
    if (!(s.AA1 > 0.0f))
        return "The range R is not greater than 0 (" + rtl::fmtShortest32(s.AA1) +
               "): this variogram cannot be kriged.\r\nEnter a range greater than 0.";
    return "";
}

std::string prepRefusal(const Grids& grids, const PointsState& s) {
    int32_t n = 0;
    for (int32_t i = 1; i <= pointCount(s); ++i)
        if (isWritten(grids, s, i)) ++n;
    // Both the points written and CORRNRDATA must be positive.
    if (n == 0 || s.CORRNRDATA <= 0) return "No points with a residual: make the regression map first.";
    if (n > MAXKRIGDATA)
        return "Too many points with a residual for kriging: " + std::to_string(n) + " (at most " +
               std::to_string(MAXKRIGDATA) + ").";
    const AUXGRIDREC& g = grids.AUXGRIDDATA[1];
    // The negated and isfinite tests also refuse a NaN or infinite cell size.
    if (g.NCOLS < 1 || g.NROWS < 1 || !(g.CELLSIZE > 0) || !std::isfinite(g.CELLSIZE))
        return "Grid 1 has no area (no cells or no cell size): there is nothing to krige.";
    return "";
}

std::string parameterRefusal(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                             const KrigingModelState& s) {
    // Builds the lines the kriging would receive and reads the radius and range back from the 20th
    // and 29th entries, exactly as written.
    const std::vector<std::string> lines = bk3dParLines(grids, points, variogram, s, GEOEAS);
    double v = 0;
    std::string text;
    // line 20: the search radius, a multiple of R or the data-density part; line 29: the range
    const VariogramModelType* type = variogramModelOfIt(s.IT1);
    // The larger factor bounds both R times searchFactor (the model radius) and R times
    // rangeFactor (the engine range): with a factor of 3, R may be at most about 1.13e38.
    const double factor = type ? std::max(type->searchFactor, type->rangeFactor) : 1.0;
    const std::string r = rtl::fmtShortest32(s.AA1);
    double radius = 0;
    std::string radiusText;
    const bool radiusRead = writtenNumber(lines[19], 1, radius, radiusText);
    if (!radiusRead || !writtenNumber(lines[28], 1, v, text)) {
        // When R times the factor stays in range, the failure came from the data-density radius,
        // so the message blames grid 1 and the point count instead.
        if (static_cast<double>(s.AA1) * factor > kLargest)
            return "The range R (" + r +
                   ") is too large: the search radius of the kriging, a multiple of R, would be beyond its 32-bit "
                   "numbers.\r\nEnter a range of at most " +
                   rtl::fmtShortest32(static_cast<float>(kLargest / factor)) + ".";
        const AUXGRIDREC& g = grids.AUXGRIDDATA[1];
        return "The search radius that grid 1's cells (" + std::to_string(g.NCOLS) + " x " + std::to_string(g.NROWS) +
               " of size " + rtl::fmtShortest32(g.CELLSIZE) + ") and the " + std::to_string(points.CORRNRDATA) +
               " points with a residual give is too large for the 32-bit numbers of the kriging: grid 1 cannot be "
               "kriged.";
    }
    if (radius < untbk3d::EPSLON) {
        // The suggested range is scaled by the search factor only, since the radius is R times
        // that factor.
        const double searchFactor = type ? type->searchFactor : 1.0;
        return "The search radius (" + radiusText + ") is below " + rtl::fmtShortest64(untbk3d::EPSLON) +
               ", the smallest the kriging takes: grid 1's cell size (" +
               rtl::fmtShortest32(grids.AUXGRIDDATA[1].CELLSIZE) + ") and the range R (" + r +
               ") are too small.\r\nEnter a range of at least " +
               // a hundredth above, so that the radius written is not below the smallest either
               rtl::fmtShortest32(static_cast<float>(1.01 * untbk3d::EPSLON / searchFactor)) + ".";
    }
    return "";
}

int32_t pointsSharingAPlace(const Grids& grids, const PointsState& points) {
    std::vector<float> x, y;
    for (int32_t i = 1; i <= pointCount(points); ++i) {
        if (!isWritten(grids, points, i)) continue;
        x.push_back(points.VARDATA(1, i));
        y.push_back(points.VARDATA(2, i));
    }
    size_t n = 0;
    // Sums the sizes of the groups samePlaces returns, so two points at one place count as 2.
    for (const auto& g : samePlaces(x, y)) n += g.size();
    return static_cast<int32_t>(n);
}

int32_t writeGeoEas(const Grids& grids, const PointsState& points, KrigingModelState& s) {
    const float cell = grids.AUXGRIDDATA[1].CELLSIZE;
    std::vector<float> from;
    from.reserve(static_cast<size_t>(pointCount(points)) * 3);
    // With no written points, both bounds stay infinite.
    float minres = std::numeric_limits<float>::infinity();
    float maxres = -std::numeric_limits<float>::infinity();
    for (int32_t i = 1; i <= pointCount(points); ++i) {
        if (!isWritten(grids, points, i)) continue;
        const float r = points.VARDATA(3, i);
        maxres = std::max(maxres, r);
        minres = std::min(minres, r);
        from.insert(from.end(), {points.VARDATA(1, i), points.VARDATA(2, i), r});
    }
    s.MINRES = minres;
    s.MAXRES = maxres;

    // A new jitter is drawn only when the points, the cell size or the cached length changed;
    // otherwise the cached positions are reused, so repeated runs write identical files.
    if (from != s.JITTERFROM || cell != s.JITTERCELL || s.JITTERED.size() != from.size()) {
        // Residuals move by at most half of 1/100000 of their span; residuals from -2 to 3 span 5,
        // so each moves by at most 2.5e-5.
        const float jitter = (maxres - minres) / 100000.0f;
        std::vector<float> to(from.size());
        for (size_t k = 0; k < from.size(); k += 3) {
            const double u1 = rtl::random(), u2 = rtl::random(), u3 = rtl::random();
            // Coordinates move by up to a two-thousandth of a cell either way: ±0.0125 for a cell
            // of 25.
            to[k] = static_cast<float>(from[k] + static_cast<double>(cell) * (u1 - 0.5) / 1000.0);
            to[k + 1] = static_cast<float>(from[k + 1] + static_cast<double>(cell) * (u2 - 0.5) / 1000.0);
            to[k + 2] = static_cast<float>(from[k + 2] + static_cast<double>(jitter) * (u3 - 0.5));
        }
        s.JITTERFROM = std::move(from);
        s.JITTERED = std::move(to);
        s.JITTERCELL = cell;
    }

    // Both files are written through the names the callbacks receive; GEOEAS2 gets the same data
    // lines without the five-line header.
    rtl::replaceFile(GEOEAS, [&](const std::string& geoeasPart) {
        rtl::replaceFile(GEOEAS2, [&](const std::string& rowsPart) {
            rtl::TextWriter geoeas(geoeasPart), rows(rowsPart);
            geoeas.writeln("Residuals from fitted regression surface");
            geoeas.writeln("3");
            geoeas.writeln("X");
            geoeas.writeln("Y");
            geoeas.writeln("Residual");
            std::string line;
            const std::vector<float>& p = s.JITTERED;
            for (size_t k = 0; k < p.size(); k += 3) {
                line = rtl::fmtFixed32(p[k], 14, 8);
                line += ' ';
                line += rtl::fmtFixed32(p[k + 1], 14, 8);
                line += ' ';
                line += rtl::fmtFixed32(p[k + 2], 14, 8);
                geoeas.writeln(line);
                rows.writeln(line);
            }
            geoeas.close();
            rows.close();
        });
    });
    // The number of points written, three floats each.
    return static_cast<int32_t>(s.JITTERED.size() / 3);
}

float engineRange(int32_t it, float r) {
    const VariogramModelType* t = variogramModelOfIt(it);
    // An unknown model type leaves r unscaled.
    return t ? static_cast<float>(t->rangeFactor * static_cast<double>(r)) : r;
}

float searchRadius(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                   const KrigingModelState& s) {
    const AUXGRIDREC& g = grids.AUXGRIDDATA[1];
    const VariogramModelType* type = variogramModelOfIt(s.IT1);
    // Uses the range stored for that model in the variogram state, not s.AA1.
    const float model = type ? static_cast<float>(static_cast<double>(variogram.*type->r) * type->searchFactor) : 0.0f;
    const int64_t cells = static_cast<int64_t>(g.NCOLS) * static_cast<int64_t>(g.NROWS) * 1;
    float t = static_cast<float>(8 * cells);
    t = t * g.CELLSIZE;
    t = t * g.CELLSIZE;
    t = t * 1.0f;
    t = t / static_cast<float>(points.CORRNRDATA);
    // The data-density radius is 30·sqrt(8·cells·cellsize²/points); for 100 x 100 cells of 10 and
    // 500 points this is 30·sqrt(16000), about 3795.
    const float density = 30.0f * std::sqrt(t);
    return model > density ? model : density;
}

// 0.1f with 3 decimals gives "0.100", which reads back as 0.1f and is kept; 12.3456f gives
// "12.346", which does not, so its shortest text is used.
std::string parNumber(float v, int w, int d) {
    std::string s = rtl::fmtFixed32(v, w, d);
    return readsBackAs(s, v) ? s : shortest(v, w);
}

std::vector<std::string> bk3dParLines(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                                      const KrigingModelState& s, const std::string& fn) {
    const AUXGRIDREC& g = grids.AUXGRIDDATA[1];
    // Cell centres: with XLL 1000 and a cell size of 25, xmn is 1012.5.
    const float xmn = g.XLL + 0.5f * g.CELLSIZE;
    const float ymn = g.YLL + 0.5f * g.CELLSIZE;
    const float radius = searchRadius(grids, points, variogram, s);
    const float range = engineRange(s.IT1, s.AA1);
    auto gridLine = [](int32_t n, float mn, float siz, const char* comment) {
        return rtl::fmtInt(n, 4) + " " + parNumber(mn, 10, 3) + " " + parNumber(siz, 6, 2) + blanks(11) + comment;
    };
    const std::string r = nearNumber(radius, 7, 2);
    const std::string a = parNumber(range, 9, 3);
    std::string name = fn;
    // Padding to 31 characters keeps the comment column aligned with the fixed lines below.
    if (name.size() < 31) name += blanks(31 - name.size());
    // parameterRefusal reads the radius and range back by position from the 20th and 29th entries,
    // so no entry may be added or removed before them.
    return {
        blanks(18) + "Parameters for BK3D",
        blanks(18) + "*******************",
        "",
        "START OF PARAMETERS:",
        name + "  -file with data",
        "0  1  2  0  3  0                 -   columns for DH,X,Y,Z,var,sec var",
        "-1.0e21   1.0e21                 -   trimming limits",
        "0                                -option: 0=grid, 1=cross, 2=jackknife",
        "xvk.dat                          -file with jackknife data",
        " 1   2   0    3    0             -   columns for X,Y,Z,vr and sec var",
        rtl::fmtInt(1, 2) + blanks(31) + "-debugging level: 0,1,2,3",
        "bk3d-debug.txt                   -file for debugging output",
        "bk3d.out                         -file for kriged output",
        gridLine(g.NCOLS, xmn, g.CELLSIZE, "-nx,xmn,xsiz"),
        gridLine(g.NROWS, ymn, g.CELLSIZE, "-ny,ymn,ysiz"),
        gridLine(1, 0.0f, 1.0f, "-nz,zmn,zsiz"),
        rtl::fmtInt(10, 3) + " " + rtl::fmtInt(10, 3) + " " + rtl::fmtInt(1, 3) + blanks(22) +
            "-x,y and z block discretization",
        rtl::fmtInt(4, 2) + " " + rtl::fmtInt(8, 2) + blanks(28) + "-min, max data for kriging",
        "0                                -max per octant (0-> not used)",
        r + " " + r + " " + r + blanks(10) + "-maximum search radii",
        " 0.0   0.0   0.0                 -angles for search ellipsoid",
        "1     0.000                      -0=SK,1=OK,2=non-st SK,3=exdrift",
        "0 0 0 0 0 0 0 0 0                -drift: x,y,z,xx,yy,zz,xy,xz,zy",
        "0                                -0, variable; 1, estimate trend",
        "extdrift.dat                     -gridded file with drift/mean",
        "4                                -  column number in gridded file",
        "1 " + parNumber(s.NUGGET, 8, 4) + blanks(23) + "-nst, nugget effect",
        rtl::fmtInt(s.IT1, 1) + " " + parNumber(s.CC1, 14, 8) + " 0.0 0.0 0.0     -it,cc,ang1,ang2,ang3",
        a + " " + a + " " + a + "    -a_hmax, a_hmin, a_vert",
    };
}

std::vector<std::string> CREATEBK3DFILE(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                                        const KrigingModelState& s, const std::string& fn) {
    // The same lines are written and returned, so the caller can show exactly what the file holds.
    std::vector<std::string> lines = bk3dParLines(grids, points, variogram, s, fn);
    rtl::writeAllLines(BK3DPARFILENAME, lines);
    return lines;
}

bool parameterMemoDiffers(const std::vector<std::string>& memo) {
    auto lastLine = [](const std::vector<std::string>& l) {
        size_t n = l.size();
        while (n > 0 && l[n - 1].empty()) --n;
        return n;
    };
    // Trailing empty lines are ignored on both sides; an empty memo never counts as differing.
    const size_t shown = lastLine(memo);
    if (shown == 0) return false;
    // With no file yet, any non-empty memo differs.
    if (!rtl::fileExists(BK3DPARFILENAME)) return true;
    const std::vector<std::string> file = rtl::readAllLines(BK3DPARFILENAME);
    // The line counts are compared first, so the element comparison never reads past the end of
    // the file's lines.
    return shown != lastLine(file) || !std::equal(memo.begin(), memo.begin() + static_cast<std::ptrdiff_t>(shown),
                                                  file.begin());
}

}  // namespace untmain
