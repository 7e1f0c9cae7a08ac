// bk3d.par with its data: the parameter file, then after each line "%%" the data file
// "data.dat", the jackknife file "xvk.dat" and the drift file "extdrift.dat". The parameters are
// read (with the data); a small grid is kriged too.
#include <new>

#include "fuzz.h"
#include "kriginghost.h"
#include "kriging/engine.h"
#include "rtl/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("bk3d.par", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("data.dat", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("xvk.dat", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("extdrift.dat", rest);
    fuzz::QuietHost host;
    untbk3d::Engine e(host);
    try {
        e.READPARM();
        if (static_cast<int64_t>(e.NX) * e.NY * e.NZ <= 400 && e.NDMAX <= 64) e.BK3D();
    } catch (const untbk3d::StopRun&) {
    } catch (const rtl::RunError&) {
    }
    e.releaseVectors();
    return 0;
}
