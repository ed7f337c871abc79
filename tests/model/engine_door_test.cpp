// The engine's door, fit_set: an engine holds the whole state of its fit
// (another fitting in the middle of it changes nothing of it), a stopped fit
// leaves the result as it was and nothing behind that alters the next fit, and
// the progress is handed the engine it reports on.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "imputil/core/run.h"
#include "engine_spectrum.h"
#include "platform/headless.h"

namespace {

struct POINTS {
    std::vector<float> f, z, ph;
};

POINTS tissue_points(const TISSUE& t, const std::vector<double>& f, const std::vector<Fault>& faults = {}) {
    POINTS p;
    for (size_t i = 0; i < f.size(); i++) {
        double Z, ph;
        tissue_point(t, f[i], &Z, &ph);
        for (const Fault& x : faults)
            if (x.index == int(i)) Z += x.dZ, ph += x.dphase;
        p.f.push_back(float(f[i]));
        p.z.push_back(float(Z));
        p.ph.push_back(float(ph));
    }
    return p;
}

int fit(FIT_ENGINE& e, const POINTS& p, FIT_RESULT& r, const FIT_PROGRESS* progress = nullptr) {
    return fit_set(e, int(p.f.size()), p.f.data(), p.z.data(), p.ph.data(), r, progress);
}

bool same_bytes(const FIT_RESULT& a, const FIT_RESULT& b) { return memcmp(&a, &b, sizeof a) == 0; }

// What the callbacks of the fit under test see.
struct WATCH {
    const FIT_ENGINE* engine = nullptr;  // the engine fitted
    int calls = 0, foreign = 0;          // calls, and calls handed another engine
    int polls = 0;                       // polls so far
    int stop_after = -1;                 // stop at this poll, counted from 0 (-1: never)
    FIT_ENGINE* other = nullptr;         // fitted whole at every poll, when set
    const POINTS* other_points = nullptr;
    FIT_RESULT* other_result = nullptr;
} watch;

void seen(const FIT_ENGINE& e) {
    watch.calls++;
    if (&e != watch.engine) watch.foreign++;
}
bool poll(const FIT_ENGINE& e) {
    seen(e);
    if (watch.other) fit(*watch.other, *watch.other_points, *watch.other_result);
    return watch.polls++ == watch.stop_after;
}
const FIT_PROGRESS watched = {seen, seen, seen, poll};

class EngineDoor : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        watch = WATCH{};
    }
    void TearDown() override { run_context.batch = false; }

    TISSUE body = test_tissue();
    POINTS bad = tissue_points(body, spectrum50(), {{3, 40, 0}, {24, 0, 6}, {45, -30, 0}});
    POINTS clean = tissue_points(body, spectrum25());
    std::unique_ptr<FIT_ENGINE> a = std::make_unique<FIT_ENGINE>(), b = std::make_unique<FIT_ENGINE>();
    std::unique_ptr<FIT_RESULT> alone = std::make_unique<FIT_RESULT>(), got = std::make_unique<FIT_RESULT>(),
                                other = std::make_unique<FIT_RESULT>();
};

TEST_F(EngineDoor, AnotherEngineFittingInTheMiddleOfAFitChangesNothingOfIt) {
    ASSERT_EQ(fit(*b, clean, *alone), 0);
    FIT_RESULT clean_alone = *alone;
    ASSERT_EQ(fit(*a, bad, *alone), 0);
    ASSERT_EQ(alone->stages, 4);  // the stages and their tests all ran

    // A fresh engine each, the other fitted whole at every poll of the first.
    a = std::make_unique<FIT_ENGINE>();
    b = std::make_unique<FIT_ENGINE>();
    watch.engine = a.get();
    watch.other = b.get();
    watch.other_points = &clean;
    watch.other_result = other.get();
    ASSERT_EQ(fit(*a, bad, *got, &watched), 0);
    EXPECT_TRUE(same_bytes(*got, *alone));
    EXPECT_TRUE(same_bytes(*other, clean_alone));
    EXPECT_GT(watch.calls, 100);
    EXPECT_EQ(watch.foreign, 0);  // every callback was handed the engine it reports on
}

TEST_F(EngineDoor, AStoppedFitLeavesTheResultAndNothingThatAltersTheNextFit) {
    ASSERT_EQ(fit(*b, clean, *alone), 0);  // a fresh engine's fit of the set
    watch.engine = b.get();
    ASSERT_EQ(fit(*b, bad, *got, &watched), 0);
    int polls = watch.polls;  // of the whole fit
    ASSERT_GT(polls, 10);
    // In the first search, halfway, at the last poll.
    for (int stop_after : {0, polls / 2, polls - 1}) {
        SCOPED_TRACE(stop_after);
        memset(got.get(), 0x5a, sizeof *got);
        FIT_RESULT before = *got;
        watch = WATCH{};
        watch.engine = a.get();
        watch.stop_after = stop_after;
        EXPECT_EQ(fit(*a, bad, *got, &watched), 1);
        EXPECT_TRUE(same_bytes(*got, before));
        ASSERT_EQ(fit(*a, clean, *got), 0);
        EXPECT_TRUE(same_bytes(*got, *alone));
    }
}

}  // namespace
