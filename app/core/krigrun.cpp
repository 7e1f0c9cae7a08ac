/*
 * Runs the kriging of regression residuals over grid 1's grid and turns its output into the result
 * maps. begin() empties the leftovers of a killed run, opens the two interim residual grids,
 * whitens both pictures and works out each grid column's pixel span. The engine then hands over
 * nodes one by one, south row first and columns fastest, to VULIMGMAPRES. That call paints the
 * residual map, builds each row's text and marks estimated cells in a bitset. finish() reads the
 * interim grids back north first, adds them to the regression map and its variance, writes four
 * grids and two pictures under unfinished names, then swaps all six in as a set. The free
 * functions check "bk3d.par" before a run and word the window's messages after it.
 */
#include "core/krigrun.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include "core/asciigrid.h"
#include "core/canvas.h"
#include "core/krigprep.h"
#include "core/qvlog.h"
#include "core/regmap.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"

namespace untmain {

namespace {

// The result grids are written under these names and renamed once all four are whole; the
// residual grids first receive the engine's rows, south first, under their interim names.
const char* const kInterim = ".part";
const char* const kUnfinished = ".tmp";
// Suffix of a result file moved aside while the new set moves in; clearLeftovers and
// replaceResults give it back or delete it.
const char* const kPrevious = ".old";  // a previous result while the new set moves in
// Used to reserve the row buffers: each value's text plus one separating space.
constexpr size_t kF32Chars = 16;  // the 32-bit default float text
const char* const kNoRegressionMap = "There is no regression map of grid 1: make the regression map first.";

// Any grid that passes the MAXDIM checks of krigingRefusal therefore fits in the engine's node
// count.
static_assert(untbk3d::MAXNODES == int64_t{MAXDIM} * MAXDIM, "the engine's largest grid is the window's");

// The order here is the order of resultFiles(), and so the order in which replaceResults moves the
// files.
const char* const kResultGrids[4] = {RESIDUALSMAPFILENAME, KRIGINGVARIANCEFILENAME, QVMAPFILENAME,
                                     QVVARIANCEFILENAME};

std::string interim(const char* name) { return std::string(name) + kInterim; }
std::string unfinished(const std::string& name) { return name + kUnfinished; }

// Inside a catch block: passes the failure on, naming the result rather than its interim or
// unfinished file.
[[noreturn]] void rethrowNamingResult() {
    // Built once, on the first failure: each interim or unfinished name paired with the result
    // name that the message should show instead.
    static const std::vector<std::pair<std::string, std::string>> names = [] {
        std::vector<std::pair<std::string, std::string>> n;
        for (const char* g : kResultGrids) n.emplace_back(interim(g), g);
        for (const std::string& f : KrigRun::resultFiles()) n.emplace_back(unfinished(f), f);
        return n;
    }();
    rtl::rethrowNaming(names);
}

// TColor keeps red in its lowest byte, green in the next and blue in the third.
inline QRgb toRgb(TColor c) { return qRgb(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)); }

inline QRgb greyRgb(int v) { return qRgb(v, v, v); }

// Grid node counts, mode and grid of "bk3d.par" as the engine reads them.
struct ParGrid {
    // Stays 0 (grid) unless the option line is read.
    int64_t option = 0;
    int64_t nx = 0, ny = 0, nz = 0;
};

// False when the file cannot be read that far; the engine then says why.
bool readParGrid(ParGrid& g) {
    if (!rtl::fileExists(BK3DPARFILENAME)) return false;
    try {
        rtl::TextReader in(BK3DPARFILENAME);
        bool start = false;
        while (!in.eof())
            if (in.readLine().find("STAR") != std::string::npos) {
                start = true;
                break;
            }
        // No "STAR" line, or nothing after it, means the file cannot be read that far.
        if (!start || in.eof()) return false;
        auto name = [&] {
            if (in.eof()) return false;
            in.readLine();
            return true;
        };
        auto ints = [&](int n, int64_t* first) {
            // A field line missing at the end of the file makes the read fail rather than throw.
            if (in.seekEof()) return false;
            for (int i = 0; i < n; ++i) {
                const int64_t v = in.readInt();
                // Only the line's first value is kept, and only when first is given; the rest are
                // read and dropped.
                if (i == 0 && first) *first = v;
            }
            in.skipLine();
            return true;
        };
        auto reals = [&](int n) {
            if (in.seekEof()) return false;
            for (int i = 0; i < n; ++i) in.readReal();
            in.skipLine();
            return true;
        };
        // The count that opens a grid line is kept; the two reals after it are read and dropped.
        auto gridLine = [&](int64_t& n) {
            if (in.seekEof()) return false;
            n = in.readInt();
            in.readReal();
            in.readReal();
            in.skipLine();
            return true;
        };
        if (!name() || !ints(6, nullptr) || !reals(2) || !ints(1, &g.option)) return false;
        if (g.option < 0) return true;  // indicator kriging: the rest no longer matters
        // Other options also stop here; krigingRefusal judges them from the option alone.
        if (g.option != 0) return true;
        return name() && ints(5, nullptr) && ints(1, nullptr) && name() && name() && gridLine(g.nx) &&
               gridLine(g.ny) && gridLine(g.nz);
    } catch (const rtl::RunError&) {
        return false;
    }
}

}  // namespace

