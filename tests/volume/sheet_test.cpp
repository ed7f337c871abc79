/*
 * Tests the reader of subject sheets, from single fields and lines up to whole files. The line
 * tests hand text straight to Convert_Data_String or Next_Delimiter. The file tests go through
 * write, use_input and Load_Input_Memory and then look at the global sheet: subject_count,
 * input_sheet and the record of skipped lines. The fixture allocates that sheet before a test and
 * frees it afterwards. It also clears the Type_ flags, because Convert_Data_String adds to what
 * they already hold.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "tests/support/tempdir.h"

namespace {

// A fresh sheet in a fresh directory; errors go to standard error.
class Sheet : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        ASSERT_TRUE(Alloc_Input_Sheet());
        Type_Vecf = Type_Vtbw = 0;
        write("coeff.dat", "40,35\n100,90\n1.0,1.2\n1.5,1.4\n");
    }
    void TearDown() override {
        Free_Input_Sheet();
        run_context.batch = false;
    }
    // Writes by length and in binary mode, so control bytes and exact line lengths reach the
    // reader as the test built them.
    static void write(const char* name, const std::string& text) {
        FILE* f = fopen(name, "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Inp_File owns a heap copy: the old one is released with delete[], so whatever it holds must
    // come from new[] or be null. The extra byte is for the terminator.
    static void use_input(const char* name) {
        delete[] Inp_File;
        Inp_File = new char[strlen(name) + 1];
        strcpy(Inp_File, name);
    }
    TempDir dir;
    RECORD rec;
};

// Each row is a line and the record it must give, with 0 expected for criterion fields the line
// lacks. Gender 2 comes back as 1, and fields after the FFM are ignored, even one that is no
// number. In "1e3 , 5" the blank ends Ricf and the comma closes an empty field, so Vecf stays 0
// and does not become 5.
TEST_F(Sheet, FieldRulesOfSubjectLines) {
    struct Case {
        const char* line;
        bool accepted;
        const char* id;
        int16_t gender;
        double ricf, vecf, vtbw, ffm;
    } cases[] = {
        {"S1 0 170 70 600 1000\n", true, "S1", 0, 1000, 0, 0, 0},
        {"S1,1,170,70,600,1000,15.2\r\n", true, "S1", 1, 1000, 15.2, 0, 0},
        {"S1\t2\t170\t70\t600\t1000\t15\t30\t40\t99\tx\n", true, "S1", 1, 1000, 15, 30, 40},
        {"S1, 0, 170, 70, 600, 1000", true, "S1", 0, 1000, 0, 0, 0},
        {"\"GROUP, 7\" 0 170 70 600 1000", true, "\"GROUP, 7\"", 0, 1000, 0, 0, 0},
        {"  S2 0 170 70 600 1e3 , 5\n", true, "S2", 0, 1000, 0, 0, 0},
        {"S1 0 170 70 600 x\n", false, nullptr, 0, 0, 0, 0, 0},
        {"S1 0 170 70 600\n", false, nullptr, 0, 0, 0, 0, 0},
        {"\n", false, nullptr, 0, 0, 0, 0, 0},
        {"", false, nullptr, 0, 0, 0, 0, 0},
        {"ID17 0 170 70 600 1000\n", false, nullptr, 0, 0, 0, 0, 0},
        {"Generated as of 1-15-2026   at  9:05:4\n", false, nullptr, 0, 0, 0, 0, 0},
        {"\"GROUP 7 0 170 70 600 1000\n", false, nullptr, 0, 0, 0, 0, 0},
        // A closing quote run into the next field would shift every field.
        {"\"A\"1 170 70 600 1000 15\n", false, nullptr, 0, 0, 0, 0, 0},
        {"\"A\",1,170,70,600,1000\n", true, "\"A\"", 1, 1000, 0, 0, 0},
        {"\"A\"\t1 170 70 600 1000\n", true, "\"A\"", 1, 1000, 0, 0, 0},
        {"S1 ,0 170 70 600 1000\n", false, nullptr, 0, 0, 0, 0, 0},
        {",S1 0 170 70 600 1000\n", false, nullptr, 0, 0, 0, 0, 0},
        {"S1 0 170 70 1e999 1000\n", false, nullptr, 0, 0, 0, 0, 0},
        {"S1 0 170 70 600 1000 12a\n", false, nullptr, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RECORD r;
        ASSERT_EQ(Convert_Data_String(c.line, &r), c.accepted);
        if (!c.accepted) continue;
        EXPECT_STREQ(r.id, c.id);
        EXPECT_EQ(r.gender, c.gender);
        EXPECT_DOUBLE_EQ(r.height, 170);
        EXPECT_DOUBLE_EQ(r.weight, 70);
        EXPECT_DOUBLE_EQ(r.recf, 600);
        EXPECT_DOUBLE_EQ(r.ricf, c.ricf);
        EXPECT_DOUBLE_EQ(r.vecf, c.vecf);
        EXPECT_DOUBLE_EQ(r.vtbw, c.vtbw);
        EXPECT_DOUBLE_EQ(r.ffm, c.ffm);
        // The reader allocates the identifier and the caller has to free it.
        delete[] r.id;
    }
}

// The flags collect one bit per gender: 1 for gender 0, 2 for gender 1. The first line sets
// Type_Vecf to 1, and the second adds 2 and makes it 3, while Type_Vtbw gets only the 2. The bits
// stay although the second line then fails on its last field.
TEST_F(Sheet, CriterionFieldsMarkTheGenderEvenOnRejectedLines) {
    EXPECT_TRUE(Convert_Data_String("M1 0 170 70 600 1000 0", &rec));
    EXPECT_EQ(Type_Vecf, 1);  // a Vecf field of 0 still counts
    EXPECT_EQ(Type_Vtbw, 0);
    EXPECT_FALSE(Convert_Data_String("F1 1 170 70 600 1000 15 30 bad", &rec));
    EXPECT_EQ(Type_Vecf, 3);
    EXPECT_EQ(Type_Vtbw, 2);
    delete[] rec.id;
}

// Leading blanks are passed over before the field is measured, so "  abc,def" ends at offset 5,
// two blanks plus three letters. Where no field text follows the blanks the start itself comes
// back, which is how an empty field shows.
TEST_F(Sheet, NextDelimiterEndsFieldsAtWhiteSpaceOrComma) {
    const char* t = "abc def";
    EXPECT_EQ(Next_Delimiter(t), t + 3);
    t = "  abc,def";
    EXPECT_EQ(Next_Delimiter(t), t + 5);
    t = "  ,x";
    EXPECT_EQ(Next_Delimiter(t), t);
    t = "   ";
    EXPECT_EQ(Next_Delimiter(t), t);
    t = "x";
    EXPECT_EQ(Next_Delimiter(t), t + 1);
}

// The name is cut at its last dot and VOL takes the place of the rest, so a.b.c becomes a.b.VOL;
// without a dot, .VOL is appended.
TEST_F(Sheet, OutputNameRules) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {{"DATA.OUT", "DATA.VOL"},
                 {"DATA", "DATA.VOL"},
                 {"C:\\RUN.1\\DATA", "C:\\RUN.VOL"},
                 {"a.b.c", "a.b.VOL"}};
    for (auto& c : cases) {
        char out[80];
        make_outpfile(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST_F(Sheet, LoadsUpTo256SubjectsAndRefusesMore) {
    std::string text = "Generated as of 1-1-2026   at  1:00:0\n\nID  Gen\n";
    for (int i = 0; i < MAX_SUBJECTS; i++) text += "S" + std::to_string(i) + " 0 170 70 600 1000\n";
    write("full.txt", text);
    use_input("full.txt");
    EXPECT_EQ(Load_Input_Memory(), 1);
    EXPECT_EQ(subject_count, MAX_SUBJECTS);
    // The title lines ahead of the subjects take no place in the sheet, so S0 to S255 fill indexes
    // 0 to 255.
    EXPECT_STREQ(input_sheet[255].id, "S255");

    // The bad line does not count towards the limit; S256 is the 257th subject, and it makes the
    // load return -1.
    write("over.txt", text + "bad line\nS256 1 160 60 600 1000\n");
    use_input("over.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load_Input_Memory(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error 308: "), std::string::npos);
}

TEST_F(Sheet, MissingSheetIsReported) {
    use_input("nosuch.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load_Input_Memory(), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error 304: Can't Open File nosuch.txt"), std::string::npos) << err;

    // A directory opens but cannot be read: no sheet of 0 subjects.
    mkdir("adir", 0755);
    use_input("adir");
    // GetCapturedStderr ended the first capture, so the second load needs one of its own.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load_Input_Memory(), -1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error 304: Can't Open File adir"), std::string::npos) << err;
}

// The two good lines behind four unusable ones must become subjects 0 and 1, without gaps. S2 is
// overlong too, but only through blanks after its record, so it still counts.
TEST_F(Sheet, OverlongAndBrokenLinesAreSkipped) {
    std::string junk(5000, 'x');
    std::string text = junk + "\n" + "\"never closed 0 170 70 600 1000\n" + std::string(300, ',') +
                       "\n" + std::string("\x01\x02\xff binary\n") + "S1 1 160 55 650 1100 12 25 40\n" +
                       "S2 0 180 80 550 950" + std::string(400, ' ') + "\n";
    write("mixed.txt", text);
    use_input("mixed.txt");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Load_Input_Memory(), 1);
    // Fetched only to end the capture; the messages are not checked.
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(subject_count, 2);
    EXPECT_STREQ(input_sheet[0].id, "S1");
    EXPECT_DOUBLE_EQ(input_sheet[0].ffm, 40);
    EXPECT_STREQ(input_sheet[1].id, "S2");
    EXPECT_DOUBLE_EQ(input_sheet[1].ricf, 950);
}

TEST_F(Sheet, TheRestOfAnOverlongLineIsNoSubject) {
    // A quoted identifier that runs past 255 characters: its tail would
    // read as a record of its own.
    std::string tail = "\" 0 170 70 600 1000\n";
    // The quote and 300 x overrun 255 characters by 46, so 46 x, the closing quote and five
    // numbers remain. Read as a line of its own, that would be a further subject, so the reader
    // has to drop input up to the line break.
    write("long.txt", "\"" + std::string(300, 'x') + tail + "S1 0 170 70 600 1000" +
                          std::string(300, ' ') + "\nS2 1 160 60 650 1100\n");
    use_input("long.txt");
    EXPECT_EQ(Load_Input_Memory(), 1);
    ASSERT_EQ(subject_count, 2);
    EXPECT_STREQ(input_sheet[0].id, "S1");
    EXPECT_STREQ(input_sheet[1].id, "S2");
}

TEST_F(Sheet, AFieldCutAtTheEndOfALinePieceRejectsTheLine) {
    // The 255th character falls inside the Ricf field: "1000" would read as
    // "10". A line whose cut falls between fields keeps its record.
    std::string pad(255 - 17, ' ');
    // 238 blanks and the 17 characters up to the first digit of 1000 make 255. The S2 record is 20
    // characters long, so its cut falls in the 250 blanks behind it.
    write("cut.txt", pad + "S1 0 170 70 600 1000\n" + "S2 1 160 60 650 1100" +
                         std::string(250, ' ') + "x\n");
    use_input("cut.txt");
    EXPECT_EQ(Load_Input_Memory(), 1);
    ASSERT_EQ(subject_count, 1);
    EXPECT_STREQ(input_sheet[0].id, "S2");
    EXPECT_DOUBLE_EQ(input_sheet[0].ricf, 1100);
}

TEST_F(Sheet, ASubjectWhoseIdentifierBeginsWithIdIsSkippedButTold) {
    // Such a line reads as a title line; header rows stay unmentioned.
    write("ids.txt", "ID  Gender  Height  Weight  Recf  Ricf\n"
                     "  ID  Gen  Ht     Wt   Recf   Ricf    Vecf\n"
                     "ID17 0 170 70 600 1000 15.2\n"
                     "S1 1 160 60 650 1100\n");
    use_input("ids.txt");
    EXPECT_EQ(Load_Input_Memory(), 1);
    ASSERT_EQ(subject_count, 1);
    EXPECT_STREQ(input_sheet[0].id, "S1");
    EXPECT_EQ(Type_Vecf, 0) << "the skipped line's criteria are not the sheet's";
    EXPECT_EQ(Skipped_Count, 1);
    EXPECT_EQ(Skipped_Lines[0], 3);
}

}  // namespace
