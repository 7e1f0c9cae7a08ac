/*
 * Checks the runtime's number text routines against fixed cases and against the C library. The
 * formatting tests pin the default scientific forms of 32- and 64-bit reals, the width-limited and
 * fixed-point forms, and the integer and non-finite texts. The parsing tests require the whole
 * text to be a number and the value to be correctly rounded, and they cover a scanner for the
 * written float form that may decline and leave the text to the general parser. Other cases cover
 * rounding to integers, range checks when storing into 32-bit types, and the first outputs of the
 * process random generator after seeding.
 */
#include "rtl/numtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "rtl/error.h"
#include "rtl/files.h"
#include "rtl/random.h"

using namespace rtl;

TEST(NumText, DefaultForms) {
    struct Case {
        double v;
        bool f32;
        const char* want;
    } cases[] = {
        {0.1, true, " 1.000000015E-01"},
        {-9999, true, "-9.999000000E+03"},
        {1.5, true, " 1.500000000E+00"},
        {0, true, " 0.000000000E+00"},
        {3.4028234663852886e38, true, " 3.402823466E+38"},
        {1e-45, true, " 1.401298464E-45"},  // smallest subnormal float
        {0.1, false, " 1.0000000000000001E-001"},
        {-1.0, false, "-1.0000000000000000E+000"},
        {1e300, false, " 1.0000000000000001E+300"},
        {2.5e-310, false, " 2.5000000000000171E-310"},  // subnormal: the stored value's digits,
        {0, false, " 0.0000000000000000E+000"},
    };
    for (const auto& c : cases) {
        // The float cases are narrowed first, so 0.1 is formatted as the nearest float, whose ten
        // significant digits are 1.000000015.
        std::string got = c.f32 ? fmtF32(static_cast<float>(c.v)) : fmtF64(c.v);
        EXPECT_EQ(got, c.want) << c.v;
        // A float text is a sign column, one digit, a point, nine decimals, E, a sign and two
        // exponent digits, which makes 16 characters; a double text has sixteen decimals and three
        // exponent digits, which makes 24.
        EXPECT_EQ(got.size(), c.f32 ? 16u : 24u);
    }
}

TEST(NumText, WidthAndFixedForms) {
    // v:w keeps max(2, min(10|17, w - expdigits - 4)) digits, then rounds half up on the shown digit.
    EXPECT_EQ(fmtF32(0.1f, 16), " 1.000000015E-01");
    // Width 20 still keeps at most ten digits, so the 15-character number gets five leading
    // blanks.
    EXPECT_EQ(fmtF32(0.1f, 20), "     1.000000015E-01");
    // Width 9 gives 9 - 2 - 4 = 3 digits, and 1.25 shows as is; width 8 gives 2 digits, and the
    // exact half 1.25 rounds up to 1.3.
    EXPECT_EQ(fmtF32(1.25f, 9), " 1.25E+00");
    EXPECT_EQ(fmtF32(1.25f, 8), " 1.3E+00");
    EXPECT_EQ(fmtF32(9.96f, 8), " 1.0E+01");  // carry into the exponent
    // Width 1 gives 1 - 2 - 4 = -5, which is raised to 2 digits; the text runs past the width
    // rather than being cut.
    EXPECT_EQ(fmtF32(123.0f, 1), " 1.2E+02"); // at least two digits
    // For doubles the exponent has three digits: 12 - 3 - 4 = 5 digits gives 1.2500, and width 9
    // leaves 2 digits, so 1.25 rounds to 1.3.
    EXPECT_EQ(fmtF64(0.125, 12), " 1.2500E-001");
    EXPECT_EQ(fmtF64(0.125, 9), " 1.3E-001");
    EXPECT_EQ(fmtF64(-2.0 / 3.0, 13), "-6.66667E-001");

    // The fixed forms take a width and a count of decimals, and pad on the left with blanks up to
    // the width.
    EXPECT_EQ(fmtFixed32(25.04f, 6, 1), "  25.0");
    EXPECT_EQ(fmtFixed64(0.25, 4, 1), " 0.3");
    EXPECT_EQ(fmtFixed64(0.35, 4, 1), " 0.3");  // stored 0.34999999999999998: below the half
    EXPECT_EQ(fmtFixed32(0.35f, 4, 1), " 0.3");  // stored 0.3499999940
    EXPECT_EQ(fmtFixed32(-9999.0f, 9, 0), "    -9999");
    EXPECT_EQ(fmtFixed64(100.004, 10, 2), "    100.00");
    // A width smaller than the text does not cut it: the result is just the rounded number.
    EXPECT_EQ(fmtFixed64(0.04, 1, 1), "0.0");
    EXPECT_EQ(fmtFixed64(0.05, 1, 1), "0.1");
    EXPECT_EQ(fmtFixed64(0.6, 1, 0), "1");
    // Rounding 99.96 to one decimal carries into a new integer digit, and 100.0 fills width 5
    // exactly.
    EXPECT_EQ(fmtFixed64(99.96, 5, 1), "100.0");
    EXPECT_EQ(fmtFixed64(0.000123, 9, 5), "  0.00012");
    EXPECT_EQ(fmtFixed64(-1.5, 1, 3), "-1.500");
    EXPECT_EQ(fmtFixed64(0.0, 6, 2), "  0.00");
    EXPECT_EQ(fmtFixed64(1234567.0, 3, 0), "1234567");
    EXPECT_EQ(fmtFixed32(0.1f, 14, 12), "0.100000001500");  // float digits stop at 10 significant

    // Huge values: the significant digits, then zeros (no digits beyond 17 or 10 are invented).
    EXPECT_EQ(fmtFixed64(1e40, 1, 2), "10000000000000000000000000000000000000000.00");
    // A minus sign and 61 integer digits, with no point because there are no decimals.
    EXPECT_EQ(fmtFixed64(-1.5e60, 1, 0).size(), 62u);
    EXPECT_EQ(fmtFixed32(3.0e38f, 1, 1), "300000000500000000000000000000000000000.0");

    // Integers are padded on the left to the width and never cut.
    EXPECT_EQ(fmtInt(42, 5), "   42");
    EXPECT_EQ(fmtInt(-7), "-7");
    EXPECT_EQ(fmtInt(123456, 3), "123456");
}

