// Leave-one-out validation of a regression: its figures against the same
// regression run by hand on the sheet without each subject's line, and the
// results of the regression run itself left as they were.
#include <gtest/gtest.h>

#include <array>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/validate.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"
#include "tests/volume/validate_fixture.h"

namespace {

// crit holds the Vecf, Vtbw and FFM criteria in that order, the order of out in predictions() and
// of names in the first test, so one index serves all three.
struct Subject {
    int gender;
    double h, w, re, ri, crit[3];
};

// A line may have fewer than three criteria: the rest of crit is then not set, and predictions()
// reads none of it. An id must not contain a blank.
Subject parse(const char* line) {
    Subject s;
    std::istringstream in(line);
    std::string id;
    in >> id >> s.gender >> s.h >> s.w >> s.re >> s.ri >> s.crit[0] >> s.crit[1] >> s.crit[2];
    return s;
}

// The three predictions of the equations, written out here on their own.
void predictions(const Subject& s, const COEFFS& c, double out[3]) {
    const GENDER_COEFFS& g = s.gender == 0 ? c.male : c.female;
    const double K = 1.0 / 1025.0, E = 0.666666666667;
    // For a male of 170 cm and 70 kg with re 600, ri 1000 and pECF 40, the first base is 9435.9;
    // divided by 600 it is 15.7265, and to the two thirds ve is 6.277.
    double ve = std::pow(K * g.pECF * s.h * s.h * std::sqrt(s.w), E) * std::pow(s.re, -E);
    double S = s.re + s.ri;
    double A = std::pow(s.ri, E) * std::pow(S, -E) * (g.pICF - g.pECF);
    // With pICF 100 the same subject has A = 0.731 * 60 = 43.86. Then 56.14 / 40000 * 1600 is
    // 2.2456, to the two thirds 1.7148, and times ve gives vt = 10.764.
    double vt = std::pow(g.pICF - A, E) * std::pow(s.ri * g.pECF, -E) * ve * std::pow(S, E);
    out[0] = ve;
    out[1] = vt;
    out[2] = (vt - ve) * g.dICF + ve * g.dECF;
}

// Inp_File and Outp_File are released with delete[] in these tests, so what is put in them has to
// come from new[].
char* heap_copy(const char* s) {
    char* p = new char[strlen(s) + 1];
    strcpy(p, s);
    return p;
}

// The plain regression run on a sheet, in this process: the coefficients
// it ends with.
COEFFS regress_file(const char* name) {
    BatchRun batch;
    // A wait for a key is answered with ESC, so the run can't stand still at a prompt.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    EXPECT_TRUE(Alloc_Input_Sheet());
    delete[] Inp_File;
    delete[] Outp_File;
    Inp_File = heap_copy(name);
    Outp_File = heap_copy("LOO.VOL");
    Produce_New_Coeff = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MultipleCase(1);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Copied before the sheet is freed, and before the next run overwrites the global.
    COEFFS c = regress_coeff;
    Free_Input_Sheet();
    return c;
}

std::map<std::string, std::vector<double>> read_table(const std::string& text) {
    std::map<std::string, std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "quantity\tgender\tn\tsee\trmse\tsee_loo\tbias\tloa_low\tloa_high\tccc\twarned");
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string q, g;
        f >> q >> g;
        std::vector<double> v(9);
        for (double& x : v) f >> x;
        rows[q + " " + g] = v;
    }
    return rows;
}

class ValidateTest : public ::testing::Test {
   protected:
    TempDir dir;
    void SetUp() override { spit("coeff.dat", kCoeff); }
};

