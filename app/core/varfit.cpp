/*
 * Fits an exponential or gaussian variogram model to the lags of a VariogramState. It writes the
 * lags as an input file for the duiexpfit driver, or for a driver passed in, runs it, and turns
 * its error codes into readable reasons. On success it stores nugget, sill part and range both in
 * the state's FIT_ fields and in the fields that the chosen model type points to, then draws the
 * curve. A failed fit sets FITERROR, builds FITFAILURE, logs it and shows it outside batch mode.
 * logFit records a fitted outcome and flags a negative result for refitting; modelChoice gives the
 * dialog a model's stored values or blank inputs.
 */
#include "core/varfit.h"

#include <cmath>

#include "core/qvlog.h"
#include "core/variogram.h"
#include "core/varmodels.h"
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

// Appended to the logged range when a rate that is not positive is replaced by a flat model.
constexpr const char* kNegativeSill = " Negative sill fitted; model changed to short-range nugget-to-sill model";

double numberOr0(const std::string& t) {
    double v = 0.0;
    // Text that does not parse gives 0 instead of failing.
    return rtl::parseReal(t, v) ? v : 0.0;
}

// An estimate as the report shows it (fixed, 8 decimals), without its blanks.
std::string estimateText(double b) { return rtl::trim(rtl::fmtFixed64(b, 17, 8)); }

// The model's estimates: the driver's at full precision; when one of them is no finite number,
// all three as the report shows them.
std::array<double, 3> estimates(const duiexpfit::Result& r) {
    // A single non-finite estimate makes all three be read back from their report text, so a NaN
    // or infinity becomes whatever that text parses to, or 0.
    std::array<double, 3> b = r.B;
    bool finite = true;
    for (const double v : b) finite = finite && std::isfinite(v);
    if (!finite)
        for (double& v : b) v = numberOr0(estimateText(v));
    return b;
}

// What the optimiser's error code means for the user.
std::string optimiserFailure(int32_t code) {
    switch (code) {
        case utypes::OPTSING:  // also MATSING: a weight of 0
            return "the least-squares system became singular; these lags do not determine nugget, sill part "
                   "and range";
        case utypes::OPTNONCONV:
            return "the fit did not converge";
        case utypes::OPTBIGLAMBDA:
            return "the fit found no step that lowers the misfit";
        case utypes::MATERRDIM:
            return "too few lags with pairs for the parameters to fit";
        case utypes::NLNULLPAR:
            return "no start values were found";
        default:
            return "the fit ended with error code " + std::to_string(code);
    }
}

// Why the driver gave no usable fit.
std::string driverFailure(const duiexpfit::Result& r, const std::string& report) {
    // Code 1 means the driver itself stopped. Code 0 with a fitCode means the optimiser failed.
    // Any other nonzero code means no report was written.
    if (r.code == 1)
        return "the fit driver stopped with an error" + (r.message.empty() ? std::string() : ": " + r.message);
    if (r.code == 0 && r.fitCode != 0) return optimiserFailure(r.fitCode) + " (see " + report + ")";
    if (r.code != 0) return "the fit driver wrote no report " + report;
    return "the fit driver reported an error (see " + report + ")";
}

// The failure as logged and shown; the batch run shows it under its own message. A lag span past
// half of grid 1's shorter side (the criterion marked red) is named as a likely cause.
FitOutcome failed(const Session& session, const Grids& grids, VariogramState& s, const std::string& why,
                  ui::Status& status, ui::Services& services) {
    s.FITERROR = true;
    s.REDOFIT = false;
    s.FITFAILURE = "Variogram fit " + s.SESSIESTR + " failed: " + why + ".";
    // The hint uses grid 1's lag-span criterion and is added only when that grid has rows, columns
    // and a cell size to measure.
    const AUXGRIDREC& g1 = grids.AUXGRIDDATA[1];
    const CriteriumLabel span = criterium(g1, s.NOLAGS, static_cast<double>(s.LAGWIDTH));
    if (g1.NCOLS > 0 && g1.NROWS > 0 && g1.CELLSIZE > 0.0f && span.color == clRed)
        s.FITFAILURE += "\r\nLag span " + span.caption + ": try fewer or shorter lags.";
    ADDLOG("Variogram fit " + s.SESSIESTR + " failed: " + why);
    status.status("fit failed");
    // In batch mode the failure is kept only in FITFAILURE and the log, so no dialog interrupts
    // the run.
    if (!session.BATCHMODE) services.showWarning(s.FITFAILURE);
    return FitOutcome{};
}

}  // namespace

