// The deterministic double-precision functions (xmath.h). Each works with
// sums of two doubles (hi + lo) where one double would lose the last bit,
// built from the error-free sum and product below; the series are Taylor's,
// with enough terms that what is left out lies below 2^-58 of the result.
// Constants are written in hexadecimal, each to the last bit of pi, ln 2 and
// atan(j/16).
#include "platform/xmath.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// a + b = s + e exactly.
inline void two_sum(double a, double b, double& s, double& e) {
    s = a + b;
    double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// a * b = p + e exactly (for |a|, |b| below 2^996), by Veltkamp's split.
inline void split(double a, double& hi, double& lo) {
    double c = 134217729.0 * a;  // 2^27 + 1
    hi = c - (c - a);
    lo = a - hi;
}
inline void two_prod(double a, double b, double& p, double& e) {
    p = a * b;
    double ah, al, bh, bl;
    split(a, ah, al);
    split(b, bh, bl);
    e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// The integer nearest v, |v| < 2^51 (ties to even), without a call: adding
// and taking away 1.5 * 2^52 leaves no fraction to round.
inline double nearest(double v) { return (v + 0x1.8p52) - 0x1.8p52; }

// 2^n for -1022 <= n <= 1023, from its bits.
inline double pow2(int n) { return std::bit_cast<double>(uint64_t(n + 1023) << 52); }

// y 2^n for y in [0.5, 2] and any n down to -1100: one rounding at most,
// as ldexp gives it.
inline double scale2(double y, int n) {
    if (n > 1023) return y * 0x1p1023 * pow2(n - 1023);
    if (n < -1022) return y * pow2(n + 600) * 0x1p-600;
    return y * pow2(n);
}

constexpr double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// The series' coefficients, lowest order first, rounded once by the compiler.
template <int N, typename F>
constexpr std::array<double, N> table(F f) {
    std::array<double, N> a{};
    for (int i = 0; i < N; i++) a[size_t(i)] = f(i);
    return a;
}
// 1/3!, 1/4!, ... 1/14!
constexpr auto EXP_C = table<12>([](int i) { return 1 / factorial(i + 3); });
// 2/5, 2/7, ... 2/23 (2/3 is below, as two doubles)
constexpr auto LOG_C = table<10>([](int i) { return 2.0 / (2 * i + 5); });
// -1/3!, 1/5!, ... -1/19!
constexpr auto SIN_C = table<9>([](int i) { return (i % 2 ? 1 : -1) / factorial(2 * i + 3); });
// 1/4!, -1/6!, ... 1/20!
constexpr auto COS_C = table<9>([](int i) { return (i % 2 ? -1 : 1) / factorial(2 * i + 4); });
// -1/3, 1/5, ... 1/13
constexpr auto ATAN_C = table<6>([](int i) { return (i % 2 ? 1.0 : -1.0) / (2 * i + 3); });

// c[0] + x c[1] + x^2 c[2] + ..., by Horner's rule.
template <size_t N>
inline double horner(const std::array<double, N>& c, double x) {
    double s = c[N - 1];
    for (size_t i = N - 1; i-- > 0;) s = c[i] + x * s;
    return s;
}

// ln 2 with its first 32 bits in LN2_HI (k LN2_HI is exact for |k| < 2^21).
constexpr double LN2_HI = 0x1.62e42fee00000p-1;
constexpr double LN2_LO = 0x1.a39ef35793c76p-33;
constexpr double INV_LN2 = 0x1.71547652b82fep+0;
// 2/3 as hi + lo.
constexpr double TWO_THIRDS_HI = 0x1.5555555555555p-1, TWO_THIRDS_LO = 0x1.5555555555555p-55;
// 1 / ln 10 as hi + lo.
constexpr double INV_LN10_HI = 0x1.bcb7b1526e50ep-2;
constexpr double INV_LN10_LO = 0x1.95355baaafad3p-57;
// pi/2 in three parts, the first two of 33 bits (n P1, n P2 exact for |n| < 2^20).
constexpr double PIO2_1 = 0x1.921fb54400000p+0;
constexpr double PIO2_2 = 0x1.0b4611a600000p-34;
constexpr double PIO2_3 = 0x1.3198a2e037073p-69;
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
// pi and pi/2 as hi + lo.
constexpr double PI_HI = 0x1.921fb54442d18p+1, PI_LO = 0x1.1a62633145c07p-53;
constexpr double PIO2_HI = 0x1.921fb54442d18p+0, PIO2_LO = 0x1.1a62633145c07p-54;
// atan(j/16) for j = 0 .. 16 as hi + lo.
constexpr double ATAN_HI[17] = {
    0x0.0p+0,
    0x1.ff55bb72cfdeap-5, 0x1.fd5ba9aac2f6ep-4, 0x1.7b97b4bce5b02p-3, 0x1.f5b75f92c80ddp-3,
    0x1.362773707ebccp-2, 0x1.6f61941e4def1p-2, 0x1.a64eec3cc23fdp-2, 0x1.dac670561bb4fp-2,
    0x1.0657e94db30d0p-1, 0x1.1e00babdefeb4p-1, 0x1.345f01cce37bbp-1, 0x1.4978fa3269ee1p-1,
    0x1.5d58987169b18p-1, 0x1.700a7c5784634p-1, 0x1.819d0b7158a4dp-1, 0x1.921fb54442d18p-1};
constexpr double ATAN_LO[17] = {
    0x0.0p+0,
    -0x1.c934d86d23f1dp-60, -0x1.cd37686760c17p-59, 0x1.347b0b4f881cap-58, 0x1.8ab6e3cf7afbdp-57,
    -0x1.963a544b672d8p-57, -0x1.c63aae6f6e918p-56, -0x1.24dec1b50b7ffp-56, 0x1.a2b7f222f65e2p-56,
    -0x1.d5b495f6349e6p-56, -0x1.928df287a668fp-58, 0x1.1021137c71102p-55, 0x1.2419a87f2a458p-56,
    0x1.0028e4bc5e7cap-57, -0x1.8c34d25aadef6p-56, -0x1.bf76229d3b917p-56, 0x1.1a62633145c07p-55};

// ---- exp ---------------------------------------------------------------------
// e^(xh + xl), |xl| far below |xh|. x = k ln 2 + r, |r| <= ln 2 / 2, and
// e^r = 1 + r + r^2/2 + r^3 (1/3! + r/4! + ... + r^11/14!): the first three
// terms summed exactly, the rest (below 0.008) in one double.
double exp_dd(double xh, double xl) {
    if (xh != xh) return xh;
    if (xh > 709.8) return INF;  // beyond the largest double
    if (xh < -745.2) return 0;   // below half the smallest
    double k = nearest(xh * INV_LN2);
    double r0, r1;
    two_sum(xh - k * LN2_HI, xl - k * LN2_LO, r0, r1);
    double sh, sl;
    two_prod(r0, r0, sh, sl);
    double q = horner(EXP_C, r0) * (sh * r0);
    double a, e1, b, e2;
    two_sum(1, r0, a, e1);
    two_sum(a, 0.5 * sh, b, e2);
    double lo = ((e1 + e2) + (0.5 * sl + q)) + r1 * b;
    return scale2(b + lo, int(k));
}

// ---- log -------------------------------------------------------------------------
// ln x as hi + lo, for finite x > 0. x = 2^k m with m in [sqrt(1/2), sqrt(2)),
// f = m - 1 (exact), s = f / (2 + f) as two doubles, and
// ln m = 2 atanh s = 2s + (2/3) s^3 + 2 s^5 (1/5 + s^2/7 + ... + s^18/23),
// |s| <= 0.1716.
void log_dd(double x, double& hi, double& lo) {
    int k = 0;
    if (x < 0x1p-1022) {  // subnormal: scaled up first
        x *= 0x1p54;
        k = -54;
    }
    // m = x 2^-e in [1, 2) from the bits, halved when above sqrt(2).
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int e = int(bits >> 52) - 1023;
    double m = std::bit_cast<double>((bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
    if (m > 0x1.6a09e667f3bcdp+0) {
        m *= 0.5;
        e++;
    }
    k += e;
    double f = m - 1;
    double d, dl;
    two_sum(2, f, d, dl);
    double sh = f / d, p, pe;
    two_prod(sh, d, p, pe);
    double sl = (((f - p) - pe) - sh * dl) / d;
    // s^3 as c + ce, (2/3) s^3 as t3 + t3e, and the rest in one double.
    double z, ze, c, ce;
    two_prod(sh, sh, z, ze);
    two_prod(z, sh, c, ce);
    ce += ze * sh + 3 * z * sl;
    double t3, t3e;
    two_prod(c, TWO_THIRDS_HI, t3, t3e);
    t3e += c * TWO_THIRDS_LO + ce * TWO_THIRDS_HI;
    double rest = horner(LOG_C, z) * (c * z);
    double a, ae;
    two_sum(2 * sh, t3, a, ae);
    double m_lo = ae + (2 * sl + (t3e + rest));
    double kd = k, h, he;
    two_sum(kd * LN2_HI, a, h, he);
    two_sum(h, he + (kd * LN2_LO + m_lo), hi, lo);
}

// ---- sin, cos --------------------------------------------------------------------
// x = n pi/2 + y0 + y1, |y0 + y1| <= pi/4 (a little more from rounding);
// returns n mod 4.
int reduce(double x, double& y0, double& y1) {
    if (std::fabs(x) <= 0x1.921fb54442d18p-1) {
        y0 = x;
        y1 = 0;
        return 0;
    }
    double n = std::fabs(x) < 0x1p50 ? nearest(x * TWO_OVER_PI) : std::floor(x * TWO_OVER_PI + 0.5);
    double a, b;
    two_sum(x - n * PIO2_1, -(n * PIO2_2), a, b);
    two_sum(a, b - n * PIO2_3, y0, y1);
    if (std::fabs(n) < 0x1p62) return int(int64_t(n) & 3);
    double q = std::fmod(n, 4.0);
    return int(q < 0 ? q + 4 : q);
}

// sin(y0 + y1) = y0 + y0^3 (-1/3! + y0^2/5! - ... + y0^16/19!) + y1 cos y0.
double sin_kernel(double y0, double y1) {
    double z = y0 * y0;
    return y0 + (y0 * z * horner(SIN_C, z) + y1 * (1 - 0.5 * z));
}

// cos(y0 + y1) = 1 - y0^2/2 + y0^4 (1/4! - y0^2/6! + ... + y0^16/20!) - y0 y1,
// with the rounding of 1 - y0^2/2 carried along.
double cos_kernel(double y0, double y1) {
    double z = y0 * y0;
    double hz = 0.5 * z, w = 1 - hz;
    return w + (((1 - w) - hz) + (z * z * horner(COS_C, z) - y0 * y1));
}

// ---- atan --------------------------------------------------------------------------
// atan(th + tl) for 0 <= th <= 1 as hi + lo. c = j/16 nearest to t,
// u = (t - c) / (1 + t c) as two doubles, |u| <= 1/32, and
// atan t = atan c + u - u^3/3 + ... + u^13/13.
void atan_dd(double th, double tl, double& hi, double& lo) {
    int j = int(th * 16 + 0.5);
    double c = j / 16.0;
    double p, pe, den, de;
    two_prod(th, c, p, pe);
    two_sum(1, p, den, de);
    de += pe;
    double nh, nl;
    two_sum(th - c, tl, nh, nl);  // th - c is exact
    double uh = nh / den, q, qe;
    two_prod(uh, den, q, qe);
    double ul = (((nh - q) - qe) + nl - uh * de) / den;
    double z = uh * uh;
    double a, e;
    two_sum(ATAN_HI[j], uh, a, e);
    two_sum(a, e + (ATAN_LO[j] + (ul + uh * z * horner(ATAN_C, z))), hi, lo);
}

// a / b as hi + lo, 0 <= a <= b, b normal and below 2^996.
void quotient(double a, double b, double& hi, double& lo) {
    hi = a / b;
    double p, pe;
    two_prod(hi, b, p, pe);
    lo = ((a - p) - pe) / b;
}

// The angle of (b, a) for 0 <= a, 0 < b, finite, as hi + lo in [0, pi/2].
void first_quadrant(double a, double b, double& hi, double& lo) {
    double big = a > b ? a : b;
    if (big > 0x1p900) {
        a *= 0x1p-600;
        b *= 0x1p-600;
    } else if (big < 0x1p-900) {
        a *= 0x1p600;
        b *= 0x1p600;
    }
    double th, tl;
    if (a <= b) {
        quotient(a, b, th, tl);
        atan_dd(th, tl, hi, lo);
        return;
    }
    quotient(b, a, th, tl);
    double h, l, s, e;
    atan_dd(th, tl, h, l);
    two_sum(PIO2_HI, -h, s, e);
    two_sum(s, e + (PIO2_LO - l), hi, lo);
}

}  // namespace

namespace xmath {

double exp(double x) { return exp_dd(x, 0); }

double log(double x) {
    if (x != x || x == INF) return x;
    if (x < 0) return NaN;
    if (x == 0) return -INF;
    double hi, lo;
    log_dd(x, hi, lo);
    return hi;
}

double log10(double x) {
    if (x != x || x == INF) return x;
    if (x < 0) return NaN;
    if (x == 0) return -INF;
    double hi, lo, p, pe;
    log_dd(x, hi, lo);
    two_prod(hi, INV_LN10_HI, p, pe);
    return p + (pe + (hi * INV_LN10_LO + lo * INV_LN10_HI));
}

double pow(double x, double y) {
    if (y == 0 || x == 1) return 1;
    if (x != x || y != y) return NaN;
    auto whole = [](double v) { return std::fabs(v) < 0x1p51 ? nearest(v) == v : std::floor(v) == v; };
    bool integer = whole(y);
    // Odd integers keep a negative base's sign (every integer beyond 2^53 is even).
    bool odd = integer && std::fabs(y) < 0x1p53 && !whole(y * 0.5);
    double sign = 1;
    if (x < 0 || (x == 0 && std::signbit(x))) {
        if (x < 0 && x != -INF && !integer) return NaN;
        if (odd) sign = -1;
        x = -x;
    }
    if (std::fabs(y) == INF) {
        if (x == 1) return 1;
        return (x < 1) == (y < 0) ? INF : 0;
    }
    if (x == 1) return sign;
    if (x == 0) return sign * (y < 0 ? INF : 0);
    if (x == INF) return sign * (y < 0 ? 0 : INF);
    double lh, ll, th, tl;
    log_dd(x, lh, ll);
    two_prod(y, lh, th, tl);
    if (std::fabs(th) > 1e300) return sign * (th > 0 ? INF : 0);
    return sign * exp_dd(th, tl + y * ll);
}

double sin(double x) {
    if (!(std::fabs(x) < INF)) return x - x;  // NaN
    if (std::fabs(x) < 0x1p-27) return x;     // x^3/6 is below its last bit; zeros keep their sign
    double y0, y1;
    switch (reduce(x, y0, y1)) {
    case 0: return sin_kernel(y0, y1);
    case 1: return cos_kernel(y0, y1);
    case 2: return -sin_kernel(y0, y1);
    default: return -cos_kernel(y0, y1);
    }
}

double cos(double x) {
    if (!(std::fabs(x) < INF)) return x - x;
    double y0, y1;
    switch (reduce(x, y0, y1)) {
    case 0: return cos_kernel(y0, y1);
    case 1: return -sin_kernel(y0, y1);
    case 2: return -cos_kernel(y0, y1);
    default: return sin_kernel(y0, y1);
    }
}

double tan(double x) {
    if (!(std::fabs(x) < INF)) return x - x;
    if (std::fabs(x) < 0x1p-27) return x;
    double y0, y1;
    int n = reduce(x, y0, y1);
    double s = sin_kernel(y0, y1), c = cos_kernel(y0, y1);
    return n % 2 ? -c / s : s / c;
}

double atan(double x) {
    if (x != x) return x;
    double a = std::fabs(x);
    if (a == INF) return std::copysign(PIO2_HI, x);
    double hi, lo;
    first_quadrant(a, 1, hi, lo);
    return std::copysign(hi + lo, x);
}

double atan2(double y, double x) {
    if (x != x || y != y) return NaN;
    double a = std::fabs(y), b = std::fabs(x);
    double hi, lo;
    if (a == INF || b == INF) {
        // Both infinite: pi/4 or 3 pi/4; one: its axis.
        if (a == INF && b == INF) hi = x > 0 ? PIO2_HI / 2 : 3 * PIO2_HI / 2;
        else if (a == INF) hi = PIO2_HI;
        else hi = x > 0 ? 0 : PI_HI;
        return std::copysign(hi, y);
    }
    if (a == 0) return std::copysign(std::signbit(x) ? PI_HI : 0, y);
    if (b == 0) return std::copysign(PIO2_HI, y);
    first_quadrant(a, b, hi, lo);
    if (x < 0) {
        double s, e;
        two_sum(PI_HI, -hi, s, e);
        two_sum(s, e + (PI_LO - lo), hi, lo);
    }
    return std::copysign(hi + lo, y);
}

double hypot(double x, double y) {
    double a = std::fabs(x), b = std::fabs(y);
    if (a == INF || b == INF) return INF;
    if (a != a || b != b) return NaN;
    if (a < b) std::swap(a, b);
    if (b == 0) return a;
    double scale = 1;
    if (a > 0x1p500) {
        a *= 0x1p-600;
        b *= 0x1p-600;
        scale = 0x1p600;
    } else if (a < 0x1p-500) {
        a *= 0x1p600;
        b *= 0x1p600;
        scale = 0x1p-600;
    }
    double ph, pl, qh, ql, sh, se;
    two_prod(a, a, ph, pl);
    two_prod(b, b, qh, ql);
    two_sum(ph, qh, sh, se);
    double sl = se + (pl + ql);
    double r = std::sqrt(sh), rr, re;
    two_prod(r, r, rr, re);
    return (r + (((sh - rr) - re) + sl) / (2 * r)) * scale;
}

double abs(std::complex<double> z) { return hypot(z.real(), z.imag()); }

double arg(std::complex<double> z) { return atan2(z.imag(), z.real()); }

std::complex<double> polar(double r, double theta) { return {r * cos(theta), r * sin(theta)}; }

std::complex<double> pow(std::complex<double> z, double y) {
    if (z.imag() == 0 && z.real() > 0) return pow(z.real(), y);
    return polar(pow(abs(z), y), y * arg(z));
}

}  // namespace xmath
