// The fitting run: the result files byte for byte, their names, the fitting
// screen in single mode and the fit listing.
#include <filesystem>
#include <sys/stat.h>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/model/model2.h"
#include "tests/support/model_fixture.h"
#include "tests/support/full_disk.h"
#include "platform/dos_lock.h"
#include "tests/support/screen_picture.h"
#include "tests/support/screen_text.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// An engine whose fit the tests set up by hand (too large for the stack).
FIT_ENGINE& hand = *new FIT_ENGINE();

// The fit set up in the engine, saved as the run saves a completed fit.
int save_engine_fit() {
    FIT_RESULT fit;
    get_fit_result(hand, fit);
    return save_fit_data(fit);
}

class ResultFileTest : public ModelTest {
protected:
    // A finished fit with one removal, set up by hand: with Rp = 0 the model
    // is Rinf at every frequency and its phase is the delay term alone.
    void SetUp() override {
        ModelTest::SetUp();
        current_file_entry = 0;
        strcpy(file_header_data[0].case_text, "RUN 7 subject");
        hand.number_in_set = 3;
        const float f[] = {5, 100, 1000}, z[] = {550.0f, 480.0f, 420.5f}, ph[] = {2.0f, 8.5f, 5.3f};
        for (int i = 0; i < 3; i++) {
            hand.freq[i] = f[i], hand.impedance[i] = z[i], hand.phase[i] = ph[i];
            hand.in_use[i] = i != 1;
        }
        hand.Rinf[0] = 500, hand.Rp[0] = 0, hand.alpha[0] = 0.75f, hand.tor[0] = 0.02f;
        hand.Re = 600.3f, hand.Ri = 1200.6f, hand.Cm = 1.5e-9f, hand.Td = 0.02f, hand.Fc = 51.3f, hand.DA = 12.4f;
        hand.fit_r = 0.995f;
        hand.fit_status = 1;
        fit_status = 1;  // the run-wide status the fitting run copies out, which the saves show
        hand.deleted = 1;
        hand.H_deleted[0] = -1, hand.H_deleted[1] = 1;
        const float r[] = {0.9912f, 0.995f}, re[] = {610, 600.3f}, ri[] = {1190, 1200.6f},
                    rinf[] = {400, 500}, cm[] = {1.4e-9f, 1.5e-9f}, td[] = {0.015f, 0.02f},
                    al[] = {0.74f, 0.75f}, fc[] = {50, 51.3f}, da[] = {12, 12.4f};
        for (int s = 0; s < 2; s++) {
            hand.H_r[s] = r[s], hand.H_Re[s] = re[s], hand.H_Ri[s] = ri[s], hand.H_Rinf[s] = rinf[s], hand.H_Cm[s] = cm[s];
            hand.H_Td[s] = td[s], hand.H_alpha[s] = al[s], hand.H_Fc[s] = fc[s], hand.H_DA[s] = da[s];
        }
    }
};

const char* const kSummary = "RUN 7 subject\t1\t600.3\t1200.6\t 1.50\t 20.0\t0.750\t 51.3\t 12.4\r\n";
// The calculated columns follow from Rinf = 500 and Td = 0.02: the impedance is 500.0 throughout
// and the phase is 0.36 * f * Td, which gives 0.036, 0.72 and 7.2 degrees, printed as 0.0, 0.7 and
// 7.2. The removed point keeps its row and is marked. In the fit table Td is in ns and Cm in nF,
// so 0.02 and 1.5e-9 appear as 20.0 and 1.50.
const char* const kReport =
    "RUN 7 subject\r\n"
    " Deleted   Fit    Recf    Ricf    R0     Rinf   Cm    Td    alpha    Fc    DA\r\n"
    "   KHz      r     ohms    ohms    ohms   ohms   nF    ns             KHz   deg\r\n"
    "  none\t0.9912\t 610.0\t1190.0\t 610.0\t 400.0\t  1.40\t 15.0\t0.7400\t 50.0\t12.0\r\n"
    "   100\t0.9950\t 600.3\t1200.6\t 600.3\t 500.0\t  1.50\t 20.0\t0.7500\t 51.3\t12.4\r\n"
    " Frequency        Impedance              Phase\r\n"
    "    KHz       Measured Calculated  Measured Calculated\r\n"
    "      5        550.0     500.0        2.0       0.0            \r\n"
    "    100        480.0     500.0        8.5       0.7 -- DELETED \r\n"
    "   1000        420.5     500.0        5.3       7.2            \r\n"
    "\r\n\r\nGood Fit\r\n\r\n";

