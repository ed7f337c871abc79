// The deterministic maths functions against the C library's long double
// ones (64-bit significands, so their rounding errors are some 2^-11 ulp of
// a double): the error in ulps of the result over wide random arguments,
// exact values where the result is a double, and the special values.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/xmath.h"

namespace {

// Serves both as an input and expected value and as the error ulps() gives when an overflow is
// missed, which is above every limit in the table.
constexpr double INF = std::numeric_limits<double>::infinity();

// |got - want| in units of the last place of the double nearest want.
double ulps(double got, long double want) {
    // NaN compares unequal even to itself, so a matching pair has to be caught before the equality
    // test.
    if (std::isnan(got) && std::isnan(want)) return 0;
    // Equal infinities must leave here, since subtracting them below would give NaN. Zeros of
    // opposite sign count as equal too.
    if (got == want) return 0;
    double w = double(want);
    // The reference has a wider exponent range than double. A want of 1e309 rounds to infinity
    // here, and only an infinity of the same sign is then right.
    if (std::isinf(w)) return std::isinf(got) && (got > 0) == (w > 0) ? 0 : INF;
    int e;
    // frexp gives w = m * 2^e with m in [0.5, 1), so the last place of a 53-bit double is
    // 2^(e-53): for w = 1, e is 1 and the unit is 2^-52. Zero has no useful exponent, so the
    // smallest normal double stands in and yields 2^-1074, the spacing around zero.
    std::frexp(w == 0 ? std::numeric_limits<double>::min() : w, &e);
    // Subnormals all share the spacing 2^-1074, so the exponent must not go below that.
    long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    // Subtracted in long double: rounding want to double first would hide errors of a fraction of
    // an ulp.
    return double(std::fabs((long double)got - want) / ulp);
}

// One row of the accuracy table. The x generator feeds the first parameter and y the second, so in
// the atan2 rows x supplies the ordinate.
struct CASE {
    const char* name;
    // Correct rounding alone can be off by 0.5, so a limit of 0.52 lets the wrong neighbour
    // through only when the true value lies within 0.02 ulp of the midpoint between two doubles.
    double limit;  // ulp
    std::function<double(double, double)> mine;
    std::function<long double(long double, long double)> ref;
    std::function<double(std::mt19937_64&)> x, y;
};

// The distribution is built afresh on each call, so the generator is the only state carried from
// one draw to the next.
double uniform(std::mt19937_64& g, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); }
// Over the magnitudes: 10^u, u uniform.
double magnitude(std::mt19937_64& g, double lo_exp, double hi_exp) { return std::pow(10.0, uniform(g, lo_exp, hi_exp)); }
// v is drawn before the call is entered, so the sign takes the draw after it.
double any_sign(std::mt19937_64& g, double v) { return g() % 2 ? v : -v; }

