// regdrv FILE: one run of the multiple-regression driver on FILE, set up as the main window
// sets it (constant term, no messages, unweighted). Exit status: 0 report written, 1 fit
// refused, 2 input missing, unreadable or malformed (reason on stderr).
#include <cstdio>
#include <exception>

#include "regression/DRegmult.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: regdrv FILE\n");
        return 2;
    }
    DRegmult::INFNAME = argv[1];
    DRegmult::PARAMI = 1;
    DRegmult::INTERACTIEF = false;
    DRegmult::VARIANCEMODEL = 0;
    try {
        const int32_t rc = DRegmult::MAIN();
        if (rc == DRegmult::RUN_OK) return 0;
        std::fprintf(stderr, "%s\n", DRegmult::LASTERROR.c_str());
        return rc == DRegmult::RUN_INPUT_ERROR ? 2 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
