// The double-precision functions as the engine's formulas use them: a float
// argument is widened, the double result is rounded back where it is stored
// into a float. (C++'s float overloads would round differently.) They are
// the deterministic ones of platform/xmath.h, not the C library's, whose
// last bit depends on the processor; the rounding to float hides that nearly
// always, but not always.
#pragma once
#include <cmath>

#include "platform/xmath.h"

namespace kvmath {
inline double dsqrt(double v) { return std::sqrt(v); }
inline double dpow(double x, double y) { return xmath::pow(x, y); }
inline double dsin(double v) { return xmath::sin(v); }
inline double dcos(double v) { return xmath::cos(v); }
inline double datan(double v) { return xmath::atan(v); }
inline double datan2(double y, double x) { return xmath::atan2(y, x); }
}  // namespace kvmath

// pi/2 and radians to degrees, the constants the engine is built on.
constexpr double HALF_PI = 1.570796327;
constexpr double RAD_TO_DEG = 57.29577951;

