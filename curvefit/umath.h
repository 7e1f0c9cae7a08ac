#pragma once
// Exponential and powers that report range errors through the error code instead of failing.
#include <cstdint>

namespace umath {

double EXPO(double X);                               // sets FOK first, every call
bool POWERTESTS(double X, double Y, double& Res);    // the special cases of X^Y
double INTPOWER(double X, int32_t N);
double POWER(double X, double Y);

}  // namespace umath
