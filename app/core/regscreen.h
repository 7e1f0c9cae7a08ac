#pragma once
// Fast Cp screen of step 3a: the models that surely fail Mallows' Cp, found from their residual
// sums of squares without fitting them. Every other model (those that pass, those too close to
// the threshold for the bound to decide, collinear or ill-conditioned ones) is fitted as before,
// so the reports, the selection and the log are those of fitting every model.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace untmain {

// The values of the point table as the driver reads them.
struct ScreenData {
    int32_t points = 0;               // points 1..points
    int32_t maps = 0;                 // maps 1..maps
    size_t stride = 0;                // values per point: target, then maps 1..maps
    const double* values = nullptr;   // [(i - 1) * stride + k]
    const uint8_t* readable = nullptr;  // the same cells: the text reads as a number
    const uint32_t* bad = nullptr;    // [i - 1]: bit k when map k has no data at point i, plus unusable
    uint32_t unusable = 0;            // the bit of a point that no model can use
};

// The residual standard deviation as the selection reads it back from a report: the text of the
// driver (8 decimals) as a 32-bit number.
float reportResidualError(double s, std::string& text);

// Whether a model of n observations and p coefficients with residual standard deviation s fails
// the screen against sigma2, exactly as the selection computes it from the report.
bool failsCp(double s, int32_t n, int32_t p, float sigma2, float cpcrit, std::string& text);

// Per model (index maps >> 1, bit k of maps for map k): 1 when it surely fails the screen and
// the driver would fit it with full rank. Empty when the data allow no decision at all. goOn is
// asked on the calling thread with the number of models screened so far: at the start, every few
// thousand models (also inside the larger parts of the work) and with all of them at the end;
// false ends the screen with an empty result.
std::vector<uint8_t> surelyFailing(const ScreenData& data, float sigma2, float cpcrit, int threads,
                                   const std::function<bool(int64_t screened)>& goOn = {});

}  // namespace untmain