// Example: lo 0, hi 10, v 2.5 gives g = (1 - 0.25) * 255 = 191.25, so 191. v = lo gives 255. v =
// hi gives 0, which is raised to 1, so 0 is never returned. The negated comparisons also catch
// NaN, which gives 128.
int greyLevel(float v, float lo, float hi) {
    const float span = hi - lo;
    if (!(span != 0.0f) || !std::isfinite(span)) return 128;
    const float g = (1.0f - (v - lo) / span) * 255.0f;
    if (!(g >= 1.0f)) return std::isnan(g) ? 128 : 1;
    if (g > 255.0f) return 255;
    return static_cast<int>(rtl::roundHalfEven(g));
}

// The checks run in order: grid 1's size, then the regression maps, then "bk3d.par". A "bk3d.par"
// that cannot be read gives "" so that the engine reports it.
std::string krigingRefusal(const Grids& grids, const MapsState& s) {
    const AUXGRIDREC& g = grids.AUXGRIDDATA[1];
    if (g.NCOLS < 1 || g.NROWS < 1 || g.NCOLS > MAXDIM || g.NROWS > MAXDIM)
        return "Grid 1 has no usable size: there is nothing to krige.";
    if (s.REGR.cols() != g.NCOLS || s.REGR.rows() != g.NROWS || s.REGR_SD2.cols() != g.NCOLS ||
        s.REGR_SD2.rows() != g.NROWS)
        return kNoRegressionMap;
    ParGrid p;
    if (!readParGrid(p)) return "";
    if (p.option == 1 || p.option == 2) return "";  // cross-validation and jackknife run without maps
    if (p.option != 0)
        return "bk3d.par asks for kriging option " + std::to_string(p.option) +
               ", which gives no map: only option 0 (grid) can be mapped.";
    // The maps are one layer of grid 1's columns and rows, so nz must be 1.
    if (p.nx != g.NCOLS || p.ny != g.NROWS || p.nz != 1)
        return "bk3d.par asks for a grid of " + std::to_string(p.nx) + " x " + std::to_string(p.ny) + " x " +
               std::to_string(p.nz) + " nodes; the maps need the grid of grid 1, " + std::to_string(g.NCOLS) +
               " x " + std::to_string(g.NROWS) + " x 1.";
    return "";
}

KrigRun::KrigRun(const Grids& grids, const PointsState& points, const KrigingModelState& model, MapsState& maps,
                 QImage& resMap, QImage& qvMap)
    : grids_(grids), points_(points), model_(model), maps_(maps), res_(resMap), qv_(qvMap) {}

// Only a started run that never reached the end of finish() removes its files; a finished run
// leaves its results.
KrigRun::~KrigRun() {
    if (started_ && !finished_) removeFiles();
}

