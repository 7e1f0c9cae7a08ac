#pragma once
// Scattergram of observed against fitted values of the chosen regression model.
#include <string>

#include <QImage>

namespace untmain {

inline constexpr const char* BESTFITBMP = "BestFit.bmp";

// Reads the pairs "observed fitted" of fileName (at most MAXNODATA), draws them on the image,
// saves it as "BestFit.bmp" in the working folder and returns the line for the log.
// Missing file: RunError("File not found"); empty file or bad number: RunError("Invalid input").
std::string DRAWFIT(QImage& IMG, const std::string& FN);

}  // namespace untmain
