#include "core/regmap.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "core/asciigrid.h"
#include "core/canvas.h"
#include "core/gridgeom.h"
#include "core/qvlog.h"
#include "core/reportfile.h"
#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

// "x1         : name": a line of the report's list of explanatory variables.
bool isMapLine(const std::string& line) {
    if (line.size() < 2 || line[0] != 'x' || line[1] < '0' || line[1] > '9') return false;
    size_t k = 1;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
    while (k < line.size() && line[k] == ' ') ++k;
    return k < line.size() && line[k] == ':';
}

std::string nextLine(ReportFile& r) {
    std::string line;
    if (!r.readLine(line)) rtl::fail(rtl::kInvalidInput, r.path());
    return line;
}

// The estimate of a parameter line: the number after the parameter's name.
float coefficient(ReportFile& r) {
    const std::string line = nextLine(r);
    size_t k = 0;
    while (k < line.size() && line[k] == ' ') ++k;
    while (k < line.size() && line[k] != ' ') ++k;
    double v;
    lineNumbers(line.substr(k), &v, 1, r.path(), r.lineNumber());
    return toFloat(v, r.path(), r.lineNumber());
}

// e/(1 + e) of e = exp(v), in 64 bits; 1 where e overflows.
double logistic(float v) {
    const double e = std::exp(static_cast<double>(v));
    return std::isinf(e) ? 1.0 : e / (1.0 + e);
}

// Slots of a combination code at the start of a file name ("g02-g05-unw.dat" gives 2, 5):
// "g", two digits and "-" per map, ascending. Empty when the name does not start that way.
std::vector<int32_t> combinationSlots(const std::string& name) {
    std::vector<int32_t> mapSlots;
    size_t k = 0;
    while (k + 4 <= name.size() && name[k] == 'g' && name[k + 1] >= '0' && name[k + 1] <= '9' &&
           name[k + 2] >= '0' && name[k + 2] <= '9' && name[k + 3] == '-') {
        const int32_t slot = (name[k + 1] - '0') * 10 + (name[k + 2] - '0');
        if (slot < 1 || slot > MAXNOAUX || (!mapSlots.empty() && slot <= mapSlots.back())) return {};
        mapSlots.push_back(slot);
        k += 4;
    }
    return mapSlots;
}

}  // namespace

ChosenModel readChosenModel(const Grids& s, RegressionState& model, const std::string& report) {
    ChosenModel m;
    ReportFile r(report);
    const std::string dataFile = r.skipUntilLine("Data file");
    r.skipUntilLine("Study name");
    std::string line;
    while (r.readLine(line) && isMapLine(line)) m.names.push_back(rtl::trim(line.substr(line.find(':') + 1)));
    if (m.q() > MAXNOAUX) rtl::fail(rtl::kInvalidInput, report);

    const auto fileName = [&](int32_t grid) {
        return rtl::extractFileName(s.AUXGRIDDATA[grid].FILENAME);
    };
    // The model's mapSlots, from the combination code of its input file, when they hold grids of
    // the names the report lists.
    const size_t colon = dataFile.find(':');
    const std::vector<int32_t> mapSlots =
        combinationSlots(rtl::extractFileName(rtl::trim(colon == std::string::npos ? std::string() : dataFile.substr(colon + 1))));
    bool bySlot = static_cast<int32_t>(mapSlots.size()) == m.q();
    for (size_t j = 0; bySlot && j < mapSlots.size(); ++j) {
        const int32_t k = mapSlots[j];
        bySlot = k <= s.NOAUX && fileName(k) == m.names[j];
    }
    if (bySlot) {
        m.grids = mapSlots;
    } else {
        // A report of an earlier run: its maps by file name, each of which must name one grid.
        for (const auto& name : m.names) {
            int32_t grid = 0, count = 0;
            for (int32_t i = 1; i <= s.NOAUX; ++i)
                if (fileName(i) == name) {
                    if (grid == 0) grid = i;
                    ++count;
                }
            if (count == 0) rtl::fail("Map " + name + " of the chosen regression model is not a loaded grid", report);
            if (count > 1)
                rtl::fail("Map " + name + " of the chosen regression model matches " + std::to_string(count) +
                              " loaded grids: the report cannot be matched to the grids unambiguously",
                          report);
            m.grids.push_back(grid);
        }
    }

    r.skipUntilLine("Parameter    Est.value");
    nextLine(r);  // the dashed line
    model.BESTCOEF.fill(0.0f);
    model.BESTCOEF[0] = coefficient(r);
    for (const int32_t grid : m.grids) model.BESTCOEF[grid] = coefficient(r);

    r.skipUntilLine("Variance-Covariance ");
    nextLine(r);  // names
    nextLine(r);  // dashed line
    for (auto& row : model.VARCOV) row.fill(0.0f);
    double v[MAXNOAUX + 1];
    for (int32_t i = 0; i <= m.q(); ++i) {
        lineNumbers(nextLine(r), v, m.q() + 1, report, r.lineNumber());
        for (int32_t j = 0; j <= m.q(); ++j)
            model.VARCOV[i][j] = toFloat(v[j], report, r.lineNumber());
    }
    return m;
}