void writeFitInput(const VariogramState& s, const std::string& fileName, const FitSettings& f, float& sum1,
                   float& sum2) {
    // Only lags with pairs become rows, and their count is needed in the header before any row is
    // written.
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
        // The sums cover every lag, empty ones included. They give the mean semivariance, weighted
        // by pair counts when weighted, which serves as a flat nugget if the fit yields no
        // positive rate.
        sum1 = 0.0f;
        sum2 = 0.0f;
        for (int32_t k = 1; k <= s.NOLAGS; ++k) {
            const float dist = s.VARIOGRAM(1, k), n = s.VARIOGRAM(2, k), sv = s.VARIOGRAM(3, k);
            // The draw is taken before the empty-lag skip, so the random sequence advances once
            // per lag whatever the lag holds.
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
                // The weight is 1 over the pair count rounded half to even; for example, 2.5 pairs
                // round to 2 and give 0.5.
                row += rtl::fmtF64(1.0 / static_cast<double>(rtl::roundHalfEven(n)));
            } else {
                // Unweighted rows get a weight of 1 with a tiny jitter; for example, u = 0.8 gives
                // 1 + 0.3 × 0.00001 = 1.000003.
                const float um = u - 0.5f;
                row += rtl::fmtF32(static_cast<float>(1.0 + static_cast<double>(um) * 0.00001));
            }
            out.writeln(row);
        }
        out.close();
    });
}

FitOutcome fitVariogram(const Session& session, const Grids& grids, VariogramState& s, const FitSettings& f,
                        QImage& plot, ui::Status& status, ui::Services& services, const FitDriver& driver) {
    // Each fit gets a new session number, so its input and report files do not replace those of an
    // earlier fit.
    ++s.SESSIE;
    s.SESSIESTR = std::to_string(s.SESSIE);
    const std::string input = "iexp" + s.SESSIESTR + ".txt";
    const std::string report = "iexp" + s.SESSIESTR + ".out";
    duiexpfit::Settings settings;
    settings.INFNAME = input;
    settings.GAUSSMODEL = f.gauss;
    settings.MODEL.IEXPO_CONSTERM = f.fitNugget;
    float sum1 = 0.0f, sum2 = 0.0f;
    writeFitInput(s, input, f, sum1, sum2);

    rtl::deleteFile(report);  // no report of an earlier run stays under this fit's name
    s.FITFAILURE.clear();
    // A driver that is passed in takes the place of duiexpfit::run.
    const duiexpfit::Result run = driver ? driver(settings) : duiexpfit::run(settings);
    if (run.code != -1) s.FITERROR = run.FITERROR;  // a missing or empty input leaves the flag
    ADDLOG("Inputfile variogram regression (lag+experimental semivariance) in " + input);
    ADDLOG("Outputfile variogram regression in " + report);

    // The pair check comes after the run, so the input file and the log lines exist even when no
    // lag holds a pair.
    bool pairs = false;
    for (int32_t k = 1; k <= s.NOLAGS; ++k) pairs = pairs || s.VARIOGRAM(2, k) > 0.0f;
    if (!pairs) return failed(session, grids, s, "no lag holds a pair of points", status, services);
    if (run.code != 0 || run.FITERROR) return failed(session, grids, s, driverFailure(run, report), status, services);

    FitOutcome r;
    const std::array<double, 3> b = estimates(run);
    // The texts shown are made from the driver's own estimates, not from the values read back.
    r.ymin = estimateText(run.B[0]);
    r.a = estimateText(run.B[1]);

    float fitYmin = static_cast<float>(b[0]), fitA = static_cast<float>(b[1]), fitK = static_cast<float>(b[2]);
    // A rate that is not positive, or is NaN, gives no range. The model turns flat: the nugget is
    // the mean semivariance, the sill part is 0, and the rate is the lag span over 1000; for
    // example, 20 lags of width 50 give k = 1.
    if (!(fitK > 0.0f)) {
        // Written as a negated comparison so that a NaN sum also fails.
        if (!(sum2 != 0.0f))
            return failed(session, grids, s, "no positive rate was fitted and there is no lag", status, services);
        r.remark = kNegativeSill;
        fitYmin = sum1 / sum2;
        fitA = 0.0f;
        fitK = static_cast<float>(s.NOLAGS) * s.LAGWIDTH / 1000.0f;
        if (!(fitK > 0.0f))
            return failed(session, grids, s, "no positive rate was fitted and the lag span is 0", status, services);
    }
    s.FIT_YMIN = fitYmin;
    s.FIT_A = fitA;
    s.FIT_K = fitK;
    const VariogramModelType& type = variogramModel(f.gauss ? VariogramModel::Gaussian : VariogramModel::Exponential);
    // The range follows from the rate: 1/k for the exponential model and 1/√k for the gaussian;
    // for example, k = 0.04 gives R = 25 or 5.
    const float R = f.gauss ? 1.0f / std::sqrt(s.FIT_K) : 1.0f / s.FIT_K;
    // The values go into the member fields named by the model type, so each model keeps its own
    // last fit for modelChoice.
    s.*type.ymin = s.FIT_YMIN;
    s.*type.a = s.FIT_A;
    s.*type.r = R;
    r.range = rtl::fmtF32(R);

    // drawn on the lags computed, whatever the lag-size edit shows now
    DRAWFITTEDVARIOGRAM(session, s, plot, s.MAXLAG, static_cast<double>(s.LAGWIDTH), f.gauss, status, services);
    r.fitted = true;
    return r;
}

