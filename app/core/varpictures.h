#pragma once
// Pictures of the semivariogram: the experimental one with its legend ("ExpSV.bmp",
// "legend-ExpSV.bmp") and the one with the fitted model ("FittedSV" + fit number + ".bmp").
#include <cstdint>
#include <string>

#include <QImage>

#include "core/services.h"
#include "core/workflow.h"

namespace untmain {

inline constexpr int VARPICTUREW = 400, VARPICTUREH = 400;
inline constexpr int LEGENDW = 160, LEGENDH = 140;

// Tick step of an axis with range m (at least 1); 0 when m is not above 0.
int64_t axisStep(float m);
// Text of a tick value: the shorter of the integer and the shortened two-digit scientific form.
std::string tickLabel(int64_t t);

// The experimental picture on plot (400 x 400) and its legend (160 x 140); sets the nine default
// model parameters; reads the pair file fn for the point cloud when pointCloud is set; saves and
// logs both pictures. lagSize is the lag-size edit's value. An axis without range is drawn with
// range 1 after a message.
void DRAWVARIOGRAM(const Session& session, const PointsState& points, VariogramState& variogram, QImage& plot,
                   QImage& legend, const std::string& fn, float maxlag, double lagSize, bool pointCloud,
                   ui::Status& status, ui::Services& services);

// The picture with the lag circles and the curve of FIT_YMIN, FIT_A, FIT_K (Gaussian when
// gauss); saved as "FittedSV" + SESSIESTR + ".bmp" and logged.
void DRAWFITTEDVARIOGRAM(const Session& session, const VariogramState& variogram, QImage& plot, float maxlag,
                         double lagSize, bool gauss, ui::Status& status, ui::Services& services);

}  // namespace untmain
