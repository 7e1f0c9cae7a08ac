// The regression driver's input file, weighted and unweighted, report kept as text.
#include "fuzz.h"
#include "regression/DRegmult.h"
#include "rtl/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    if (size < 1) return 0;
    DRegmult::INFNAME = "g01-unw.dat";
    DRegmult::INTEXT.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (DRegmult::INTEXT.empty()) DRegmult::INTEXT = " ";  // an empty text means: read the file
    DRegmult::REPORTTOTEXT = true;
    DRegmult::PARAMI = data[0] & 1;
    DRegmult::INTERACTIEF = false;
    DRegmult::VARIANCEMODEL = (data[0] >> 1) % 6;
    try {
        DRegmult::MAIN();
    } catch (const rtl::RunError&) {
    }
    DRegmult::INTEXT.clear();
    return 0;
}
