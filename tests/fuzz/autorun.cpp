// The batch run's autorun.txt.
#include "core/batch.h"
#include "fuzz.h"
#include "rtl/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::enterWorkDir();
    fuzz::writeFile("autorun.txt", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        // Malformed autorun text stops with rtl::RunError, caught so the input ends quietly; other
        // exceptions still reach the fuzzer.
        untmain::readAutorun("autorun.txt");
    } catch (const rtl::RunError&) {
    }
    return 0;
}
