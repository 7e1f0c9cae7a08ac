#include "rtl/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "rtl/error.h"

namespace rtl {
namespace {

using u128 = unsigned __int128;

// 10^i for i = 0..38 as 128-bit integers.
struct Pow10Table {
    u128 v[39];
    constexpr Pow10Table() : v() {
        v[0] = 1;
        for (int i = 1; i < 39; ++i) v[i] = v[i - 1] * 10;
    }
};
constexpr Pow10Table kPow10;

inline u128 divRoundHalfEven(u128 num, u128 den) {
    u128 q = num / den, r = num % den;
    u128 twice = r * 2;
    if (twice > den || (twice == den && (q & 1))) ++q;
    return q;
}

// Upper bound of the bit length of 10^i.
inline int pow10Bits(int i) { return (i * 3322 + 999) / 1000; }

// N = m * 2^k * 10^(sig-1-e) rounded half to even, with e adjusted until N has sig digits; exact
// 128-bit integer arithmetic. False when an intermediate would not fit (the caller then takes the
// general path). m has at most mbits bits.
bool exactDigits(uint64_t m, int mbits, int k, int sig, int e, uint64_t& n, int& e10) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int sc = sig - 1 - e;
        u128 q;
        if (sc >= 0) {
            if (sc > 38 || mbits + pow10Bits(sc) > 127) return false;
            const u128 num = static_cast<u128>(m) * kPow10.v[sc];
            if (k >= 0) {
                if (mbits + pow10Bits(sc) + k > 127) return false;
                q = num << k;
            } else {
                const int sh = -k;
                if (sh > 127) return false;
                const u128 mask = (static_cast<u128>(1) << sh) - 1;
                const u128 r = num & mask, half = static_cast<u128>(1) << (sh - 1);
                q = num >> sh;
                if (r > half || (r == half && (q & 1))) ++q;
            }
        } else {
            if (-sc > 38 || k < 0 || mbits + k > 127) return false;
            q = divRoundHalfEven(static_cast<u128>(m) << k, kPow10.v[-sc]);
        }
        if (q >= kPow10.v[sig]) {
            if (q == kPow10.v[sig]) {  // rounded up to the next power of ten
                n = static_cast<uint64_t>(kPow10.v[sig - 1]);
                e10 = e + 1;
                return true;
            }
            ++e;
            continue;
        }
        if (q < kPow10.v[sig - 1]) {
            --e;
            continue;
        }
        n = static_cast<uint64_t>(q);
        e10 = e;
        return true;
    }
    return false;
}

// First guess of the decimal exponent of a value in [2^b, 2^(b+1)).
// floor(b * log10(2)) for |b| <= 1650.
constexpr int decimalExponentGuess(int b) { return (b * 78913) >> 18; }

// exactDigits for 10 digits of a 24-bit m where every product fits 64 bits (values from about
// 1e-3 to 1e10, the usual range of map and distance values); false leaves it to exactDigits.
bool floatDigits10Narrow(uint64_t m, int k, int e, uint64_t& n, int& e10) {
    constexpr uint64_t lo = 1000000000ull, hi = 10000000000ull;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int sc = 9 - e;
        if (sc < 0 || sc > 12) return false;  // 10^12 * 2^24 < 2^64
        const uint64_t num = m * static_cast<uint64_t>(kPow10.v[sc]);
        uint64_t q;
        if (k >= 0) {
            if (k > 63 || (num >> (63 - k)) != 0) return false;
            q = num << k;
        } else {
            const int sh = -k;
            if (sh > 63) return false;
            const uint64_t mask = (1ull << sh) - 1, r = num & mask, half = 1ull << (sh - 1);
            q = num >> sh;
            if (r > half || (r == half && (q & 1))) ++q;
        }
        if (q >= hi) {
            if (q == hi) {
                n = lo;
                e10 = e + 1;
                return true;
            }
            ++e;
            continue;
        }
        if (q < lo) {
            --e;
            continue;
        }
        n = q;
        e10 = e;
        return true;
    }
    return false;
}

// The 10 significant digits of a finite non-zero float, rounded half to even.
bool floatDigits10(float v, uint64_t& n, int& e10) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const uint32_t ex = (bits >> 23) & 0xFF;
    uint64_t m = bits & 0x7FFFFF;
    int k = -149;  // subnormal
    if (ex != 0) {
        m |= 0x800000;
        k = static_cast<int>(ex) - 150;
    }
    const int e = decimalExponentGuess(k + 23);
    return floatDigits10Narrow(m, k, e, n, e10) || exactDigits(m, 24, k, 10, e, n, e10);
}