TEST(Xmath, WithinTheirUlpsOverWideArguments) {
    // Takes nothing from the generator, so the x sequence of a one-argument row is unaffected.
    auto none = [](std::mt19937_64&) { return 0.0; };
    // The ranges keep results finite: exp(709) is about 8.2e307, 10^30 to the 10th is 1e300, and
    // "log near 1" stays above 1 - 0.32. The "near" rows of atan2 and hypot draw operands of
    // similar size, where both matter to the result.
    const CASE cases[] = {
        {"exp", 0.52, [](double x, double) { return xmath::exp(x); }, [](long double x, long double) { return expl(x); },
         [](std::mt19937_64& g) { return uniform(g, -708, 709); }, none},
        {"exp near 0", 0.52, [](double x, double) { return xmath::exp(x); }, [](long double x, long double) { return expl(x); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -20, 0)); }, none},
        {"log", 0.52, [](double x, double) { return xmath::log(x); }, [](long double x, long double) { return logl(x); },
         [](std::mt19937_64& g) { return magnitude(g, -307, 308); }, none},
        {"log near 1", 0.52, [](double x, double) { return xmath::log(x); }, [](long double x, long double) { return logl(x); },
         [](std::mt19937_64& g) { return 1 + any_sign(g, magnitude(g, -15, -0.5)); }, none},
        {"log subnormal", 0.52, [](double x, double) { return xmath::log(x); }, [](long double x, long double) { return logl(x); },
         [](std::mt19937_64& g) { return magnitude(g, -323, -308); }, none},
        {"log10", 0.52, [](double x, double) { return xmath::log10(x); }, [](long double x, long double) { return log10l(x); },
         [](std::mt19937_64& g) { return magnitude(g, -300, 300); }, none},
        {"pow", 0.52, [](double x, double y) { return xmath::pow(x, y); }, [](long double x, long double y) { return powl(x, y); },
         [](std::mt19937_64& g) { return magnitude(g, -4, 4); }, [](std::mt19937_64& g) { return uniform(g, -6, 6); }},
        {"pow wide", 0.52, [](double x, double y) { return xmath::pow(x, y); }, [](long double x, long double y) { return powl(x, y); },
         [](std::mt19937_64& g) { return magnitude(g, -30, 30); }, [](std::mt19937_64& g) { return uniform(g, -10, 10); }},
        {"sin", 1, [](double x, double) { return xmath::sin(x); }, [](long double x, long double) { return sinl(x); },
         [](std::mt19937_64& g) { return uniform(g, -10, 10); }, none},
        {"sin far", 1, [](double x, double) { return xmath::sin(x); }, [](long double x, long double) { return sinl(x); },
         [](std::mt19937_64& g) { return uniform(g, -1e6, 1e6); }, none},
        {"sin small", 1, [](double x, double) { return xmath::sin(x); }, [](long double x, long double) { return sinl(x); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -20, 0)); }, none},
        {"cos", 1, [](double x, double) { return xmath::cos(x); }, [](long double x, long double) { return cosl(x); },
         [](std::mt19937_64& g) { return uniform(g, -10, 10); }, none},
        {"cos far", 1, [](double x, double) { return xmath::cos(x); }, [](long double x, long double) { return cosl(x); },
         [](std::mt19937_64& g) { return uniform(g, -1e6, 1e6); }, none},
        {"tan", 2.5, [](double x, double) { return xmath::tan(x); }, [](long double x, long double) { return tanl(x); },
         [](std::mt19937_64& g) { return uniform(g, -10, 10); }, none},
        {"atan", 0.52, [](double x, double) { return xmath::atan(x); }, [](long double x, long double) { return atanl(x); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -20, 20)); }, none},
        {"atan2", 0.52, [](double y, double x) { return xmath::atan2(y, x); },
         [](long double y, long double x) { return atan2l(y, x); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -150, 150)); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -150, 150)); }},
        {"atan2 near", 0.52, [](double y, double x) { return xmath::atan2(y, x); },
         [](long double y, long double x) { return atan2l(y, x); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -3, 3)); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -3, 3)); }},
        {"hypot", 0.52, [](double x, double y) { return xmath::hypot(x, y); },
         [](long double x, long double y) { return hypotl(x, y); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -300, 307)); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -300, 307)); }},
        {"hypot near", 0.52, [](double x, double y) { return xmath::hypot(x, y); },
         [](long double x, long double y) { return hypotl(x, y); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -3, 3)); },
         [](std::mt19937_64& g) { return any_sign(g, magnitude(g, -3, 3)); }},
    };
    for (const CASE& c : cases) {
        // Seeded anew for each row, so a failure repeats and adding or moving a row leaves the
        // arguments of the others alone.
        std::mt19937_64 g(12345);
        double worst = 0, wx = 0, wy = 0;
        for (int i = 0; i < 200000; i++) {
            double x = c.x(g), y = c.y(g);
            // Widening a double to long double is exact, so both functions see the same arguments.
            double e = ulps(c.mine(x, y), c.ref(x, y));
            if (e > worst) worst = e, wx = x, wy = y;
        }
        // Only the worst pair is checked, giving at most one failure a row instead of thousands.
        EXPECT_LE(worst, c.limit) << c.name << " at " << wx << ", " << wy;
        printf("%-14s worst %.3f ulp\n", c.name, worst);
    }
}

// Where the true value is a double, that double.
TEST(Xmath, ExactWhereTheValueIsADouble) {
    // 10^22 is 2^22 * 5^22 and 5^22 still fits in 53 bits, while 5^23 does not. Each product used
    // is therefore exact.
    double p = 1;  // 10^k is a double up to 10^22
    for (int k = 0; k <= 22; k++, p *= 10) {
        EXPECT_EQ(xmath::pow(10, k), p) << k;
        EXPECT_EQ(xmath::log10(p), k) << k;
    }
    // Steps from the smallest subnormal, 2^-1074, up to 2^1019, crossing into the normal range on
    // the way.
    for (int k = -1074; k <= 1023; k += 7) EXPECT_EQ(xmath::pow(2, k), std::ldexp(1.0, k)) << k;
    EXPECT_EQ(xmath::pow(3, 3), 27);
    EXPECT_EQ(xmath::pow(1.5, 2), 2.25);
    EXPECT_EQ(xmath::pow(81, 0.5), 9);
    EXPECT_EQ(xmath::pow(-2, 3), -8);
    EXPECT_EQ(xmath::exp(0), 1);
    EXPECT_EQ(xmath::log(1), 0);
    EXPECT_EQ(xmath::hypot(3, 4), 5);
    // Pi/4 is not a double, so here the C library's rounding is the expected value.
    EXPECT_EQ(xmath::atan2(1, 1), std::atan2(1.0, 1.0));
    EXPECT_EQ(xmath::cos(0), 1);
    EXPECT_EQ(xmath::sin(0), 0);
}

