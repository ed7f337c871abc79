// Following subjects: the precision statistics against computations written
// here, generated studies with a known within-subject SD and known changes,
// the faults told with their file and set, the dated subjects table, and
// the trend's tables and page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "imputil/core/run.h"
#include "imputil/export/export.h"
#include "imputil/follow/follow.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "platform/dosfs.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

const char kHead[] =
    "file,set,case,date,time,status,recf_ohm,ricf_ohm,quality,se_recf_ohm,se_ricf_ohm,corr_recf_ricf,"
    "phase50_deg,se_phase50_deg\n";
const char kCoeff[] = "170,150\n750,660\n1.36,1.38\n1.36,1.38\n";

// One row of a generated export.
struct GEN {
    std::string file = "STUDY.DAT";
    int set = 0;
    std::string id, date, time;
    double recf = 600, ricf = 1400, phase = 6;
    double se_recf = 12, se_ricf = 25, se_phase = 0.08, corr = 0.4;
    const char* quality = "GOOD";
    bool fitted = true;
};
std::string row_of(const GEN& g) {
    char b[400];
    if (!g.fitted) {
        snprintf(b, sizeof b, "%s,%d,%s,%s,%s,,,,,,,,,\n", g.file.c_str(), g.set, g.id.c_str(), g.date.c_str(),
                 g.time.c_str());
        return b;
    }
    snprintf(b, sizeof b, "%s,%d,%s,%s,%s,0,%.17g,%.17g,%s,%.17g,%.17g,%.17g,%.17g,%.17g\n", g.file.c_str(), g.set,
             g.id.c_str(), g.date.c_str(), g.time.c_str(), g.recf, g.ricf, g.quality, g.se_recf, g.se_ricf, g.corr,
             g.phase, g.se_phase);
    return b;
}
std::string date_of(int day) {  // day 0 is 2026-01-01, within the year
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    while (day >= month_days[m]) day -= month_days[m++];
    char b[40];
    snprintf(b, sizeof b, "2026-%02d-%02d", m + 1, day + 1);
    return b;
}
std::string time_of(int minutes) {
    char b[16];
    snprintf(b, sizeof b, "%02d:%02d:00", 9 + minutes / 60, minutes % 60);
    return b;
}

// The precision table's row of a quantity, as the trend would read it.
std::vector<std::string> table_row(const std::string& table, const std::string& quantity) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(csv_rows(table, '\t', &rows, nullptr, &error)) << error;
    for (const auto& r : rows)
        if (!r.empty() && r[0] == quantity) return r;
    ADD_FAILURE() << "no row " << quantity << " in\n" << table;
    return {};
}