TEST_F(ResultFileTest, SummaryAndReportByteForByteAndAppendedOnEachSave) {
    strcpy(file_name, "RUN7.DAT");
    save_engine_fit();
    EXPECT_EQ(slurp("RUN7.mod"), kSummary);
    EXPECT_EQ(slurp("RUN7.mdl"), kReport);
    EXPECT_EQ(screen_text(23, 0, 10), " Good Fit ");
    EXPECT_EQ(screen_attr(23, 1), 15);
    save_engine_fit();
    EXPECT_EQ(slurp("RUN7.mod"), std::string(kSummary) + kSummary);
    EXPECT_EQ(slurp("RUN7.mdl"), std::string(kReport) + kReport);
}

TEST_F(ResultFileTest, NamedAfterTheMeasurementFile) {
    std::filesystem::create_directories("DATA.V1");
    const std::pair<const char*, const char*> cases[] = {
        {"RUN1.DAT", "RUN1"},
        {"NOEXT", "NOEXT"},
        {"DATA.V1\\RUN1.DAT", "DATA.V1/RUN1"},
        {"DATA.V1\\RUN2", "DATA.V1/RUN2"},
        {"a.b.c", "a.b"},
    };
    for (auto [name, stem] : cases) {
        strcpy(file_name, name);
        save_engine_fit();
        EXPECT_TRUE(file_exists(std::string(stem) + ".mod")) << name;
        EXPECT_TRUE(file_exists(std::string(stem) + ".mdl")) << name;
    }
    EXPECT_FALSE(file_exists("DATA.mod"));
}

TEST_F(ResultFileTest, AFileChosenThroughItsDosNameKeepsItsHostStem) {
    // The lists show host names as DOS names; the results go beside the file
    // under its own name, not under a new alias-shaped or upper-case one.
    std::filesystem::create_directories("Visit one");
    spit("subject_01.dat", "x\r\n");
    spit("Visit one/case 2.dat", "x\r\n");
    spit("lower.dat", "x\r\n");
    struct Case {
        const char *name, *mod, *mdl;
    } cases[] = {
        {"SUBJEC~1.DAT", "subject_01.mod", "subject_01.mdl"},
        {"LOWER.DAT", "lower.mod", "lower.mdl"},
        {"VISITO~1\\CASE2~1.DAT", "Visit one/case 2.mod", "Visit one/case 2.mdl"},
    };
    for (const Case& c : cases) {
        strcpy(file_name, c.name);
        save_engine_fit();
        EXPECT_EQ(slurp(c.mod), kSummary) << c.name;
        EXPECT_EQ(slurp(c.mdl), kReport) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists("SUBJEC~1.mod"));
    EXPECT_FALSE(std::filesystem::exists("LOWER.mod"));
    EXPECT_FALSE(std::filesystem::exists("Visit one/CASE2~1.mod"));
}