TEST_F(ValidateTest, FiguresAreThoseOfTheRegressionRunWithoutEachSubject) {
    spit("FIX.TXT", sheet_without(-1));
    CommandResult r = run_command(volume_batch, {"FIX.TXT", "--regress", "--validate"});
    std::string table = slurp("FIX.VAL");  // a DOS text file
    std::erase(table, '\r');
    ASSERT_FALSE(table.empty()) << r.err;
    EXPECT_NE(r.out.find(table), std::string::npos) << "the table is shown too";
    auto rows = read_table(table);

    // By hand: each subject's line left out of the file, the regression run
    // on the rest, the subject predicted with what it found.
    COEFFS all = regress_file("FIX.TXT");
    std::vector<Subject> subjects;
    std::vector<std::array<double, 3>> loo(kCount), fit(kCount);
    for (int i = 0; i < kCount; i++) {
        subjects.push_back(parse(kSubjects[i]));
        spit("LESS.TXT", sheet_without(i));
        predictions(subjects[i], regress_file("LESS.TXT"), loo[i].data());
        predictions(subjects[i], all, fit[i].data());
    }
    const char* names[3] = {"Vecf", "Vtbw", "FFM"};
    for (int q = 0; q < 3; q++)
        for (int g = -1; g <= 1; g++) {
            std::string key = std::string(names[q]) + " " + (g < 0 ? "all" : g == 0 ? "male" : "female");
            SCOPED_TRACE(key);
            ASSERT_TRUE(rows.count(key));
            std::vector<double> d, x, y, p;
            for (int i = 0; i < kCount; i++) {
                if (g >= 0 && subjects[i].gender != g) continue;
                x.push_back(loo[i][q]);
                y.push_back(subjects[i].crit[q]);
                p.push_back(fit[i][q]);
                d.push_back(loo[i][q] - subjects[i].crit[q]);
            }
            double n = double(d.size());
            double bias = 0, ss = 0;
            for (double v : d) bias += v / n, ss += v * v;
            double sd = 0;
            for (double v : d) sd += (v - bias) * (v - bias);
            sd = std::sqrt(sd / (n - 1));
            double mx = 0, my = 0;
            for (size_t k = 0; k < x.size(); k++) mx += x[k] / n, my += y[k] / n;
            double sxx = 0, syy = 0, sxy = 0;
            for (size_t k = 0; k < x.size(); k++)
                sxx += (x[k] - mx) * (x[k] - mx) / n, syy += (y[k] - my) * (y[k] - my) / n,
                    sxy += (x[k] - mx) * (y[k] - my) / n;
            double ccc = 2 * sxy / (sxx + syy + (mx - my) * (mx - my));
            // In-sample SEE: the standard error of the criterion's regression
            // on the prediction.
            double mp = 0;
            for (double v : p) mp += v / n;
            double spp = 0, spy = 0, yy = 0;
            for (size_t k = 0; k < p.size(); k++)
                spp += (p[k] - mp) * (p[k] - mp), spy += (p[k] - mp) * (y[k] - my),
                    yy += (y[k] - my) * (y[k] - my);
            double see = std::sqrt((yy - spy * spy / spp) / (n - 2));
            double rss = 0;
            for (size_t k = 0; k < p.size(); k++) rss += (p[k] - y[k]) * (p[k] - y[k]);

            const std::vector<double>& got = rows[key];
            EXPECT_EQ(got[0], n);
            EXPECT_NEAR(got[1], see, 2e-6);
            EXPECT_NEAR(got[2], std::sqrt(rss / n), 2e-6) << "rmse: in sample, over n";
            EXPECT_NEAR(got[3], std::sqrt(ss / n), 2e-6);
            EXPECT_NEAR(got[4], bias, 2e-6);
            EXPECT_NEAR(got[5], bias - 1.96 * sd, 2e-6);
            EXPECT_NEAR(got[6], bias + 1.96 * sd, 2e-6);
            EXPECT_NEAR(got[7], ccc, 2e-6);
            EXPECT_GE(got[8], 0);
        }
}

