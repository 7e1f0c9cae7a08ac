// The variogram-fit driver's input file.
#include "curvefit/duiexpfit.h"
#include "fuzz.h"
#include "rtl/error.h"

// Writes all but the first byte to vg.txt and runs the fit driver non-interactively. The first
// byte's low bit picks the Gaussian model, and fit errors go to a hook that ignores them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    if (size < 1) return 0;
    fuzz::writeFile("vg.txt", std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    duiexpfit::INFNAME = "vg.txt";
    duiexpfit::GAUSSMODEL = data[0] & 1;
    duiexpfit::INTERACTIEF = false;
    duiexpfit::setFitErrorHook([](bool) {});
    duiexpfit::MAIN();
    return 0;
}