TEST(NumText, NonFinite) {
    // Non-finite values keep their short words even in the default form, which would otherwise be
    // 24 characters wide; a width right-aligns them.
    EXPECT_EQ(fmtF64(std::numeric_limits<double>::infinity()), "+Inf");
    EXPECT_EQ(fmtF32(-std::numeric_limits<float>::infinity(), 6), "  -Inf");
    EXPECT_EQ(fmtFixed64(std::nan(""), 5, 1), "  Nan");
}

// parseReal takes only a complete number: an optional sign, digits with at most one point and at
// least one digit, and an optional exponent that has digits. Underflow gives 0 and succeeds, while
// overflow fails.
TEST(NumText, ParseReal) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    } cases[] = {
        {"1", true, 1},        {"-2.5", true, -2.5}, {"+3", true, 3},       {".5", true, 0.5},
        {"5.", true, 5},       {"1e3", true, 1000},  {"-1.5E-2", true, -0.015}, {"0.1", true, 0.1},
        {"1e-400", true, 0},   {"", false, 0},       {"-", false, 0},       {".", false, 0},
        {"1,5", false, 0},     {"0x10", false, 0},   {"inf", false, 0},     {"nan", false, 0},
        {"1e", false, 0},      {"1e+", false, 0},    {" 1", false, 0},      {"1 ", false, 0},
        {"1e999", false, 0},   {"--1", false, 0},    {"1.2.3", false, 0},   {"abc", false, 0},
        // exponents beyond any integer: no number, whatever their sign
        {"12e9223372036854775807", false, 0},  {"-12e9223372036854775807", false, 0},
        {"12e-9223372036854775807", false, 0}, {"1e99999999999999999999", false, 0},
        {"0.001e2147483650", false, 0},         {"1e-2147483647", true, 0},
    };
    for (const auto& c : cases) {
        // The preset is a value that no case expects, so a success that leaves v unwritten shows
        // up.
        double v = -12345;
        EXPECT_EQ(parseReal(std::string(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
    // Unlike parseReal, strToReal accepts blanks and tabs around the number, and it throws
    // RunError on bad text.
    EXPECT_EQ(strToReal("  7.25\t"), 7.25);
    EXPECT_THROW(strToReal("7,25"), RunError);
    int64_t i;
    EXPECT_TRUE(parseInt(std::string("-42"), i));
    EXPECT_EQ(i, -42);
    // parseInt refuses a point and any value beyond the 64-bit range.
    EXPECT_FALSE(parseInt(std::string("4.0"), i));
    EXPECT_FALSE(parseInt(std::string("99999999999999999999"), i));
    EXPECT_EQ(strToInt(" 17 "), 17);
}

TEST(Rounding, HalfToEvenAndTrunc) {
    struct Case {
        double v;
        int64_t round, trunc;
    } cases[] = {{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.5, -4, -3}, {0.5, 0, 0},
                 {1.4999999999999998, 1, 1}, {-0.7, -1, 0}, {1e20, INT64_MAX, INT64_MAX}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfEven(c.v), c.round) << c.v;
        EXPECT_EQ(truncToInt(c.v), c.trunc) << c.v;
    }
}

TEST(Random, ProcessGeneratorStartsAtSeedZero) {
    // The reference MT19937 with seed 0 gives 2357136044, 2546248239, 3071714933 first.
    randSeed(0);
    // random() is the next 32-bit output divided by 2^32.
    EXPECT_EQ(rtl::random(), 2357136044.0 / 4294967296.0);
    EXPECT_EQ(randomU32(), 2546248239u);
    // randomInt(n) scales a 32-bit output: 3071714933 * 10 = 30717149330, and shifting right by 32
    // gives 7.
    EXPECT_EQ(randomInt(10), static_cast<int64_t>((3071714933ull * 10) >> 32));
    // Reseeding leaves the process generator at seed 0 for any later test.
    randSeed(0);
}

TEST(NumText, FloatFormMatchesReferenceDigits) {
    // The 32-bit default form against the digits printf gives for the exact binary value.
    auto reference = [](float v) {
        char b[64];
        // %.9E gives ten significant digits of the float's exact value after widening to double.
        std::snprintf(b, sizeof b, "%.9E", static_cast<double>(std::fabs(v)));
        std::string s(b);  // d.dddddddddE+xx (two or three exponent digits)
        size_t epos = s.find('E');
        int e = std::atoi(s.c_str() + epos + 1);
        char t[32];
        // %02d forces two exponent digits, matching the fixed float form.
        std::snprintf(t, sizeof t, "%c%sE%c%02d", std::signbit(v) ? '-' : ' ', s.substr(0, epos).c_str(),
                      e < 0 ? '-' : '+', e < 0 ? -e : e);
        return std::string(t);
    };
    std::mt19937 g(7);
    for (int i = 0; i < 200000; ++i) {
        uint32_t bits = g();
        float v;
        std::memcpy(&v, &bits, 4);
        // NaN, infinities and zeros are left to the fixed-case tests.
        if (!std::isfinite(v) || v == 0) continue;
        ASSERT_EQ(fmtF32(v), reference(v)) << bits;
    }
    for (float v : {1e-45f, 1.17549435e-38f, 3.40282347e38f, 9999999999.f, 0.3f, 123456.789f, -9999.f}) {
        EXPECT_EQ(fmtF32(v), reference(v));
    }
    // The floats around each power of ten from 1e-4 to 1e10, where the decimal exponent changes.
    for (int p = -4; p <= 10; ++p) {
        // The float nearest each power of ten; stepping its bit pattern by up to 2000 visits the
        // neighbouring floats on both sides in order of value.
        const float c = static_cast<float>(std::pow(10.0, p));
        uint32_t at;
        std::memcpy(&at, &c, 4);
        for (uint32_t bits = at - 2000; bits <= at + 2000; ++bits) {
            float v;
            std::memcpy(&v, &bits, 4);
            ASSERT_EQ(fmtF32(v), reference(v)) << bits;
            ASSERT_EQ(fmtF32(-v), reference(-v)) << bits;
        }
    }
    // Every float in [1, 2) at a stride, where ties at the tenth digit are frequent.
    for (uint32_t bits = 0x3f800000u; bits < 0x40000000u; bits += 97) {
        float v;
        std::memcpy(&v, &bits, 4);
        ASSERT_EQ(fmtF32(v), reference(v)) << bits;
    }
}

TEST(NumText, ParseRealIsCorrectlyRounded) {
    // Short decimal texts take a fast path; compare with the library conversion on many of them.
    std::mt19937_64 g(11);
    char buf[64];
    for (int i = 0; i < 200000; ++i) {
        int digits = 1 + static_cast<int>(g() % 17);
        // point runs from 0 to digits: at 0 the text starts with '.', and at digits the loop never
        // reaches it, so the text has no point.
        int point = static_cast<int>(g() % (digits + 1));
        int exp = static_cast<int>(g() % 61) - 30;
        std::string t;
        if (g() & 1) t += '-';
        for (int d = 0; d < digits; ++d) {
            if (d == point) t += '.';
            t += static_cast<char>('0' + g() % 10);
        }
        // Only a third of the texts get an exponent in [-30, 30].
        if (g() % 3 == 0) {
            std::snprintf(buf, sizeof buf, "e%d", exp);
            t += buf;
        }
        double got = 0, want = std::strtod(t.c_str(), nullptr);
        ASSERT_TRUE(parseReal(t, got)) << t;
        ASSERT_EQ(got, want) << t;
    }
}

// The written float form takes its own path: same double as parseReal, bit for bit, or nullptr.
TEST(NumText, ScanRealSci10MatchesParseReal) {
    // Texts in the exact written float layout, d.dddddddddE±dd, are followed by a separator and
    // more digits. scanRealSci10 must either stop right after the number with the same bits that
    // parseReal gives, or return nullptr.
    std::mt19937_64 g(23);
    auto bitsOf = [](double v) {
        uint64_t b;
        std::memcpy(&b, &v, 8);
        return b;
    };
    int fast = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string t;
        const unsigned s = g() % 4;
        if (s == 0) t += '-';
        if (s == 1) t += '+';
        // digits biased to 0 and 9, exponents over the whole two-digit range
        auto dig = [&] { const unsigned k = g() % 12; return static_cast<char>('0' + (k >= 10 ? (k - 10) * 9 : k)); };
        t += dig();
        t += '.';
        for (int d = 0; d < 9; ++d) t += dig();
        t += 'E';
        t += (g() & 1) ? '-' : '+';
        t += dig();
        t += dig();
        std::string text = t + (g() % 4 == 0 ? "\r\n" : " ") + "1234567890";
        double got = 0, want = 0;
        ASSERT_TRUE(parseReal(t, want)) << t;
        const char* q = scanRealSci10(text.data(), got);
        // A declined text is skipped; fast counts the texts the scanner took.
        if (!q) continue;
        ++fast;
        ASSERT_EQ(q, text.data() + t.size()) << t;
        ASSERT_EQ(bitsOf(got), bitsOf(want)) << t;
        ASSERT_EQ(static_cast<float>(got), static_cast<float>(want)) << t;
    }
    // At least a fifth of the 300000 texts must be taken by the scanner.
    EXPECT_GT(fast, 60000);
    // Written floats, incl. tiny, huge and subnormal ones.
    for (int i = 0; i < 200000; ++i) {
        uint32_t b = static_cast<uint32_t>(g());
        float f;
        std::memcpy(&f, &b, 4);
        if (!std::isfinite(f)) continue;
        char buf[48];
        // writeF32 writes the 16-character form without a terminator and returns its end; the 22
        // bytes copied are a blank, twenty digits and a NUL, which fit in the 48-byte buffer.
        char* e = writeF32(buf, f);
        std::memcpy(e, " 12345678901234567890", 22);
        const char* text = buf + (buf[0] == ' ');  // the blank is a separator
        double got = 0, want = 0;
        ASSERT_TRUE(parseReal(text, e, want)) << text;
        if (const char* q = scanRealSci10(text, got)) {
            ASSERT_EQ(q, e) << text;
            ASSERT_EQ(bitsOf(got), bitsOf(want)) << text;
        }
    }
    // Anything else is left to scanReal.
    const char* other[] = {"1.234567890e+02 xx", "1.234567890E+023 x", "1.23456789E+02  xx", "1,234567890E+02 xx",
                           "1.234567890E 02  xx", "1.2345678a0E+02  x", "a.234567890E+02  x", "1.234567890E+0a  x",
                           "--1.234567890E+02 ", "1.234567890E+1:   ", "1.23456789/E+02   ", "1.234567890E+99  x",
                           "1.234567890E-99  x", "9.999999999E+45  x", "0.000000000E+45  x"};
    for (const char* o : other) {
        double v = 0;
        EXPECT_EQ(scanRealSci10(o, v), nullptr) << o;
    }
}

TEST(NumText, DoubleFormMatchesReferenceDigits) {
    auto reference = [](double v) {
        char b[64];
        // %.16E gives seventeen significant digits, and the result is rebuilt with a sign column
        // and a three-digit exponent.
        std::snprintf(b, sizeof b, "%.16E", std::fabs(v));
        std::string s(b);
        size_t epos = s.find('E');
        int e = std::atoi(s.c_str() + epos + 1);
        char t[48];
        std::snprintf(t, sizeof t, "%c%sE%c%03d", std::signbit(v) ? '-' : ' ', s.substr(0, epos).c_str(),
                      e < 0 ? '-' : '+', e < 0 ? -e : e);
        return std::string(t);
    };
    std::mt19937_64 g(5);
    // Raw bit patterns mostly have extreme exponents, so w adds magnitudes from 1e-30 to 1e40 with
    // a random sign.
    std::uniform_real_distribution<double> mag(-30, 40);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = g();
        double v;
        std::memcpy(&v, &bits, 8);
        if (std::isfinite(v) && v != 0) {
            ASSERT_EQ(fmtF64(v), reference(v)) << bits;
        }
        double w = std::pow(10.0, mag(g)) * ((g() & 1) ? 1 : -1);
        ASSERT_EQ(fmtF64(w), reference(w)) << w;
    }
    // Fixed texts of doubles: 17 significant digits half to even, then half up at the last shown.
    for (int i = 0; i < 50000; ++i) {
        double w = std::pow(10.0, mag(g) / 4);
        std::string got = fmtFixed64(w, 1, 4);
        char b[64];
        std::snprintf(b, sizeof b, "%.16E", w);  // the 17 digits the fixed text starts from
        double seventeen = std::strtod(b, nullptr);
        char want[80];
        // want prints that 17-digit double to four decimals with the C library's rounding.
        std::snprintf(want, sizeof want, "%.4f", seventeen);
        // half up differs from the C library's rounding only on exact halves of the 17-digit text
        std::string d(b);
        std::string mant = d.substr(0, d.find('E'));
        // Trailing zeros are dropped, so back() is the last significant digit; every text ending
        // in 5 is skipped, which includes all the exact halves.
        mant.erase(mant.find_last_not_of('0') + 1);
        if (mant.back() != '5') {  // exact halves go up here, to even in C
            ASSERT_EQ(got, want) << b;
        }
    }
}