// The new coefficients' error goes beside coeff.new, naming them: read back
// for those coefficients it gives the table's left-out SEE per gender, for
// any other set nothing.
TEST_F(ValidateTest, TheNewCoefficientsErrorNamesThem) {
    spit("FIX.TXT", sheet_without(-1));
    CommandResult r = run_command(volume_batch, {"FIX.TXT", "--regress", "--validate"});
    std::string see = slurp("coeffnew.see");
    ASSERT_FALSE(see.empty()) << r.err;
    std::string table = slurp("FIX.VAL");
    std::erase(table, '\r');
    auto rows = read_table(table);
    // The coefficients as the operator installs them: coeff.new as coeff.dat.
    spit("coeff.dat", slurp("coeff.new"));
    ASSERT_EQ(Load_Coeff(), 1);
    COEFFS fresh = input_coeff;
    COEFF_SEE e;
    ASSERT_TRUE(Coeff_See_Parse(see, fresh, &e)) << see << slurp("coeff.new");
    const char* names[3] = {"Vecf", "Vtbw", "FFM"};
    for (int q = 0; q < 3; q++)
        for (int g = 0; g < 2; g++) {
            std::string key = std::string(names[q]) + (g == 0 ? " male" : " female");
            ASSERT_TRUE(e.known[q][g]) << key;
            EXPECT_NEAR(e.see[q][g], rows[key][3], 1e-6) << key;  // the table has six places
        }
    COEFFS other = fresh;
    other.female.pICF += 0.01;
    EXPECT_FALSE(Coeff_See_Parse(see, other, &e));
    EXPECT_FALSE(e.known[1][1]);
    // "coeff.dat" as it was: no file for it yet.
    EXPECT_FALSE(Load_Coeff_See(fresh, &e));
    spit("coeff.see", see);
    EXPECT_TRUE(Load_Coeff_See(fresh, &e));
}

