// A set's result as bytes between a worker of the batch run and the run:
// what goes through (the fit, its assessment, what the caller made of it)
// comes back whole, and bytes that are no result of ours
// (cut short, a count beyond its bound, a fit's counts out of range) are
// refused rather than read past their end.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "imputil/model/model_batch.h"
#include "tests/support/model_fixture.h"
#include "tests/support/tempdir.h"

namespace {

// An assessed fit of a set with one corrupted reading, which the fit
// removes: every part of the assessment holds something.
BATCH_SET assessed_set() {
    TempDir dir;
    std::string set = "corrupted\r\n 3-07-2024\r\n 9:05:04\r\n";
    for (int f : log_freqs25())
        set += (f == 41 ? data_line(41, 420, 60, 560, 14) : model_line(ColeCole(), f)) + "\r\n";
    spit("one.dat", set);
    std::vector<BATCH_SET> sets;
    testing::internal::CaptureStderr();
    EXPECT_EQ(model_file_batch("one.dat", 1, &sets, BATCH_ASSESSED), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sets.size(), 1u);
    return sets.empty() ? BATCH_SET() : sets[0];
}

TEST(BatchBytes, AResultComesBackWhole) {
    BATCH_SET r = assessed_set();
    ASSERT_TRUE(r.assessed);
    ASSERT_FALSE(r.quality.reasons.empty());
    ASSERT_FALSE(r.quality.removed_khz.empty());
    r.made = std::string("<svg>\0</svg>", 12);
    std::string bytes = batch_set_bytes(r);
    static BATCH_SET back;
    ASSERT_TRUE(batch_set_from_bytes(bytes, back));
    EXPECT_TRUE(back.fitted && back.assessed);
    EXPECT_EQ(memcmp(&back.fit, &r.fit, sizeof r.fit), 0);
    const QUALITY &q = r.quality, &b = back.quality;
    EXPECT_EQ(b.verdict, q.verdict);
    EXPECT_EQ(b.reasons, q.reasons);
    EXPECT_EQ(b.kk_re, q.kk_re);
    EXPECT_EQ(b.fit_im, q.fit_im);
    EXPECT_EQ(b.removed_khz, q.removed_khz);
    EXPECT_EQ(b.se_note, q.se_note);
    EXPECT_EQ(memcmp(b.cov_par, q.cov_par, sizeof q.cov_par), 0);
    EXPECT_EQ(b.stray_pf, q.stray_pf);
    EXPECT_EQ(back.index.phase50_deg, r.index.phase50_deg);
    EXPECT_EQ(back.made, r.made);
    EXPECT_EQ(batch_set_bytes(back), bytes);

    // A set without a fit, and a fit without its assessment.
    BATCH_SET none;
    ASSERT_TRUE(batch_set_from_bytes(batch_set_bytes(none), back));
    EXPECT_FALSE(back.fitted);
    r.assessed = false;
    ASSERT_TRUE(batch_set_from_bytes(batch_set_bytes(r), back));
    EXPECT_TRUE(back.fitted);
    EXPECT_FALSE(back.assessed);
}

// The assessment goes field by field (batch_bytes.cpp, carry_quality): a
// field added to QUALITY must be added there too, or the export and the
// report would lose it with workers and keep it without.
TEST(BatchBytes, EveryFieldOfTheAssessmentIsCarried) {
    EXPECT_EQ(sizeof(QUALITY), 768u) << "QUALITY changed: carry its new fields in carry_quality";
    EXPECT_EQ(sizeof(BODY_INDEX), 64u) << "BODY_INDEX changed: carry its new fields in carry_index";
}

TEST(BatchBytes, BytesThatAreNoResultAreRefused) {
    BATCH_SET r = assessed_set();
    const std::string good = batch_set_bytes(r);
    static BATCH_SET back;
    // Cut short anywhere, or with a byte too many.
    for (size_t n = 0; n < good.size(); n++)
        ASSERT_FALSE(batch_set_from_bytes(good.substr(0, n), back)) << "cut to " << n << " bytes";
    EXPECT_FALSE(batch_set_from_bytes(good + '\0', back));
    EXPECT_FALSE(batch_set_from_bytes(std::string(2, '\0'), back));

    const size_t fit_at = 1, quality_at = 1 + sizeof(FIT_RESULT) + 1;
    auto with = [&](size_t at, const void* v, size_t n) {
        std::string b = good;
        memcpy(&b[at], v, n);
        return b;
    };
    const int16_t minus = -1, too_many_points = MAX_POINTS + 1, too_many_stages = MAX_HISTORY + 1;
    const uint32_t huge = 0xffffffffu, reasons_beyond = 65;
    const unsigned char two = 2;
    struct CASE {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a flag neither 0 nor 1", with(0, &two, 1)},
        {"an assessed flag neither 0 nor 1", with(quality_at - 1, &two, 1)},
        {"negative points", with(fit_at + offsetof(FIT_RESULT, points), &minus, 2)},
        {"points beyond the arrays", with(fit_at + offsetof(FIT_RESULT, points), &too_many_points, 2)},
        {"more points used than loaded",
         with(fit_at + offsetof(FIT_RESULT, points_used), &too_many_points, 2)},
        {"no stage", with(fit_at + offsetof(FIT_RESULT, stages), &minus, 2)},
        {"stages beyond the history", with(fit_at + offsetof(FIT_RESULT, stages), &too_many_stages, 2)},
        // The verdict (4 bytes), then the count of the reasons.
        {"a count of reasons beyond its bound", with(quality_at + 4, &huge, 4)},
        {"one reason more than its bound", with(quality_at + 4, &reasons_beyond, 4)},
    };
    for (const CASE& c : cases) {
        EXPECT_FALSE(batch_set_from_bytes(c.bytes, back)) << c.what;
        EXPECT_FALSE(back.fitted) << c.what;
    }

    // A vector of more values than a fit has points, a product beyond its 16 MiB.
    BATCH_SET big = r;
    big.quality.kk_re.assign(size_t(MAX_POINTS) + 1, 0.5);
    EXPECT_FALSE(batch_set_from_bytes(batch_set_bytes(big), back));
    big = r;
    big.made.assign((size_t(16) << 20) + 1, 'x');
    EXPECT_FALSE(batch_set_from_bytes(batch_set_bytes(big), back));
    big.made.pop_back();
    EXPECT_TRUE(batch_set_from_bytes(batch_set_bytes(big), back));
}

}  // namespace
