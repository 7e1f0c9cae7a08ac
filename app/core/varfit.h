#pragma once
// Fit of the variogram model to the experimental semivariogram through the variogram-fit driver,
// the model offered to step 5, and the texts of step 5's model choice.
#include <array>
#include <functional>
#include <string>

#include <QImage>

#include "core/services.h"
#include "core/workflow.h"
#include "curvefit/duiexpfit.h"

namespace untmain {

// The fit's choices as set in the three radio groups.
struct FitSettings {
    bool gauss = false;      // "Gaussian" (else "Exponential")
    bool weighted = true;    // "Weighted by point pairs" (else "Unweighted")
    bool fitNugget = true;   // "Fit nugget" (else "Nugget=0")
};

// Writes the fit input file: title, "lag", "semivariance", the row count + " lags.", one row
// per lag with pairs. Draws one number of the process-wide generator per lag, empty or not.
// sum1/sum2 receive the fallback's pair-weighted (weighted) or plain (unweighted) sums.
void writeFitInput(const VariogramState& variogram, const std::string& fileName, const FitSettings& f, float& sum1,
                   float& sum2);

// What a fit gives the window and its log.
struct FitOutcome {
    bool fitted = false;   // false: the driver failed; the model was kept
    std::string ymin, a;   // estimate texts as the report shows them
    std::string range;     // R in the 32-bit default text
    std::string remark;    // the fallback's remark, or empty
};

// The variogram-fit driver: one run from its settings (duiexpfit::run, or a stand-in in tests).
using FitDriver = std::function<duiexpfit::Result(const duiexpfit::Settings&)>;

// One fit: counter, input file, driver run, estimates at full precision, R and the fallback, the
// fitted picture on plot (drawn on the lags of LAGWIDTH). A fit that gives no model sets FITERROR
// and FITFAILURE (its cause, with the lag span when that is marked red), logs it, shows "fit
// failed" in the status and, outside the batch run, shows FITFAILURE as a warning.
FitOutcome fitVariogram(const Session& session, const Grids& grids, VariogramState& variogram, const FitSettings& f,
                        QImage& plot, ui::Status& status, ui::Services& services, const FitDriver& driver = {});

// The log lines of a fit and the warning on a negative nugget or sill part; sets REDOFIT.
// typeName: "Exponential" or "Gaussian"; captions: the current captions of the three labels.
void logFit(const Session& session, VariogramState& variogram, const FitOutcome& r, const std::string& typeName,
            const std::array<std::string, 3>& captions, ui::Services& services);

// Step 5's texts for an item of cmbbxVariogramType (kVariogramModels); all empty for no item.
struct ModelChoice {
    std::string formula;
    std::array<std::string, 3> values;  // nugget, sill part, R
    std::array<std::string, 3> labels;
};
ModelChoice modelChoice(const VariogramState& variogram, int item);

}  // namespace untmain
