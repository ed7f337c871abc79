// The measurement modes: the frequency check, the driver command lines, the
// continuous sweeps and runs of the driver that measured nothing.
#include "sim/tissue.h"
#include "tests/collect/collect_fixture.h"

namespace {

using Measure = CollectTest;

TEST_F(Measure, FrequencyCheck) {
    struct {
        int f;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {1, nullptr},    {200, nullptr},   {202, nullptr},   {404, nullptr},   {808, nullptr},
        {1000, nullptr}, {201, "( must be multiples of 2 )"},  {402, "( must be multiples of 4 )"},
        {804, "( must be multiples of 8 )"}, {0, "Input Frequency is out of range (1 - 1000)!"},
        {1001, "Input Frequency is out of range (1 - 1000)!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f);
        if (c.message) expect_error(c.message);
        EXPECT_EQ(in_resolution(c.f), c.message ? 0 : 1);
    }
}

TEST_F(Measure, CommandLinesOfEachMode) {
    Deft_Conf.model = 1;      // 7300B
    Deft_Conf.host_port = 1;  // COM2
    Deft_Conf.baud_index = 1; // 9600
    script.key('n').type("50.9\r").key(27);
    OneSubjMeasurement(0);
    script.key('n').type("50\r").key(27);
    OneSubjMeasurement(1);
    script.key('n').type("5\r").type("500\r").key(27);
    DualSweep(0);
    script.key('n').type("5\r").type("500\r").key(27);
    DualSweep(1);
    script.key('n');
    EXPECT_EQ(Log_Sweep_Menu(0), 1);
    // The continuous sweep runs the driver with measure mode 1 until a key.
    on_driver = [](size_t n) { if (n == 6) headless_key(27); };
    script.key('n');
    EXPECT_EQ(Log_Sweep_Cont_Menu(1), 1);
    EXPECT_EQ(measure_mode, 0);

    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].command, "7300drv SINGLE 50 1 1 0 1");
    EXPECT_EQ(calls[1].command, "7300drv CONTINUE 50 1 1 0 1");
    EXPECT_EQ(calls[2].command, "7300drv DUAL 5 500 1 1 0 1");
    EXPECT_EQ(calls[3].command, "7300drv DUALC 5 500 1 1 0 1");
    EXPECT_EQ(calls[4].command, "7300drv SWEEP _@KVN~#_ 1 1 0 1");
    EXPECT_EQ(calls[5].command, "7300drv SWEEP _@KVN~#_ 1 1 1 1");
    // Single and dual runs start on an exchange file without old readings.
    EXPECT_TRUE(calls[1].exchange.empty());
    // The 25-frequency list, 5 to 500 kHz, as 50 bytes.
    ASSERT_EQ(calls[4].exchange.size(), 50u);
    EXPECT_EQ(calls[4].exchange[0], 5);
    EXPECT_EQ(calls[4].exchange[48], 500 & 0xFF);
    EXPECT_EQ(calls[4].exchange[49], 500 >> 8);
    ASSERT_EQ(calls[5].exchange.size(), 50u);
    EXPECT_EQ(calls[5].exchange[48] | calls[5].exchange[49] << 8, 1000);
}

