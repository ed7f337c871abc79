// The report command: the same fits as "imputil model", the page's content
// and its well-formedness, the output name and the errors.
#include <algorithm>
#include <filesystem>
#include <regex>

#include "tests/report/report_fixture.h"

namespace {

// The tests use names relative to the working directory and one of them lists everything in it, so
// they depend on starting in this empty directory. Each test gets its own fixture object and with
// it a new directory.
class ReportTest : public ::testing::Test {
   protected:
    TempDir dir;
};

// The search goes on one character after each hit, so overlapping matches count too: "aaa" holds
// "aa" twice.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The shell gives a nonzero status when python3 is missing, so one comparison covers both a
// missing and a broken interpreter.
bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

TEST_F(ReportTest, FitsEverySetAsTheModelCommandDoesAndWritesNoResultFiles) {
    spit("RUN1.DAT", mixed_file());
    std::vector<REPORT_SET> sets;
    // The capture keeps the messages about passed-over sets out of the test's output; the text
    // itself is not checked here.
    testing::internal::CaptureStderr();
    ASSERT_EQ(report_collect("RUN1.DAT", &sets), 0);
    testing::internal::GetCapturedStderr();
    // The report shares the fitting with the model command but must not leave that command's
    // result files behind.
    EXPECT_FALSE(file_exists("RUN1.mod"));
    EXPECT_FALSE(file_exists("RUN1.mdl"));
    // The sets in order: a clean one, "narrow range", which cannot be fitted, one with two
    // corrupted readings, and one whose fit ends with status 4. The indexes below rely on it.
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_FALSE(sets[1].fittable);
    EXPECT_FALSE(sets[1].fitted);
    EXPECT_EQ(sets[0].when, "3-07-2024 9:05:04");

    // The batch modelling command on the same file: the same statuses and
    // numbers, set by set, as its summary lines give them.
    spit("COPY.DAT", mixed_file());
    ASSERT_EQ(run_command(model_batch, {"COPY.DAT"}).status, 1);  // "narrow range" is passed over
    std::string mod = slurp("COPY.mod");
    std::string mine;
    for (const REPORT_SET& s : sets) {
        // The batch command writes no summary line for a set it passed over.
        if (!s.fitted) continue;
        char line[256];
        const FIT_RESULT& f = s.fit;
        // Must match the batch command's summary line to the byte, with its tabs, widths, scaling
        // and CR LF. A change of format there has to be made here too.
        snprintf(line, sizeof line, "%s\t%1u\t%5.1f\t%5.1f\t%5.2f\t%5.1f\t%5.3f\t%5.1f\t%5.1f\r\n",
                 s.entry.case_text, unsigned(f.status), f.recf, f.ricf, f.cm * 1e9, f.td * 1000,
                 f.alpha, f.fc, f.da);
        mine += line;
    }
    EXPECT_EQ(mine, mod);

    EXPECT_LE(sets[0].status(), 1);
    EXPECT_EQ(sets[3].status(), 4);
    // The corrupted readings were removed, and only they, in the stages too.
    const FIT_RESULT& f = sets[2].fit;
    // Collected in the order of the points, so 15 comes before 128 whichever was removed first.
    std::vector<float> removed;
    for (int i = 0; i < f.points; i++)
        if (!f.point[i].in_use) removed.push_back(f.point[i].freq);
    EXPECT_EQ(removed, (std::vector<float>{15, 128}));
    EXPECT_EQ(f.points_used, f.points - 2);
    // A first fit with nothing removed, then one more for each of the two removed readings.
    ASSERT_EQ(f.stages, 3);
    EXPECT_LT(f.stage[0].removed_point, 0);
    std::vector<float> staged = {f.stage[1].removed, f.stage[2].removed};
    // The stages hold the readings in the order of removal, which is not fixed here, so both lists
    // are compared in order of frequency.
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, removed);

    // The model curves pass through the engine's model values, the ends of
    // the measured band included.
    for (const REPORT_SET& s : sets) {
        // Sets without a plot have no curve to compare.
        if (!s.plotted()) continue;
        for (int i = 0; i < s.fit.points; i++) {
            const FIT_POINT& p = s.fit.point[i];
            COLE_VALUE v = cole_model_delayed(s.model(), p.freq);
            // A fixed part for rounding and a part that grows with the impedance: at 500 the
            // tolerance is 0.01 + 0.005 = 0.015.
            EXPECT_NEAR(v.z, p.calc_z, 0.01 + 1e-5 * p.calc_z) << p.freq;
            EXPECT_NEAR(v.phase, p.calc_phase, 0.01) << p.freq;
        }
    }
}

