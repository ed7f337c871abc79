// The export: the recorded corpus's CSV and JSON byte for byte, the same
// Recf and Ricf as the ".mod", strict parsers, quoting and the errors.
//
// After a change that is meant to alter fits, record the new bytes with
//     KV_GOLDEN_UPDATE=1 build/bin/test_export --gtest_filter='ExportGolden*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "imputil/export/export.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/hwcaps.h"
#include "tests/support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// The order matters: the recorded ".mod" texts are joined in it and compared with the CSV, whose
// files were exported in the same order.
const char* const kCorpus[] = {"CLEAN", "LARGE", "LOWEND", "NOISY"};

std::string source(const std::string& path) { return std::string(KV_SOURCE_DIR) + "/tests/" + path; }

// The copies go to the current directory, so a test makes its TempDir before calling this.
void copy_corpus() {
    for (const char* name : kCorpus)
        fs::copy_file(source(std::string("model/golden/") + name + ".DAT"), std::string(name) + ".DAT",
                      fs::copy_options::overwrite_existing);
}

// Runs the program itself (after the environment settings `env`); its exit status.
int imputil(const std::string& args, const std::string& env = "") {
    std::string command = env + " '" + std::string(KV_BIN_DIR) + "/imputil' " + args + " 2> err.txt";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_python() { return std::system("python3 -c pass >/dev/null 2>&1") == 0; }

// A parse error is reported without stopping the test, so callers check the number of rows before
// they index them.
std::vector<std::vector<std::string>> rows_of(const std::string& csv) {
    std::vector<std::vector<std::string>> rows;
    std::string error;
    EXPECT_TRUE(csv_rows(csv, ',', &rows, nullptr, &error)) << error;
    return rows;
}

// One worker writes to a file and four write to standard output, and both must match the recorded
// bytes. This holds the output to one order, whichever worker finishes first.
TEST(ExportGolden, CorpusGivesTheRecordedCsvAndJsonForAnyNumberOfWorkers) {
    TempDir dir;
    copy_corpus();
    bool update = getenv("KV_GOLDEN_UPDATE") != nullptr;
    const std::string files = "CLEAN.DAT LARGE.DAT LOWEND.DAT NOISY.DAT";
    for (const char* format : {"csv", "json"}) {
        std::string golden = source(std::string("export/golden/corpus.") + format);
        // LOWEND and LARGE hold sets that cannot be fitted: exported with the
        // reason, and not all that was asked, as "imputil model" says.
        ASSERT_EQ(imputil(std::string("export -j 1 --format ") + format + " -o out.1 " + files), 1)
            << slurp("err.txt");
        EXPECT_NE(slurp("err.txt").find("UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE"), std::string::npos);
        // When updating, the new bytes are stored before the comparison, so the first check passes
        // by itself. The run with four workers is still a real test against them.
        if (update) spit(golden, slurp("out.1"));
        // Comparing inside EXPECT_TRUE makes a failure print one line instead of both files.
        EXPECT_TRUE(slurp("out.1") == slurp(golden)) << format << " differs from the recorded bytes";
        // Workers, and standard output: the same bytes.
        ASSERT_EQ(imputil(std::string("export -j 4 --format ") + format + " " + files + " > out.4"), 1);
        EXPECT_TRUE(slurp("out.4") == slurp(golden)) << format << " with workers";
    }
    // Nothing beside the measurement files, and they as they were.
    for (const char* name : kCorpus) {
        EXPECT_FALSE(fs::exists(std::string(name) + ".mod"));
        EXPECT_FALSE(fs::exists(std::string(name) + ".mdl"));
        EXPECT_TRUE(slurp(std::string(name) + ".DAT") == slurp(source(std::string("model/golden/") + name + ".DAT")));
    }
}

// Whichever maths functions the C library picks for the processor, every
// figure the same: the quality assessment's too (its functions and the order
// of its sums are its own).
TEST(ExportGolden, TheRecordedBytesWhateverMathsTheProcessorHas) {
    TempDir dir;
    copy_corpus();
    const std::string files = "CLEAN.DAT LARGE.DAT LOWEND.DAT NOISY.DAT";
    for (const char* setting : kProcessorSettings)
        for (const char* format : {"csv", "json"}) {
            std::string env = std::string("GLIBC_TUNABLES=") + setting;
            ASSERT_EQ(imputil(std::string("export -j 2 --format ") + format + " -o out " + files, env), 1)
                << slurp("err.txt");
            EXPECT_TRUE(slurp("out") == slurp(source(std::string("export/golden/corpus.") + format)))
                << format << " under " << setting << " differs from the recorded bytes";
        }
}

// Every fitted record rounds to the summary line of imputil model, field
// by field, in the same order.
TEST(ExportGolden, ValuesRoundToTheModFilesFigures) {
    std::vector<std::vector<std::string>> rows = rows_of(slurp(source("export/golden/corpus.csv")));
    ASSERT_FALSE(rows.empty());
    std::map<std::string, size_t> col;
    // Columns are found by their heading, so moving one in the export does not disturb this test.
    for (size_t c = 0; c < rows[0].size(); c++) col[rows[0][c]] = c;
    std::string mod, mine;
    for (const char* name : kCorpus) mod += slurp(source(std::string("model/golden/") + name + ".mod"));
    int unfitted = 0;
    for (size_t r = 1; r < rows.size(); r++) {
        const std::vector<std::string>& f = rows[r];
        ASSERT_EQ(f.size(), rows[0].size());
        // An empty status marks a set without a fit. It must carry a reason and no Recf, and it
        // adds no line, since the ".mod" text has none for it.
        if (f[col["status"]].empty()) {
            unfitted++;
            EXPECT_EQ(f[col["recf_ohm"]], "");
            EXPECT_EQ(f[col["status_text"]].rfind("UNFITABLE DATA - ", 0), 0u);
            continue;
        }
        auto v = [&](const char* n) { return std::strtod(f[col[n]].c_str(), nullptr); };
        char line[256];
        // The CSV holds more digits than the ".mod", so they are cut to its widths here: 500.13507
        // becomes "500.1", and 15 becomes " 15.0" with a leading blank.
        snprintf(line, sizeof line, "%s\t%s\t%5.1f\t%5.1f\t%5.2f\t%5.1f\t%5.3f\t%5.1f\t%5.1f\r\n",
                 f[col["case"]].c_str(), f[col["status"]].c_str(), v("recf_ohm"), v("ricf_ohm"),
                 v("cm_nf"), v("td_ns"), v("alpha"), v("fc_khz"), v("da_deg"));
        mine += line;
        EXPECT_EQ(v("r0_ohm"), v("recf_ohm"));
        // Points used and removed frequencies agree.
        std::string removed = f[col["removed_khz"]];
        // Frequencies are separated by semicolons, so "5;10;20" has two of them and counts as 3.
        // Empty text needs its own case, as the sum would give 1.
        int n_removed = removed.empty() ? 0 : 1 + int(std::count(removed.begin(), removed.end(), ';'));
        EXPECT_EQ(std::stoi(f[col["points_used"]]) + n_removed, std::stoi(f[col["points"]]));
    }
    // The joined text is compared as a whole, which also catches a missing, extra or misplaced
    // line.
    EXPECT_EQ(mine, mod);
    EXPECT_EQ(unfitted, 4);
}

TEST(ExportGolden, StrictCsvAndJsonParsersReadIt) {
    std::string csv = source("export/golden/corpus.csv"), json = source("export/golden/corpus.json");
    // The sheet's own reader takes both, the JSON's arrays of reasons too,
    // with the same fits.
    std::vector<FIT_ROW> from_csv, from_json;
    std::string error;
    ASSERT_TRUE(read_export(slurp(csv), &from_csv, &error)) << error;
    ASSERT_TRUE(read_export(slurp(json), &from_json, &error)) << error;
    ASSERT_EQ(from_csv.size(), from_json.size());
    for (size_t i = 0; i < from_csv.size(); i++) {
        EXPECT_EQ(from_csv[i].case_text, from_json[i].case_text) << i;
        EXPECT_EQ(from_csv[i].recf, from_json[i].recf) << i;
        EXPECT_EQ(from_csv[i].quality, from_json[i].quality) << i;
    }
    if (!have_python()) GTEST_SKIP() << "python3 is not installed";
    std::string script =
        "import csv, json, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), strict=True))\n"
        "objs = json.load(open(sys.argv[2], encoding='utf-8'))\n"
        "assert rows[0] == list(objs[0].keys()), rows[0]\n"
        "assert len(rows) == len(objs) + 1\n"
        "for r, o in zip(rows[1:], objs):\n"
        "    assert len(r) == len(rows[0])\n"
        "    for k, v in zip(rows[0], r):\n"
        "        j = o[k]\n"
        "        if j is None: assert v == '', (k, v)\n"
        "        elif isinstance(j, str): assert v == j, (k, v, j)\n"
        "        elif isinstance(j, list) and k == 'quality_reasons': assert v == '; '.join(j), (k, v, j)\n"
        "        elif isinstance(j, list): assert [float(x) for x in v.split(';') if v] == j, (k, v, j)\n"
        "        else: assert isinstance(j, (int, float)) and float(v) == j, (k, v, j)\n"
        "    assert isinstance(o['set'], int) and (o['status'] is None or isinstance(o['status'], int))\n";
    TempDir dir;
    spit("check.py", script);
    EXPECT_EQ(std::system(("python3 check.py '" + csv + "' '" + json + "'").c_str()), 0);
}

// A case text with a quote, a comma and DOS letters: quoted in the CSV,
// escaped in the JSON, UTF-8 in both.
TEST(Export, CaseTextsAreQuotedAndConvertedFromTheDosCharacterSet) {
    TempDir dir;
    std::string data = slurp(source("model/golden/CLEAN.DAT"));
    // The first line is dropped to make room for the new title. The text is then cut at the title
    // of the next set, leaving one set and so two CSV rows, heading included.
    std::string first = data.substr(data.find('\n') + 1);
    first = first.substr(0, first.find("clean 0 / 50 freqs"));
    // Byte 81 is the u with two dots in the DOS character set, and becomes the two bytes C3 BC in
    // UTF-8. The escape ends at "l", which is no hex digit.
    spit("ODD.DAT", "M\x81ller \"Jo\", 3\r\n" + first);
    ASSERT_EQ(imputil("export -j 1 -o odd.csv ODD.DAT"), 0) << slurp("err.txt");
    ASSERT_EQ(imputil("export -j 1 --format json -o odd.json ODD.DAT"), 0);
    std::string csv = slurp("odd.csv");
    // The commas around the expected text show that the whole title is one field, although it
    // contains a comma itself.
    EXPECT_NE(csv.find(",\"M\xC3\xBCller \"\"Jo\"\", 3\","), std::string::npos) << csv;
    std::vector<std::vector<std::string>> rows = rows_of(csv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], "M\xC3\xBCller \"Jo\", 3");
    EXPECT_EQ(rows[1][3], "2026-01-01");
    EXPECT_EQ(rows[1][4], "08:00:00");
    EXPECT_NE(slurp("odd.json").find("\"case\":\"M\xC3\xBCller \\\"Jo\\\", 3\""), std::string::npos);
    if (have_python()) {
        EXPECT_EQ(std::system("python3 -c \"import json; assert json.load(open('odd.json'))[0]"
                              "['case'] == 'M\\u00fcller \\\"Jo\\\", 3'\""),
                  0);
    }
}

