// The two error weights: the class boundaries of frequency and impedance,
// taken in whole kHz and ohm.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "imputil/model/model2.h"

namespace {

// The weights are stored unsquared, because the error is scaled first and the product then
// squared. At 10 kHz and 501 ohm an error of 3 gives (3 x 0.2)^2 = 0.36 for impedance and (3 x
// 2/3)^2 = 4 for phase.
struct WeightCase {
    float f, Z;
    double w_imp, w_phs;
};

const WeightCase weight_cases[] = {
    {5, 100, 0.5, 2},        {10.9f, 250.9f, 0.5, 2},   // 10.9 kHz and 250.9 ohm count as 10 and 250
    {10, 501, 0.2, 0.6666666666666666},                 {11, 251, 0.3333333333333333, 2},
    {11, 501, 0.2, 1},       {100.9f, 500.9f, 0.3333333333333333, 2},
    {101, 250, 0.5, 1},      {150, 400, 0.25, 1},       {200, 600, 0.14285714285714285, 0.5},
    {201, 250, 0.3333333333333333, 0.4},                {300, 400, 0.2, 0.6666666666666666},
    {500, 900, 0.125, 0.4},  {501, 250, 0.2, 0.2},      {808, 400, 0.125, 0.3333333333333333},
    {1000, 700, 0.06666666666666667, 0.2},
};

// The negative error shows that the sign drops out in the square: -1.5 at a weight of 0.5 gives
// 0.5625.
TEST(EngineWeights, ClassesOfFrequencyAndImpedance) {
    for (const WeightCase& c : weight_cases) {
        for (float err : {3.0f, -1.5f}) {
            double wi = err * c.w_imp, wp = err * c.w_phs;
            EXPECT_FLOAT_EQ(imp_error_ratio(c.f, c.Z, err), float(wi * wi)) << c.f << " kHz " << c.Z << " ohm";
            EXPECT_FLOAT_EQ(phs_error_ratio(c.f, c.Z, err), float(wp * wp)) << c.f << " kHz " << c.Z << " ohm";
        }
    }
}

// 5e12 is beyond a 32-bit int and NaN has no integer value, so a plain cast of either is undefined
// in C++. For impedance both must get 1/15, the weight of the table's last row.
TEST(EngineWeights, ReadingsOutsideAnyRangeFallInTheOutermostClass) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FLOAT_EQ(imp_error_ratio(5e12f, 5e12f, 1.0f), float(0.06666666666666667 * 0.06666666666666667));
    EXPECT_FLOAT_EQ(imp_error_ratio(nan, nan, 1.0f), float(0.06666666666666667 * 0.06666666666666667));
    EXPECT_FLOAT_EQ(phs_error_ratio(-5e12f, 100, 1.0f), 4.0f);  // below every bound: the first class
}

}  // namespace