// Closing errors are swallowed so that the deletions still run. Files moved aside with kPrevious
// are left for clearLeftovers.
void KrigRun::removeFiles() {
    try {
        if (resW_.isOpen()) resW_.close();
    } catch (...) {}
    try {
        if (varW_.isOpen()) varW_.close();
    } catch (...) {}
    for (const char* name : kResultGrids) rtl::deleteFile(interim(name));
    for (const std::string& name : resultFiles()) rtl::deleteFile(unfinished(name));
}

// What a killed run left: the interim and unfinished files go; a previous result moved aside
// comes back where its place is empty, else goes.
void KrigRun::clearLeftovers() {
    for (const char* name : kResultGrids) rtl::deleteFile(interim(name));
    for (const std::string& name : resultFiles()) {
        rtl::deleteFile(unfinished(name));
        const std::string previous = name + kPrevious;
        if (!rtl::fileExists(previous)) continue;
        if (rtl::fileExists(name))
            rtl::deleteFile(previous);
        else
            rtl::renameFile(previous, name);
    }
}

std::string KrigRun::residualPictureName() { return rtl::changeFileExt(RESIDUALSMAPFILENAME, ".bmp"); }
std::string KrigRun::finalPictureName() { return rtl::changeFileExt(QVMAPFILENAME, ".bmp"); }

// Any failure in start() is thrown again, naming the result file instead of the interim one.
void KrigRun::begin() {
    try {
        start();
    } catch (...) {
        rethrowNamingResult();
    }
}

void KrigRun::start() {
    // Runs first, so a previous result moved aside by a killed run is back in place before
    // anything is written.
    clearLeftovers();
    const AUXGRIDREC& g = grids_.AUXGRIDDATA[1];
    ncols_ = g.NCOLS;
    nrows_ = g.NROWS;
    nodata_ = g.NO_DATA;
    grid1_ = g.FILENAME;
    // Set before the regression check and before the files open, so that any later throw lets the
    // destructor remove what was written.
    started_ = true;
    if (maps_.REGR.cols() != ncols_ || maps_.REGR.rows() != nrows_ || maps_.REGR_SD2.cols() != ncols_ ||
        maps_.REGR_SD2.rows() != nrows_)
        rtl::fail(kNoRegressionMap);

    const std::string head = asciigrid::headerText(grid1_, nodata_, asciigrid::NoDataForm::Float);
    resW_.open(interim(RESIDUALSMAPFILENAME));
    varW_.open(interim(KRIGINGVARIANCEFILENAME));
    resW_.write(head);
    varW_.write(head);
    // Example: 100 columns reserve 100 * 17 + 2 = 1702 chars, so appending a row's values does not
    // reallocate.
    const size_t lineCap = static_cast<size_t>(ncols_) * (kF32Chars + 1) + 2;
    resLine_.clear();
    varLine_.clear();
    resLine_.reserve(lineCap);
    varLine_.reserve(lineCap);

    res_.fill(Qt::white);
    qv_.fill(Qt::white);
    // Pixels per cell: the smaller of the two scales keeps cells square. Example: an 800 x 600
    // picture and a 400 x 200 grid give min(2, 3) = 2.
    const float delt = static_cast<float>(std::min(static_cast<double>(res_.width()) / ncols_,
                                                   static_cast<double>(res_.height()) / nrows_));
    maps_.IMGMAPRESDELT = delt;
    maps_.IMGMAPQVDELT = delt;

    const auto w = static_cast<size_t>(ncols_);
    resX0_.resize(w);
    resX1_.resize(w);
    for (size_t c = 0; c < w; ++c) {
        // The left edge comes from the width scale and the right edge is left plus delt. Each span
        // is widened by one pixel on both sides and clamped to the picture.
        const float left = static_cast<float>(static_cast<double>(c) * res_.width() / ncols_);
        const float right = left + delt;
        resX0_[c] = std::max(pixel(left) - 1, 0);
        resX1_[c] = std::min(pixel(right) + 1, res_.width());
    }
    // One bit per cell, rounded up to whole 64-bit words: 100 cells take 2 words.
    estimated_.assign((static_cast<size_t>(expected()) + 63) / 64, 0);
    // The engine must start at column 1 of row 1; VULIMGMAPRES refuses any other first node.
    nextCol_ = nextRow_ = 1;
    nodes_ = 0;
    inOrder_ = true;
}