TEST_F(ResultFileTest, AResultFileThatCannotTakeTheFitIsToldAndNeitherFileKeepsIt) {
    // A fit is saved to both files or to neither: a report whose summary
    // line cannot follow is taken back.
    strcpy(file_name, "RUN7.DAT");
    const struct {
        const char* what;
        void (*make)();
        const char* told;
    } cases[] = {
        {"a directory in the place of the .mod",
         [] { std::filesystem::create_directory("RUN7.mod"); }, "Fit not saved to RUN7.mod: Is a directory"},
        {"a read-only .mod",
         [] {
             spit("RUN7.mod", "old\r\n");
             chmod("RUN7.mod", 0444);
         },
         "Fit not saved to RUN7.mod: Permission denied"},
        {"a directory in the place of the .mdl",
         [] { std::filesystem::create_directory("RUN7.mdl"); }, "Fit not saved to RUN7.mdl: Is a directory"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all("RUN7.mod");
        std::filesystem::remove_all("RUN7.mdl");
        c.make();
        const bool mdl_is_file = !std::filesystem::is_directory("RUN7.mdl");
        if (mdl_is_file) spit("RUN7.mdl", kReport);
        const std::string mod_before = file_exists("RUN7.mod") && !std::filesystem::is_directory("RUN7.mod")
                                           ? slurp("RUN7.mod")
                                           : "";
        fits_not_saved = 0;
        on_key([&] {
            EXPECT_TRUE(row_has(11, c.told)) << c.what << ": " << screen_row(11);
            return ' ';
        });
        EXPECT_EQ(save_engine_fit(), 0) << c.what;
        if (mdl_is_file) {
            EXPECT_EQ(slurp("RUN7.mdl"), kReport) << c.what << ": the new report is taken back";
        }
        if (!mod_before.empty()) {
            EXPECT_EQ(slurp("RUN7.mod"), mod_before) << c.what;
        }
        EXPECT_EQ(fits_not_saved, 1) << c.what;
    }
    // A .mdl the failed save created is not left behind empty.
    std::filesystem::remove_all("RUN7.mdl");
    std::filesystem::remove_all("RUN7.mod");
    std::filesystem::create_directory("RUN7.mod");
    on_key([] { return ' '; });
    EXPECT_EQ(save_engine_fit(), 0);
    EXPECT_FALSE(std::filesystem::exists("RUN7.mdl"));
}

TEST_F(ResultFileTest, AFullDiskCutsTheFileBackToItsOldLength) {
    // Room for the summary line, not for the report: the .mdl keeps its old
    // content, with nothing of the new block at its end, and the summary
    // line is not written without it.
    // Two pages of tmpfs: one for each file; or a file-size limit of as much.
    FullDisk disk(8192);
    std::string dir = disk.mounted() ? disk.path() : ".";
    std::string name = dir + "/RUN8.DAT";
    strcpy(file_name, name.c_str());
    std::string old_report(disk.mounted() ? 4000 : 8000, 'r');
    spit(dir + "/RUN8.mdl", old_report);
    spit(dir + "/RUN8.mod", "old\r\n");
    on_key([] {
        EXPECT_TRUE(row_has(11, "Fit not saved to")) << screen_row(11);
        EXPECT_TRUE(row_has(11, "RUN8.mdl:")) << screen_row(11);
        return ' ';
    });
    EXPECT_EQ(save_engine_fit(), 0);
    EXPECT_EQ(slurp(dir + "/RUN8.mdl"), old_report);
    EXPECT_EQ(slurp(dir + "/RUN8.mod"), "old\r\n");
}

// The note a save keeps in the lock of the result files while it appends,
// as a run killed in that save leaves it: the sizes before the save.
void leave_save_note(const std::string& dir, const std::string& mod_name, long mdl_before, long mod_before) {
    std::string lower = mod_name;
    for (char& c : lower) c = char(tolower((unsigned char)c));
    spit(dir + "." + lower + ".kvlock", "imputil model, process 1\nsave " + std::to_string(mdl_before) + " " +
                                            std::to_string(mod_before) + "\n");
}

// Only what a save that was cut off had added is taken back: the note in the
// lock says where it began. Anything else that differs (a line deleted or
// added by hand, a .mod removed) is told and left as it is.
TEST_F(ResultFileTest, AStartRemovesOnlyTheFitOfAnInterruptedSave) {
    auto line_of = [](const char* c) { return std::string(c) + "\t0\t500.0\t900.0\t 1.00\t 10.0\t0.800\t 40.0\t 10.0\r\n"; };
    auto report_of = [](const char* c) {
        std::string r = kReport;
        return r.replace(0, strlen("RUN 7 subject"), c);
    };
    const std::string a = line_of("CASEA"), b = line_of("CASEB"), c = line_of("CASEC");
    const std::string ra = report_of("CASEA"), rb = report_of("CASEB"), rc = report_of("CASEC");
    const long none = -2;  // no note: no save was cut off
    const struct {
        const char* what;
        std::string mod, mdl;            // as a run left them
        long mdl_before, mod_before;     // the note, or none
        std::string want_mod, want_mdl;  // after the start
        const char* told;                // nullptr: nothing to tell
    } cases[] = {
        {"files that agree", a + b, ra + rb, none, 0, a + b, ra + rb, nullptr},
        {"a report without its line", a, ra + rb, long(ra.size()), long(a.size()), a, ra,
         "Unfinished fit of an interrupted save removed from RUN7.mdl"},
        {"the first report, no .mod yet", "", rb, -1, -1, "", "",
         "Unfinished fit of an interrupted save removed from RUN7.mdl"},
        {"a report cut in its rows", a, ra + rb.substr(0, 300), long(ra.size()), long(a.size()), a, ra,
         "removed from RUN7.mdl"},
        {"a report cut before its status", a, ra + rb.substr(0, rb.size() - 5), long(ra.size()), long(a.size()), a,
         ra, "removed from RUN7.mdl"},
        {"a report cut in its case line", a, ra + "CAS", long(ra.size()), long(a.size()), a, ra,
         "removed from RUN7.mdl"},
        {"a line cut short after its report", a + "CASEB\t0\t50", ra + rb, long(ra.size()), long(a.size()), a, ra,
         "removed from RUN7.mod and RUN7.mdl"},
        {"a save that ended before its note was taken", a + b, ra + rb, long(ra.size()), long(a.size()), a + b,
         ra + rb, nullptr},
        {"a save cut off before it wrote", a, ra, long(ra.size()), long(a.size()), a, ra, nullptr},
        {"line 1 of the .mod deleted by hand", b + c, ra + rb + rc, none, 0, b + c, ra + rb + rc,
         "RUN7.mod and RUN7.mdl disagree: 2 summaries, 3 reports; left as they are"},
        {"the .mod removed", "", ra, none, 0, "", ra,
         "RUN7.mod and RUN7.mdl disagree: 0 summaries, 1 reports; left as they are"},
        {"a line added to the .mod", a + b + c, ra + rb, none, 0, a + b + c, ra + rb,
         "RUN7.mod and RUN7.mdl disagree: 3 summaries, 2 reports; left as they are"},
        {"a report without its line, no note", a, ra + rb, none, 0, a, ra + rb,
         "disagree: 1 summaries, 2 reports; left as they are"},
        {"a part of a report, no note", a, ra + "CASEB\r\n", none, 0, a, ra + "CASEB\r\n",
         "RUN7.mdl ends in a part of a fit report; left as it is"},
        {"files cut since the note: they agree", a, ra, long(ra.size() + rb.size()), long(a.size()), a, ra,
         nullptr},
        {"more added since the note than one save", a, ra + rb + rc, long(ra.size()), long(a.size()), a,
         ra + rb + rc, "RUN7.mod and RUN7.mdl disagree: 1 summaries, 3 reports"},
        {"text of another program's in the .mdl", "", "notes\r\nmore notes\r\n", none, 0, "",
         "notes\r\nmore notes\r\n", nullptr},
    };
    strcpy(file_name, "RUN7.DAT");
    BatchRun batch;
    for (const auto& c : cases) {
        std::filesystem::remove("RUN7.mod");
        if (!c.mod.empty() || c.mod_before != -1) spit("RUN7.mod", c.mod);
        spit("RUN7.mdl", c.mdl);
        if (c.mdl_before != none) leave_save_note("", "RUN7.mod", c.mdl_before, c.mod_before);
        testing::internal::CaptureStderr();
        EXPECT_EQ(lock_result_files("test"), 0);
        unlock_result_files();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(slurp("RUN7.mod"), c.want_mod) << c.what;
        EXPECT_EQ(slurp("RUN7.mdl"), c.want_mdl) << c.what;
        if (c.told)
            EXPECT_NE(err.find(c.told), std::string::npos) << c.what << ": " << err;
        else
            EXPECT_EQ(err, "") << c.what;
        EXPECT_FALSE(std::filesystem::exists(".run7.mod.kvlock")) << c.what << ": the lock is let go";
    }
    // A first report taken back leaves no .mdl behind, as if never begun.
    spit("RUN7.mdl", rb);
    std::filesystem::remove("RUN7.mod");
    leave_save_note("", "RUN7.mod", -1, -1);
    testing::internal::CaptureStderr();
    lock_result_files("test");
    unlock_result_files();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("RUN7.mdl"));
}

