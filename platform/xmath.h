// The double-precision functions every figure imputil writes is computed
// with: the same bits on every x86-64 processor. The C library picks its
// exp, log, pow, sin, atan2 ... at run time by the processor's features
// (fused multiply-adds, AVX2), and each variant rounds its own way in the
// last bit; these are plain IEEE double arithmetic (+ - * / and sqrt, all
// correctly rounded everywhere), compiled without contraction into fused
// multiply-adds, in one fixed order.
//
// Accuracy: exp, log, log10, pow, atan, atan2 and hypot round once a value
// carried in two doubles (some 2^-57 relative or better): within 0.52 ulp of
// the true value, and exact where that is a double (pow(10, 3), log10(1000),
// exp(0)); results in the subnormal range within 1 ulp. sin and cos within
// 1 ulp, tan within 2.5; the complex helpers are products and quotients of
// these. sin, cos and tan reduce their argument by pi/2 written in three
// parts: as above for |x| below 2^20 pi/2 (1.6e6); beyond, the reduction
// itself loses some |x| 2^-53, the same bits everywhere still. Special values
// (zeros, infinities, NaN, negative bases) as the C library gives them.
#pragma once
#include <complex>

namespace xmath {

double exp(double x);
double log(double x);
double log10(double x);
double pow(double x, double y);
double sin(double x);
double cos(double x);
double tan(double x);
double atan(double x);
double atan2(double y, double x);
double hypot(double x, double y);

// std::abs, std::arg, std::polar and std::pow of a complex number, which
// call the C library's hypot, atan2, sin, cos, exp and log.
double abs(std::complex<double> z);
double arg(std::complex<double> z);
std::complex<double> polar(double r, double theta);
std::complex<double> pow(std::complex<double> z, double y);

}  // namespace xmath
