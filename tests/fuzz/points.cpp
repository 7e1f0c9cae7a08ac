// Point import: separator guess, split and checks of the point file's lines.
#include "core/pointimport.h"
#include "fuzz.h"
#include "rtl/error.h"
#include "rtl/textio.h"

// Runs a fuzzed points.csv through the import steps in order: read lines, guess a separator, check
// fixed entries (header 1, columns 1 to 3), reject oversize files, split, then prepare. The
// shared-places note runs only when preparing reports nothing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    fuzz::writeFile("points.csv", std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::Quiet q;
    try {
        const std::vector<std::string> lines = rtl::readAllLines("points.csv");
        const auto guess = untmain::guessSeparator(lines);
        untmain::SplitEntries e;
        // With no separator guessed, a semicolon is used.
        e.sep = guess ? std::string(1, *guess) : std::string(";");
        e.header = "1";
        e.colX = "1";
        e.colY = "2";
        e.colZ = "3";
        int32_t header = 0;
        std::array<int32_t, 3> cols{};
        // A non-empty text from either check is a refusal and ends the run before splitting.
        if (!untmain::checkSplitEntries(e, header, cols).empty()) return 0;
        if (!untmain::tooManyPoints(lines, header, "points.csv").empty()) return 0;
        const untmain::PointTable t = untmain::splitPointLines(lines, e.sep, header, cols, q);
        untmain::PreparedPoints p;
        if (untmain::preparePoints(t, p).empty()) untmain::sharedPlacesNote(t, p);
    } catch (const rtl::RunError&) {
    }
    return 0;
}