// Writes QRgb words straight into the scanlines, over columns x0..x1-1 of rows y0..y1-1. An empty
// span paints nothing.
void KrigRun::paint(QImage& img, int x0, int x1, int y0, int y1, QRgb c) {
    if (x0 >= x1 || y0 >= y1) return;
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    for (int y = y0; y < y1; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bits + y * bpl);
        std::fill(line + x0, line + x1, c);
    }
}

bool KrigRun::VULIMGMAPRES(int32_t COL, int32_t ROW, float PRED, float VAREST, float MIS) {
    // Once one node arrives out of order, inOrder_ stays false: every later node is refused and
    // complete() stays false.
    if (!inOrder_ || COL != nextCol_ || ROW != nextRow_) {
        inOrder_ = false;
        return false;
    }
    // Pixel rows are worked out once per row, at its first column. ROW counts from the south, so
    // offsets are measured up from the picture's bottom. Example: height 600, delt 2, row 1 gives
    // y0 = 600 - pixel(2) - 1 and y1 = min(600 - pixel(0) + 1, 600).
    if (COL == 1) {
        const float delt = maps_.IMGMAPRESDELT;
        const float bottomOff = static_cast<float>(ROW - 1) * delt;
        const float topOff = bottomOff + delt;
        const int h = res_.height();
        resY0_ = std::max(h - pixel(topOff) - 1, 0);
        resY1_ = std::min(h - pixel(bottomOff) + 1, h);
    }
    // REGR is north first. Example: with 200 rows, engine row 1 is northRow 200.
    const int32_t northRow = nrows_ - ROW + 1;
    QRgb colour;
    // A prediction within 0.001 of the engine's missing value is painted red.
    if (std::fabs(PRED - MIS) <= 0.001)
        colour = toRgb(clRed);
    else
        colour = greyRgb(greyLevel(PRED, model_.MINRES, model_.MAXRES));
    // Where the regression map has no data, the cell turns blue and its residual is written as
    // grid 1's no-data value, whatever the engine estimated.
    if (maps_.REGR.at(COL, northRow) == nodata_) {
        colour = toRgb(clBlue);
        PRED = MIS;
    }
    paint(res_, resX0_[static_cast<size_t>(COL - 1)], resX1_[static_cast<size_t>(COL - 1)], resY0_, resY1_, colour);

    if (PRED == MIS) {
        rtl::appendF32(resLine_, nodata_);
        rtl::appendF32(varLine_, nodata_);
    } else {
        rtl::appendF32(resLine_, PRED);
        rtl::appendF32(varLine_, VAREST);
        // Bit index in north-first row order, the same k that writeResults computes as (r - 1) * w
        // + c.
        const size_t k = static_cast<size_t>(northRow - 1) * static_cast<size_t>(ncols_) + static_cast<size_t>(COL - 1);
        estimated_[k >> 6] |= uint64_t{1} << (k & 63);
    }
    resLine_ += ' ';
    varLine_ += ' ';
    ++nodes_;

    // Before the last column, the row stays open and the call returns false.
    if (COL < ncols_) {
        ++nextCol_;
        return false;
    }
    // A whole row is written at its last column; a write failure names the result grid.
    try {
        resW_.writeln(resLine_);
        varW_.writeln(varLine_);
    } catch (...) {
        rethrowNamingResult();
    }
    resLine_.clear();
    varLine_.clear();
    nextCol_ = 1;
    ++nextRow_;
    return true;
}

// finished_ is set only after writeResults succeeds. If it throws, the destructor still removes
// the interim and unfinished files. A failed replacement comes back as text instead.
std::string KrigRun::finish() {
    try {
        writeResults();
    } catch (...) {
        rethrowNamingResult();
    }
    const std::string failure = replaceResults();
    finished_ = true;
    return failure;
}