// The commands that read a subject table and fits files take the arguments
// no option took alike: a file name, "-" included; an unknown option or an
// empty argument a usage error; an output that is one of the inputs, in
// whatever case it is named, refused before anything is read.
TEST(BatchArgs, TheTableCommandsTakeTheirFilesAlike) {
    TempDir dir;
    spit("subjects.csv", "id,gender,height,weight\n");
    spit("fits.csv", kHead);
    struct CASE {
        const char* command;
        int (*entry)(int, char**);
        std::vector<std::string> files;  // the names it needs
    };
    const CASE commands[] = {{"sheet", sheet_batch, {"subjects.csv", "fits.csv"}},
                             {"trend", trend_batch, {"subjects.csv", "fits.csv"}},
                             {"precision", precision_batch, {"fits.csv"}}};
    for (const CASE& c : commands) {
        SCOPED_TRACE(c.command);
        const std::string name = std::string("imputil ") + c.command + ": ";
        auto with = [&](std::vector<std::string> more) {
            std::vector<std::string> args = c.files;
            args.insert(args.end(), more.begin(), more.end());
            return run_command(c.entry, args);
        };
        CommandResult r = with({"--bogus"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(name + "unknown option '--bogus'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: imputil "), std::string::npos) << r.err;
        r = with({""});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
        std::vector<std::string> dash = c.files;
        dash[0] = "-";
        r = run_command(c.entry, dash);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(name + "cannot read -"), std::string::npos) << r.err;
        r = with({"-o", "FITS.CSV"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(name + "cannot write FITS.CSV: it is the input fits.csv"), std::string::npos) << r.err;
        EXPECT_EQ(slurp("fits.csv"), kHead);
    }
}

TEST(Precision, StatisticsOfVisitsAsComputedByHand) {
    // Duplicates: Sw^2 is the sum of the squared differences over 2k.
    PRECISION_ROW p = precision_of({{1, 3}, {4, 6}, {10, 14}});
    ASSERT_TRUE(p.ok && p.icc_ok);
    EXPECT_DOUBLE_EQ(p.sd_within, std::sqrt((4.0 + 4.0 + 16.0) / (2 * 3)));
    EXPECT_DOUBLE_EQ(p.mean, 38.0 / 6);
    EXPECT_NEAR(p.cv_pct, 100 * 2 / (38.0 / 6), 1e-12);
    EXPECT_NEAR(p.lsc, 1.96 * std::sqrt(2.0) * 2, 1e-12);
    // Between-visit mean square 2 * sum (mean - grand)^2 / 2 = 52.667 over
    // the within-visit 4, groups of 2: (MSB - MSW) / (MSB + MSW).
    EXPECT_NEAR(p.icc, (158.0 / 3 - 4) / (158.0 / 3 + 4), 1e-12);
    // Visits of unequal size: the one-way ANOVA of the visits with the
    // adjusted group size n0, worked out separately.
    p = precision_of({{1, 3}, {4, 6}, {10, 14}, {7, 8, 9}, {42}});
    EXPECT_EQ(p.visits, 4);
    EXPECT_EQ(p.sets, 9);
    EXPECT_NEAR(p.mean, 6.888888888888889, 1e-12);
    EXPECT_NEAR(p.sd_within, 1.6733200530681511, 1e-12);
    EXPECT_NEAR(p.cv_pct, 24.290129802602195, 1e-10);
    EXPECT_NEAR(p.icc, 0.8459280997798974, 1e-12);
    EXPECT_NEAR(p.lsc, 4.638206549950099, 1e-12);
    // One visit: an SD but no correlation; no repeated visit: nothing.
    p = precision_of({{5, 7}});
    EXPECT_TRUE(p.ok);
    EXPECT_FALSE(p.icc_ok);
    EXPECT_FALSE(precision_of({{5}, {7}}).ok);
}

TEST(Precision, ChangeAgainstTheLscOfThePrecisionOrOfBothMeasurements) {
    // Own ±: 1.96 * sqrt(3^2 + 4^2) = 9.8.
    FOLLOW_CHANGE c = follow_change(10, 3, 20, 4, NAN);
    EXPECT_TRUE(c.ok && c.judged && c.beyond && !c.from_precision);
    EXPECT_DOUBLE_EQ(c.lsc, 1.96 * 5);
    EXPECT_DOUBLE_EQ(c.change, 10);
    c = follow_change(10, 3, 19.7, 4, NAN);
    EXPECT_FALSE(c.beyond);
    // The precision's LSC in place of the measurements' own.
    c = follow_change(10, 3, 20, 4, 12);
    EXPECT_TRUE(c.judged && c.from_precision && !c.beyond);
    EXPECT_TRUE(follow_change(20, 3, 7.9, 4, 12).beyond);
    // No ± and no precision: a change, not judged; no value: no change.
    c = follow_change(10, NAN, 20, 4, NAN);
    EXPECT_TRUE(c.ok && !c.judged && !c.beyond);
    EXPECT_FALSE(follow_change(NAN, 3, 20, 4, 12).ok);
}

TEST(Precision, TheTableReadsBackAndItsFaultsAreNamed) {
    PRECISION_ROW rows[FQ_COUNT];
    bool shown[FQ_COUNT] = {};
    rows[FQ_RECF] = precision_of({{600, 612}, {580, 575}});
    rows[FQ_RECF].subjects = 2;
    shown[FQ_RECF] = shown[FQ_RICF] = shown[FQ_VTBW] = true;  // Ricf and Vtbw with no SD
    rows[FQ_VTBW] = precision_of({{30.1, 30.5}});
    double lsc[FQ_COUNT];
    std::string error;
    ASSERT_TRUE(read_precision(dos_text_bytes(precision_text(rows, shown)), lsc, &error)) << error;
    EXPECT_NEAR(lsc[FQ_RECF], rows[FQ_RECF].lsc, 1e-5 * rows[FQ_RECF].lsc);
    EXPECT_NEAR(lsc[FQ_VTBW], rows[FQ_VTBW].lsc, 1e-5 * rows[FQ_VTBW].lsc);
    EXPECT_TRUE(std::isnan(lsc[FQ_RICF]));
    EXPECT_TRUE(std::isnan(lsc[FQ_PHASE50]));
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "no header row"},
        {"id,gender\n", "line 1: not a precision table (no columns quantity and lsc)"},
        {"quantity\tlsc\nrecf\t3\n", "line 2: 'recf' is no quantity of the precision table"},
        {"quantity\tlsc\nrecf_ohm\t3\nrecf_ohm\t4\n", "line 3: recf_ohm is given twice"},
        {"quantity\tlsc\nrecf_ohm\t-3\n", "line 2: lsc '-3' is not a number above 0"},
        {"quantity\tlsc\nrecf_ohm\tnan\n", "line 2: lsc 'nan' is not a number above 0"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(read_precision(c.text, lsc, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// A study of 30 subjects measured three times, five minutes apart, within
// each of four visits weeks apart; each subject and visit has its own true
// value, the readings scatter about it by the within-subject SD.
struct STUDY {
    double sd_recf = 12, sd_ricf = 25, sd_phase = 0.08;
    std::string text;
};
STUDY precision_study(std::mt19937& rng, int subjects, double corr = 0.4) {
    STUDY s;
    s.text = kHead;
    std::normal_distribution<double> g(0, 1);
    int set = 0;
    for (int i = 0; i < subjects; i++) {
        double recf = 600 + 60 * g(rng), ricf = 1400 + 120 * g(rng), phase = 6 + 0.6 * g(rng);
        for (int v = 0; v < 4; v++) {
            double dv = 15 * g(rng), di = 30 * g(rng), dp = 0.1 * g(rng);
            for (int k = 0; k < 3; k++) {
                GEN r;
                r.set = set++;
                r.id = "P" + std::to_string(i);
                r.date = date_of(21 * v + i % 7);
                r.time = time_of(5 * k);
                r.recf = recf + dv + s.sd_recf * g(rng);
                r.ricf = ricf + di + s.sd_ricf * g(rng);
                r.phase = phase + dp + s.sd_phase * g(rng);
                r.corr = corr;
                s.text += row_of(r);
            }
        }
        // A sweep to measure again, far off: left out, not counted in.
        GEN bad;
        bad.set = set++;
        bad.id = "P" + std::to_string(i);
        bad.date = date_of(i % 7);
        bad.time = time_of(12);
        bad.recf = 900;
        bad.quality = "REPEAT";
        if (i % 10 == 0) s.text += row_of(bad);
    }
    return s;
}

TEST(Precision, AGeneratedStudyGivesItsWithinSubjectSd) {
    TempDir dir;
    std::mt19937 rng(31);
    STUDY s = precision_study(rng, 30);
    spit("study.csv", s.text);
    CommandResult r = run_command(precision_batch, {"-o", "P.TXT", "study.csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dos_text_bytes(r.out), slurp("P.TXT"));
    EXPECT_NE(r.err.find("120 visits of 30 subjects; 3 sets of quality REPEAT left out, 0 measured once"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("STUDY.DAT set 12 (P0): quality REPEAT; left out"), std::string::npos) << r.err;
    struct {
        const char* name;
        double sd;
    } truth[] = {{"recf_ohm", s.sd_recf}, {"ricf_ohm", s.sd_ricf}, {"phase50_deg", s.sd_phase}};
    for (const auto& t : truth) {
        std::vector<std::string> row = table_row(r.out, t.name);
        ASSERT_EQ(row.size(), 10u) << t.name;
        EXPECT_EQ(row[2], "30");
        EXPECT_EQ(row[3], "120");
        EXPECT_EQ(row[4], "360");
        double sd = std::stod(row[6]), lsc = std::stod(row[9]);
        EXPECT_NEAR(sd, t.sd, 0.15 * t.sd) << t.name;
        EXPECT_NEAR(lsc, 1.96 * std::sqrt(2.0) * sd, 1e-5 * lsc) << t.name;
    }
    // The visits differ by more than the readings: the correlation shows
    // it ((60^2 + 15^2) / (60^2 + 15^2 + 12^2) for Recf).
    EXPECT_NEAR(std::stod(table_row(r.out, "recf_ohm")[8]), 3825.0 / 3969, 0.03);
    // The same sets 40 minutes apart are no longer one visit with --within 30,
    // but are with --within 45.
    std::string spread = s.text;
    for (size_t at = 0; (at = spread.find(",09:10:00,", at)) != std::string::npos;) spread.replace(at, 10, ",09:40:00,");
    spit("spread.csv", spread);
    r = run_command(precision_batch, {"spread.csv"});
    EXPECT_EQ(table_row(r.out, "recf_ohm")[4], "240") << r.err;
    r = run_command(precision_batch, {"--within", "45", "spread.csv"});
    EXPECT_EQ(table_row(r.out, "recf_ohm")[4], "360") << r.err;
}

// The volumes of the study, from its subjects table and "coeff.dat": the
// readings' scatter of Recf and Ricf (independent here) makes that of the
// volumes, so their within-subject SD is what the measurements' own ±,
// carried through the equations, say it is.
TEST(Precision, TheVolumesScatterAsTheirOwnStandardErrorsSay) {
    TempDir dir;
    std::mt19937 rng(5);
    STUDY s = precision_study(rng, 30, 0.0);
    spit("study.csv", s.text);
    std::string subjects = "id,gender,height,weight\n";
    for (int i = 0; i < 30; i++) subjects += "P" + std::to_string(i) + (i % 2 ? ",F,162,58\n" : ",M,178,76\n");
    spit("subjects.csv", subjects);
    CommandResult r = run_command(precision_batch, {"--subjects", "subjects.csv", "study.csv"});
    EXPECT_EQ(r.status, 1) << "no coeff.dat: " << r.err;
    EXPECT_NE(r.err.find("imputil precision: no volumes without a valid coeff.dat"), std::string::npos) << r.err;
    spit("coeff.dat", kCoeff);
    r = run_command(precision_batch, {"--subjects", "subjects.csv", "study.csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run_command(trend_batch, {"subjects.csv", "study.csv", "-o", "T.csv"}).status, 0);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(csv_rows(slurp("T.csv"), ',', &rows, nullptr, &error)) << error;
    for (const char* q : {"vecf_l", "vtbw_l", "ffm_kg", "vecf_vtbw"}) {
        std::vector<std::string> row = table_row(r.out, q);
        ASSERT_EQ(row.size(), 10u) << q;
        EXPECT_EQ(row[2], "30") << q;
        EXPECT_EQ(row[4], "360") << q;
        double ss = 0;
        int n = 0;
        for (const auto& t : rows)
            // The trend keeps the sets to measure again, which the precision leaves out.
            if (t[6] == q && t[5] != "REPEAT" && !t[9].empty()) ss += std::stod(t[9]) * std::stod(t[9]), n++;
        ASSERT_EQ(n, 360) << q;
        double sd = std::stod(row[6]), se = std::sqrt(ss / n);
        EXPECT_NEAR(sd, se, 0.15 * se) << q;
    }
}

// 4000 subjects whose Recf, Ricf and phase change by twice their LSC between
// two visits and 4000 whose do not, each measured once per visit; how many
// of each the trend marks (some 97.5 % and 5 % are due), with the precision table of a study and with the
// measurements' own ± (which here are the true SDs).
TEST(Trend, MarksRealChangesAndSparesTheNoise) {
    TempDir dir;
    std::mt19937 rng(7);
    STUDY s = precision_study(rng, 30);
    spit("study.csv", s.text);
    ASSERT_EQ(run_command(precision_batch, {"-o", "P.TXT", "study.csv"}).status, 0);
    spit("coeff.dat", kCoeff);
    std::normal_distribution<double> g(0, 1);
    std::string subjects = "id,gender,height,weight\n", fits = kHead;
    const int n = 4000;
    const double lsc_recf = 1.96 * std::sqrt(2.0) * s.sd_recf, lsc_ricf = 1.96 * std::sqrt(2.0) * s.sd_ricf,
                 lsc_phase = 1.96 * std::sqrt(2.0) * s.sd_phase;
    int set = 0;
    for (int i = 0; i < 2 * n; i++) {
        std::string id = (i < n ? "C" : "Z") + std::to_string(i);
        subjects += id + ",M,175,72\n";
        double step = i < n ? 2 : 0, sign = i % 2 ? 1 : -1;
        double recf = 600 + 50 * g(rng), ricf = 1400 + 100 * g(rng), phase = 6 + 0.5 * g(rng);
        for (int v = 0; v < 2; v++) {
            GEN r;
            r.set = set++;
            r.id = id;
            r.date = date_of(30 * v);
            r.time = time_of(0);
            r.recf = recf + v * sign * step * lsc_recf + s.sd_recf * g(rng);
            r.ricf = ricf + v * sign * step * lsc_ricf + s.sd_ricf * g(rng);
            r.phase = phase + v * sign * step * lsc_phase + s.sd_phase * g(rng);
            fits += row_of(r);
        }
    }
    spit("subjects.csv", subjects);
    spit("fits.csv", fits);
    for (bool with_precision : {true, false}) {
        SCOPED_TRACE(with_precision ? "with the precision table" : "with the measurements' own ±");
        std::vector<std::string> args = {"subjects.csv", "fits.csv", "-o", "T.csv"};
        if (with_precision) args.insert(args.end(), {"--precision", "P.TXT"});
        CommandResult r = run_command(trend_batch, args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::vector<std::string>> rows;
        std::string error;
        ASSERT_TRUE(csv_rows(slurp("T.csv"), ',', &rows, nullptr, &error)) << error;
        for (const char* q : {"recf_ohm", "ricf_ohm", "phase50_deg"}) {
            int marked[2] = {0, 0}, judged[2] = {0, 0};
            for (const auto& row : rows) {
                if (row[6] != q || row[12].empty()) continue;
                int arm = row[0][0] == 'C' ? 0 : 1;
                judged[arm]++;
                marked[arm] += row[12] == "yes";
                EXPECT_EQ(row[16], with_precision ? "precision" : "measurement");
            }
            EXPECT_EQ(judged[0], n) << q;
            EXPECT_EQ(judged[1], n) << q;
            EXPECT_GE(marked[0], n * 90 / 100) << q;
            EXPECT_LE(marked[1], n * 6 / 100) << q;
        }
    }
}

TEST(Trend, EveryFaultIsToldWithItsFileAndSet) {
    TempDir dir;
    spit("coeff.dat", kCoeff);
    spit("subjects.csv",
         "id,gender,height,weight,date\nS1,M,175,72,\nS2,F,160,60,\nS4,M,170,70,2026-03-01\nS5,F,165,58,\n");
    std::string fits = kHead;
    auto add = [&](const char* id, int set, const char* date, bool fitted = true) {
        GEN g;
        g.id = id;
        g.set = set;
        g.date = date;
        g.time = "10:00:00";
        g.fitted = fitted;
        fits += row_of(g);
    };
    add("S1", 0, "2026-01-05");
    add("S1", 1, "2026-02-05");
    add("S2", 2, "2026-01-05");          // measured once
    add("S1", 3, "2026-01-09", false);   // not fitted
    add("S3", 4, "2026-01-05");          // no subject row
    add("S4", 5, "2026-02-01");          // before S4's first row
    add("S4", 6, "2026-03-02");
    add("S1", 7, "");                    // no date
    spit("fits.csv", fits);
    CommandResult r = run_command(trend_batch, {"subjects.csv", "fits.csv", "-o", "T.csv"});
    EXPECT_EQ(r.status, 1);
    for (const char* told : {"imputil trend: STUDY.DAT set 3 (S1): not fitted; not used",
                             "imputil trend: STUDY.DAT set 7 (S1): no date and time; not used",
                             "imputil trend: STUDY.DAT set 4 (S3): no row of subject S3 in subjects.csv",
                             "imputil trend: STUDY.DAT set 5: measured on 2026-02-01, before the first row of "
                             "subject S4 (line 4, from 2026-03-01); no volumes",
                             "imputil trend: subject S5: no measurement",
                             "imputil trend: subject S2: measured once (STUDY.DAT set 2); no change"})
        EXPECT_NE(r.err.find(told), std::string::npos) << told << "\n" << r.err;
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(csv_rows(slurp("T.csv"), ',', &rows, nullptr, &error)) << error;
    // S4's first visit keeps its resistances and has no volumes; its second
    // has them, and no change of a volume from a first that had none.
    int s4 = 0;
    for (const auto& row : rows) {
        if (row[0] != "S4") continue;
        s4++;
        bool volume = row[6] == "vecf_l" || row[6] == "vtbw_l" || row[6] == "ffm_kg" || row[6] == "vecf_vtbw";
        if (row[2] == "5") {
            EXPECT_EQ(row[8].empty(), volume) << row[6];
        }
        if (row[2] == "6" && volume) {
            EXPECT_TRUE(!row[8].empty() && row[10].empty()) << row[6];
        }
        if (row[2] == "6" && row[6] == "recf_ohm") {
            EXPECT_EQ(row[10], "0");
        }
    }
    EXPECT_EQ(s4, 2 * 7);  // Recf, Ricf, phase, Vecf, Vtbw, FFM, Vecf/Vtbw
    // Without coeff.dat: the resistances and indices, and status 1.
    remove("coeff.dat");
    r = run_command(trend_batch, {"subjects.csv", "fits.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("imputil trend: no volumes without a valid coeff.dat"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("vecf_l"), std::string::npos);
    // The precision run tells the same faults of its own sets.
    r = run_command(precision_batch, {"fits.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("imputil precision: STUDY.DAT set 3 (S1): not fitted; not used"), std::string::npos);
    EXPECT_NE(r.err.find("imputil precision: STUDY.DAT set 2 (S2): measured once in its visit; not used"),
              std::string::npos);
    EXPECT_NE(r.err.find("no within-subject SD of recf_ohm: no visit with two measurements of it"),
              std::string::npos);
    // Inputs that cannot be read, named with the reason.
    r = run_command(trend_batch, {"missing.csv", "fits.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("imputil trend: cannot read missing.csv: No such file or directory"), std::string::npos)
        << r.err;
    r = run_command(precision_batch, {"fits.csv", "."});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("imputil precision: cannot read .: "), std::string::npos) << r.err;
    // Usage, and an output that is an input.
    EXPECT_EQ(run_command(trend_batch, {"subjects.csv"}).status, 2);
    EXPECT_EQ(run_command(trend_batch, {"subjects.csv", "fits.csv", "--format", "xml"}).status, 2);
    EXPECT_EQ(run_command(precision_batch, {"--within", "0", "fits.csv"}).status, 2);
    r = run_command(trend_batch, {"subjects.csv", "fits.csv", "-o", "fits.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write fits.csv: it is the input fits.csv"), std::string::npos);
}

TEST(Trend, TheRowOfTheLatestDateNotAfterTheVisitApplies) {
    TempDir dir;
    spit("coeff.dat", kCoeff);
    spit("subjects.csv", "id,gender,height,weight,date\nS1,M,175,90,2026-01-01\nS1,M,175,80,2026-03-01\n"
                         "S1,M,175,70,2026-05-01\n");
    std::string fits = kHead;
    const char* dates[] = {"2026-02-10", "2026-03-01", "2026-06-01"};
    for (int k = 0; k < 3; k++) {
        GEN g;
        g.id = "S1";
        g.set = k;
        g.date = dates[k];
        g.time = "08:00:00";
        fits += row_of(g);
    }
    spit("fits.csv", fits);
    CommandResult r = run_command(trend_batch, {"subjects.csv", "fits.csv", "--format", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json rows = nlohmann::json::parse(r.out);
    // The same resistances under the three weights: the FFM of each row's weight.
    BatchRun batch;
    ASSERT_EQ(Load_Coeff(), 1);
    floadcoeff = 1;
    const double weight[] = {90, 80, 70};
    int seen = 0;
    for (const auto& row : rows) {
        if (row["quantity"] != "ffm_kg") continue;
        int set = row["set"];
        RECORD rec;
        rec.gender = 0;
        rec.height = 175;
        rec.weight = weight[set];
        rec.recf = 600;
        rec.ricf = 1400;
        Recal_Record(&rec);
        EXPECT_DOUBLE_EQ(row["value"].get<double>(), rec.ffm) << set;
        EXPECT_TRUE(row["se"].is_number());
        seen++;
    }
    floadcoeff = 0;
    EXPECT_EQ(seen, 3);
    // Two rows of one subject and one date are refused, naming both lines.
    spit("twice.csv", "id,gender,height,weight,date\nS1,M,175,90,2026-01-01\nS1,M,175,80,2026-01-01\n");
    r = run_command(trend_batch, {"twice.csv", "fits.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("twice.csv: line 3: subject S1 of 2026-01-01 is on line 2 too"), std::string::npos)
        << r.err;
    spit("bad.csv", "id,gender,height,weight,date\nS1,M,175,90,2026-02-30\n");
    r = run_command(trend_batch, {"bad.csv", "fits.csv"});
    EXPECT_NE(r.err.find("line 2: date '2026-02-30' is not a date YYYY-MM-DD"), std::string::npos) << r.err;
}

// A subject named like a formula is shown, not evaluated, when the trend's
// table is opened in a spreadsheet: the export's guard, read back as the name.
TEST(Trend, ASubjectNamedLikeAFormulaIsGuarded) {
    TempDir dir;
    spit("coeff.dat", kCoeff);
    spit("subjects.csv", "id,gender,height,weight\n=1+2,M,175,80\n");
    std::string fits = kHead;
    for (int k = 0; k < 2; k++) {
        GEN g;
        g.id = "=1+2";
        g.set = k;
        g.date = k ? "2026-03-01" : "2026-02-01";
        g.time = "08:00:00";
        fits += row_of(g);
    }
    spit("fits.csv", fits);
    ASSERT_EQ(run_command(trend_batch, {"subjects.csv", "fits.csv", "-o", "T.csv"}).status, 0);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(csv_rows(slurp("T.csv"), ',', &rows, nullptr, &error)) << error;
    ASSERT_GT(rows.size(), 1u);
    int guarded = 0;
    for (size_t i = 1; i < rows.size(); i++)
        for (const std::string& cell : rows[i]) {
            EXPECT_NE(cell, "=1+2") << "row " << i;
            if (cell == "'=1+2") {
                EXPECT_EQ(csv_unguard(cell), "=1+2");
                guarded++;
            }
        }
    EXPECT_EQ(guarded, int(rows.size()) - 1);
}

TEST(Trend, ThePageHoldsAPlotPerQuantityAndSubject) {
    TempDir dir;
    spit("coeff.dat", kCoeff);
    spit("subjects.csv", "id,gender,height,weight\nA<b>,M,175,72\nB,F,160,60\n");
    std::string fits = kHead;
    for (int k = 0; k < 4; k++) {
        GEN g;
        g.id = k % 2 ? "B" : "A<b>";
        g.set = k;
        g.date = date_of(k * 10);
        g.time = "08:00:00";
        g.recf += 40 * k;
        fits += row_of(g);
    }
    spit("fits.csv", fits);
    CommandResult r = run_command(trend_batch, {"subjects.csv", "fits.csv", "-o", "T.json", "--format", "json",
                                                "--report", "T.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(slurp("T.json")).size(), 4u * 7);
    std::string page = slurp("T.html");
    size_t svgs = 0;
    for (size_t at = 0; (at = page.find("<svg ", at)) != std::string::npos; at++) svgs++;
    EXPECT_EQ(svgs, 2u * 7);  // Recf, Ricf, phase, Vecf, Vtbw, FFM, Vecf/Vtbw
    EXPECT_NE(page.find("<h2>A&lt;b&gt;</h2>"), std::string::npos);
    EXPECT_EQ(page.find("src="), std::string::npos);
    // B's Recf rose by 80 ohm against a 1.96 sqrt(2) 12 ohm band: marked.
    EXPECT_NE(page.find("fill=\"#c0392b\""), std::string::npos);
}

}  // namespace