// Data Modeling names the files whole in its box, however long their path.
TEST_F(ResultFileTest, TheScreenRunSaysSoInABoxWithTheWholeName) {
    const std::string dir = "STUDY/WEEK1/MORNING/SUBJECTS";
    std::filesystem::create_directories(dir);
    const std::string base = dir + "/TRIMMED";
    spit(base + ".DAT", cole_set("RUN 7 subject", freqs_log(12)));
    spit(base + ".mod", "");
    spit(base + ".mdl", kReport);
    leave_save_note(dir + "/", "TRIMMED.mod", 0, 0);
    const std::string dos = dos_getcwd() + "\\STUDY\\WEEK1\\MORNING\\SUBJECTS\\TRIMMED";
    std::string shown;
    on_key([&] {
        shown = screen_row(11) + "\n" + screen_row(12) + "\n" + screen_row(13);
        return ' ';
    });
    on_key([] { return KEY_CODE_ESC; });  // the list: leave it
    model_main(0, (dos + ".DAT").c_str());
    EXPECT_EQ(slurp(base + ".mdl"), "");
    // The box's rows as one text: a row broken at a blank, or after a
    // path's separator.
    std::string words;
    std::istringstream rows(shown);
    for (std::string row; std::getline(rows, row);) {
        size_t from = row.find_first_not_of(" \xb3"), to = row.find_last_not_of(" \xb3");
        if (from == std::string::npos || row.find("Press any key") != std::string::npos) continue;
        if (!words.empty() && words.back() != '\\') words += ' ';
        words += row.substr(from, to - from + 1);
    }
    EXPECT_NE(words.find("Unfinished fit of an interrupted save removed from " + dos + ".mdl"), std::string::npos)
        << words;
}

