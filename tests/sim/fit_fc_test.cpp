// The simulator's --fc against the fit: a spectrum of the simulated tissue,
// fitted by the modelling engine, reports the Fc the simulator was given.
#include "imputil/model/model.h"
#include "sim/analyzer.h"
#include "sim/tissue.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

TISSUE parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "7300sim");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    SIM_OPTIONS o;
    std::string error;
    EXPECT_EQ(options_parse(int(argv.size()), argv.data(), &o, &error), 0) << error;
    return o.tissue;
}

// The Fc field of the summary line that "imputil model" prints for one set
// of the tissue's noiseless readings at 25 log-spaced frequencies.
double fitted_fc(const TISSUE& t) {
    std::string data = "FC\r\n 3-07-2024\r\n 9:05:04\r\n";
    std::mt19937 rng(1);
    for (int i = 0; i < 25; i++) {
        int f = int(std::lround(5 * std::pow(200.0, i / 24.0)));
        READING m = tissue_reading(t, f, rng);
        char line[128];
        snprintf(line, sizeof line, "%d  %5.1f  %5.1f  %5.1f  %5.1f\r\n", f, m.r, m.x, m.z, m.p);
        data += line;
    }
    spit("FC.DAT", data);
    CommandResult r = run_command(model_batch, {"-j", "1", "FC.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream fields(r.out);
    std::string field;
    for (int k = 0; k < 8 && std::getline(fields, field, '\t'); k++) {
    }
    return std::atof(field.c_str());  // case, status, Recf, Ricf, Cm, Td, alpha, Fc
}

TEST(SimFc, TheFitReportsTheFcTheSimulatorWasGiven) {
    TempDir dir;
    for (const char* alpha : {"0.7", "0.85"}) {
        for (const char* fc : {"40", "120"}) {
            SCOPED_TRACE(std::string("--fc ") + fc + " --alpha " + alpha);
            TISSUE t = parsed({"--fc", fc, "--alpha", alpha, "--noise", "0", "--delay", "0"});
            EXPECT_NEAR(fitted_fc(t), std::atof(fc), 0.02 * std::atof(fc));
        }
    }
    // Without --fc the tissue is as it always was (its spectra stay): a time
    // constant of 1/40 kHz, which the fit reports as about 54.4 at alpha 0.7.
    TISSUE d = parsed({});
    EXPECT_EQ(d.fc, 40.0);
    d.noise = 0, d.delay = 0;
    EXPECT_NEAR(fitted_fc(d), 54.4, 1.0);
}

// The engine's tests give the tissue by the parameters a fit reports: they
// come back out of it, and the fit's Fc and the tissue's fc turn into each
// other at any alpha.
TEST(SimFc, TheColeParametersComeBackOutOfTheTissue) {
    struct COLE_CASE {
        double rinf, rp, alpha, tau, delay;
    };
    const COLE_CASE cases[] = {{333.3, 166.7, 0.70, 0.02, 0.005}, {250, 350, 0.62, 0.012, -0.004},
                               {600, 300, 0.85, 0.04, 0.010}, {100, 2500, 1.0, 0.005, 0}};
    for (const COLE_CASE& c : cases) {
        SCOPED_TRACE(c.rinf);
        TISSUE t = tissue_from_cole(c.rinf, c.rp, c.alpha, c.tau, c.delay);
        EXPECT_EQ(t.noise, 0.0);
        EXPECT_DOUBLE_EQ(t.recf, c.rinf + c.rp);
        double rinf, rp;
        tissue_cole(t, &rinf, &rp);
        EXPECT_NEAR(rinf, c.rinf, 1e-12 * c.rinf);
        EXPECT_NEAR(rp, c.rp, 1e-12 * t.recf);
        EXPECT_DOUBLE_EQ(1 / t.fc, c.tau);
        TISSUE shifted = t;
        shifted.fc = tissue_fc_for_fit(tissue_fit_fc(t), t.alpha);
        EXPECT_DOUBLE_EQ(shifted.fc, t.fc);
        // The reactance peaks at the tissue's fc; the fit's Fc lies above it
        // below alpha 1 and on it at 1.
        EXPECT_GE(tissue_fit_fc(t), t.fc);
        if (c.alpha == 1.0) {
            EXPECT_DOUBLE_EQ(tissue_fit_fc(t), t.fc);
        }
        // Its noiseless reading is the reading of the tissue without noise,
        // whatever noise the tissue itself is given.
        TISSUE noisy = t;
        noisy.noise = 0.3;
        std::mt19937 rng(5);
        READING exact = tissue_reading(t, 50, rng);
        double z, p;
        tissue_point(noisy, 50, &z, &p);
        EXPECT_EQ(z, exact.z);
        EXPECT_EQ(p, exact.p);
    }
}

}  // namespace