// Zeros, infinities, NaN and negative bases as the C library gives them.
TEST(Xmath, SpecialValuesAsTheCLibrary) {
    // 2 and 3 give pow an even and an odd exponent: -0.0 squared is 0.0, cubed it is -0.0. With
    // 1e308 twice, hypot has a finite result although the squares overflow.
    const double v[] = {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 2.0, -2.0, 3.0, -3.0, INF, -INF, std::nan(""), 1e-310, 1e308};
    auto same = [](double a, double b) {
        // == takes 0.0 and -0.0 as equal, hence the sign bit. The sign of a NaN is not compared.
        return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    };
    for (double x : v) {
        if (std::isinf(x) || std::isnan(x) || x == 0 || x == 1 || x == -1) {
            EXPECT_TRUE(same(xmath::exp(x), std::exp(x))) << "exp " << x;
            EXPECT_TRUE(same(xmath::log(x), std::log(x))) << "log " << x;
            EXPECT_TRUE(same(xmath::log10(x), std::log10(x))) << "log10 " << x;
            EXPECT_TRUE(same(xmath::atan(x), std::atan(x))) << "atan " << x;
        }
        // Narrower than the test above: sin(1) and its like are inexact, and the table allows them
        // an ulp or more.
        if (std::isinf(x) || std::isnan(x) || x == 0) {
            EXPECT_TRUE(same(xmath::sin(x), std::sin(x))) << "sin " << x;
            EXPECT_TRUE(same(xmath::cos(x), std::cos(x))) << "cos " << x;
            EXPECT_TRUE(same(xmath::tan(x), std::tan(x))) << "tan " << x;
        }
        for (double y : v) {
            EXPECT_TRUE(same(xmath::pow(x, y), std::pow(x, y))) << "pow " << x << " " << y;
            EXPECT_TRUE(same(xmath::hypot(x, y), std::hypot(x, y))) << "hypot " << x << " " << y;
            // With a zero, infinity or NaN the result is a zero, a NaN or a multiple of pi/4.
            // Ordinary pairs such as 3 and 2 are not held to the library's last bit.
            bool exact = std::isinf(x) || std::isinf(y) || std::isnan(x) || std::isnan(y) || x == 0 || y == 0;
            if (exact) {
                EXPECT_TRUE(same(xmath::atan2(y, x), std::atan2(y, x))) << "atan2 " << y << " " << x;
            }
        }
    }
    // The largest double is about e^709.78, so 709.7 is still finite and 710 overflows. Below
    // about -745.13 the result is under half the smallest subnormal and rounds to zero.
    EXPECT_EQ(xmath::exp(709.7), std::exp(709.7));
    EXPECT_EQ(xmath::exp(710), INF);
    EXPECT_EQ(xmath::exp(-746), 0);
    EXPECT_TRUE(std::isnan(xmath::pow(-2, 0.5)));
}

// The complex helpers against std's, within their few ulps.
TEST(Xmath, ComplexHelpersFollowStd) {
    std::mt19937_64 g(7);
    for (int i = 0; i < 20000; i++) {
        std::complex<double> z(any_sign(g, magnitude(g, -3, 3)), any_sign(g, magnitude(g, -3, 3)));
        // The angle goes past a full turn (6.28) both ways.
        double a = uniform(g, -2, 2), t = uniform(g, -7, 7);
        // 4.5e-16 is about twice 2^-52, so relative to the value it allows two to four ulps.
        EXPECT_NEAR(xmath::abs(z), std::abs(z), 4.5e-16 * std::abs(z));
        // The argument is negative in the lower half plane, and the tolerance must not be.
        EXPECT_NEAR(xmath::arg(z), std::arg(z), 4.5e-16 * std::fabs(std::arg(z)));
        std::complex<double> p = xmath::polar(2.5, t), q = std::polar(2.5, t);
        // An absolute tolerance, because either part passes through zero as t turns and a relative
        // one would shrink to nothing there.
        EXPECT_NEAR(p.real(), q.real(), 1e-15);
        EXPECT_NEAR(p.imag(), q.imag(), 1e-15);
        std::complex<double> w = xmath::pow(z, a), u = std::pow(z, a);
        // Measures the distance in the plane against the modulus, so a part that happens to be
        // near zero is not judged by itself.
        EXPECT_NEAR(std::abs(w - u), 0, 1e-14 * std::abs(u));
    }
    EXPECT_EQ(xmath::pow(std::complex<double>(4, 0), 0.5), std::complex<double>(2, 0));
    // The random moduli above never reach zero, where the logarithm is minus infinity, so this
    // base is checked separately.
    EXPECT_EQ(xmath::pow(std::complex<double>(0, 0), 0.5), std::complex<double>(0, 0));
}

}  // namespace