// Data Modeling finds another run writing the file's results: it shows who,
// and waits until that run lets go, or ESC gives up.
TEST_F(ResultFileTest, DataModelingWaitsForTheRunThatHoldsTheResultFiles) {
    spit("RUN7.DAT", cole_set("RUN 7 subject", freqs_log(12)));
    for (bool give_up : {true, false}) {
        SCOPED_TRACE(give_up ? "ESC" : "the other lets go");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t other = fork();
        if (other == 0) {
            DOS_LOCK l;
            if (dos_lock_take("RUN7.mod", "imputil model", false, &l, nullptr) != 0) _exit(1);
            (void)!write(ready[1], "x", 1);
            usleep(300000);
            dos_lock_release(&l);
            _exit(0);
        }
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        std::string shown;
        headless_on_poll([&] {
            if (!shown.empty()) return;
            for (int row : {10, 11}) {
                std::string r = screen_row(row);
                size_t from = r.find_first_not_of(' '), to = r.find_last_not_of(' ');
                if (from != std::string::npos) shown += (shown.empty() ? "" : " ") + r.substr(from, to - from + 1);
            }
            if (give_up) headless_key(KEY_CODE_ESC);
        });
        if (!give_up)
            on_key([] {
                EXPECT_TRUE(row_has(3, "Active File Name :")) << screen_dump();
                return KEY_CODE_ESC;  // the list, once the other let go
            });
        model_main(0, "RUN7.DAT");
        headless_on_poll(nullptr);
        EXPECT_NE(shown.find("RUN7.mod and RUN7.mdl are being written by imputil model, process " +
                             std::to_string(other) + ": waiting for it to end."),
                  std::string::npos)
            << shown;
        EXPECT_NE(shown.find("ESC gives up"), std::string::npos) << shown;
        int status = -1;
        waitpid(other, &status, 0);
        close(ready[0]);
        close(ready[1]);
    }
}

