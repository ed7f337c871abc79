// The simulated analyzer's protocol and tissue, without a line: commands in,
// reply lines out.
#include "sim/analyzer.h"
#include "sim/tissue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A test sets its options, calls start, then feeds command bytes and looks at what comes back. No
// clock runs: the time is the number handed to feed, and each piece sent carries the time at which
// it leaves.
class AnalyzerTest : public ::testing::Test {
protected:
    void start(int model) {
        opt.model = model;
        // Without noise the same frequency reads the same each time, which lets the fault tests
        // compare whole replies as text.
        opt.tissue.noise = 0;
        analyzer_init(&an, &opt);
    }
    // Everything the commands make it send, in order of leaving.
    std::vector<SIM_SEND> feed(const std::string& bytes, double now = 0) {
        std::vector<SIM_SEND> out;
        // One byte at a time, as from a line, all arriving at the same moment. A reply broken in
        // two adds two entries to the result.
        for (char c : bytes) analyzer_receive(&an, c, now, &out);
        return out;
    }
    // Just the lines.
    std::vector<std::string> lines(const std::string& bytes, double now = 0) {
        std::vector<std::string> v;
        for (auto& s : feed(bytes, now)) v.push_back(s.text);
        return v;
    }
    // atoi skips the leading blanks and stops at the K, so "   50KHz" gives 50. The end record of
    // a list gives 0.
    static int freq_of(const std::string& line) { return atoi(line.c_str()); }

    SIM_OPTIONS opt;
    SIM_ANALYZER an;
};

TEST(TissueTest, ColeColeLimitsPhaseSignAndDelay) {
    TISSUE t;
    t.noise = 0;
    t.delay = 0;
    double r, xc;
    // Frequencies are in kHz. Near zero the current keeps to the Recf path; at the far end the
    // membrane no longer blocks and both paths carry it.
    tissue_model(t, 0.001, &r, &xc);
    EXPECT_NEAR(r, t.recf, 1.0) << "Recf at zero frequency";
    tissue_model(t, 1e7, &r, &xc);
    EXPECT_NEAR(r, t.recf * t.ricf / (t.recf + t.ricf), 1.0) << "Recf parallel Ricf at infinity";

    std::mt19937 rng(1);
    for (double f : {1.0, 5.0, 50.0, 200.0, 1000.0}) {
        READING m = tissue_reading(t, f, rng);
        EXPECT_GT(m.p, 0) << f;
        // The reactance is reported negative while the phase is reported positive.
        EXPECT_LT(m.x, 0) << f;
        EXPECT_NEAR(std::hypot(m.r, m.x), m.z, 1e-9) << f;
    }
    READING at50 = tissue_reading(t, 50, rng);
    EXPECT_NEAR(at50.r, 500, 25) << "a body reads about 500 ohm at 50 kHz";
    EXPECT_NEAR(at50.p, 6, 2);

    t.delay = 0.05;
    READING late = tissue_reading(t, 1000, rng);
    t.delay = 0;
    READING prompt = tissue_reading(t, 1000, rng);
    // A delay turns the phase in proportion to frequency: with kHz and microseconds a full turn of
    // 360 degrees gives the factor 0.36, so 0.36 * 1000 * 0.05 = 18 degrees. The magnitude must
    // not move.
    EXPECT_NEAR(late.p - prompt.p, 0.36 * 1000 * 0.05, 1e-9);
    EXPECT_NEAR(late.z, prompt.z, 1e-9);
}

TEST(TissueTest, NoiseRepeatsWithTheSeed) {
    TISSUE t;
    // Each reading draws from its generator, so repeating one takes a second generator with the
    // same seed, not a second call on the first.
    std::mt19937 a(7), b(7), c(8);
    READING ra = tissue_reading(t, 50, a), rb = tissue_reading(t, 50, b), rc = tissue_reading(t, 50, c);
    EXPECT_EQ(ra.r, rb.r);
    EXPECT_NE(ra.r, rc.r);
    EXPECT_NEAR(ra.r, rc.r, 3.0);
}

