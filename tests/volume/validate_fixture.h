// A sheet for the validation of a regression: its coefficient file and
// twelve subjects, six of each gender, whose criteria lie near the
// equations' values (the regressions end with at most a dICF bound).
#pragma once
#include <string>

inline const char kCoeff[] = "40.0,35.0\n100.0,90.0\n1.0,1.2\n1.5,1.4\n";

// Twelve subjects, six of each gender, criteria near the equations' values.
inline const char* const kSubjects[] = {
    "S00\t0\t166.3\t56.8\t645.3\t843.5\t5.43\t10.13\t12.2",
    "S01\t1\t172.8\t51.7\t580.1\t841.9\t5.25\t9.86\t13.1",
    "S02\t0\t159.3\t60.0\t638.2\t1368.6\t5.28\t8.15\t10.1",
    "S03\t1\t156.6\t88.6\t536.9\t886.6\t5.81\t10.25\t13.7",
    "S04\t0\t161.3\t76.2\t641.7\t1023.4\t5.78\t9.69\t11.8",
    "S05\t1\t162.2\t80.6\t578.3\t988.5\t5.83\t9.89\t12.5",
    "S06\t0\t182.8\t81.5\t523.2\t1144.7\t7.99\t12.78\t14.9",
    "S07\t1\t165.1\t94.1\t485.4\t1050.9\t7.16\t10.75\t14.1",
    "S08\t0\t156.4\t80.1\t679.4\t1143.8\t5.57\t9.10\t11.3",
    "S09\t1\t175.8\t76.1\t586.9\t1304.0\t6.49\t9.76\t12.6",
    "S10\t0\t157.1\t81.6\t644.1\t1395.9\t5.82\t8.70\t10.4",
    "S11\t1\t178.4\t51.0\t588.5\t900.8\t5.41\t9.63\t13.1",
};
inline const int kCount = int(sizeof kSubjects / sizeof kSubjects[0]);

// The sheet's text without subject `out` (-1: all of them).
inline std::string sheet_without(int out) {
    std::string text;
    for (int i = 0; i < kCount; i++)
        if (i != out) text += std::string(kSubjects[i]) + "\n";
    return text;
}