// A saved sweep is fitted at once and its verdict stands under the prompt
// for the next case: the simulated tissue through leads with a stray
// capacitance, then through clean ones.
TEST_F(Measure, TheVerdictOfASavedSweepComesWithTheNextCasePrompt) {
    TISSUE body;
    ARTEFACTS leads;
    leads.stray_pf = 220;
    std::mt19937 rng(5);
    reading = [&](int f, int i, int n) {
        READING m = tissue_reading(body, leads, f, i, n, rng);
        return RECORD1{int16_t(f), 0, 0, 0, float(m.r), float(m.x), float(m.z), float(m.p)};
    };
    // Save to a new KAVREN.DAT; case 0001 swept; at the next case prompt
    // the verdict; the next case swept with clean leads; ESC.
    script.key('y').key('\r').key('\r')
        .check([] {
            EXPECT_TRUE(row_has(5, "Default case number is:")) << screen_dump();
            EXPECT_TRUE(row_has(10, "Quality of the last sweep : CHECK")) << screen_dump();
            EXPECT_TRUE(row_has(10, "stray capacitance about")) << screen_dump();
            EXPECT_TRUE(row_has(11, "check the electrodes and leads; measure again if you can")) << screen_dump();
        })
        .check([&] {
            leads.stray_pf = 0;
            // The next case's sweep screen: nothing of the verdict left.
            on_driver = [](size_t n) {
                if (n != 2) return;
                EXPECT_EQ(screen_text(10, 0, 13), std::string(13, ' ')) << screen_dump();
                EXPECT_EQ(screen_text(11, 0, 80), std::string(80, ' ')) << screen_dump();
            };
        })
        .key('\r')
        .check([] {
            EXPECT_TRUE(row_has(10, "Quality of the last sweep : GOOD")) << screen_dump();
            EXPECT_EQ(screen_text(11, 0, 80).find_first_not_of(' '), std::string::npos) << screen_dump();
        })
        .key(27);
    EXPECT_EQ(Log_Sweep_Menu(0), 0);
    EXPECT_EQ(calls.size(), 2u);
}

// While the verdict of the last sweep stands under the next case's prompt,
// F2 shows its Cole plot (the outlier removed and labelled), and ESC gives
// the prompt back as it was; the next sweep's prompt offers its own.
TEST_F(Measure, F2AtTheNextCasePromptShowsTheLastSweepsColePlot) {
    TISSUE body;
    ARTEFACTS leads;
    leads.outliers = {50};
    leads.outlier_pct = 8;
    std::mt19937 rng(5);
    reading = [&](int f, int i, int n) {
        READING m = tissue_reading(body, leads, f, i, n, rng);
        return RECORD1{int16_t(f), 0, 0, 0, float(m.r), float(m.x), float(m.z), float(m.p)};
    };
    std::string prompt;
    script.key('y').key('\r').key('\r')
        .check([&] {
            EXPECT_TRUE(row_has(8, "ESC to abort    F2 Cole plot of the last sweep")) << screen_dump();
            EXPECT_EQ(screen_attr(8, 30), ATTR_LMAGENTA);
            prompt = screen_dump();
        })
        .key(KEY_CODE_F1 + 1)
        .check([] {
            EXPECT_TRUE(row_has(0, "Cole plot : 0001")) << screen_dump();
            std::string plot;
            for (int row = 1; row <= 19; row++) plot += screen_row(row);
            EXPECT_NE(plot.find(" kHz"), std::string::npos) << "the outlier's label\n" << screen_dump();
        })
        .key(27)
        .check([&] { EXPECT_EQ(screen_dump(), prompt); })
        .key('\r')
        .check([] { EXPECT_TRUE(row_has(8, "F2 Cole plot of the last sweep")) << screen_dump(); })
        .key(27);
    EXPECT_EQ(Log_Sweep_Menu(0), 0);
    EXPECT_EQ(calls.size(), 2u);
}

// A sweep the modeller cannot fit is told so with the whole reason, not a
// reason cut at the end of the verdict's row.
TEST_F(Measure, ASweepThatCannotBeFittedSaysWhyInFull) {
    TISSUE body;
    ARTEFACTS leads;
    std::mt19937 rng(5);
    std::vector<RECORD1> swept;
    for (int i = 0; i < 10; i++) {  // 100 to 1000 kHz: no low frequencies
        int f = 100 + 100 * i;
        READING m = tissue_reading(body, leads, f, i, 10, rng);
        swept.push_back(RECORD1{int16_t(f), 0, 0, 0, float(m.r), float(m.x), float(m.z), float(m.p)});
    }
    show_sweep_quality(swept, 10);
    std::string shown = screen_text(10, 0, 80) + screen_text(11, 0, 80);
    EXPECT_TRUE(row_has(10, "Quality of the last sweep : not judged")) << screen_dump();
    EXPECT_NE(shown.find("UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE"), std::string::npos) << screen_dump();
}