TEST(ReplyTest, LinesOfBothDialects) {
    READING m{500.1, -60.2, 512.3, 6.9};
    std::string b = reply_7300b(50, m);
    // The fields leave in the order Z, R, X, P, although READING holds r, x, z, p. The length is
    // fixed: 8 characters of frequency, four fields of 11 and the carriage return make 53.
    EXPECT_EQ(b, "   50KHz    512.30Z    500.10R    -60.20X      6.90P\r");
    EXPECT_GT(b.size(), 40u) << "the cable test relies on a line longer than 40";
    // This dialect keeps the order R, X, Z, P and puts the letter before its number. The whole
    // line is 50 characters.
    EXPECT_EQ(reply_7300(50, m), "  50KHz R  +500.10 X   -60.20 Z  +512.30 P  +6.90\r");
    EXPECT_EQ(reply_7300b(1000, READING{0, 0, 0, 0}), " 1000KHz      0.00Z      0.00R      0.00X      0.00P\r");
}

TEST_F(AnalyzerTest, B_SingleContinuousAndDual) {
    start(SIM_7300B);
    EXPECT_TRUE(lines("B110E\nB35E\n").empty());
    EXPECT_TRUE(lines("D@\n").empty()) << "nothing to read before a measurement";
    // The digit after A is the mode and not part of the frequency: A150E is mode 1 at 50 kHz,
    // A0100E below is mode 0 at 100, and A25E500E is mode 2 at 5 and 500.
    auto r = lines("A150E\nD@\n");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(freq_of(r[0]), 50);
    EXPECT_EQ(r[0].back(), '\r');

    // In the continuous mode D@ fetches the first reading and each further @ another one at the
    // same frequency.
    r = lines("A0100E\nD@\n@\n@\n");
    ASSERT_EQ(r.size(), 3u);
    for (auto& l : r) EXPECT_EQ(freq_of(l), 100);

    r = lines("A25E500E\nD@\nI@\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(freq_of(r[0]), 5);
    EXPECT_EQ(freq_of(r[1]), 500);
}

TEST_F(AnalyzerTest, B_ListBatchesAndTheEndRecord) {
    start(SIM_7300B);
    opt.measure_time = 0.5;
    // Mode 3 takes a list, one frequency to a line, closed by a zero. Sending the list brings no
    // reply by itself.
    auto out = feed("A35E\n10E\n20E\n0E\n", 100);
    EXPECT_TRUE(out.empty());
    out = feed("D@\n", 100);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(freq_of(out[0].text), 5);
    // Three points at 0.5 s each, counted from 100, give 101.5.
    EXPECT_GE(out[0].at, 101.5) << "three frequencies are measured before the first can be read";
    // Asked at 200, long after the batch is done, so measuring time plays no part here.
    auto r = lines("I@\nI@\nI@\nI@\n", 200);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(freq_of(r[0]), 10);
    EXPECT_EQ(freq_of(r[1]), 20);
    EXPECT_EQ(freq_of(r[2]), 0) << "past the last record comes the end record";
    EXPECT_EQ(freq_of(r[3]), 0);

    // The next batch opens a new list.
    r = lines("A3700E\n800E\n0E\nD@\nI@\nI@\n", 300);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(freq_of(r[0]), 700);
    EXPECT_EQ(freq_of(r[1]), 800);
    EXPECT_EQ(freq_of(r[2]), 0);
}

TEST_F(AnalyzerTest, Plain7300_SingleDualAndList) {
    start(SIM_7300);
    // This dialect has no line ends; E closes a number and each @ asks for one reading.
    auto r = lines("S50E@@");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(freq_of(r[0]), 50);
    EXPECT_NE(r[0].find(" R "), std::string::npos);

    r = lines("W5E500ENNNN");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(freq_of(r[0]), 5);
    EXPECT_EQ(freq_of(r[1]), 500);
    EXPECT_EQ(freq_of(r[2]), 5) << "a continuous dual run asks pair after pair";

    r = lines("A5E10E20E0EY@NNN");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(freq_of(r[0]), 5);
    EXPECT_EQ(freq_of(r[2]), 20);
    EXPECT_EQ(freq_of(r[3]), 0);
    // A new list replaces the old one, and the E after the last N brings no reply of its own.
    r = lines("A30E0EY@NE");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(freq_of(r[0]), 30);
    EXPECT_EQ(freq_of(r[1]), 0);
}

TEST_F(AnalyzerTest, Plain7300_ABrokenCommandDoesNotSwallowTheNext) {
    start(SIM_7300);
    // The digits 12 belong to no command. They must be dropped when A arrives, so that the list
    // starts with 5 and only that one reading is sent.
    auto r = lines("S50E12A5E0EY@");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(freq_of(r[0]), 5);
    r = lines("S60EYN@");
    ASSERT_EQ(r.size(), 1u) << "a Y without its @ leaves the next request alone";
    EXPECT_EQ(freq_of(r[0]), 60);
}

TEST_F(AnalyzerTest, SplitsAndCutsAtAGivenOffset) {
    // A 7300 reply broken inside its phase number, "P%+7.2f" at its end.
    opt.split_at = 1;
    // The phase number fills offsets 42 to 48. Cutting at 46 sends "  +6" of a phase such as +6.90
    // and leaves the rest for the second piece; 45 stops just before the digit.
    opt.split_offset = 46;
    opt.truncate_at = 2;
    opt.truncate_offset = 45;
    start(SIM_7300);
    auto one = feed("S50E@", 10);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_EQ(one[0].text.size(), 46u);
    EXPECT_EQ(one[0].text.substr(40, 2), " P");
    EXPECT_EQ(one[1].text.back(), '\r');
    auto two = feed("@", 10);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].text, (one[0].text + one[1].text).substr(0, 45)) << "no noise: the same reading, cut";
}

