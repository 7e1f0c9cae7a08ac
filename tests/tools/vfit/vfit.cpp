// vfit [--gauss] [--nonugget] FILE: one variogram fit of FILE in the current folder, set up as
// the main window sets it up; prints the failure flag as FITERROR=0, 1 or unchanged.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "curvefit/duiexpfit.h"

int main(int argc, char** argv) {
    bool gauss = false, nugget = true;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gauss") == 0)
            gauss = true;
        else if (std::strcmp(argv[i], "--nonugget") == 0)
            nugget = false;
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            file = nullptr, i = argc;
    }
    if (!file) {
        std::fprintf(stderr, "usage: vfit [--gauss] [--nonugget] FILE\n");
        return 2;
    }

    std::optional<bool> fitError;
    duiexpfit::setFitErrorHook([&](bool v) { fitError = v; });
    duiexpfit::GAUSSMODEL = gauss;
    duiexpfit::WEIGHTEDREGRESSION = true;
    duiexpfit::MODEL.IEXPO_CONSTERM = nugget;
    duiexpfit::INFNAME = file;
    duiexpfit::MAIN();

    std::printf("FITERROR=%s\n", !fitError ? "unchanged" : *fitError ? "1" : "0");
    return 0;
}