TEST_F(ReportTest, ThePageHoldsEverySetAndParsesAsXmlWithItsSvgs) {
    // A set of one point beside them: its true reason, as on standard error.
    spit("RUN1.DAT", mixed_file() + "single point\r\n50 1 2 300 4\r\n");
    CommandResult r = run_report({"RUN1.DAT"});
    EXPECT_EQ(r.status, 1) << "sets were passed over";
    EXPECT_NE(r.err.find("(single point): UNFITABLE DATA - TOO FEW POINTS"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("RUN1.html"), std::string::npos) << r.out;
    std::string page = slurp("RUN1.html");
    // The clean and the corrupted set with their models; the sets that could
    // not be fitted and the one of status 4 by their measured points only.
    // The two with models have their residuals too.
    EXPECT_EQ(count(page, "<svg "), 7);
    EXPECT_EQ(count(page, "class=\"residuals\""), 2);
    EXPECT_EQ(count(page, "<section class=\"set\""), 5);
    EXPECT_EQ(count(page, "Cole plot, measured points only"), 3);
    EXPECT_NE(page.find(": 5 data sets, 3 fitted, 2 plotted, 3 shown by their points only.</p>"),
              std::string::npos);
    // Each with a model has its verdict, and the resistances their uncertainty.
    EXPECT_EQ(count(page, "<tr><td>Quality</td><td class=\"q"), 2);
    EXPECT_EQ(count(page, "\u00b1 from the measurement"), 2);
    EXPECT_TRUE(std::regex_search(page, std::regex("<td>Ricf</td><td class=\"v\">[0-9.]+ \u00b1 [0-9.]+</td>")));
    // And the body indices theirs, for the two sets with a model only.
    EXPECT_EQ(count(page, "<tr><td>Phase at 50 kHz</td>"), 2);
    EXPECT_TRUE(std::regex_search(
        page, std::regex("<td>\\|Z200\\|/\\|Z5\\|</td><td class=\"v\">0\\.[0-9]{4} \u00b1 0\\.[0-9]{4}</td>")));
    EXPECT_NE(page.find("<tr class=\"unfit\"><td>1</td><td class=\"t\"><a href=\"#set1\">narrow range</a></td>"),
              std::string::npos);
    EXPECT_NE(page.find("UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE (7 points, 25 to 1000 kHz)"),
              std::string::npos);
    EXPECT_NE(page.find("UNFITABLE DATA - TOO FEW POINTS (1 points, 50 to 50 kHz)"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"s4\">"), std::string::npos);
    EXPECT_NE(page.find("4 COULD NOT OBTAIN A VALID FIT - DO NOT USE RESULTS"), std::string::npos);
    EXPECT_NE(page.find(">15, 128 kHz<"), std::string::npos);
    EXPECT_NE(page.find("15 kHz</text>"), std::string::npos);  // labelled in the Cole plot
    // The case texts arrive as text, never as markup.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_EQ(page.find("<b>bold"), std::string::npos);
    EXPECT_NE(page.find("0001 &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // Nothing is loaded from elsewhere.
    EXPECT_FALSE(std::regex_search(page, std::regex("src=|href=\"[^#]|url\\(|@import")));

    if (!have_python()) GTEST_SKIP() << "python3 is not installed: the XML check is skipped";
    const char* check =
        "python3 -c \"import sys, xml.etree.ElementTree as E; t = E.parse('RUN1.html'); "
        "n = len(list(t.iter('{http://www.w3.org/2000/svg}svg'))); "
        "sys.exit(0 if n == 7 else 3)\"";
    EXPECT_EQ(std::system(check), 0) << "the page is not well-formed XML with seven SVGs";
}

TEST(ReportText, CaseTextsBecomeWellFormedText) {
    // A text that is valid UTF-8 is kept, otherwise its bytes are read as code page 437: the cut
    // sequence E2 82 becomes the two characters that those bytes have there, U+0393 and U+00E9.
    // The control character case is split in two literals because \x01b would be read as the
    // single byte 1B.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"0001 <b> & \"x\" 'y'", "0001 &lt;b&gt; &amp; &quot;x&quot; &#39;y&#39;"},
        {"M\xc3\xbcller", "M\xc3\xbcller"},            // UTF-8 kept
        {"M\x81ller \x82", "M\xc3\xbcller \xc3\xa9"},  // a DOS text: code page 437
        {"cut \xe2\x82", "cut \xce\x93\xc3\xa9"},      // an unfinished sequence
        {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},  // a surrogate is no UTF-8
        // U+FFFF and U+FFFE are no characters of an XML page
        {"\xef\xbf\xbf", "\xe2\x88\xa9\xe2\x94\x90\xe2\x94\x90"},
        {"\xef\xbf\xbe", "\xe2\x88\xa9\xe2\x94\x90\xe2\x95\x9b"},
        {"a\x01"
         "b\x7f",
         "a\xe2\x98\xba"
         "b\xe2\x8c\x82"},  // control characters
    };
    for (const auto& c : cases) {
        std::string out;
        html_text(out, c.in);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST_F(ReportTest, TheReportAndTheModelCommandExitByOneRule) {
    const std::string fitted = cole_set("0001", freqs_log(25)) + cole_set("0002", freqs_log(12));
    const std::string single = "single point\r\n50 1 2 300 4\r\n";
    const struct {
        const char* what;
        std::string content;
        int status;
        const char* told;  // on standard error by both
    } cases[] = {
        {"every set fitted", fitted, 0, nullptr},
        {"a one-point set beside fitted ones", fitted + single, 1,
         "(single point): UNFITABLE DATA - TOO FEW POINTS"},
        {"nothing that can be fitted", single, 1, "(single point): UNFITABLE DATA - TOO FEW POINTS"},
    };
    for (const auto& c : cases) {
        spit("RUN1.DAT", c.content);
        std::filesystem::remove("RUN1.html");
        CommandResult model = run_command(model_batch, {"RUN1.DAT"});
        CommandResult report = run_report({"RUN1.DAT"});
        EXPECT_EQ(model.status, c.status) << c.what << "\n" << model.err;
        EXPECT_EQ(report.status, c.status) << c.what << "\n" << report.err;
        EXPECT_TRUE(file_exists("RUN1.html")) << c.what << ": the page is written all the same";
        for (const CommandResult* r : {&model, &report}) {
            if (c.told)
                EXPECT_NE(r->err.find(c.told), std::string::npos) << c.what << "\n" << r->err;
            else
                EXPECT_EQ(r->err, "") << c.what;
        }
    }
}

TEST_F(ReportTest, AFullFileOf256SetsGivesAWellFormedPage) {
    std::string content;
    for (int i = 0; i < 256; i++) {
        ColeCole m;
        m.rinf = 300 + i, m.rp = 150 + (i % 50), m.alpha = 0.7 + (i % 20) * 0.01;
        char name[32];
        snprintf(name, sizeof name, "%04d & <subject>", i);
        content += cole_set(name, freqs_log(25), m);
    }
    spit("FULL.DAT", content);
    CommandResult r = run_report({"FULL.DAT", "full page.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page = slurp("full page.html");
    EXPECT_EQ(count(page, "<svg "), 512);
    EXPECT_EQ(count(page, "<tr class=\"s"), 256);
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: the XML check is skipped";
    EXPECT_EQ(
        std::system("python3 -c \"import xml.etree.ElementTree as E; E.parse('full page.html')\""),
        0);
}

TEST_F(ReportTest, ErrorsAreToldAndLeaveNoPage) {
    spit("nodata.dat", "A\r\nB\r\n5 1 2 300\r\n");
    spit("RUN1.DAT", cole_set("0001", freqs_log(12)));
    std::filesystem::create_directory("taken.html");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{}, 2, "usage: imputil report [-j N] FILE [OUTPUT.html]"},
        {{"a.dat", "b.html", "c"}, 2, "usage: imputil report [-j N] FILE [OUTPUT.html]"},
        {{"-j", "0", "RUN1.DAT"}, 2, "usage: imputil report [-j N] FILE [OUTPUT.html]"},
        {{"-j", "RUN1.DAT"}, 2, "usage: imputil report [-j N] FILE [OUTPUT.html]"},
        {{"-j2"}, 2, "usage: imputil report [-j N] FILE [OUTPUT.html]"},
        {{"missing.dat"}, 1, "INVALID FILENAME"},
        {{"nodata.dat"}, 1, "INVALID FILE - NO DATA"},
        {{"RUN1.DAT", "no such dir/run.html"},
         1,
         "imputil report: cannot write no such dir/run.html: "},
        {{"RUN1.DAT", "taken.html"}, 1, "imputil report: cannot write taken.html: "},
    };
    for (const auto& c : cases) {
        CommandResult r = run_report(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_TRUE(e.path().filename() == "nodata.dat" || e.path().filename() == "RUN1.DAT" ||
                    e.path().filename() == "taken.html")
            << "left behind: " << e.path();
    EXPECT_TRUE(std::filesystem::is_empty("taken.html"));
}

TEST_F(ReportTest, HelpAndTheNumberOfJobs) {
    CommandResult help = run_report({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: imputil report [-j N] FILE [OUTPUT.html]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("-j N"), std::string::npos);
    // The page is the same for any number of jobs.
    spit("RUN1.DAT", mixed_file());
    // (Its set that cannot be fitted makes the status 1; the page is written.)
    ASSERT_EQ(run_report({"-j", "1", "RUN1.DAT", "one.html"}).status, 1);
    ASSERT_EQ(run_report({"-j3", "RUN1.DAT", "three.html"}).status, 1);
    EXPECT_EQ(slurp("three.html"), slurp("one.html"));
    EXPECT_EQ(slurp("one.html").find("class=\"left-out\""), std::string::npos);
}

TEST_F(ReportTest, APageOfAFileBeyond256SetsSaysThatOnlyThoseWereFitted) {
    std::string content = cole_set("0001", freqs_log(12));
    for (int i = 2; i <= 257; i++) content += "Case " + std::to_string(i) + "\r\n50 1 2 300 4\r\n";
    spit("LONG.DAT", content);
    CommandResult r = run_report({"LONG.DAT"});
    EXPECT_EQ(r.status, 1);
    std::string page = slurp("LONG.html");
    EXPECT_NE(page.find("The file holds more than 256 data sets: only the first 256 were fitted"),
              std::string::npos);
}

TEST_F(ReportTest, ThePageIsNamedAfterTheFileUnlessOneIsGiven) {
    // The dot in the directory's name must not be taken for the start of an extension: run1 has
    // none and gets .html added, while RUN2.DAT below has its extension replaced.
    std::filesystem::create_directory("study.2024");
    spit("study.2024/run1", cole_set("0001", freqs_log(12)));
    EXPECT_EQ(run_report({"study.2024/run1"}).status, 0);
    EXPECT_TRUE(file_exists("study.2024/run1.html"));
    spit("RUN2.DAT", cole_set("0002", freqs_log(12)));
    spit("RUN2.html", "an older page");
    EXPECT_EQ(run_report({"RUN2.DAT"}).status, 0);
    // rfind with position 0 can match only at the beginning, so this tests what the page starts
    // with.
    EXPECT_EQ(slurp("RUN2.html").rfind("<!DOCTYPE html>", 0), 0u);  // replaced whole
}

TEST_F(ReportTest, AnOutputThatIsTheMeasurementFileIsRefused) {
    const std::string data = cole_set("0001", freqs_log(12));
    // The derived name replaces the extension by .html, which for run.html gives the input's own
    // name.
    spit("run.html", data);
    spit("RUN3.DAT", data);
    std::filesystem::create_symlink("RUN3.DAT", "link.html");
    // A hard link shares no part of its name or path with the file, so comparing names alone would
    // not find it.
    std::filesystem::create_hard_link("RUN3.DAT", "hard.html");
    const std::vector<std::string> cases[] = {
        {"run.html"},                 // the page would take the file's own name
        {"RUN3.DAT", "run3.dat"},     // the same name in another case
        {"RUN3.DAT", "./RUN3.DAT"},   // or another form
        {"RUN3.DAT", "link.html"},    // a symbolic link to it
        {"RUN3.DAT", "hard.html"},    // a hard link
    };
    for (const auto& args : cases) {
        CommandResult r = run_report(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_NE(r.err.find("it is the measurement file"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // A refusal must come before anything is written: the data are unchanged under each name, and
    // the symbolic link has not been replaced by a page.
    EXPECT_EQ(slurp("run.html"), data);
    EXPECT_EQ(slurp("RUN3.DAT"), data);
    EXPECT_TRUE(std::filesystem::is_symlink("link.html"));
    EXPECT_EQ(slurp("hard.html"), data);
}

}  // namespace