void KrigRun::writeResults() {
    resW_.close();
    varW_.close();

    CellArray& resi = maps_.RESI;
    CellArray& resivar = maps_.RESIVAR;
    resi.resize(ncols_, nrows_);
    resivar.resize(ncols_, nrows_);
    {
        asciigrid::GridReader res(interim(RESIDUALSMAPFILENAME)), var(interim(KRIGINGVARIANCEFILENAME));
        res.skipHeader();
        var.skipHeader();
        // The interim grids hold the south row first, so read row r goes to row nrows - r + 1.
        // With 3 rows, the first row read becomes row 3.
        for (int32_t r = 1; r <= nrows_; ++r) {
            res.readRow(resi.row(nrows_ - r + 1), ncols_);
            var.readRow(resivar.row(nrows_ - r + 1), ncols_);
        }
    }

    asciigrid::GridWriter wRes(unfinished(RESIDUALSMAPFILENAME), grid1_, nodata_, asciigrid::NoDataForm::Float);
    asciigrid::GridWriter wVar(unfinished(KRIGINGVARIANCEFILENAME), grid1_, nodata_, asciigrid::NoDataForm::Float);
    asciigrid::GridWriter wQv(unfinished(QVMAPFILENAME), grid1_, nodata_, asciigrid::NoDataForm::Float);
    asciigrid::GridWriter wTot(unfinished(QVVARIANCEFILENAME), grid1_, nodata_, asciigrid::NoDataForm::Float);

    const auto w = static_cast<size_t>(ncols_);
    std::vector<float> value(w), total(w);
    std::vector<int> x0(w), x1(w);
    const float delt = maps_.IMGMAPQVDELT;
    for (size_t c = 0; c < w; ++c) {
        // The same column spans as in start(), but taken from the final picture's width.
        const float left = static_cast<float>(static_cast<double>(c) * qv_.width() / ncols_);
        x0[c] = std::max(pixel(left) - 1, 0);
        x1[c] = std::min(pixel(left + delt) + 1, qv_.width());
    }
    const QRgb red = toRgb(clRed);
    float top = 0;
    for (int32_t r = 1; r <= nrows_; ++r) {
        const float* regr = maps_.REGR.row(r);
        const float* sd2 = maps_.REGR_SD2.row(r);
        const float* rs = resi.row(r);
        const float* rv = resivar.row(r);
        const size_t base = static_cast<size_t>(r - 1) * w;
        // Rows are now north first, so y is measured down from the top, which grows by delt per
        // row.
        const int y0 = std::max(pixel(top) - 1, 0);
        const int y1 = std::min(pixel(top + delt) + 1, qv_.height());
        for (size_t c = 0; c < w; ++c) {
            const size_t k = base + c;
            float v, t;
            // A cell without regression data stays no data. A cell the engine did not estimate
            // keeps the regression value and its variance. Otherwise both are sums. Example:
            // regression 5.0 plus residual -0.4 gives 4.6, and variance 0.3 plus 0.1 gives 0.4.
            if (regr[c] == nodata_) {
                v = nodata_;
                t = nodata_;
            } else if (!((estimated_[k >> 6] >> (k & 63)) & 1)) {
                v = regr[c];
                t = sd2[c];
            } else {
                v = regr[c] + rs[c];
                t = sd2[c] + rv[c];
            }
            value[c] = v;
            total[c] = t;
            // Greys use the points' true Z range; no-data cells are red.
            const QRgb colour = v == nodata_ ? red : greyRgb(greyLevel(v, points_.TRUEMINZ, points_.TRUEMAXZ));
            paint(qv_, x0[c], x1[c], y0, y1, colour);
        }
        wRes.writeRow(rs, ncols_);
        wVar.writeRow(rv, ncols_);
        wQv.writeRow(value.data(), ncols_);
        wTot.writeRow(total.data(), ncols_);
        top = top + delt;
    }
    wRes.close();
    wVar.close();
    wQv.close();
    wTot.close();

    writeBmp(res_, unfinished(residualPictureName()));  // moved in with the grids
    writeBmp(qv_, unfinished(finalPictureName()));
    // The interim grids go only after all six unfinished files were written.
    for (const char* name : {RESIDUALSMAPFILENAME, KRIGINGVARIANCEFILENAME}) rtl::deleteFile(interim(name));
}

