// The input sheet from a subjects table and fits: the table's faults, the
// join and its choices, and the sheet as the volume estimation reads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imputil/export/export.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/volume.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

std::string source(const std::string& path) { return std::string(KV_SOURCE_DIR) + "/tests/" + path; }

TEST(Subjects, FaultsOfTheTableAreNamed) {
    struct Case {
        const char* table;
        const char* error;
    } cases[] = {
        {"id,gender,weight\nS1,0,70\n", "line 1: no column height\n"},
        {"ID\tSex\tHeight\tWeight\n", "line 1: no column gender\n"},
        {"id,gender,height,weight\nS1,0,170,70\nS2,1,tall,60\n",
         "line 3: height 'tall' is not a number above 0\n"},
        {"id,gender,height,weight\nS1,0,170,70\nS1,1,160,60\nS2,X,160,60\n",
         "line 3: subject S1 is on line 2 too\nline 4: gender 'X' is not 0, 1, M or F\n"},
        {"id,gender,height,weight,vecf\nS1,0,170,70,-3\n", "line 2: vecf '-3' is not a number of 0 or more\n"},
        {"id,gender,height,weight\n", "no subjects\n"},
        {"id,gender,height,weight\n\"S\x01\",0,170,70\n", "line 2: the id holds a control character\n"},
        {"id,gender,height,weight\n\"S1,0,170,70\n", "line 2: a quoted field does not end"},
    };
    for (const Case& c : cases) {
        std::vector<SUBJECT_ROW> subjects;
        std::string error;
        EXPECT_FALSE(read_subjects(c.table, &subjects, &error)) << c.table;
        EXPECT_EQ(error, c.error) << c.table;
    }
    // Columns in any order and case, TABs, M/F, blanks around values, the
    // criteria optional per subject.
    std::vector<SUBJECT_ROW> s;
    std::string error;
    ASSERT_TRUE(read_subjects("Weight\tFFM\tID\tGender\tHeight\r\n70\t50.5\t S1 \tm\t170\r\n"
                              "58\t\t\"Smith, J\"\tF\t160.5\r\n",
                              &s, &error))
        << error;
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].id, "S1");
    EXPECT_EQ(s[0].gender, 0);
    EXPECT_EQ(s[0].ffm, 50.5);
    EXPECT_EQ(s[1].id, "Smith, J");
    EXPECT_EQ(s[1].gender, 1);
    EXPECT_EQ(s[1].height, 160.5);
    EXPECT_EQ(s[1].ffm, 0.0);
    EXPECT_TRUE(s[1].has_criteria);
    EXPECT_EQ(s[1].line, 3);
}

FIT_ROW fit(const char* file, int set, const char* id, int status, double recf, const char* date = "",
            const char* time = "") {
    FIT_ROW f;
    f.file = file, f.set = set, f.case_text = id, f.date = date, f.time = time;
    f.fitted = status >= 0, f.status = status < 0 ? 0 : status, f.recf = recf, f.ricf = 2 * recf;
    return f;
}

TEST(Join, EachSubjectTakesItsBestLatestFitAndEveryLooseEndIsNamed) {
    std::vector<SUBJECT_ROW> subjects;
    std::string error;
    ASSERT_TRUE(read_subjects("id,gender,height,weight,vecf\nA,0,170,70,15\nB,1,160,60,\n"
                              "C,0,180,80,\nID7,1,150,50,\nD,0,175,75,\n",
                              &subjects, &error))
        << error;
    std::vector<FIT_ROW> fits = {
        fit("r1.dat", 0, "A", 2, 500),
        fit("r1.dat", 1, "A", 1, 510, "2026-01-02", "09:00:00"),
        fit("r2.dat", 0, "A", 1, 520, "2026-01-01", "10:00:00"),  // earlier, read later
        fit("r1.dat", 2, " B ", 0, 600),
        fit("r2.dat", 1, "B", 0, 610),                    // a tie without dates: the later read
        fit("r1.dat", 3, "C", 4, 700),                    // status 4 is not used
        fit("r1.dat", 4, "D", -1, 0),                     // not fitted
        fit("r2.dat", 2, "ID7", 3, 800),
        fit("r2.dat", 3, "E", 0, 900),                    // no subject
    };
    for (size_t i = 0; i < fits.size(); i++) fits[i].order = int(i);
    std::vector<SHEET_LINE> lines;
    std::string notes;
    EXPECT_EQ(join_subjects(subjects, fits, &lines, &notes), 3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].fit.recf, 510);
    EXPECT_EQ(lines[1].fit.recf, 610);
    EXPECT_EQ(lines[2].fit.recf, 800);
    EXPECT_EQ(notes,
              "subject A (line 2): 3 fits, took r1.dat set 1 (A), status 1, 2026-01-02 09:00:00\n"
              "subject B (line 3): 2 fits, took r2.dat set 1 (B), status 0\n"
              "subject C (line 4): no fit that can be used (1 data sets not fitted or of status 4)\n"
              "subject D (line 6): no fit that can be used (1 data sets not fitted or of status 4)\n"
              "no subject for r2.dat set 3 (E)\n");
    // The sheet: a title row, an ID-like identifier in quotes, the criteria
    // of a table that has them (0 for none).
    EXPECT_EQ(sheet_text(lines),
              "ID\tGender\tHeight\tWeight\tRecf\tRicf\tVecf\tVtbw\tFFM\n"
              "A\t0\t170\t70\t510\t1020\t15\t0\t0\n"
              "B\t1\t160\t60\t610\t1220\t0\t0\t0\n"
              "\"ID7\"\t1\t150\t50\t800\t1600\t0\t0\t0\n");
}