TEST_F(ResultFileTest, StatusTextRow) {
    const char* texts[] = {"Excellent Fit", "Good Fit", "Marginal fit",
                           "Questionable fit - USE WITH CAUTION",
                           "COULD NOT OBTAIN A VALID FIT - DO NOT USE RESULTS"};
    for (int s = 0; s < 5; s++) {
        // The marks show how far the row is cleared: columns 0 to 78 must be blank around the
        // text, and the mark in column 79 must survive.
        for (int c = 0; c < 80; c++) putcolchr(23, c, '#', 7);
        fit_status = int16_t(s);
        show_fit_precision();
        std::string row(80, ' ');
        row.replace(1, strlen(texts[s]), texts[s]);
        row[79] = '#';
        EXPECT_EQ(screen_text(23, 0, 80), row);
    }
    // A status outside 0 to 4 has no text. The row still holds the message of status 4 at this
    // point, so it has to be wiped and not just left.
    fit_status = 7;
    show_fit_precision();
    EXPECT_EQ(screen_text(23, 0, 79), std::string(79, ' '));
}

class FittingRunTest : public ModelTest {
protected:
    // Does by hand what model_main does before a fit: the file is scanned, left open in fptr and
    // its sets are counted. A test that rewrites the file afterwards must close fptr and open it
    // again, while the scanned index stays as it was.
    void open_run(const std::string& content) {
        spit("RUN1.DAT", content);
        scan("RUN1.DAT");
        number_entries = int16_t(count_sets());
    }
};