namespace {

// The prediction variance from x'Cx: the clamp, then the plain or the delta-method variance.
inline float sd2FromQuadratic(float v, bool logit, float prediction, float zRange) {
    if (v < 0) v = 0;  // below 0 by rounding only
    if (!logit) {
        const float sd = std::sqrt(v);
        return sd * sd;
    }
    const double p = logistic(prediction);
    const double d = static_cast<double>(zRange) * p * (1.0 - p);
    return static_cast<float>(static_cast<double>(v) * d * d);
}

// x'Cx with 64-bit inner sums and a 32-bit outer sum, C as doubles in rows of MAXNOAUX + 1.
inline float quadratic(const double* C, const double* x, int32_t P) {
    float v = 0;
    for (int32_t i = 0; i <= P; ++i) {
        const double* c = C + static_cast<size_t>(i) * (MAXNOAUX + 1);
        double w = 0;
        for (int32_t j = 0; j <= P; ++j) w += c[j] * x[j];
        v = static_cast<float>(static_cast<double>(v) + x[i] * w);
    }
    return v;
}

}  // namespace

CellPredictor::CellPredictor(const Grids& s, const PointsState& points, const RegressionState& model,
                             const ChosenModel& m, float MIS)
    : points_(points), model_(model), q_(m.q()), mis_(MIS), logit_(model.BESTLOGIT), noaux_(std::max(s.NOAUX, 0)),
      C_((m.grids.size() + 1) * (MAXNOAUX + 1), 0.0), x_(m.grids.size() + 1, 0.0) {
    termOf_.fill(-1);
    int32_t j = 0;
    for (const int32_t grid : m.grids) {
        termOf_[grid] = j++;
        noData_.push_back(s.AUXGRIDDATA[grid].NO_DATA);
    }
    double* c = C_.data();
    for (int32_t i = 0; i <= q_; ++i, c += MAXNOAUX + 1)
        for (int32_t j = 0; j <= q_; ++j) c[j] = static_cast<double>(model.VARCOV[i][j]);
    x_[0] = 1;
}

CellPrediction CellPredictor::operator()(const float* terms, size_t stride) {
    for (size_t j = 0; j < noData_.size(); ++j)
        if (terms[j * stride] == noData_[j]) return {false, mis_, mis_};
    float value = model_.BESTCOEF[0] * 1.0f;
    for (int32_t i = 1; i <= noaux_; ++i) {
        const int32_t j = termOf_[i];
        value = value + model_.BESTCOEF[i] * (j >= 0 ? terms[static_cast<size_t>(j) * stride] : 0.0f);
    }
    for (size_t j = 0; j < noData_.size(); ++j) x_[j + 1] = terms[j * stride];
    const float prediction = value;
    if (logit_) {
        const auto p = static_cast<float>(logistic(value));
        value = points_.TRUEMINZ + (points_.TRUEMAXZ - points_.TRUEMINZ) * p;
    }
    return {true, value,
            sd2FromQuadratic(quadratic(C_.data(), x_.data(), q_), logit_, prediction, points_.MAXZ - points_.MINZ)};
}

namespace {

// Paints a map's rows on its picture as they come, north first, one filled rectangle per cell:
// a grey by value on the target's range (its lowest white), red where the cell has no prediction.
class MapPainter {
public:
    MapPainter(QImage& picture, int32_t ncols, int32_t nrows, float lo, float hi)
        : pixels_(reinterpret_cast<QRgb*>(picture.bits())),
          pixelsPerLine_(static_cast<size_t>(picture.bytesPerLine()) / sizeof(QRgb)), picW_(picture.width()),
          picH_(picture.height()), lo_(lo), range_(hi - lo), colX1_(static_cast<size_t>(ncols)),
          colX2_(static_cast<size_t>(ncols)) {
        const float deltx = static_cast<float>(picture.width()) / static_cast<float>(ncols);
        const float delty = static_cast<float>(picture.height()) / static_cast<float>(nrows);
        delt_ = deltx < delty ? deltx : delty;
        for (size_t c = 0; c < colX1_.size(); ++c) {
            float left = static_cast<float>(c) * static_cast<float>(picture.width());
            left = left / static_cast<float>(ncols);
            const float right = left + delt_;
            colX1_[c] = pixel(left) - 1;
            colX2_[c] = pixel(right) + 1;
        }
    }