// The number at the very end of a buffer: nothing past it is read (the sanitizer build checks).
TEST(NumText, NumberAtTheEndOfABuffer) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    } const cases[] = {{"1e999", false, 0}, {"-1e999", false, 0}, {"1e-999", true, 0}, {"12e9223372036854775807", false, 0},
                       {"2.5e1", true, 25}, {"12345678901234567890e-5", true, 123456789012345.67890}};
    for (const auto& c : cases) {
        const size_t n = std::strlen(c.text);
        // The buffer holds exactly the text with no terminator, so any read at buf + n is out of
        // bounds.
        std::unique_ptr<char[]> buf(new char[n]);
        std::memcpy(buf.get(), c.text, n);
        double v = -1;
        EXPECT_EQ(parseReal(buf.get(), buf.get() + n, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
        // scanReal returns the end of the number, or nullptr when there is none.
        const char* end = scanReal(buf.get(), buf.get() + n, v);
        EXPECT_EQ(end != nullptr, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
        }
    }
}

TEST(NumText, ThirtyTwoBitStorage) {
    const double fmax = static_cast<double>(std::numeric_limits<float>::max());
    struct Case {
        double v;
        bool ok;
    } const cases[] = {{0, true},     {1e38, true},           {-3.4e38, true},   {fmax, true}, {-fmax, true},
                       {1e300, false}, {-1e300, false},       {3.5e38, false},   {1e-300, true},
                       {std::numeric_limits<double>::infinity(), false}, {std::nan(""), false}};
    for (const auto& c : cases) {
        // The preset 7 shows whether a successful call wrote f.
        float f = 7;
        EXPECT_EQ(toFloat32(c.v, f), c.ok) << c.v;
        if (c.ok) {
            EXPECT_EQ(f, static_cast<float>(c.v));
        }
    }
    struct IntCase {
        double v;
        bool ok;
        int32_t i;
    } const ints[] = {{0, true, 0},         {12.9, true, 12},       {-12.9, true, -12},
                      {2147483647.0, true, INT32_MAX}, {-2147483648.0, true, INT32_MIN},
                      {2147483648.0, false, 0}, {1e10, false, 0},    {-1e10, false, 0},
                      {std::nan(""), false, 0}, {std::numeric_limits<double>::infinity(), false, 0}};
    for (const auto& c : ints) {
        int32_t i = 7;
        EXPECT_EQ(toInt32(c.v, i), c.ok) << c.v;
        if (c.ok) {
            EXPECT_EQ(i, c.i) << c.v;
        }
    }
    int32_t i = 0;
    // The 64-bit integer overload keeps the same range: 2^31 is refused and -2^31 is accepted.
    EXPECT_FALSE(toInt32(int64_t{1} << 31, i));
    EXPECT_TRUE(toInt32(-(int64_t{1} << 31), i));
}