// A separator, a quote or a line break makes a field quoted, and inner quotes are doubled. Blanks
// at the ends need no quotes but must survive reading.
TEST(Export, QuotingAndReadingBackKeepEveryText) {
    struct Case {
        const char* text;
        const char* field;
    } cases[] = {
        {"plain", "plain"},       {"", ""},
        {"a,b", "\"a,b\""},       {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""}, {"lf\nonly", "\"lf\nonly\""},
        {" blanks ", " blanks "},
    };
    std::string table;
    for (const Case& c : cases) {
        EXPECT_EQ(csv_field(c.text), c.field) << c.text;
        // Each text stands once before a comma and once before the line end, so both ways of
        // ending a field are tried.
        table += csv_field(c.text) + "," + csv_field(c.text) + "\r\n";
    }
    std::vector<std::vector<std::string>> rows;
    std::string error;
    ASSERT_TRUE(csv_rows(table, ',', &rows, nullptr, &error)) << error;
    size_t r = 0;
    for (const Case& c : cases) {
        ASSERT_LT(r, rows.size());
        EXPECT_EQ(rows[r], (std::vector<std::string>{c.text, c.text})) << c.text;
        r++;
    }
    // With a tab as separator, it is the tab that calls for quotes.
    EXPECT_EQ(csv_field("a\tb", '\t'), "\"a\tb\"");
    // Faults of the text named with their line.
    for (auto [text, why] : {std::pair{"a,b\n\"open,c\n", "line 2: a quoted field does not end"},
                             std::pair{"a\n\"x\"y,z\n", "line 2: text after a closing quote"}}) {
        EXPECT_FALSE(csv_rows(text, ',', &rows, nullptr, &error));
        EXPECT_EQ(error, why);
    }
    // This value is 500 + 4426/32768, exact in binary, so all its decimals can be written without
    // rounding. A whole number gets no decimal point.
    EXPECT_EQ(export_number(500.13507080078125), "500.13507080078125");
    EXPECT_EQ(export_number(15), "15");
}