// Faults are chosen by the number of the reply, counted from 1, so each request below must bring
// the one meant for it. The first and the sixth go out whole.
TEST_F(AnalyzerTest, FaultsHitTheRepliesTheyName) {
    opt.split_at = 2;
    opt.split_pause = 0.3;
    opt.truncate_at = 3;
    opt.malformed_at = 4;
    opt.late_at = 5;
    opt.late_by = 6;
    opt.silent_from = 7;
    start(SIM_7300B);
    std::string ask = "A0100E\nD@\n";
    auto one = feed(ask, 10);
    ASSERT_EQ(one.size(), 1u);
    std::string whole = one[0].text;

    auto two = feed("@\n", 10);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text + two[1].text, whole) << "without noise every reading is the same";
    EXPECT_FALSE(two[0].text.empty());
    // Both pieces are produced by the one call; the pause shows only in their leaving times.
    EXPECT_NEAR(two[1].at - two[0].at, 0.3, 1e-9);

    auto three = feed("@\n", 10);
    ASSERT_EQ(three.size(), 1u);
    // The cut falls after X and before P, and takes the closing carriage return with it.
    EXPECT_EQ(three[0].text.find('P'), std::string::npos);
    EXPECT_EQ(three[0].text.find('\r'), std::string::npos);
    EXPECT_NE(three[0].text.find('X'), std::string::npos);

    auto four = feed("@\n", 10);
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].text.find('X'), std::string::npos);
    EXPECT_NE(four[0].text.find('P'), std::string::npos);

    auto five = feed("@\n", 10);
    ASSERT_EQ(five.size(), 1u);
    EXPECT_NEAR(five[0].at - one[0].at, 6, 1e-9);

    EXPECT_EQ(feed("@\n", 10).size(), 1u);
    EXPECT_TRUE(feed("@\n@\n", 10).empty()) << "silent from the seventh";
}

TEST_F(AnalyzerTest, ZeroReadingsAndStop) {
    // The zero option lists frequencies, not reply numbers: 20 kHz reads as zeros wherever it
    // stands in the list.
    opt.zero = {20};
    opt.stop_at = 3;
    start(SIM_7300B);
    auto r = lines("A310E\n20E\n30E\n0E\nD@\nI@\n");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1], reply_7300b(20, READING{0, 0, 0, 0}));
    EXPECT_FALSE(an.stopped);
    EXPECT_TRUE(lines("I@\n").empty());
    EXPECT_TRUE(an.stopped) << "the line stops in place of the third reply";
}

TEST_F(AnalyzerTest, GarbledFramingLosesTheCommand) {
    start(SIM_7300B);
    // Unbroken, the two halves would read A150E and D@ would bring a 50 kHz line.
    feed("A15");
    analyzer_garble(&an);
    EXPECT_TRUE(lines("0E\nD@\n").empty());
}

