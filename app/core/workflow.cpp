/*
 * Checks and sizes the cell arrays, and resets the shared analysis state to an empty start. The
 * window's own reset calls INIT before any step runs.
 */
#include "core/workflow.h"

#include <algorithm>
#include <string>

#include "rtl/error.h"

namespace untmain {

void CellArray::resize(int32_t ncols, int32_t nrows) {
    // Negative or over-MAXDIM sizes fail before any member changes, so a refused resize leaves the
    // old grid and its values intact. 8000 x 8000 is the largest size accepted.
    if (ncols < 0 || nrows < 0 || ncols > MAXDIM || nrows > MAXDIM)
        rtl::fail("Grid of " + std::to_string(ncols) + " x " + std::to_string(nrows) +
                  " cells exceeds " + std::to_string(MAXDIM) + " x " + std::to_string(MAXDIM));
    cols_ = ncols;
    rows_ = nrows;
    // assign replaces every value, so a resize to the same size still clears the grid to zeros.
    v_.assign(static_cast<size_t>(ncols) * static_cast<size_t>(nrows), 0.0f);
}

void INIT(State& s) {
    s.NOAUX = 0;
    s.SESSIE = 0;
    s.BATCHMODE = false;
    s.ALLDATA.clear();
    s.VARDATA.clear();
    s.LAGS.clear();
    s.VARIOGRAM.clear();
    s.BESTCOEF.fill(0.0f);
    // Only slots 1..MAXNOAUX are reset here. Entry 0 of each slot array is not touched.
    for (int slot = 1; slot <= MAXNOAUX; ++slot) {
        s.PARS[slot].clear();
        s.KOLSUSED[slot] = false;
        s.ROWSUSED[slot] = false;
        s.AUXGRIDDATA[slot] = AUXGRIDREC{};
    }
    for (auto& r : s.VARCOV) r.fill(0.0f);
}

}  // namespace untmain