// Installed as the README says (coeff.new as coeff.dat, coeffnew.see as
// coeff.see), the validation gives each row of the next run's spreadsheet
// its ± for a new subject: the left-out SEE of its quantity and gender. The
// run with regression itself predicts with coefficients that have none yet.
TEST_F(ValidateTest, TheInstalledErrorIsEachRowsPlusMinus) {
    spit("FIX.TXT", sheet_without(-1));
    CommandResult r = run_command(volume_batch, {"FIX.TXT", "--regress", "--validate"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Its +- columns: equation error unknown: validate the coefficients"), std::string::npos)
        << r.out;
    spit("coeff.dat", slurp("coeff.new"));
    spit("coeff.see", slurp("coeffnew.see"));
    ASSERT_EQ(Load_Coeff(), 1);
    COEFF_SEE e;
    ASSERT_TRUE(Load_Coeff_See(input_coeff, &e));
    r = run_command(volume_batch, {"FIX.TXT", "AGAIN.VOL"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Its +- columns: the equations' error for a new subject (1 SD), from coeff.see."),
              std::string::npos)
        << r.out;
    std::string vol = slurp("AGAIN.VOL");
    std::erase(vol, '\r');
    std::istringstream lines(vol);
    std::string line;
    int rows = 0;
    for (int k = 0; k < 3 && std::getline(lines, line);) k++;  // the headings
    while (std::getline(lines, line) && !line.empty()) {
        std::vector<std::string> cells;
        std::istringstream in(line);
        for (std::string cell; std::getline(in, cell, '\t');) cells.push_back(cell);
        ASSERT_EQ(cells.size(), 17u) << line;
        int g = std::stoi(cells[1]) == 0 ? 0 : 1;
        for (int q = 0; q < 3; q++) {
            char want[16];
            snprintf(want, sizeof want, "%5.2f", e.see[q][g]);
            EXPECT_EQ(cells[14 + q], want) << line;
        }
        rows++;
    }
    EXPECT_EQ(rows, kCount);
}

TEST_F(ValidateTest, LeavesTheRunsResultsAsTheyWere) {
    spit("FIX.TXT", sheet_without(-1));
    CommandResult plain = run_command(volume_batch, {"FIX.TXT", "--regress"});
    std::string vol = slurp("FIX.VOL"), coeff = slurp("coeff.new");
    CommandResult checked =
        run_command(volume_batch, {"FIX.TXT", "--regress", "--validate", "--report", "FIX.html"});
    EXPECT_EQ(plain.status, checked.status);
    // Byte for byte but the time it was made.
    auto body = [](const std::string& s) { return s.substr(s.find('\n')); };
    EXPECT_EQ(body(slurp("FIX.VOL")), body(vol));
    EXPECT_EQ(slurp("coeff.new"), coeff);
    // Its progress lines too, but the headings, which a program run shows
    // only once.
    auto lines = [](const std::string& s) {
        std::istringstream in(s);
        std::string line, out;
        while (std::getline(in, line))
            if (line.rfind("Pecf-male", 0) && line.rfind("Picf-male", 0) && line.rfind("Decf_m", 0))
                out += line + "\n";
        return out;
    };
    std::string mine = lines(checked.out), theirs = lines(plain.out);
    EXPECT_EQ(mine.substr(0, theirs.size()), theirs);

    // In this process: every result of the sheet held is unchanged.
    BatchRun batch;
    ASSERT_TRUE(Alloc_Input_Sheet());
    delete[] Inp_File;
    Inp_File = heap_copy("FIX.TXT");
    delete[] Outp_File;
    Outp_File = heap_copy("AGAIN.VOL");
    Produce_New_Coeff = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MultipleCase(1);
    std::vector<PREDICT> before(predict, predict + subject_count);
    STATISTIC stats[3];
    memcpy(stats, Stat_Result, sizeof stats);
    COEFFS coeffs = regress_coeff;
    double sums[5] = {SumCriteria, SumCriteria2, SumPredict, SumPredict2, SumCriteria_Predict};
    VALIDATION v;
    ASSERT_TRUE(Validate_Regression(&v, 0));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcmp(before.data(), predict, before.size() * sizeof(PREDICT)), 0);
    EXPECT_EQ(memcmp(stats, Stat_Result, sizeof stats), 0);
    EXPECT_EQ(memcmp(&coeffs, &regress_coeff, sizeof coeffs), 0);
    double after[5] = {SumCriteria, SumCriteria2, SumPredict, SumPredict2, SumCriteria_Predict};
    EXPECT_EQ(memcmp(sums, after, sizeof sums), 0);
    EXPECT_EQ(v.points.size(), size_t(3 * kCount));
    EXPECT_EQ(v.not_computed, 0);
    Free_Input_Sheet();

    // The page: one plot per quantity, the table, well-formed enough for a
    // parser of XML.
    std::string page = slurp("FIX.html");
    size_t svgs = 0;
    for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) svgs++;
    EXPECT_EQ(svgs, 3u);
    EXPECT_NE(page.find("<th>CCC</th>"), std::string::npos);
    if (std::system("python3 -c pass >/dev/null 2>&1") == 0) {
        std::string cmd = "python3 -c \"import sys, xml.dom.minidom as m; "
                          "m.parse('FIX.html')\" 2>/dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "the page is not well-formed";
    }
}

// Two studies whose sheets share a name, in directories with a dot in
// theirs: each table beside its own sheet, or where --val puts it; the
// workers' count changes nothing of it.
TEST_F(ValidateTest, TheTableIsNamedInItsSheetsDirectory) {
    ASSERT_EQ(mkdir("run.1", 0755), 0);
    ASSERT_EQ(mkdir("run.2", 0755), 0);
    spit("run.1/SHEET", sheet_without(-1));
    spit("run.2/SHEET", sheet_without(0));
    for (const char* dir : {"run.1", "run.2"}) {
        std::string sheet = std::string(dir) + "/SHEET";
        CommandResult r = run_command(volume_batch, {sheet.c_str(), (sheet + ".VOL").c_str(), "--regress",
                                                     "--validate", "-j", "2"});
        EXPECT_NE(r.out.find("Validation written to " + sheet + ".VAL"), std::string::npos) << r.out << r.err;
    }
    EXPECT_FALSE(access("run.VAL", F_OK) == 0) << "named after the directory's dot";
    std::string one = slurp("run.1/SHEET.VAL"), two = slurp("run.2/SHEET.VAL");
    EXPECT_FALSE(one.empty());
    EXPECT_NE(one, two);

    CommandResult r = run_command(volume_batch, {"run.1/SHEET", "run.1/AGAIN.VOL", "--regress", "--validate",
                                                 "--val", "mine.tsv", "-j1"});
    EXPECT_EQ(slurp("mine.tsv"), one) << r.err;
    EXPECT_EQ(Validation_File_Name("C:\\DATA\\RUN.1\\SHEET"), "C:\\DATA\\RUN.1\\SHEET.VAL");
    EXPECT_EQ(Validation_File_Name("dir/FIX.TXT"), "dir/FIX.VAL");
    // The table's options belong to the validation.
    EXPECT_EQ(run_command(volume_batch, {"run.1/SHEET", "--regress", "--val", "x.tsv"}).status, 2);
    EXPECT_EQ(run_command(volume_batch, {"run.1/SHEET", "--regress", "--validate", "-j", "0"}).status, 2);
}

// Three subjects with criteria: without any one of them no regression has
// enough, and every left-out prediction says so in the table and the run.
TEST_F(ValidateTest, LeftOutRegressionsThatDidNotEndAsAskedAreCounted) {
    spit("THREE.TXT", std::string(kSubjects[0]) + "\n" + kSubjects[1] + "\n" + kSubjects[2] + "\n");
    CommandResult r = run_command(volume_batch, {"THREE.TXT", "--regress", "--validate", "--report", "T.html"});
    std::string table = slurp("THREE.VAL");
    std::erase(table, '\r');
    auto rows = read_table(table);
    for (const char* q : {"Vecf all", "Vtbw all", "FFM all"}) {
        ASSERT_TRUE(rows.count(q)) << table;
        EXPECT_EQ(rows[q][8], 3) << q;
    }
    EXPECT_NE(r.out.find("9 left-out predictions come from a regression that did not end as asked"),
              std::string::npos)
        << r.out;
    EXPECT_NE(slurp("T.html").find("<b>9 left-out predictions come from"), std::string::npos);
}

TEST_F(ValidateTest, RefusesWhatItCannotValidate) {
    // Criteria for two subjects only: nothing was regressed.
    spit("FEW.TXT", std::string(kSubjects[0]) + "\n" + kSubjects[1] + "\n");
    // Status 1 is a run that fails on its data, 2 one whose options don't go together: --validate
    // without --regress, or --report without --validate.
    CommandResult r = run_command(volume_batch, {"FEW.TXT", "--regress", "--validate"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing to validate"), std::string::npos) << r.err;
    EXPECT_EQ(run_command(volume_batch, {"FEW.TXT", "--validate"}).status, 2);
    EXPECT_EQ(run_command(volume_batch, {"FEW.TXT", "--regress", "--report", "x.html"}).status, 2);
    // A table that would be the sheet itself is not written.
    spit("FIX.VAL", sheet_without(-1));
    // The output is named OUT.VOL, so only the table's name, made from the input's, falls on the
    // sheet.
    r = run_command(volume_batch, {"FIX.VAL", "OUT.VOL", "--regress", "--validate"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp("FIX.VAL"), sheet_without(-1));
}

// The only female with a Vecf criterion left out: the sheet without her has
// males only, and its regression scales both genders alike, as the reader
// of that sheet would have it.
TEST_F(ValidateTest, ASheetWithoutASubjectHasItsOwnCriterionTypes) {
    std::string males;
    for (int i = 0; i < kCount; i += 2) males += std::string(kSubjects[i]) + "\n";
    const char female[] = "F1\t1\t172.8\t51.7\t580.1\t841.9\t5.25";
    spit("MIX.TXT", males + female + "\n");
    spit("MALES.TXT", males);
    COEFFS without = regress_file("MALES.TXT");

    BatchRun batch;
    ASSERT_TRUE(Alloc_Input_Sheet());
    delete[] Inp_File;
    Inp_File = heap_copy("MIX.TXT");
    delete[] Outp_File;
    Outp_File = heap_copy("MIX.VOL");
    Produce_New_Coeff = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    MultipleCase(1);
    ASSERT_EQ(Type_Vecf, 3);
    VALIDATION v;
    ASSERT_TRUE(Validate_Regression(&v, 0));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    bool found = false;
    for (const VALIDATION_POINT& p : v.points) {
        if (p.subject != kCount / 2 || p.quantity != 0) continue;
        found = true;
        double expect[3];
        predictions(parse(female), without, expect);
        EXPECT_NEAR(p.predicted, expect[0], 1e-12 * expect[0]);
    }
    EXPECT_TRUE(found);
    Free_Input_Sheet();
}

}  // namespace