    void row(const float* values, const char* defined) {
        const float bottom = top_ + delt_;
        const int ya = std::max(pixel(top_) - 1, 0), yb = std::min(pixel(bottom) + 1, picH_);
        for (size_t c = 0; c < colX1_.size(); ++c) {
            QRgb colour = qRgb(255, 0, 0);
            if (defined[c]) {
                int g = 128;  // a target without spread: one grey
                if (range_ != 0.0f) {
                    float t = (values[c] - lo_) / range_;
                    t = 1.0f - t;
                    t = 255.0f * t;
                    g = std::clamp(pixel(t), 1, 255);
                }
                colour = qRgb(g, g, g);
            }
            const int x1 = std::max(colX1_[c], 0);
            const int x2 = std::min(colX2_[c], picW_);
            for (int y = ya; y < yb; ++y) {
                QRgb* line = pixels_ + static_cast<size_t>(y) * pixelsPerLine_;
                std::fill(line + x1, line + std::max(x1, x2), colour);
            }
        }
        top_ = top_ + delt_;
    }

private:
    QRgb* const pixels_;
    const size_t pixelsPerLine_;
    const int picW_, picH_;
    const float lo_, range_;
    float delt_ = 0, top_ = 0;
    std::vector<int> colX1_, colX2_;
};

}  // namespace

QImage makeRegressionMap(const Grids& s, const PointsState& points, RegressionState& model, MapsState& maps,
                         const std::string& targetTitle, int w, int h, ui::Services& services, ui::Status& status,
                         const std::function<bool()>& stopRequested) {
    struct Stopped {};
    int32_t stoppedAt = 0;
    const double start = rtl::nowHours();
    status.status("Making regression map");
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    const int32_t ncols = g1.NCOLS, nrows = g1.NROWS;
    if (s.NOAUX < 1 || ncols < 1 || nrows < 1 || ncols > MAXDIM || nrows > MAXDIM)
        rtl::fail(rtl::kInvalidInput, g1.FILENAME);
    // The map is written aside and the model and arrays are replaced only when it is whole: a
    // failure leaves the previous map, its arrays and its model as they were.
    const std::string part = std::string(REGRESSIONMAPFILENAME) + ".tmp";
    const COEF oldCoef = model.BESTCOEF;
    const auto oldVarcov = model.VARCOV;
    CellArray newRegr, newSd2;
    QImage picture;
    try {
        asciigrid::GridWriter out(part, g1.FILENAME, g1.NO_DATA, asciigrid::NoDataForm::Float);

        const ChosenModel m = readChosenModel(s, model, model.BEST_NAME);
        CellPredictor predict(s, points, model, m, g1.NO_DATA);

        // Only the model's maps are read: the other grids add 0 to every cell.
        std::vector<std::unique_ptr<asciigrid::GridReader>> grids;
        const auto cols = static_cast<size_t>(ncols);
        std::vector<float> values(m.grids.size() * cols);
        for (const int32_t grid : m.grids) {
            const AUXGRIDREC& g = s.AUXGRIDDATA[grid];
            grids.push_back(std::make_unique<asciigrid::GridReader>(g.FILENAME));
            grids.back()->skipHeader();
        }
        newRegr.resize(ncols, nrows);
        newSd2.resize(ncols, nrows);
        std::vector<char> defined(cols);
        picture = newPicture(w, h);
        MapPainter painter(picture, ncols, nrows, points.TRUEMINZ, points.TRUEMAXZ);

        // Each row of predictions goes to the file, the arrays and the picture.
        const double cells = static_cast<double>(nrows) * static_cast<double>(ncols);
        for (int32_t r = 1; r <= nrows; ++r) {
            for (size_t j = 0; j < grids.size(); ++j) grids[j]->readRow(values.data() + j * cols, ncols);
            float* regr = newRegr.row(r);
            float* sd2 = newSd2.row(r);
            for (size_t c = 0; c < cols; ++c) {
                const CellPrediction cell = predict(values.data() + c, cols);
                regr[c] = cell.value;
                sd2[c] = cell.variance;
                defined[c] = cell.defined;
            }
            out.writeRow(regr, ncols);
            painter.row(regr, defined.data());

            status.progress(static_cast<int>(rtl::roundHalfEven(100.0 * r / nrows)));
            const double hours = rtl::nowHours() - start;
            const double done = static_cast<double>(r) * ncols;
            status.status("Making regression map (" + rtl::trim(rtl::fmtFixed64(cells * hours / done - hours, 6, 2)) +
                          " hours remaining)");
            services.processEvents();
            if (r < nrows && stopRequested && stopRequested()) {
                stoppedAt = r;
                throw Stopped{};
            }
        }
        grids.clear();
        out.close();
        if (!rtl::renameFile(part, REGRESSIONMAPFILENAME))
            rtl::failBecause(rtl::kAccessDenied, REGRESSIONMAPFILENAME, errno);
    } catch (const Stopped&) {
        rtl::deleteFile(part);
        model.BESTCOEF = oldCoef;
        model.VARCOV = oldVarcov;
        const std::string text = "Regression map stopped on request after " + std::to_string(stoppedAt) + " of " +
                                 std::to_string(nrows) + " rows. The previous map was kept.";
        ADDLOG("");
        ADDLOG(text);
        ui::idle(status);
        services.showWarning(text);
        return QImage();
    } catch (...) {
        rtl::deleteFile(part);
        model.BESTCOEF = oldCoef;
        model.VARCOV = oldVarcov;
        rtl::rethrowNaming(part, REGRESSIONMAPFILENAME);
    }
    std::swap(maps.REGR, newRegr);
    std::swap(maps.REGR_SD2, newSd2);

    ADDLOG("");
    ADDLOG("The regression map for " + targetTitle + " was written to " + REGRESSIONMAPFILENAME);
    saveBmp(picture, REGRESSIONMAPBMP);
    ADDLOG(std::string("Picture of regression map was saved to ") + REGRESSIONMAPBMP);
    ADDLOG("");
    return picture;
}