void logFit(const Session& session, VariogramState& s, const FitOutcome& r, const std::string& typeName,
            const std::array<std::string, 3>& captions, ui::Services& services) {
    ADDLOG("");
    ADDLOG("Fitted variogram: " + typeName);
    ADDLOG(captions[0] + " = " + r.ymin);
    ADDLOG(captions[1] + " = " + r.a);
    ADDLOG(captions[2] + " = " + r.range + r.remark);
    // A negative nugget or sill part sets REDOFIT, and a later logged fit without negatives clears
    // it.
    if (s.FIT_YMIN < 0.0f || s.FIT_A < 0.0f) {
        if (!session.BATCHMODE)
            services.showWarning("Warning: This variogram is not positive definite.\r\nSet Nugget to 0 and re-fit!");
        ADDLOG("Warning: This variogram is not positive definite.");
        ADDLOG("Set Nugget to 0 and re-fit!");
        s.REDOFIT = true;
    } else {
        s.REDOFIT = false;
    }
}

ModelChoice modelChoice(const VariogramState& s, int item) {
    ModelChoice c;
    const VariogramModelType* t = variogramModelOfItem(item);
    // An item with no model type gives an empty choice.
    if (!t) return c;
    c.formula = t->formula;
    if (t->fitted) {
        // Fitted model types show the stored state values to 15 digits; the others ask for all
        // three values by hand.
        auto value = [&s](float VariogramState::*v) { return rtl::fmtF32(s.*v, 15); };
        c.values = {value(t->ymin), value(t->a), value(t->r)};
        c.labels = {"Nugget C0 (last fitted or default)", "(Sill-C0) (last fitted or default)",
                    "\"Range\" R (last fitted or default)"};
    } else {  // never fitted: asked for by hand
        c.values = {"insert value", "insert value", "insert value"};
        c.labels = {"Nugget C0 (user input)", "(Sill-C0) (user input)", "\"Range\" R (user input)"};
    }
    return c;
}

}  // namespace untmain
