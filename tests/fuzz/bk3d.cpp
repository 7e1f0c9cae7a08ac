// bk3d.par with its data: the parameter file, then after each line "%%" the data file
// "data.dat", the jackknife file "xvk.dat" and the drift file "extdrift.dat". The parameters are
// read (with the data); a small grid is kriged too.
#include <new>

#include "fuzz.h"
#include "tests/support/quiethost.h"
#include "kriging/engine.h"
#include "rtl/error.h"

namespace {

// The run writes only inside the fuzzer's own folder, whatever names the input holds.
bool inWorkDir(const std::string& name) { return name.find('/') == std::string::npos && name != ".." && name != "."; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile("bk3d.par", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("data.dat", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("xvk.dat", fuzz::cut(rest, "\n%%\n"));
    fuzz::writeFile("extdrift.dat", rest);
    testsupport::QuietHost host;
    untbk3d::Engine e(host);
    try {
        e.READPARM();
        int64_t nodes = 0;  // a cross-validation run leaves the grid's counts unchecked: no overflow here
        if (!__builtin_mul_overflow(static_cast<int64_t>(e.NX) * e.NY, static_cast<int64_t>(e.NZ), &nodes) && nodes <= 400 &&
            e.NDMAX <= 64 && inWorkDir(e.outfl) && inWorkDir(e.dbgfl))
            e.BK3D();
    } catch (const untbk3d::StopRun&) {
    } catch (const rtl::RunError&) {
    }
    e.releaseVectors();
    e.discardOutputs();
    return 0;
}