// Per binary exponent field of a float whose values lie between 1e-3 and 1e9: the decimal exponent
// e0 of its smallest value and the least mantissa (with its hidden bit) of a value >= 10^(e0+1),
// 2^24 when there is none. Other exponents have e0 = kNoDecade.
constexpr int kNoDecade = 99;
struct FloatDecades {
    int8_t e0[256];
    uint32_t next[256];
    constexpr FloatDecades() : e0(), next() {
        for (int ex = 0; ex < 256; ++ex) {
            e0[ex] = kNoDecade;
            next[ex] = 1u << 24;
            const int b = ex - 127, k = ex - 150;  // values m * 2^k in [2^b, 2^(b+1))
            const int e = decimalExponentGuess(b);
            if (ex == 0 || ex == 255 || e < -3 || e > 8) continue;
            e0[ex] = static_cast<int8_t>(e);
            // least m with m * 2^k >= 10^(e+1)
            u128 num = kPow10.v[e + 1 >= 0 ? e + 1 : 0], den = 1;
            if (e + 1 < 0) den = kPow10.v[-(e + 1)];
            if (k >= 0) den <<= k;
            else num <<= -k;
            const u128 m = (num + den - 1) / den;
            if (m < (u128{1} << 24)) next[ex] = static_cast<uint32_t>(m);
        }
    }
};
constexpr FloatDecades kFloatDecades;

// The 17 significant digits of a finite non-zero double, rounded half to even, where the
// magnitude allows exact 128-bit arithmetic (roughly 1e-22 .. 1e38).
bool doubleDigits17(double v, uint64_t& n, int& e10) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    const uint32_t ex = static_cast<uint32_t>((bits >> 52) & 0x7FF);
    if (ex == 0) return false;  // subnormals take the general path
    const uint64_t m = (bits & 0xFFFFFFFFFFFFFull) | (1ull << 52);
    const int k = static_cast<int>(ex) - 1075;
    return exactDigits(m, 53, k, 17, decimalExponentGuess(k + 52), n, e10);
}

// Digits of n (exactly `count` of them) into d.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void putDigits9(char* d, uint32_t n) {  // n < 10^9, 32-bit steps
    for (int i = 7; i >= 1; i -= 2) {
        const uint32_t r = n % 100;
        n /= 100;
        d[i] = kDigitPairs[2 * r];
        d[i + 1] = kDigitPairs[2 * r + 1];
    }
    d[0] = static_cast<char>('0' + n);
}

inline void putDigits(char* d, uint64_t n, int count) {
    int i = count;
    while (i >= 2) {
        const unsigned r = static_cast<unsigned>(n % 100);
        n /= 100;
        i -= 2;
        d[i] = kDigitPairs[2 * r];
        d[i + 1] = kDigitPairs[2 * r + 1];
    }
    if (i == 1) d[0] = static_cast<char>('0' + n % 10);
}

// The 10 digits of n (< 10^10) as d.ddddddddd at b: two halves of five digits each by
// fixed-point multiplication, stored straight into place.
inline void putMantissa10(char* b, uint64_t n) {
    constexpr uint64_t scale = 28147497672ull;  // ceil(2^48 / 10^4)
    constexpr uint64_t mask = (uint64_t{1} << 48) - 1;
    const uint64_t hi = n / 100000, lo = n - hi * 100000;
    uint64_t t = hi * scale, u = lo * scale;
    b[0] = static_cast<char>('0' + (t >> 48));
    b[1] = '.';
    b[6] = static_cast<char>('0' + (u >> 48));
    for (int i = 2; i < 6; i += 2) {
        t = (t & mask) * 100;
        u = (u & mask) * 100;
        std::memcpy(b + i, kDigitPairs + 2 * (t >> 48), 2);
        std::memcpy(b + 5 + i, kDigitPairs + 2 * (u >> 48), 2);
    }
}

// Decimal digits of v rounded half to even to `sig` significant digits: digits[0..sig-1], value =
// 0.d1d2... x 10^(exp10+1), i.e. d1.d2d3... x 10^exp10. v must be finite and non-zero.
struct Digits {
    char d[40];
    int n = 0;
    int exp10 = 0;
};

