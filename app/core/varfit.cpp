#include "core/varfit.h"

#include <cmath>

#include "core/qvlog.h"
#include "core/varpictures.h"
#include "curvefit/duiexpfit.h"
#include "curvefit/umath.h"
#include "curvefit/utypes.h"
#include "rtl/files.h"
#include "rtl/numtext.h"
#include "rtl/random.h"
#include "rtl/textio.h"

namespace untmain {

namespace {

constexpr const char* kReportKey = "Parameter    Est.value";
constexpr const char* kNegativeSill = " Negative sill fitted; model changed to short-range nugget-to-sill model";

// The estimate of a parameter row: the second blank-separated token.
std::string estimateText(const std::string& line) {
    std::string t = rtl::trim(line);
    const size_t name = t.find(' ');
    if (name != std::string::npos) t.erase(0, name + 1);
    t = rtl::trim(t);
    const size_t end = t.find(' ');
    if (end != std::string::npos) t.erase(end + 1);
    return rtl::trim(t);
}

double numberOr0(const std::string& t) {
    double v = 0.0;
    return rtl::parseReal(t, v) ? v : 0.0;
}

// The three estimate texts of the report (empty when its key line is missing).
std::array<std::string, 3> reportEstimates(const std::string& report) {
    const std::vector<std::string> lines = rtl::readAllLines(report);
    std::array<std::string, 3> t{};
    size_t i = 0;
    while (i < lines.size() && lines[i].find(kReportKey) == std::string::npos) ++i;
    i += 2;  // the key line, then the rule under it
    for (size_t p = 0; p < 3 && i + p < lines.size(); ++p) t[p] = estimateText(lines[i + p]);
    return t;
}

// The driver's estimates at full precision, taken when they are the ones its report shows.
bool fullPrecision(const std::array<std::string, 3>& texts, std::array<double, 3>& b) {
    if (!duiexpfit::LASTBVALID) return false;
    for (size_t i = 0; i < 3; ++i) {
        const double v = duiexpfit::LASTB[i];
        if (!std::isfinite(v) || rtl::trim(rtl::fmtFixed64(v, 17, 8)) != texts[i]) return false;
    }
    for (size_t i = 0; i < 3; ++i) b[i] = duiexpfit::LASTB[i];
    return true;
}

// While the driver runs: its failure flag goes to the State, its messages to the services.
class FitHooks {
public:
    FitHooks(State& s, ui::Services& services) {
        duiexpfit::setFitErrorHook([&s](bool failed) { s.FITERROR = failed; });
        duiexpfit::setMessageHook([&services](const std::string& text) { services.showMessage(text); });
    }
    ~FitHooks() {
        duiexpfit::setFitErrorHook({});
        duiexpfit::setMessageHook({});
    }
    FitHooks(const FitHooks&) = delete;
    FitHooks& operator=(const FitHooks&) = delete;
};

FitOutcome failed(State& s, const std::string& why, ui::Status& status) {
    s.FITERROR = true;
    s.REDOFIT = false;
    ADDLOG("Variogram fit " + s.SESSIESTR + " failed: " + why);
    status.status("fit failed");
    return FitOutcome{};
}

}  // namespace

void writeFitInput(const State& s, const std::string& fileName, const FitSettings& f, float& sum1, float& sum2) {
    int32_t rows = 0;
    for (int32_t k = 1; k <= s.NOLAGS; ++k)
        if (s.VARIOGRAM(2, k) > 0.0f) ++rows;

    rtl::replaceFile(fileName, [&](const std::string& part) {
        rtl::TextWriter out(part);
        out.writeln(std::string(f.weighted ? "Weighted regression of variogram " : "Unweighted regression of variogram ") +
                    (f.gauss ? "(gaussian model)" : "(exponential model)"));
        out.writeln("lag");
        out.writeln("semivariance");
        out.writeln(std::to_string(rows) + " lags.");
        sum1 = 0.0f;
        sum2 = 0.0f;
        for (int32_t k = 1; k <= s.NOLAGS; ++k) {
            const float dist = s.VARIOGRAM(1, k), n = s.VARIOGRAM(2, k), sv = s.VARIOGRAM(3, k);
            const float u = static_cast<float>(rtl::random());  // one draw per lag in both modes
            if (f.weighted) {
                sum1 = sum1 + n * sv;
                sum2 = sum2 + n;
            } else {
                sum1 = sum1 + sv;
                sum2 = sum2 + 1.0f;
            }
            if (!(n > 0.0f)) continue;  // an empty lag has no semivariance to fit
            std::string row = rtl::fmtF32(dist) + " " + rtl::fmtF32(sv) + " ";
            if (f.weighted) {
                row += rtl::fmtF64(1.0 / static_cast<double>(rtl::roundHalfEven(n)));
            } else {
                const float um = u - 0.5f;
                row += rtl::fmtF32(static_cast<float>(1.0 + static_cast<double>(um) * 0.00001));
            }
            out.writeln(row);
        }
        out.close();
    });
}

FitOutcome fitVariogram(State& s, const FitSettings& f, QImage& plot, double lagSize, ui::Status& status,
                        ui::Services& services, const std::function<void()>& driver) {
    duiexpfit::GAUSSMODEL = f.gauss;
    duiexpfit::WEIGHTEDREGRESSION = f.weighted;
    duiexpfit::MODEL.IEXPO_CONSTERM = f.fitNugget;

    ++s.SESSIE;
    s.SESSIESTR = std::to_string(s.SESSIE);
    const std::string input = "iexp" + s.SESSIESTR + ".txt";
    const std::string report = "iexp" + s.SESSIESTR + ".out";
    duiexpfit::INFNAME = input;
    float sum1 = 0.0f, sum2 = 0.0f;
    writeFitInput(s, input, f, sum1, sum2);

    rtl::deleteFile(report);  // a report left from an earlier run must not pass for this one
    duiexpfit::LASTBVALID = false;
    {
        FitHooks hooks(s, services);
        if (driver)
            driver();
        else
            duiexpfit::MAIN();
    }
    ADDLOG("Inputfile variogram regression (lag+experimental semivariance) in " + input);
    ADDLOG("Outputfile variogram regression in " + report);

    if (!rtl::fileExists(report)) return failed(s, "no report " + report + " (no lag with pairs?)", status);
    if (s.FITERROR) return failed(s, "the fit driver reported an error (see " + report + ")", status);

    FitOutcome r;
    const std::array<std::string, 3> texts = reportEstimates(report);
    std::array<double, 3> b{numberOr0(texts[0]), numberOr0(texts[1]), numberOr0(texts[2])};
    fullPrecision(texts, b);
    r.ymin = texts[0];
    r.a = texts[1];

    float fitYmin = static_cast<float>(b[0]), fitA = static_cast<float>(b[1]), fitK = static_cast<float>(b[2]);
    if (!(fitK > 0.0f)) {
        if (!(sum2 != 0.0f)) {
            services.showWarning("The variogram fit gave no positive rate and no lag holds point pairs: "
                                 "no model can be made.");
            return failed(s, "no positive rate and no point pairs for the nugget model", status);
        }
        r.remark = kNegativeSill;
        fitYmin = sum1 / sum2;
        fitA = 0.0f;
        fitK = static_cast<float>(s.NOLAGS) * s.LAGWIDTH / 1000.0f;
        if (!(fitK > 0.0f)) {
            services.showWarning("The variogram fit gave no positive rate and the lag span is 0: "
                                 "no model can be made.");
            return failed(s, "no positive rate and a lag span of 0", status);
        }
    }
    s.FIT_YMIN = fitYmin;
    s.FIT_A = fitA;
    s.FIT_K = fitK;
    float R;
    if (f.gauss) {
        R = 1.0f / std::sqrt(s.FIT_K);
        s.GAU_YMIN = s.FIT_YMIN;
        s.GAU_A = s.FIT_A;
        s.GAU_R = R;
    } else {
        R = 1.0f / s.FIT_K;
        s.EXP_YMIN = s.FIT_YMIN;
        s.EXP_A = s.FIT_A;
        s.EXP_R = R;
    }
    r.range = rtl::fmtF32(R);

    DRAWFITTEDVARIOGRAM(s, plot, s.MAXLAG, lagSize, f.gauss, status, services);
    r.fitted = true;
    return r;
}

void logFit(State& s, const FitOutcome& r, const std::string& typeName, const std::array<std::string, 3>& captions,
            ui::Services& services) {
    ADDLOG("");
    ADDLOG("Fitted variogram: " + typeName);
    ADDLOG(captions[0] + " = " + r.ymin);
    ADDLOG(captions[1] + " = " + r.a);
    ADDLOG(captions[2] + " = " + r.range + r.remark);
    if (s.FIT_YMIN < 0.0f || s.FIT_A < 0.0f) {
        if (!s.BATCHMODE)
            services.showWarning("Warning: This variogram is not positive definite.\r\nSet Nugget to 0 and re-fit!");
        ADDLOG("Warning: This variogram is not positive definite.");
        ADDLOG("Set Nugget to 0 and re-fit!");
        s.REDOFIT = true;
    } else {
        s.REDOFIT = false;
    }
}

ModelChoice modelChoice(const State& s, int item) {
    ModelChoice c;
    auto value = [](float v) { return rtl::fmtF32(v, 15); };
    const std::array<std::string, 3> fitted = {"Nugget C0 (last fitted or default)", "(Sill-C0) (last fitted or default)",
                                               "\"Range\" R (last fitted or default)"};
    switch (item) {
        case 0:
            c.formula = "gamma=C0 + (Sill-C0)*(1-exp(-h/R))";
            c.values = {value(s.EXP_YMIN), value(s.EXP_A), value(s.EXP_R)};
            c.labels = fitted;
            break;
        case 1:
            c.formula = "gamma=C0 + (Sill-C0)*(1-exp(-sqr(h)/sqr(R)))";
            c.values = {value(s.GAU_YMIN), value(s.GAU_A), value(s.GAU_R)};
            c.labels = fitted;
            break;
        case 2:
            c.formula = "gamma=C0 + (Sill-C0)*((3h/2r)-(h*sqr(h)/(2*R*sqr(R)))";
            c.values = {"insert value", "insert value", "insert value"};
            c.labels = {"Nugget C0 (user input)", "(Sill-C0) (user input)", "\"Range\" R (user input)"};
            break;
        default:
            break;
    }
    return c;
}

}  // namespace untmain
