// The number scanner on raw bytes, with nothing readable past the end of the input.
#include <cstring>
#include <memory>

#include "rtl/error.h"
#include "rtl/numtext.h"
#include "rtl/textio.h"

// Feeds the same raw bytes to the number parsers in three ways: whole-range parses, a token loop
// with narrowing to float and int32, then a text reader until end of file. A RunError from the
// reader ends that last pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The buffer holds exactly size bytes, or one when the input is empty, so the end pointer is
    // never past the allocation.
    std::unique_ptr<char[]> buf(new char[size ? size : 1]);
    if (size) std::memcpy(buf.get(), data, size);
    const char* b = buf.get();
    const char* e = b + size;
    double v;
    rtl::parseReal(b, e, v);
    int64_t i;
    rtl::parseInt(b, e, i);
    for (const char* p = b; p < e;) {
        while (p < e && static_cast<unsigned char>(*p) <= ' ') ++p;
        if (p == e) break;
        // scanRealSci10 takes no end pointer, so it is only called when at least 17 bytes remain.
        if (e - p >= 17) rtl::scanRealSci10(p, v);
        const char* q = rtl::scanReal(p, e, v);
        // A null result means no number starts here; the loop then skips the token up to the next
        // blank.
        if (q) {
            float f;
            rtl::toFloat32(v, f);
            int32_t n;
            rtl::toInt32(v, n);
            p = q;
        } else {
            while (p < e && static_cast<unsigned char>(*p) > ' ') ++p;
        }
    }
    rtl::TextReader r;
    r.openText(std::string(b, size), "numbers");
    try {
        while (!r.seekEof()) {
            r.readFloat();
            r.readInt32();
        }
    } catch (const rtl::RunError& err) {
        err.message();
    }
    return 0;
}