TEST_F(FittingRunTest, SingleModeScreenSaveAndListing) {
    open_run(cole_set("0001", freqs_log(25)));
    putstr(12, 0, "the list underneath", 7);
    std::string before = screen_dump();
    current_file_entry = 0;
    auto_mode = 0;
    on_key([] {
        EXPECT_EQ(screen_text(3, 1, 27), "Active File Name : RUN1.DAT");
        EXPECT_EQ(screen_text(4, 1, 23), "Active Data Set  : 0001");
        EXPECT_EQ(screen_text(5, 1, 54), "Frequency Range : File -    5 to 1000 KHz in 25 points");
        EXPECT_EQ(screen_text(8, 28, 9), "Completed");
        // The verdict above the screen's rows, not between the file's
        // frequency range and the active one.
        EXPECT_EQ(screen_text(2, 0, 20), " Quality : GOOD     ") << screen_row(2);
        EXPECT_EQ(screen_text(6, 0, 80), std::string(80, ' ')) << screen_row(6);
        EXPECT_TRUE(screen_is(R"(


 Quality : GOOD
 Active File Name : RUN1.DAT
 Active Data Set  : 0001
 Frequency Range : File -    5 to 1000 KHz in 25 points

                 Active -    5 to 1000 KHz in 25 points
               Fit Status : Completed
 Deleted   Fit(r)    Recf     Ricf      Cm       Td    alpha      Fc      DA
  none     0.9999   599.9Ω  1201.1Ω   1.77nF   10.0ns  0.8006   63.8KHz  16.6°












 Excellent Fit
 Press SPACE to view, S to save results, ESC to select next case  C Cole plot
)"));
        EXPECT_EQ(screen_attr(8, 28), 0x8A);
        EXPECT_EQ(screen_text(9, 1, 16), "Deleted   Fit(r)");
        EXPECT_EQ(screen_text(10, 1, 7), " none  ");
        EXPECT_TRUE(row_has(23, "Fit")) << screen_row(23);
        EXPECT_EQ(screen_text(24, 1, 63),
                  "Press SPACE to view, S to save results, ESC to select next case");
        EXPECT_EQ(screen_attr(24, 7), 13);
        EXPECT_EQ(screen_attr(24, 22), 13);
        EXPECT_EQ(screen_attr(24, 41), 13);
        return 's';
    });
    on_key([] {  // what S did, on the status row until the next key
        EXPECT_EQ(screen_text(23, 0, 80), " Fit of set 0 saved in RUN1.mod and RUN1.mdl" + std::string(36, ' '));
        EXPECT_EQ(screen_attr(23, 1), ATTR_LGREEN);
        return 's';
    });
    on_key([] {  // S again asks first
        EXPECT_TRUE(row_has(11, "This fit is saved already: append it again ?(y/n)")) << screen_dump();
        EXPECT_TRUE(row_has(23, "Fit")) << screen_row(23);
        return 'n';
    });
    on_key([] {
        EXPECT_FALSE(row_has(23, "saved in")) << screen_row(23);
        return ' ';
    });
    on_key([] {  // first page of the listing
        EXPECT_EQ(screen_text(4, 2, 17), "Active Data Set :");
        EXPECT_EQ(screen_text(5, 1, 5), "Recf=");
        EXPECT_EQ(screen_text(6, 1, 5), "Rinf=");
        EXPECT_EQ(screen_text(10, 3, 4), "   5");
        EXPECT_EQ(screen_text(21, 3, 4), "  57");
        EXPECT_EQ(screen_text(24, 1, 25), "Press any key to continue");
        EXPECT_EQ(screen_attr(24, 1), 0x83);
        return 'x';
    });
    on_key([] {  // second page
        EXPECT_EQ(screen_text(10, 3, 4), "  71");
        EXPECT_EQ(screen_text(22, 1, 20), std::string(20, ' '));
        return 'x';
    });
    on_key([] {  // last point and the end
        EXPECT_EQ(screen_text(10, 3, 4), "1000");
        EXPECT_EQ(screen_text(23, 1, 17), "Listing Completed");
        return 'x';
    });
    keys({KEY_CODE_ESC});
    EXPECT_EQ(do_fitting(0), 1);
    EXPECT_EQ(screen_dump(), before);
    EXPECT_EQ(slurp("RUN1.mod").find("\r\n"), slurp("RUN1.mod").size() - 2);
    const MODEL_RECORD& r = file_header_data[0];
    ASSERT_NE(model_run_fit(), nullptr);
    EXPECT_EQ(r.status, fit_status);
    EXPECT_EQ(r.status, model_run_fit()->status);
    EXPECT_EQ(r.recf, model_run_fit()->recf);
    EXPECT_EQ(r.ricf, model_run_fit()->ricf);
    EXPECT_NEAR(r.recf, 600, 3);
}

// C on the completed fit opens its Cole plot; ESC gives the fit screen back
// as it was.
TEST_F(FittingRunTest, CShowsTheColePlotOfTheFitAndEscGivesTheScreenBack) {
    open_run(cole_set("0001", freqs_log(25)));
    current_file_entry = 0;
    auto_mode = 0;
    std::string fit_screen;
    on_key([&] {
        EXPECT_EQ(screen_text(24, 64, 13), "  C Cole plot");
        EXPECT_EQ(screen_attr(24, 66), 13);
        fit_screen = screen_dump();
        return 'c';
    });
    on_key([] {
        EXPECT_TRUE(row_has(0, "Cole plot : 0001")) << screen_dump();
        char legend[40];
        snprintf(legend, sizeof legend, " Recf=%6.1f\352  Ricf=%6.1f\352", double(model_run_fit()->recf),
                 double(model_run_fit()->ricf));
        EXPECT_EQ(screen_text(23, 0, int(strlen(legend))), legend) << screen_dump();
        EXPECT_TRUE(row_has(23, "Quality : GOOD")) << screen_dump();
        return KEY_CODE_ESC;
    });
    on_key([&] {
        EXPECT_EQ(screen_dump(), fit_screen);
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(do_fitting(0), 1);
}

TEST_F(FittingRunTest, FileShorterThanItsIndexFitsThePointsRead) {
    std::string set = cole_set("0001", freqs_log(25));
    open_run(set);
    fclose(fptr);
    // The file loses its last ten points after the scan.
    size_t cut = set.size();
    for (int i = 0; i <= 10; i++) cut = set.rfind("\r\n", cut - 1);
    spit("RUN1.DAT", set.substr(0, cut + 2));
    fptr = dos_fopen("RUN1.DAT", "rb");
    auto_mode = 1;
    EXPECT_EQ(do_fitting(0), 1);
    ASSERT_NE(model_run_fit(), nullptr);
    EXPECT_EQ(model_run_fit()->points, 15);
    EXPECT_TRUE(file_exists("RUN1.mod"));
}

TEST_F(FittingRunTest, AFileChangedSinceTheScanIsReadByLineNumbersNotByOffsets) {
    std::string a = cole_set("A", freqs_log(25)), b = cole_set("B", freqs_log(12));
    open_run(a + b);
    fclose(fptr);
    // Five points of the first set go after the scan: the second set's
    // header line number now falls on its third point.
    size_t from = a.find("\r\n", a.find("9:05:04")) + 2, to = from;
    for (int i = 0; i < 5; i++) to = a.find("\r\n", to) + 2;
    spit("RUN1.DAT", a.substr(0, from) + a.substr(to) + b);
    fptr = dos_fopen("RUN1.DAT", "rb");
    auto_mode = 1;
    current_file_entry = 1;
    EXPECT_EQ(do_fitting(1), 1);
    ASSERT_NE(model_run_fit(), nullptr);
    EXPECT_EQ(model_run_fit()->points, 9);
    EXPECT_EQ(model_run_fit()->point[0].freq, float(freqs_log(12)[3]));
}

TEST_F(FittingRunTest, EscDuringTheFitRecordsAndSavesNothing) {
    open_run(cole_set("0001", freqs_log(25)));
    // A value no fit of this file would give, so that a result written in spite of ESC would show.
    file_header_data[0].recf = 1.0f;
    auto_mode = 1;
    headless_keys({KEY_CODE_ESC});  // waiting when the first search looks for a key
    EXPECT_EQ(do_fitting(0), 0);
    EXPECT_EQ(file_header_data[0].recf, 1.0f);
    EXPECT_FALSE(file_exists("RUN1.mod"));
}

TEST_F(FittingRunTest, ModelMainChecksIndexesAndListsTheFile) {
    std::string content = cole_set("0001", freqs_log(25)) + cole_set("0002", {5, 10, 20, 200});
    content.insert(content.find("9:05:04") + 9, "0  0.0  0.0  0.0  0.0\r\n");
    spit("RUN1.DAT", content);
    on_key([] {
        EXPECT_TRUE(row_has(11, "Bad data point in case 0001 at line 3"));
        return 'd';
    });
    on_key([] {
        EXPECT_EQ(screen_text(4, 1, 33), "Number of Data Sets in file :   2");
        return KEY_CODE_ENTER;
    });
    // ENTER in the list began the fit of the first set. It is back to 25 points, since the zero
    // line was deleted before the file was indexed.
    on_key([] {
        EXPECT_EQ(screen_text(5, 1, 54), "Frequency Range : File -    5 to 1000 KHz in 25 points");
        return KEY_CODE_ESC;
    });
    keys({KEY_CODE_ESC});
    EXPECT_EQ(model_main(0, "RUN1.DAT"), 0);
    EXPECT_EQ(fptr, nullptr);
    EXPECT_EQ(slurp("RUN1.DAT").find("0  0.0"), std::string::npos);
}

TEST_F(FittingRunTest, ModelMainWithAMissingFile) {
    on_key([] {
        EXPECT_TRUE(row_has(11, "INVALID FILENAME"));
        return KEY_CODE_ENTER;
    });
    on_key([] {
        EXPECT_TRUE(row_has(11, "INVALID FILENAME"));
        return KEY_CODE_ENTER;
    });
    EXPECT_EQ(model_main(0, std::string(100, 'A').c_str()), 0);
    EXPECT_EQ(model_main(0, "NOFILE.DAT"), 0);
    EXPECT_EQ(screen_text(0, 13, 53), "Impedance/Phase Spectrum Cole-Cole Modelling Software");
    EXPECT_EQ(screen_attr(0, 13), 14);
    // The version and the maker's notice end within row 1; row 2 stays blank.
    EXPECT_EQ(trimmed(1, 0, 80),
              "        Version 1.21E  (c) Kavren Technologies, Inc.  All rights reserved.");
    EXPECT_EQ(screen_attr(1, 8), 15);
    EXPECT_EQ(trimmed(2, 0, 80), "");
}

}  // namespace
