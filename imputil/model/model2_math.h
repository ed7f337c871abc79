// The C library's double-precision functions, as the engine's formulas use
// them: a float argument is widened, the double result is rounded back where
// it is stored into a float. (C++'s float overloads would round differently.)
#pragma once
#include <cmath>

namespace kvmath {
inline double dsqrt(double v) { return std::sqrt(v); }
inline double dpow(double x, double y) { return std::pow(x, y); }
inline double dsin(double v) { return std::sin(v); }
inline double dcos(double v) { return std::cos(v); }
inline double datan(double v) { return std::atan(v); }
inline double datan2(double y, double x) { return std::atan2(y, x); }
}  // namespace kvmath

// pi/2 and radians to degrees, the constants the engine is built on.
constexpr double HALF_PI = 1.570796327;
constexpr double RAD_TO_DEG = 57.29577951;