Digits decimalDigits(double v, int sig) {
    {
        Digits r;
        uint64_t n;
        int e;
        // 32-bit values arrive widened exactly, so the float path sees the same value.
        if ((sig == 10 && floatDigits10(static_cast<float>(v), n, e)) || (sig == 17 && doubleDigits17(v, n, e))) {
            putDigits(r.d, n, sig);
            r.n = sig;
            r.exp10 = e;
            return r;
        }
    }
    char buf[64];
    // Correctly rounded, ties to even, as printf would.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, sig - 1);
    const char* end = res.ptr;
    Digits r;
    const char* p = buf;
    for (; p < end && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9') r.d[r.n++] = *p;
    }
    int e = 0;
    bool eneg = false;
    ++p;
    if (p < end && (*p == '-' || *p == '+')) eneg = *p++ == '-';
    for (; p < end; ++p) e = e * 10 + (*p - '0');
    r.exp10 = eneg ? -e : e;
    return r;
}

// Keep the first `keep` digits, rounding half up on digit keep+1. May carry into a new leading digit.
void roundHalfUp(Digits& g, int keep) {
    if (keep >= g.n) return;  // nothing dropped; callers pad with zeros themselves
    if (keep < 0) {
        g.n = 0;
        return;
    }
    bool up = g.d[keep] >= '5';
    g.n = keep;
    if (!up) return;
    int k = keep - 1;
    while (k >= 0 && g.d[k] == '9') g.d[k--] = '0';
    if (k >= 0) {
        ++g.d[k];
    } else {
        std::memmove(g.d + 1, g.d, static_cast<size_t>(g.n));
        g.d[0] = '1';
        ++g.n;
        ++g.exp10;
    }
}

bool nonFinite(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "Nan";
        return true;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Inf" : "+Inf";
        return true;
    }
    return false;
}

// Scientific form with `shown` significant digits, exponent `expDigits` wide.
void appendSci(std::string& out, double v, int sig, int shown, int expDigits) {
    if (nonFinite(out, v)) return;
    out += std::signbit(v) && v != 0 ? '-' : ' ';
    Digits g;
    if (v == 0) {
        g.n = shown;
        std::memset(g.d, '0', static_cast<size_t>(shown));
        g.exp10 = 0;
    } else {
        g = decimalDigits(v, sig);
        if (shown < sig) roundHalfUp(g, shown);
        if (g.n > shown) g.n = shown;  // a carry adds a trailing zero only
    }
    out += g.d[0];
    out += '.';
    out.append(g.d + 1, static_cast<size_t>(shown - 1));
    out += 'E';
    int e = g.exp10;
    out += e < 0 ? '-' : '+';
    if (e < 0) e = -e;
    char eb[8];
    int k = 0;
    for (int x = e; k < expDigits || x > 0; x /= 10) eb[k++] = static_cast<char>('0' + x % 10);
    while (k > 0) out += eb[--k];
}

std::string sciWidth(double v, int w, int sig, int expDigits) {
    int shown = w - expDigits - 4;
    if (shown > sig) shown = sig;
    if (shown < 2) shown = 2;
    std::string s;
    appendSci(s, v, sig, shown, expDigits);
    return padLeft(s, w);
}

// v:w:d appended to out without temporary strings.
void appendFixed(std::string& out, double v, int w, int d, int sig) {
    if (d < 0) d = 0;
    if (!std::isfinite(v)) {
        std::string s;
        nonFinite(s, v);
        out += padLeft(s, w);
        return;
    }
    const bool neg = v < 0;
    Digits g;
    int intDigits = 1;
    if (v != 0) {
        g = decimalDigits(v, sig);
        roundHalfUp(g, g.exp10 + 1 + d);  // keep the digits before the point and d after it
        intDigits = g.exp10 + 1;          // may have grown by a carry
    }
    auto digit = [&](int pos) { return pos >= 0 && pos < g.n ? g.d[pos] : '0'; };
    const int len = (neg ? 1 : 0) + (intDigits > 0 ? intDigits : 1) + (d > 0 ? d + 1 : 0);
    if (w > len) out.append(static_cast<size_t>(w - len), ' ');
    if (neg) out += '-';
    if (intDigits <= 0) {
        out += '0';
    } else {
        for (int i = 0; i < intDigits; ++i) out += digit(i);
    }
    if (d > 0) {
        out += '.';
        for (int j = 0; j < d; ++j) out += digit(intDigits + j);
    }
}