// The six files change as a set: the previous ones are moved aside, the new ones moved in, and
// on any failure the new ones are removed and the previous ones moved back.
std::string KrigRun::replaceResults() {
    const std::vector<std::string> names = resultFiles();
    std::vector<bool> saved(names.size(), false), placed(names.size(), false);
    std::string failure, why;
    for (size_t i = 0; i < names.size() && failure.empty(); ++i) {
        const std::string& n = names[i];
        // A result that does not exist yet has nothing to move aside.
        if (!rtl::fileExists(n)) continue;
        // A stale kPrevious copy is deleted first, so the rename has a free name.
        rtl::deleteFile(n + kPrevious);
        if (!rtl::renameFile(n, n + kPrevious)) {
            failure = n;
            why = rtl::systemReason(errno);
        } else {
            saved[i] = true;
        }
    }
    // This loop needs all six unfinished files; the first rename that fails stops both loops.
    for (size_t i = 0; i < names.size() && failure.empty(); ++i) {
        if (!rtl::renameFile(names[i] + kUnfinished, names[i])) {
            failure = names[i];
            why = rtl::systemReason(errno);
        } else {
            placed[i] = true;
        }
    }
    if (failure.empty()) {
        for (size_t i = 0; i < names.size(); ++i)
            if (saved[i]) rtl::deleteFile(names[i] + kPrevious);
        return "";
    }
    // Rollback: new files that were moved in and unfinished files are deleted, and saved files are
    // renamed back. Any that cannot be renamed back are named in the message under their kPrevious
    // names.
    std::string lost;
    for (size_t i = 0; i < names.size(); ++i) {
        if (placed[i]) rtl::deleteFile(names[i]);
        rtl::deleteFile(names[i] + kUnfinished);
        if (saved[i] && !rtl::renameFile(names[i] + kPrevious, names[i])) lost += " " + names[i] + kPrevious;
    }
    std::string text =
        "The kriging results could not be put in place (" + failure + " could not be replaced: " + why + "): ";
    text += lost.empty() ? "the previous maps and pictures were kept."
                         : "the previous maps and pictures were kept as" + lost + ".";
    return text;
}

// The four grids first, then the residual picture and the final picture.
std::vector<std::string> KrigRun::resultFiles() {
    std::vector<std::string> names(std::begin(kResultGrids), std::end(kResultGrids));
    names.push_back(residualPictureName());
    names.push_back(finalPictureName());
    return names;
}

int64_t krigingOption() {
    ParGrid p;
    if (!readParGrid(p)) return 0;
    return p.option;
}

std::string crossValidationSummary(const untbk3d::Outcome& o, int64_t option) {
    // Fixed text, 14 wide with 8 decimals, then trimmed.
    auto num = [](double v) { return rtl::trim(rtl::fmtFixed64(v, 14, 8)); };
    return std::string(option == 2 ? "Jackknife" : "Cross-validation") + " of " + std::to_string(o.errorRows) +
           " points: mean absolute error " + num(o.meanAbsoluteError) + ", mean error " + num(o.meanSignedError) +
           ", mean squared error " + num(o.meanSquaredError) +
           " (every row in bk3d.out). No maps were made; the previous maps were kept.";
}

