// Report readers: a regression report or ThisOne.out as the selection, bestfit.txt and the
// regression map read it.
#include "core/gridimport.h"
#include "core/regmap.h"
#include "core/reportfile.h"
#include "core/selection.h"
#include "fuzz.h"
#include "rtl/error.h"

// Writes the input as ThisOne.out and reads it three ways: report numbers, writing bestfit.txt,
// and the chosen model into a state holding two small grids. Each read has its own try, so a
// RunError in one does not skip the others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    fuzz::writeFile("ThisOne.out", std::string_view(reinterpret_cast<const char*>(data), size));
    // The static initialiser writes the two 2 x 2 grids on the first run only.
    static const bool grids = [] {
        fuzz::writeFile("g1.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n3 4\n");
        fuzz::writeFile("g2.asc", "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n5 6\n7 8\n");
        return true;
    }();
    (void)grids;
    fuzz::Quiet q;
    static untmain::State s;  // large: made once, reset per run
    // The shared state is reset before the grids are added again.
    untmain::INIT(s);
    untmain::addGrid(s, "g1.asc", q);
    untmain::addGrid(s, "g2.asc", q);
    try {
        untmain::ReportFile r("ThisOne.out");
        untmain::readReportNumbers(r);
    } catch (const rtl::RunError&) {
    }
    try {
        untmain::writeBestFit("ThisOne.out");
    } catch (const rtl::RunError&) {
    }
    try {
        untmain::readChosenModel(s, s, "ThisOne.out");
    } catch (const rtl::RunError&) {
    }
    return 0;
}