// The quality column of an export read back, and the sets below a least
// quality left out of a sheet, each one told; an export of before the
// quality was judged keeps every fit.
TEST(Sheet, MinQualityLeavesOutTheFitsBelowIt) {
    const std::string head = "file,set,case,date,time,status,recf_ohm,ricf_ohm";
    std::vector<FIT_ROW> fits;
    std::string error;
    ASSERT_TRUE(read_export(head + ",quality\nr1.dat,0,A,,,0,500,1000,GOOD\nr1.dat,1,B,,,0,510,1020,REPEAT\n"
                                   "r1.dat,2,C,,,1,520,1040,CHECK\nr1.dat,3,D,,,1,530,1060,\n",
                            &fits, &error))
        << error;
    ASSERT_EQ(fits.size(), 4u);
    EXPECT_EQ(fits[1].quality, 2);
    EXPECT_EQ(fits[3].quality, -1);
    std::vector<FIT_ROW> check = fits, good = fits;
    std::string notes;
    EXPECT_EQ(drop_below_quality(&check, 1, &notes), 1);
    EXPECT_EQ(notes, "r1.dat set 1 (B): left out, quality REPEAT\n");
    notes.clear();
    EXPECT_EQ(drop_below_quality(&good, 0, &notes), 2);
    ASSERT_EQ(good.size(), 2u);
    EXPECT_EQ(good[0].case_text, "A");
    EXPECT_EQ(good[1].case_text, "D");  // no quality known: kept
    EXPECT_FALSE(read_export(head + ",quality\nr1.dat,0,A,,,0,500,1000,FINE\n", &fits, &error));
    EXPECT_EQ(error, "line 2: quality is not GOOD, CHECK or REPEAT");
    fits.clear();
    ASSERT_TRUE(read_export(head + "\nr1.dat,0,A,,,0,500,1000\n", &fits, &error)) << error;
    EXPECT_EQ(fits.at(0).quality, -1);

    // The command: B's only fit left out, so B has none (status 1).
    TempDir dir;
    spit("fits.csv", head + ",quality\nr1.dat,0,A,,,0,500,1000,GOOD\nr1.dat,1,B,,,0,510,1020,REPEAT\n");
    spit("subjects.csv", "id,gender,height,weight\nA,0,170,70\nB,1,160,60\n");
    std::string bin = "'" + std::string(KV_BIN_DIR) + "/imputil' sheet subjects.csv fits.csv ";
    EXPECT_EQ(std::system((bin + "-o ALL.TXT 2>err.txt").c_str()), 0) << slurp("err.txt");
    EXPECT_NE(std::system((bin + "--min-quality check -o KEPT.TXT 2>err.txt").c_str()), 0);
    EXPECT_NE(slurp("err.txt").find("r1.dat set 1 (B): left out, quality REPEAT"), std::string::npos) << slurp("err.txt");
    EXPECT_NE(slurp("err.txt").find("subject B (line 3): no fit"), std::string::npos) << slurp("err.txt");
    std::string kept = slurp("KEPT.TXT");
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 2) << kept;
    EXPECT_EQ(WEXITSTATUS(std::system((bin + "--min-quality FINE 2>err.txt >/dev/null").c_str())), 2);
}

