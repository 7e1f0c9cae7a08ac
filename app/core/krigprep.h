#pragma once
// Kriging preparation: the variogram model typed in step 5, the residual data files for the
// engine and its parameter file "bk3d.par" for ordinary block kriging of grid 1's grid.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/workflow.h"

namespace untmain {

inline constexpr const char* BK3DPARFILENAME = "bk3d.par";
inline constexpr int32_t MAXKRIGDATA = 8190;  // the engine's data capacity

// Step 5's model: an item of cmbbxVariogramType (kVariogramModels); texts of edtYMIN, edtA, edtR.
// Converts the texts into that type's nugget, sill part and R (EXP_/GAU_/SPH_), sets IT1,
// NUGGET, CC1 and AA1, and is false when some text is no number (or the item is none of the
// three). The values converted stay stored either way.
bool readModel(VariogramState& variogram, KrigingModelState& model, int item,
               const std::array<std::string, 3>& texts);

// Why the three texts of step 5 give no model ("" when they may): a text that is no number
// ("Invalid numbers entered for variogram parameters"), or a number that a 32-bit float cannot
// hold: too large, or not 0 but so small that it would be 0.
std::string modelTextRefusal(const std::array<std::string, 3>& texts);

// Why the model that readModel stored cannot be kriged ("" when it can): a negative nugget or
// sill part (not positive definite), a nugget and a sill part both 0 (no variance), or a range
// of 0 or less. Said before any file is written.
std::string modelRefusal(const KrigingModelState& model);

// Why the kriging could not read the numbers of "bk3d.par" written for this model ("" when it
// can): a search radius or range beyond the 32-bit numbers it reads, or a search radius below its
// smallest (1e-6). Asked after modelRefusal and prepRefusal, before any file is written.
std::string parameterRefusal(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                             const KrigingModelState& model);

// Why the residual points cannot be prepared for kriging ("" when they can): no point with a
// residual, more than the engine can take, or a grid without area.
std::string prepRefusal(const Grids& grids, const PointsState& points);

// The points with a residual that share a place (the same X and Y) with another such point.
int32_t pointsSharingAPlace(const Grids& grids, const PointsState& points);

// Writes "residuals_GeoEAS.txt" (with its five header lines) and "residuals_GeoEASs.txt": the
// points whose residual is not grid 1's no-data value, each moved by a small jitter (three draws
// of the process-wide generator per point). The jitter works on a copy kept in the state: as long
// as the points and the cell size stay the same, another press writes the same rows without
// drawing again. Sets MINRES and MAXRES (before the jitter). Returns the number of rows.
int32_t writeGeoEas(const Grids& grids, const PointsState& points, KrigingModelState& model);

// The 29 lines of "bk3d.par" for data file fn (ordinary block kriging of grid 1's grid with the
// structure IT1, NUGGET, CC1, AA1; the range fields hold the engine's range for the window's R).
std::vector<std::string> bk3dParLines(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                                      const KrigingModelState& model, const std::string& fn);

// Writes "bk3d.par" (CR LF) and returns its lines.
std::vector<std::string> CREATEBK3DFILE(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                                        const KrigingModelState& model, const std::string& fn);

// Whether the lines of the parameter memo differ from "bk3d.par", the file the kriging reads
// (empty lines at the end of either aside). An empty memo shows no file and differs from none;
// a memo without "bk3d.par" differs.
bool parameterMemoDiffers(const std::vector<std::string>& memo);

// The search radius: the model part (6R, sqrt(12)R or 2R by IT1, kVariogramModels) or the data-density part,
// whichever is larger.
float searchRadius(const Grids& grids, const PointsState& points, const VariogramState& variogram,
                   const KrigingModelState& model);

// The engine's range a for the window's R: exp(-3h/a) for exp(-h/R), exp(-3(h/a)^2) for
// exp(-(h/R)^2); the spherical range as it is.
float engineRange(int32_t it, float r);

// A number field of "bk3d.par": v:w:d when that text reads back to v as a 32-bit float, else the
// shortest text that does, right-aligned in w.
std::string parNumber(float v, int w, int d);

}  // namespace untmain
