/*
 * Small double helpers: SGN returns 1 for zero, and FMAX returns X on ties.
 */
#pragma once
#include <cstdint>

namespace uminmax {

inline double FMAX(double X, double Y) { return X >= Y ? X : Y; }
inline int32_t SGN(double X) { return X < 0.0 ? -1 : 1; }
inline void FSWAP(double& X, double& Y) {
    const double t = X;
    X = Y;
    Y = t;
}

}  // namespace uminmax