// An export saved again by a spreadsheet or a statistics program, which may
// quote every field, is still taken for an export; a measurement file never.
TEST(Sheet, AnExportIsKnownByItsFirstFieldsHoweverTheyAreQuoted) {
    const char* rows = "X.DAT,0,S1,,,1,500,900\r\n";
    for (std::string header : {"file,set,case,date,time,status,recf_ohm,ricf_ohm\r\n",
                               "\"file\",\"set\",\"case\",\"date\",\"time\",\"status\",\"recf_ohm\","
                               "\"ricf_ohm\"\r\n",
                               "\xEF\xBB\xBF\"file\",set,\"case\",date,time,status,recf_ohm,ricf_ohm\n"}) {
        std::string text = header + rows;
        EXPECT_TRUE(looks_like_export(text)) << header;
        std::vector<FIT_ROW> fits;
        std::string error;
        ASSERT_TRUE(read_export(text, &fits, &error)) << error;
        ASSERT_EQ(fits.size(), 1u);
        EXPECT_EQ(fits[0].case_text, "S1");
        EXPECT_EQ(fits[0].recf, 500);
    }
    for (const char* other : {"S1\r\n 1-01-2026\r\n 8:00:00\r\n5  399.3  -16.8  399.6    2.4\r\n",
                              "file,settings\r\n", "\"file\r\n", ""})
        EXPECT_FALSE(looks_like_export(other)) << other;
}

// An export read into pandas or R and saved again with their defaults: the row
// names first under an empty header field, the status of a column with
// unfitted sets as "0.0" (pandas), every text quoted and empty numbers as NA
// (R's write.csv, 15 significant digits). The sheet from each is the sheet
// from the export itself.
std::string resaved(const std::string& csv, bool r_style) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(csv_rows(csv, ',', &rows, nullptr, &error)) << error;
    size_t width = rows.at(0).size();
    std::vector<bool> numeric(width, true), empty(width, true);
    for (size_t r = 1; r < rows.size(); r++)
        for (size_t c = 0; c < width; c++) {
            const std::string& v = rows[r][c];
            char* end = nullptr;
            if (!v.empty()) empty[c] = false;
            if (!v.empty() && (std::strtod(v.c_str(), &end), *end != '\0')) numeric[c] = false;
        }
    std::string out = r_style ? "\"\"" : "";
    for (const std::string& h : rows[0]) out += r_style ? ",\"" + h + "\"" : "," + h;
    out += "\n";
    for (size_t r = 1; r < rows.size(); r++) {
        out += r_style ? "\"" + std::to_string(r) + "\"" : std::to_string(r - 1);
        for (size_t c = 0; c < width; c++) {
            std::string v = rows[r][c];
            out += ",";
            if (r_style && (v.empty() && (numeric[c] || empty[c]))) v = "NA";
            else if (r_style && numeric[c]) {
                char b[40];
                snprintf(b, sizeof b, "%.15g", std::strtod(v.c_str(), nullptr));
                v = b;
            } else if (r_style) v = "\"" + v + "\"";
            else if (rows[0][c] == "status" && !v.empty()) v += ".0";
            else v = csv_field(v);
            out += v;
        }
        out += "\n";
    }
    return out;
}

TEST(Sheet, AnExportSavedAgainByPandasOrRGivesTheSameSheet) {
    TempDir dir;
    std::string clean = slurp(source("model/golden/CLEAN.DAT"));
    spit("CLEAN.DAT", clean);
    // A set of three points is not fitted: its status cell is empty.
    spit("FEW.DAT", clean.substr(0, clean.find("10  ")) + "\r\n");
    std::string table = "id,gender,height,weight\n";
    for (int i = 0; i < 3; i++)
        table += "clean " + std::to_string(i) + " / 25 freqs," + std::to_string(i % 2) + ",16" +
                 std::to_string(i) + ",6" + std::to_string(i) + "\n";
    spit("subjects.csv", table);
    std::string bin = "'" + std::string(KV_BIN_DIR) + "/imputil' ";
    std::system((bin + "export -o fits.csv CLEAN.DAT FEW.DAT >/dev/null 2>&1").c_str());
    std::string csv = slurp("fits.csv");
    ASSERT_NE(csv.find(",,,,"), std::string::npos) << "no unfitted set in the export";
    spit("pandas.csv", resaved(csv, false));
    spit("r.csv", resaved(csv, true));
    std::system((bin + "sheet subjects.csv fits.csv -o ORIG.TXT 2>orig.txt").c_str());
    std::string sheet = slurp("ORIG.TXT");
    ASSERT_EQ(std::count(sheet.begin(), sheet.end(), '\n'), 4) << slurp("orig.txt");
    for (const char* again : {"pandas.csv", "r.csv"}) {
        std::remove("AGAIN.TXT");
        std::system((bin + "sheet subjects.csv " + again + " -o AGAIN.TXT 2>again.txt").c_str());
        EXPECT_EQ(slurp("AGAIN.TXT"), sheet) << again << ": " << slurp("again.txt") << slurp(again);
    }
}