void LOOKUPFIT(const Grids& s, const MapsState& maps, PointsState& points, const std::string& FN, int32_t& NRDATA,
               int32_t& CORRNRDATA) {
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    const int32_t n = std::clamp(NRDATA, 0, MAXNODATA);

    // The observed targets as imported, so that a repeated run starts from them again.
    PointArray<float> observed(n, MISSINGVALUE);
    {
        rtl::TextReader xyz("XYZ.txt");
        for (int32_t i = 1; i <= n; ++i) {
            xyz.readReal();
            xyz.readReal();
            observed[i] = xyz.readFloat();
            xyz.skipLine();
        }
    }

    // The map file's values are REGR's and its no-data value is grid 1's: the written text reads
    // back as the same floats, but for the sign of a zero, which the text does not carry. A cell
    // beyond the float range does not read back: reading the file down to the last row with a
    // point stops there.
    struct Hit {
        int32_t row, col, point;
    };
    std::vector<Hit> hits;
    for (int32_t i = 1; i <= n; ++i) {
        int32_t col, row;
        if (pointCell(g1, points.VARDATA(1, i), points.VARDATA(2, i), col, row)) hits.push_back({row, col, i});
    }
    int32_t lastRow = 0;
    for (const Hit& h : hits) lastRow = std::max(lastRow, h.row);
    for (int32_t row = 1; row <= lastRow; ++row) {
        const float* values = maps.REGR.row(row);
        for (int32_t c = 0; c < g1.NCOLS; ++c)
            if (!std::isfinite(values[c])) asciigrid::badCell(FN, row, c + 1);
    }
    PointArray<float> mapValue(n, g1.NO_DATA);  // also of the points outside the map
    for (const Hit& h : hits) {
        const float v = maps.REGR.at(h.col, h.row);
        mapValue[h.point] = v == 0.0f ? 0.0f : v;
    }

    CORRNRDATA = NRDATA;
    for (int32_t i = 1; i <= n; ++i) {
        if (mapValue[i] != g1.NO_DATA && observed[i] != MISSINGVALUE) {
            points.VARDATA(3, i) = observed[i] - mapValue[i];
        } else {
            points.VARDATA(3, i) = g1.NO_DATA;
            --CORRNRDATA;
        }
    }
}

LagDefaults lagDefaults(const Grids& s) {
    const AUXGRIDREC& g1 = s.AUXGRIDDATA[1];
    return {static_cast<double>(g1.CELLSIZE), std::min({g1.NROWS, g1.NCOLS, MAXNOVARCLASSES})};
}

}  // namespace untmain