// Auxiliary grids 1 to NOAUX, capped at MAXNOAUX. Each result file comes with its unfinished and
// previous forms, and each result grid with its interim form.
std::vector<std::string> krigingFilesInUse(const Grids& grids, const PointsState& s) {
    std::vector<std::string> files;
    for (int32_t i = 1; i <= std::min<int32_t>(grids.NOAUX, MAXNOAUX); ++i)
        files.push_back(grids.AUXGRIDDATA[i].FILENAME);
    if (!s.FNPOINTDATA.empty()) files.push_back(s.FNPOINTDATA);
    for (const char* f : {LOGFILENAME, REGRESSIONMAPFILENAME, REGRESSIONMAPBMP, GEOEAS, GEOEAS2, BK3DPARFILENAME})
        files.emplace_back(f);
    for (const std::string& f : KrigRun::resultFiles()) {
        files.push_back(f);
        files.push_back(f + kUnfinished);
        files.push_back(f + kPrevious);
    }
    for (const char* f : kResultGrids) files.push_back(interim(f));
    return files;
}

namespace {

std::string notFinished(const std::string& why) {
    return "Kriging of residuals did not finish (" + why + "). No maps were written.";
}

}  // namespace

std::string engineFailure(const untbk3d::Outcome& o) {
    switch (o.result) {
    case untbk3d::RunResult::Finished: return "";
    case untbk3d::RunResult::Stopped: return notFinished("the engine stopped: " + o.message);
    case untbk3d::RunResult::Failed: return notFinished("the engine failed: " + o.message);
    case untbk3d::RunResult::Refused: return notFinished(o.message);
    }
    // Reached only by a result value that matches none of the cases.
    return "";
}

std::string runFailure(const untbk3d::Outcome& o, const KrigRun& run) {
    // An engine that did not finish takes precedence. Otherwise fewer nodes, or nodes out of
    // order, give for example "199 of the 200 grid nodes arrived".
    if (o.result != untbk3d::RunResult::Finished) return engineFailure(o);
    if (run.complete()) return "";
    return notFinished(std::to_string(run.nodes()) + " of the " + std::to_string(run.expected()) + " grid nodes arrived");
}

void logKriging(const std::string& target) {
    ADDLOG("");
    ADDLOG("Kriging residuals of regression has finished.");
    ADDLOG("Map of residuals of regressed " + target + " in " + RESIDUALSMAPFILENAME);
    ADDLOG("Map of kriging variance of regressed " + target + " in " + KRIGINGVARIANCEFILENAME);
    ADDLOG("Kalvenor map of " + target + " in " + QVMAPFILENAME);
    ADDLOG("Total Kalvenor variance of " + target + " in " + QVVARIANCEFILENAME);
    ADDLOG("Picture of map of kriged residuals was saved to " + KrigRun::residualPictureName());
    ADDLOG("Picture of Kalvenor was saved to " + KrigRun::finalPictureName());
    ADDLOG("File with bk3d-debugging information = bk3d-debug.txt");
}

std::vector<std::string> krigingCount(const untbk3d::Outcome& o, int32_t sharedPoints) {
    std::vector<std::string> lines{"Estimated " + std::to_string(o.estimated) + " of " + std::to_string(o.worked) +
                                   " blocks"};
    // When every block was estimated, only the count line is returned.
    if (o.estimated >= o.worked) return lines;
    lines.push_back("Not estimated: " + std::to_string(o.worked - o.estimated) + " blocks (" + o.notEstimated +
                    "); there " + QVMAPFILENAME + " holds the regression map alone.");
    if (o.singular > 0) {
        // The cause text depends on whether points were counted as sharing a place.
        if (sharedPoints > 0)
            lines.push_back("Likely cause of the singular systems: " + std::to_string(sharedPoints) +
                            " points with a residual share a place with another point (the same X and Y), and "
                            "kriging cannot tell them apart. Remove the repeated points, or average each group "
                            "into one point, in the point file and map again.");
        else
            lines.push_back("Likely cause of the singular systems: points so close together that kriging cannot "
                            "tell them apart. Remove or average such points in the point file and map again.");
    }
    if (o.fewData > 0)
        lines.push_back("Likely cause of too few data: those blocks lie too far from the points for the search "
                        "radius of bk3d.par; the points do not cover that part of the grid.");
    // Both drift counts share one line.
    if (o.fewForDrift > 0 || o.driftOutside > 0)
        lines.push_back("Likely cause: the drift terms or the external drift set in bk3d.par.");
    return lines;
}

}  // namespace untmain