// The road of a study: measurement files to an export, the export and a
// subjects table to a sheet, the sheet through the volume estimation. Recf
// and Ricf arrive as imputil model's ".mod" prints them.
TEST(Sheet, FromMeasurementsOrTheirExportToTheVolumeEstimation) {
    TempDir dir;
    spit("CLEAN.DAT", slurp(source("model/golden/CLEAN.DAT")));
    spit("coeff.dat", "40.0,35.0\n100.0,90.0\n1.0,1.2\n1.5,1.4\n");
    std::string table = "id,gender,height,weight\n";
    for (int i = 0; i < 10; i++)
        for (int n : {25, 50})
            table += "clean " + std::to_string(i) + " / " + std::to_string(n) + " freqs," +
                     std::to_string(i % 2) + ",16" + std::to_string(i) + ",6" + std::to_string(i) + "\n";
    spit("subjects.csv", table);
    std::string bin = "'" + std::string(KV_BIN_DIR) + "/imputil' ";
    ASSERT_EQ(std::system((bin + "export -o fits.json --format json CLEAN.DAT 2>/dev/null").c_str()), 0);
    ASSERT_EQ(std::system((bin + "sheet subjects.csv fits.json -o FROMJSON.TXT 2>err.txt").c_str()), 0)
        << slurp("err.txt");
    ASSERT_EQ(std::system((bin + "sheet subjects.csv CLEAN.DAT -j 2 -o DIRECT.TXT 2>err.txt").c_str()), 0)
        << slurp("err.txt");
    EXPECT_EQ(slurp("FROMJSON.TXT"), slurp("DIRECT.TXT"));
    ASSERT_EQ(std::system((bin + "volume DIRECT.TXT OUT.VOL >/dev/null 2>err.txt").c_str()), 0)
        << slurp("err.txt");
    ASSERT_EQ(std::system((bin + "model -j 1 CLEAN.DAT >/dev/null 2>&1").c_str()), 0);
    // Recf and Ricf of each ".VOL" row against the ".mod" line of its set.
    std::string vol = slurp("OUT.VOL"), mod = slurp("CLEAN.mod");
    int rows = 0;
    for (size_t at = 0; (at = mod.find("clean ", at)) != std::string::npos; at++) {
        std::string line = mod.substr(at, mod.find('\n', at) - at);
        std::string id = line.substr(0, line.find('\t'));
        char recf[32], ricf[32];
        ASSERT_EQ(sscanf(line.c_str() + id.size(), "%*d %31s %31s", recf, ricf), 2);
        std::string quoted = "\"" + id + "\"\t";
        size_t row = vol.find(quoted);
        ASSERT_NE(row, std::string::npos) << id;
        std::string fields = vol.substr(row + quoted.size(), vol.find('\n', row) - row - quoted.size());
        char vrecf[32], vricf[32];
        ASSERT_EQ(sscanf(fields.c_str(), "%*s %*s %*s %31s %31s", vrecf, vricf), 2);
        EXPECT_STREQ(vrecf, recf) << id;
        EXPECT_STREQ(vricf, ricf) << id;
        rows++;
    }
    EXPECT_EQ(rows, 20);

    // A subject with no fit, a fit with no subject: both named, non-zero,
    // the joined rest written.
    spit("more.csv", table + "nobody,0,170,70\n");
    EXPECT_NE(std::system((bin + "sheet more.csv fits.json -o MORE.TXT 2>err.txt").c_str()), 0);
    EXPECT_NE(slurp("err.txt").find("subject nobody (line 22): no fit"), std::string::npos) << slurp("err.txt");
    spit("less.csv", table.substr(0, table.rfind("clean 9 / 50")));
    EXPECT_NE(std::system((bin + "sheet less.csv fits.json 2>err.txt >LESS.TXT").c_str()), 0);
    EXPECT_NE(slurp("err.txt").find("no subject for CLEAN.DAT set 19 (clean 9 / 50 freqs)"), std::string::npos)
        << slurp("err.txt");
    std::string less = slurp("LESS.TXT");
    EXPECT_EQ(std::count(less.begin(), less.end(), '\n'), 20);
    // A table that cannot be read writes nothing, and an export that is no
    // valid one is named with its fault.
    spit("bad.csv", "id,gender,weight\n");
    EXPECT_NE(std::system((bin + "sheet bad.csv fits.json -o BAD.TXT 2>err.txt").c_str()), 0);
    EXPECT_NE(slurp("err.txt").find("bad.csv: line 1: no column height"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("BAD.TXT"));
    spit("broken.csv", "file,set,case,date,time,status,recf_ohm,ricf_ohm\nX,0,a,,,1,abc,3\n");
    EXPECT_NE(std::system((bin + "sheet subjects.csv broken.csv 2>err.txt >/dev/null").c_str()), 0);
    EXPECT_NE(slurp("err.txt").find("broken.csv: line 2: recf_ohm is not a number"), std::string::npos)
        << slurp("err.txt");
    EXPECT_EQ(std::system((bin + "sheet --help >help.txt").c_str()), 0);
    EXPECT_NE(slurp("help.txt").find("usage: imputil sheet"), std::string::npos);
}

}  // namespace
