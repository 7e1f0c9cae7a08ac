#pragma once
// Number texts in the forms our files use.
//
// Without width: 32-bit "-1.234567890E+03" (16 chars), 64-bit " 1.0000000000000001E-001" (24 chars).
// v:w     : same form with max(2, min(10|17, w - expdigits - 4)) significant digits, right-aligned in w.
// v:w:d   : fixed notation with d decimals, right-aligned in w, '-' only for negative values.
// Digits: the stored value rounded half to even to 10 (float) or 17 (double) significant digits,
// then half up at the last digit shown.
#include <cstdint>
#include <string>

namespace rtl {

std::string fmtF32(float v);                  // 16-character default float text
std::string fmtF64(double v);                 // 24-character default double text
std::string fmtF32(float v, int w);           // v:w for a 32-bit float
std::string fmtF64(double v, int w);          // v:w for a 64-bit float
std::string fmtFixed32(float v, int w, int d);   // v:w:d for a 32-bit float
std::string fmtFixed64(double v, int w, int d);  // v:w:d for a 64-bit float
std::string fmtInt(int64_t v, int w = 0);     // decimal, right-aligned in w
std::string fmtShortest32(float v);           // the shortest text that reads back as v
std::string fmtShortest64(double v);          // the same for a 64-bit float

// Append forms for hot writers (no temporary strings).
void appendF32(std::string& out, float v);
char* writeF32(char* out, float v);  // the 16-character text at out (room for 24); returns its end
void appendF64(std::string& out, double v);
void appendFixed64(std::string& out, double v, int w, int d);

// Right-align s in w characters (never truncates).
std::string padLeft(const std::string& s, int w);

// Free-format number texts: optional sign, digits with optional '.', optional exponent.
// Locale-free ('.' always); hex, inf, nan and ',' are rejected. Surrounding blanks are not allowed.
// Beyond the double range is no number; below it reads as 0; an exponent beyond 32 bits
// (either sign) is no number.
bool parseReal(const char* first, const char* last, double& out);
bool parseReal(const std::string& s, double& out);
// One number token starting at p, which ends at `end` or at a character <= ' ': its end, or
// nullptr when the token is no number (same rules as parseReal).
const char* scanReal(const char* p, const char* end, double& out);
// The written 32-bit form at p: optional sign, d.dddddddddE, exponent sign, 2 digits, then a
// character <= ' '. p must have 17 readable bytes. Its end and the value scanReal gives, or
// nullptr for any other text (the caller then takes scanReal).
const char* scanRealSci10(const char* p, double& out);
bool parseInt(const char* first, const char* last, int64_t& out);
bool parseInt(const std::string& s, int64_t& out);

// Storing a value read in 64 bits in 32 bits: false when it is beyond the float range or no number.
bool toFloat32(double v, float& out);
// A number used as a count or index: truncated toward zero; false outside the int32 range.
bool toInt32(double v, int32_t& out);
bool toInt32(int64_t v, int32_t& out);

// Conversions that throw RunError("Invalid input") on a bad text (after trimming blanks).
double strToReal(const std::string& s);
int64_t strToInt(const std::string& s);

}  // namespace rtl