// A text a spreadsheet would evaluate is guarded with a "'" in CSV, a number
// is not, and taking the guard off gives back every text exactly.
TEST(Export, FormulaTextsAreGuardedInCsvAndReadBackExactly) {
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"}, {"+41 22", "'+41 22"}, {"-left arm", "'-left arm"},
        {"@id", "'@id"},           {"-0.5", "-0.5"},      {"+3", "+3"},
        {"1e-3", "1e-3"},          {"-", "'-"},           {"'=x", "''=x"},
        {"'plain", "'plain"},      {"a=b", "a=b"},        {"", ""},
        {"-inf", "'-inf"},         {"+-3", "'+-3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csv_guard(c.text), c.written) << c.text;
        EXPECT_EQ(csv_unguard(csv_guard(c.text)), c.text) << c.text;
    }

    // Through the program: a case text "=1+1" guarded in CSV, exact in JSON,
    // and both read back by the sheet's reader with the text as it was.
    TempDir dir;
    std::string data = slurp(source("model/golden/CLEAN.DAT"));
    std::string first = data.substr(data.find('\n') + 1);
    first = first.substr(0, first.find("clean 0 / 50 freqs"));
    spit("F.DAT", "=1+1\r\n" + first);
    ASSERT_EQ(imputil("export -j 1 -o f.csv F.DAT"), 0) << slurp("err.txt");
    ASSERT_EQ(imputil("export -j 1 --format json -o f.json F.DAT"), 0) << slurp("err.txt");
    std::vector<std::vector<std::string>> rows = rows_of(slurp("f.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][2], "'=1+1");
    EXPECT_NE(slurp("f.json").find("\"case\":\"=1+1\""), std::string::npos);
    for (const char* name : {"f.csv", "f.json"}) {
        std::vector<FIT_ROW> fits;
        std::string error;
        ASSERT_TRUE(read_export(slurp(name), &fits, &error)) << name << ": " << error;
        ASSERT_EQ(fits.size(), 1u) << name;
        EXPECT_EQ(fits[0].case_text, "=1+1") << name;
        EXPECT_TRUE(fits[0].fitted) << name;
    }
}

// The side file records the program's version and each input as it was read;
// the table beside it is the same bytes as without it.
TEST(Export, TheMetaFileNamesTheVersionAndEachInputsSizeAndTime) {
    TempDir dir;
    copy_corpus();
    // LOWEND.DAT holds sets that cannot be fitted: the meta file is written all the same.
    int plain = imputil("export -j 2 -o plain.csv CLEAN.DAT LOWEND.DAT");
    EXPECT_EQ(imputil("export -j 2 -o with.csv --meta with.json CLEAN.DAT LOWEND.DAT"), plain);
    EXPECT_TRUE(slurp("plain.csv") == slurp("with.csv"));
    std::string meta = slurp("with.json");
    EXPECT_NE(meta.find("\"version\": \"" KV_VERSION "\""), std::string::npos) << meta;
    EXPECT_NE(meta.find("\"format\": \"csv\""), std::string::npos) << meta;
    for (const char* name : {"CLEAN.DAT", "LOWEND.DAT"}) {
        std::string entry = std::string("\"file\": \"") + name + "\",\n   \"size\": " +
                            std::to_string(fs::file_size(name)) + ",";
        EXPECT_NE(meta.find(entry), std::string::npos) << name << "\n" << meta;
    }
    // The time of a file set to a known moment, in UTC.
    spit("T.DAT", slurp("CLEAN.DAT"));
    ASSERT_EQ(std::system("touch -d '2024-02-29 23:59:58 UTC' T.DAT"), 0);
    ASSERT_EQ(imputil("export -j 1 -o t.csv --meta t.json T.DAT"), 0) << slurp("err.txt");
    EXPECT_NE(slurp("t.json").find("\"modified\": \"2024-02-29T23:59:58Z\""), std::string::npos)
        << slurp("t.json");
    // Neither an input nor the table itself.
    EXPECT_EQ(imputil("export -j 1 -o t.csv --meta T.DAT T.DAT"), 1);
    EXPECT_NE(slurp("err.txt").find("it is the measurement file"), std::string::npos) << slurp("err.txt");
    EXPECT_EQ(imputil("export -j 1 -o t.csv --meta t.csv T.DAT"), 1);
    EXPECT_NE(slurp("err.txt").find("it is the output as well"), std::string::npos) << slurp("err.txt");
}

TEST(Export, ErrorsAreToldAndTheOutputIsWholeOrAsItWas) {
    TempDir dir;
    copy_corpus();
    // A missing file: told, the others exported, non-zero.
    EXPECT_EQ(imputil("export -j 1 -o out.csv CLEAN.DAT NOSUCH.DAT"), 1);
    EXPECT_NE(slurp("err.txt").find("INVALID FILENAME: NOSUCH.DAT: No such file or directory"),
              std::string::npos)
        << slurp("err.txt");
    EXPECT_NE(slurp("err.txt").find("nothing exported from NOSUCH.DAT"), std::string::npos);
    spit("nodata.dat", "just a title\r\n");
    EXPECT_EQ(imputil("export -o dir.csv nodata.dat"), 1);
    EXPECT_NE(slurp("err.txt").find("INVALID FILE - NO DATA: nodata.dat"), std::string::npos)
        << slurp("err.txt");
    fs::create_directory("adir.dat");
    // Opening a directory for reading can succeed on Linux, with the error coming only at the
    // read, so the message must cover that case too.
    EXPECT_EQ(imputil("export -o dir.csv adir.dat"), 1);
    EXPECT_NE(slurp("err.txt").find("INVALID FILENAME: adir.dat: Is a directory"), std::string::npos)
        << slurp("err.txt");
    // The 21 rows are the heading and the 20 sets of CLEAN.DAT, so the missing file added no row
    // and did not stop the export.
    EXPECT_EQ(rows_of(slurp("out.csv")).size(), 21u);
    // The output is never an input.
    std::string clean = slurp("CLEAN.DAT");
    // The two names differ only in case and still count as one file. The measurements are compared
    // afterwards to show that the refusal came before any writing.
    EXPECT_EQ(imputil("export -o clean.dat CLEAN.DAT"), 1);
    EXPECT_NE(slurp("err.txt").find("it is the measurement file"), std::string::npos);
    EXPECT_TRUE(slurp("CLEAN.DAT") == clean);
    // An output that cannot be written leaves the old one.
    spit("old.csv", "old");
    fs::create_directory("ro");
    // Without write permission no file can be created in the directory. This holds for an ordinary
    // user, as such bits do not stop root.
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(imputil("export -o ro/out.csv CLEAN.DAT"), 1);
    EXPECT_NE(slurp("err.txt").find("cannot write ro/out.csv"), std::string::npos);
    fs::permissions("ro", fs::perms::owner_all);
    // Usage.
    EXPECT_EQ(imputil("export"), 2);
    EXPECT_EQ(imputil("export --format xml CLEAN.DAT"), 2);
    EXPECT_EQ(imputil("export -j 0 CLEAN.DAT"), 2);
    EXPECT_EQ(imputil("export --help > help.txt"), 0);
    EXPECT_NE(slurp("help.txt").find("usage: imputil export"), std::string::npos);
    // The help names every column the export writes.
    std::string help = slurp("help.txt");
    // The loop follows the export's own table, so a column added there fails here until the help
    // names it.
    for (int f = 0; f < export_field_count; f++)
        EXPECT_NE(help.find(export_fields[f].name), std::string::npos) << export_fields[f].name;
}

}  // namespace