TEST_F(Measure, EachTableIsSentAsItStands) {
    const int counts[] = {25, 25, 50, 50};
    const int last_but_two[] = {342, 644, 420, 820};
    for (int t = 0; t < LOG_TABLES; t++) {
        EXPECT_EQ(log_tables[t].count, counts[t]);
        EXPECT_EQ(log_tables[t].freqs[0], 5);
        EXPECT_EQ(log_tables[t].freqs[counts[t] - 3], last_but_two[t]);
    }
}

TEST_F(Measure, ContinuousSpectrumSavesOneCaseHeaderForAllItsSweeps) {
    std::string shown;
    on_driver = [&shown](size_t n) {
        if (n < 3) return;
        shown = screen_text(13, 0, 13);  // what imputil showed of the last sweep
        headless_key(27);
    };
    // Save to a new KAVREN.DAT; case 0001; ESC at the next case prompt (the
    // key that ended the sweeps).
    script.key('y').key('\r').key('\r');
    EXPECT_EQ(Log_Sweep_Cont_Menu(0), 0);
    ASSERT_EQ(calls.size(), 3u);
    std::string text = text_of("KAVREN.DAT");
    EXPECT_EQ(text.substr(0, 24), "0001\r\n 3-07-2026\r\n 9:05:");
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    EXPECT_EQ(lines, 3u + 3 * 25);
    EXPECT_EQ(text.find("0001", 4), std::string::npos);
    // imputil shows the readings itself.
    EXPECT_EQ(shown, "  16    516.0");  // the seventh reading, after three scrolls
}

TEST_F(Measure, ARunStoppedWithEscInTheDriverEndsTheSweepsWithNothingToDismiss) {
    // The driver took the ESC, so none waits here: its exit status says it.
    on_driver = [this](size_t n) {
        if (n == 2) driver_result = DRIVER_STOPPED;
    };
    // Continuous, not saved: the mode ends after the stopped second sweep.
    script.key('n');
    EXPECT_EQ(Log_Sweep_Cont_Menu(0), 1);
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(headless_pending(), 0);

    // Continuous, saved: the case's sweeping ends, ESC at the next case
    // prompt ends the mode; the stopped sweep added nothing.
    calls.clear();
    driver_result = 0;
    script.key('y').key('\r').key('\r').key(27);
    EXPECT_EQ(Log_Sweep_Cont_Menu(0), 0);
    EXPECT_EQ(calls.size(), 2u);
    size_t lines = 0;
    for (char c : text_of("KAVREN.DAT")) lines += c == '\n';
    EXPECT_EQ(lines, 3u + 25);

    // One sweep per case, saved: the mode ends as on an ESC after a sweep.
    calls.clear();
    driver_result = 0;
    on_driver = [this](size_t) { driver_result = DRIVER_STOPPED; };
    script.key('y').key('\r').key('1').key('\r');
    EXPECT_EQ(Log_Sweep_Menu(0), 1);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Measure, ADriverThatCannotBeStartedOrMeasuredNothingSavesNothing) {
    write_text("KAVREN.DAT", "old\r\n");
    struct {
        int result;
        bool nothing;
        const char* message;
    } cases[] = {
        {-1, false, "7300drv was not found in "},
        {0, true, "7300drv left no readings: nothing was measured."},
    };
    for (const auto& c : cases) {
        driver_result = c.result;
        leave_nothing = c.nothing;
        // Append to KAVREN.DAT, case 0001, one sweep.
        script.key('y').key('\r').key('1').key('\r');
        expect_error(c.message);
        script.key(27);
        EXPECT_EQ(Log_Sweep_Menu(0), 0);
        EXPECT_EQ(text_of("KAVREN.DAT"), "old\r\n");
    }
    // The list it was given never reads as readings.
    EXPECT_EQ(calls.back().exchange.size(), 50u);
}

}  // namespace

namespace {

TEST_F(Measure, TheDataFileManagerItemOpensTheFileManagerAndKeepsPathStr) {
    snprintf(PathStr, sizeof PathStr, "C:\\");
    script.check([] { EXPECT_TRUE(screen_dump().find(" File Manager ") != std::string::npos) << screen_dump(); })
        .key(27);
    EXPECT_EQ(PC7300_Menu(8), 0);
    EXPECT_STREQ(PathStr, "C:\\");
}

}  // namespace
