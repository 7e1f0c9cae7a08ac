#pragma once
// Distribution plot of a point file: empirical CPDF of z against a normal curve with the same
// mean and standard deviation.
#include <array>
#include <cstdint>
#include <string>

#include <QImage>

#include "core/workflow.h"

namespace untmain {

// z values, 1-based: entry 0 unused.
using LIST = std::array<float, MAXNODATA + 1>;

// Sorts entries first..last ascending in place (middle element as pivot).
void QUICKSORT(LIST& values, int32_t first, int32_t last);

// Draws the plot of the file's lines "x y z" on the image and returns the number of lines read,
// which the window keeps as NRDATA. A target of -999 is counted but left out of the statistics
// and the curves; at most MAXNODATA lines are read. Missing file: RunError("File not found");
// empty file or bad number: RunError("Invalid input"). The caller saves the picture.
int32_t DRAWIMAGE(QImage& image, const std::string& fileName);

}  // namespace untmain