std::string fixed(double v, int w, int d, int sig) {
    std::string s;
    appendFixed(s, v, w, d, sig);
    return s;
}

}  // namespace

std::string fmtShortest32(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string fmtShortest64(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string padLeft(const std::string& s, int w) {
    if (static_cast<int>(s.size()) >= w) return s;
    return std::string(static_cast<size_t>(w) - s.size(), ' ') + s;
}

char* writeF32(char* out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const uint32_t ex = (bits >> 23) & 0xFF;
    if (const int e0 = kFloatDecades.e0[ex]; e0 != kNoDecade) {
        // Values from 1e-3 to 1e9: one exact rounding in 64 bits at the known decimal exponent.
        const uint64_t m = (bits & 0x7FFFFF) | 0x800000;
        int e = e0 + (m >= kFloatDecades.next[ex] ? 1 : 0);
        const uint64_t num = m * static_cast<uint64_t>(kPow10.v[9 - e]);
        const int k = static_cast<int>(ex) - 150;
        uint64_t q;
        if (k >= 0) {
            q = num << k;
        } else {
            const int sh = -k;
            const uint64_t r = num & ((uint64_t{1} << sh) - 1), half = uint64_t{1} << (sh - 1);
            q = num >> sh;
            q += (static_cast<uint64_t>(r > half) | (static_cast<uint64_t>(r == half) & q)) & 1;  // no branch
        }
        if (q == 10000000000ull) {  // rounded up to the next power of ten
            q = 1000000000ull;
            ++e;
        }
        char* b = out;
        b[0] = bits >> 31 ? '-' : ' ';
        putMantissa10(b + 1, q);
        b[12] = 'E';
        b[13] = e < 0 ? '-' : '+';
        b[14] = '0';
        b[15] = static_cast<char>('0' + (e < 0 ? -e : e));
        return out + 16;
    }
    uint64_t n;
    int e;
    if (!std::isfinite(v) || v == 0 || !floatDigits10(v, n, e)) {
        std::string s;
        appendSci(s, static_cast<double>(v), 10, 10, 2);
        std::memcpy(out, s.data(), s.size());
        return out + s.size();
    }
    char* b = out;
    b[0] = std::signbit(v) ? '-' : ' ';
    putDigits9(b + 3, static_cast<uint32_t>(n % 1000000000ull));
    b[1] = static_cast<char>('0' + n / 1000000000ull);
    b[2] = '.';
    b[12] = 'E';
    b[13] = e < 0 ? '-' : '+';
    int a = e < 0 ? -e : e;
    b[14] = static_cast<char>('0' + a / 10);
    b[15] = static_cast<char>('0' + a % 10);
    return out + 16;
}

void appendF32(std::string& out, float v) {
    char b[24];
    out.append(b, static_cast<size_t>(writeF32(b, v) - b));
}

void appendF64(std::string& out, double v) {
    uint64_t n;
    int e;
    if (!std::isfinite(v) || v == 0 || !doubleDigits17(v, n, e)) {
        appendSci(out, v, 17, 17, 3);
        return;
    }
    char b[24];
    b[0] = std::signbit(v) ? '-' : ' ';
    putDigits(b + 3, n % 10000000000000000ull, 16);
    b[1] = static_cast<char>('0' + n / 10000000000000000ull);
    b[2] = '.';
    b[19] = 'E';
    b[20] = e < 0 ? '-' : '+';
    int a = e < 0 ? -e : e;
    b[21] = static_cast<char>('0' + a / 100);
    b[22] = static_cast<char>('0' + a / 10 % 10);
    b[23] = static_cast<char>('0' + a % 10);
    out.append(b, 24);
}

std::string fmtF32(float v) {
    std::string s;
    appendF32(s, v);
    return s;
}
std::string fmtF64(double v) {
    std::string s;
    appendF64(s, v);
    return s;
}
std::string fmtF32(float v, int w) { return sciWidth(static_cast<double>(v), w, 10, 2); }
std::string fmtF64(double v, int w) { return sciWidth(v, w, 17, 3); }
std::string fmtFixed32(float v, int w, int d) { return fixed(static_cast<double>(v), w, d, 10); }
std::string fmtFixed64(double v, int w, int d) { return fixed(v, w, d, 17); }

void appendFixed64(std::string& out, double v, int w, int d) { appendFixed(out, v, w, d, 17); }

std::string fmtInt(int64_t v, int w) {
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    return padLeft(std::string(b, r.ptr), w);
}

// Exponents beyond this are no number, whatever their sign.
static constexpr int64_t kMaxExponent = INT32_MAX;

// Rough decimal order of magnitude of a validated number text (for out-of-range results); false
// when its exponent is beyond kMaxExponent. Reads nothing at or past last.
static bool decimalMagnitude(const char* p, const char* last, int64_t& mag) {
    int64_t intDigits = 0, leadZerosAfterPoint = 0, exp = 0;
    bool seenNonZero = false, afterPoint = false;
    for (; p < last && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            afterPoint = true;
        } else if (!seenNonZero && *p == '0') {
            if (afterPoint) ++leadZerosAfterPoint;
        } else {
            if (!afterPoint) ++intDigits;
            seenNonZero = true;
        }
    }
    if (p < last) {
        ++p;
        bool neg = false;
        if (p < last && (*p == '+' || *p == '-')) neg = *p++ == '-';
        for (; p < last && *p >= '0' && *p <= '9'; ++p) {
            exp = exp * 10 + (*p - '0');
            if (exp > kMaxExponent) return false;
        }
        if (neg) exp = -exp;
    }
    mag = (intDigits > 0 ? intDigits - 1 : -leadZerosAfterPoint - 1) + exp;
    return true;
}

// The powers of ten that doubles hold exactly.
static constexpr double kPow[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Short decimal texts: mantissa and power of ten both exact in double, so one multiplication or
// division gives the correctly rounded value. Scans from p (after any sign) and returns where the
// number stops, or nullptr when the text needs the general path.
static const char* fastDecimal(const char* p, const char* last, double& out) {
    auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
    uint64_t mant = 0;
    int digits = 0, scale = 0;
    bool any = false;
    for (; p < last && digit(*p); ++p) {
        if (mant || *p != '0') {
            if (++digits > 15) return nullptr;
            mant = mant * 10 + static_cast<uint64_t>(*p - '0');
        }
        any = true;
    }
    if (p < last && *p == '.') {
        for (++p; p < last && digit(*p); ++p) {
            if (mant || *p != '0') {
                if (++digits > 15) return nullptr;
                mant = mant * 10 + static_cast<uint64_t>(*p - '0');
            }
            --scale;
            any = true;
        }
    }
    if (!any) return nullptr;
    if (p < last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool eneg = false;
        if (p < last && (*p == '+' || *p == '-')) eneg = *p++ == '-';
        int ex = 0, exDigits = 0;
        for (; p < last && digit(*p); ++p) {
            if (++exDigits > 4) return nullptr;
            ex = ex * 10 + (*p - '0');
        }
        if (exDigits == 0) return nullptr;
        scale += eneg ? -ex : ex;
    }
    if (mant == 0) {
        out = 0;
    } else if (scale >= 0 && scale <= 22) {
        out = static_cast<double>(mant) * kPow[scale];
    } else if (scale < 0 && scale >= -22) {
        out = static_cast<double>(mant) / kPow[-scale];
    } else {
        return nullptr;
    }
    return p;
}

bool parseReal(const char* first, const char* last, double& out) {
    const char* p = first;
    bool neg = false;
    if (p < last && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    // A digit or the point must come first: no "inf", "nan" or hex; from_chars checks the rest.
    if (p == last || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    if (fastDecimal(p, last, out) == last) {
        if (neg) out = -out;
        return true;
    }
    double v = 0;
    auto r = std::from_chars(p, last, v, std::chars_format::general);
    if (r.ptr != last) return false;
    if (r.ec == std::errc::result_out_of_range) {
        int64_t mag = 0;
        if (!decimalMagnitude(p, last, mag) || mag >= 0) return false;  // overflow is no number
        v = 0;                                                          // underflow reads as zero
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = neg ? -v : v;
    return true;
}

bool parseReal(const std::string& s, double& out) { return parseReal(s.data(), s.data() + s.size(), out); }

const char* scanReal(const char* p, const char* end, double& out) {
    const char* q = p;
    bool neg = false;
    if (q < end && (*q == '+' || *q == '-')) neg = *q++ == '-';
    if (q < end && ((*q >= '0' && *q <= '9') || *q == '.')) {
        const char* stop = fastDecimal(q, end, out);
        if (stop && (stop == end || static_cast<unsigned char>(*stop) <= ' ')) {
            if (neg) out = -out;
            return stop;
        }
    }
    const char* e = p;
    while (e < end && static_cast<unsigned char>(*e) > ' ') ++e;
    return parseReal(p, e, out) ? e : nullptr;
}

const char* scanRealSci10(const char* p, double& out) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const bool neg = *p == '-';
    const char* t = p + (neg || *p == '+');
    // t: d . dddddddd d E s d d <blank>; the 8 digits after the point as one word, first in the low byte.
    uint64_t w;
    std::memcpy(&w, t + 2, 8);
    w -= '0' * kOnes;
    auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    const unsigned d0 = digit(t[0]), d9 = digit(t[10]), e1 = digit(t[13]), e0 = digit(t[14]);
    const bool shape = t[1] == '.' && t[11] == 'E' && (t[12] == '+' || t[12] == '-') &&
                       static_cast<unsigned char>(t[15]) <= ' ';
    // A byte outside 0..9 sets its top bit in w or in w + 0x76.
    if (!shape || ((w | (w + 0x76 * kOnes)) & (0x80 * kOnes)) != 0 || ((d0 > 9) | (d9 > 9) | (e1 > 9) | (e0 > 9))) return nullptr;
    w = w * 10 + (w >> 8);  // two-digit values in the low byte of each 16-bit lane
    w = ((w & 0x000000FF000000FFull) * (100 + (1000000ull << 32)) +
         ((w >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))) >> 32;
    const uint64_t mant = d0 * 1000000000ull + (w & 0xFFFFFFFFull) * 10 + d9;
    const int ex = static_cast<int>(e1 * 10 + e0);
    const int scale = (t[12] == '-' ? -ex : ex) - 9;
    // As fastDecimal: exact mantissa times or divided by an exact power of ten.
    double v;
    if (scale >= 0 && scale <= 22)
        v = static_cast<double>(mant) * kPow[scale];
    else if (scale < 0 && scale >= -22)
        v = static_cast<double>(mant) / kPow[-scale];
    else
        return nullptr;
    out = neg ? -v : v;
    return t + 15;
}

bool parseInt(const char* first, const char* last, int64_t& out) {
    const char* p = first;
    bool neg = false;
    if (p < last && (*p == '+' || *p == '-')) {
        neg = *p == '-';
        ++p;
    }
    if (p == last) return false;
    uint64_t v = 0;
    auto r = std::from_chars(p, last, v, 10);
    if (r.ec != std::errc() || r.ptr != last) return false;
    if (neg) {
        if (v > 9223372036854775808ull) return false;
        out = v == 9223372036854775808ull ? INT64_MIN : -static_cast<int64_t>(v);
    } else {
        if (v > static_cast<uint64_t>(INT64_MAX)) return false;
        out = static_cast<int64_t>(v);
    }
    return true;
}

bool parseInt(const std::string& s, int64_t& out) { return parseInt(s.data(), s.data() + s.size(), out); }

namespace {
void trimRange(const std::string& s, const char*& b, const char*& e) {
    b = s.data();
    e = s.data() + s.size();
    while (b < e && static_cast<unsigned char>(*b) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(e[-1]) <= ' ') --e;
}
}  // namespace

bool toFloat32(double v, float& out) {
    // Values that round to the largest float still fit.
    const float f = static_cast<float>(v);
    if (!std::isfinite(f)) return false;
    out = f;
    return true;
}

bool toInt32(double v, int32_t& out) {
    const double t = std::trunc(v);
    if (!(t >= static_cast<double>(INT32_MIN) && t <= static_cast<double>(INT32_MAX))) return false;
    out = static_cast<int32_t>(t);
    return true;
}

bool toInt32(int64_t v, int32_t& out) {
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int32_t>(v);
    return true;
}

double strToReal(const std::string& s) {
    const char *b, *e;
    trimRange(s, b, e);
    double v;
    if (!parseReal(b, e, v)) fail(kInvalidInput);
    return v;
}

int64_t strToInt(const std::string& s) {
    const char *b, *e;
    trimRange(s, b, e);
    int64_t v;
    if (!parseInt(b, e, v)) fail(kInvalidInput);
    return v;
}

}  // namespace rtl