// The artefacts against the clean reading: a capacitance across the leads
// lowers |Z| and turns the phase further, more at higher frequencies; a drift
// scales the resistances from nothing at the first point of a sweep to its
// full size at the last; an outlier reads one frequency's magnitude high.
TEST(TissueTest, Artefacts) {
    TISSUE t;
    t.noise = 0;
    std::mt19937 rng(1);
    ARTEFACTS stray;
    stray.stray_pf = 100;
    for (double f : {5.0, 1000.0}) {
        READING a = tissue_reading(t, f, rng), b = tissue_reading(t, stray, f, 0, 1, rng);
        double r, xc;
        tissue_model(t, f, &r, &xc);
        // The expected value is worked out here on its own: the lead capacitance in parallel with
        // the tissue gives z / (1 + jwC z). The factors 1e3 and 1e-12 turn kHz into Hz and pF into
        // farads.
        std::complex<double> z(r, -xc), jwc(0, 2 * M_PI * f * 1e3 * 100e-12);
        EXPECT_NEAR(b.z, std::abs(z / (1.0 + jwc * z)), 1e-9) << f;
        EXPECT_LT(b.z, a.z) << f;
        EXPECT_GT(b.p, a.p) << f;
    }
    ARTEFACTS drift;
    drift.drift_pct = 3;
    // The two numbers after the frequency are the point's index and the sweep's length, so index
    // 24 of 25 is the last point and carries the full 3 percent.
    READING first = tissue_reading(t, drift, 5, 0, 25, rng), last = tissue_reading(t, drift, 5, 24, 25, rng);
    READING plain = tissue_reading(t, 5, rng);
    EXPECT_DOUBLE_EQ(first.z, plain.z);
    EXPECT_NEAR(last.z, plain.z * 1.03, 1e-9);
    ARTEFACTS out;
    out.outliers = {45};
    // outlier_pct is left at its default, which raises the magnitude by 5 percent. At 50 kHz,
    // which is not listed, nothing may change.
    EXPECT_NEAR(tissue_reading(t, out, 45, 3, 25, rng).z, tissue_reading(t, 45, rng).z * 1.05, 1e-9);
    EXPECT_DOUBLE_EQ(tissue_reading(t, out, 50, 3, 25, rng).z, tissue_reading(t, 50, rng).z);
}

TEST(OptionsTest, CommandLines) {
    struct Case {
        std::vector<const char*> args;
        int result;
    } cases[] = {
        {{}, 0},
        {{"--model", "7300", "--baud", "1200", "--zero", "5,50"}, 0},
        {{"--help"}, 1},
        {{"--baud"}, -1},
        {{"--baud", "fast"}, -1},
        {{"--model", "7400"}, -1},
        {{"--alpha", "1.5"}, -1},
        {{"--zero", "5,,50"}, -1},
        {{"--stray-pf", "100", "--drift", "-3", "--outlier", "45,1000", "--outlier-pct", "8"}, 0},
        {{"--stray-pf", "-1"}, -1},
        {{"--outlier", "45,x"}, -1},
        {{"--silent-from", "0"}, -1},
        {{"--colour", "red"}, -1},
        {{"stray"}, -1},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv{const_cast<char*>("7300sim")};
        for (auto* a : c.args) argv.push_back(const_cast<char*>(a));
        SIM_OPTIONS o;
        std::string error;
        EXPECT_EQ(options_parse(int(argv.size()), argv.data(), &o, &error), c.result)
            << (c.args.empty() ? "(none)" : c.args[0]);
        // A refusal must come with a message for the user.
        if (c.result < 0) {
            EXPECT_FALSE(error.empty());
        }
    }
    std::vector<const char*> args{"7300sim", "--model", "7300", "--baud", "1200", "--zero", "5,50", "--late-at", "0"};
    SIM_OPTIONS o;
    std::string error;
    ASSERT_EQ(options_parse(int(args.size()), const_cast<char**>(args.data()), &o, &error), 0);
    EXPECT_EQ(o.model, SIM_7300);
    EXPECT_EQ(o.baud, 1200);
    EXPECT_EQ(o.zero, (std::vector<int>{5, 50}));
    // Zero is taken for late-at though silent-from refuses it above; split_at was not given and
    // keeps its default of -1.
    EXPECT_EQ(o.late_at, 0);
    EXPECT_EQ(o.split_at, -1);
}

}  // namespace
