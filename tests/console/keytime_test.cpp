/*
 * Checks delays, date and time on a virtual clock that counts ticks since midnight, and then the
 * key queue and the test for number characters. A test starts the clock at a chosen tick, so its
 * results do not depend on the real time.
 */
#include "tests/support/screen_fixture.h"

#include "platform/clock.h"

namespace {

class KeyTime : public ScreenTest {
protected:
    // Puts the real clock back, so that a virtual one does not stay in force for later tests.
    void TearDown() override {
        clock_use_real();
        ScreenTest::TearDown();
    }
    // Ticks that pass while delay(seconds) runs from `start` on the
    // virtual clock.
    static uint32_t ticks_of_delay(uint32_t start, float seconds) {
        clock_use_virtual(start);
        delay(seconds);
        uint32_t now = SystemTime();
        // The count restarts at midnight, so a smaller end value means one day has to be added:
        // from TICKS_PER_DAY - 5 to 32 is 37 ticks. This holds for delays shorter than a day.
        return now >= start ? now - start : now + TICKS_PER_DAY - start;
    }
};

}  // namespace

TEST_F(KeyTime, DelayLastsTheRequestedTime) {
    EXPECT_EQ(ticks_of_delay(1000, 0), 0u);
    EXPECT_EQ(ticks_of_delay(1000, 1.0f), 19u);  // 18.2 ticks, whole ticks only
    EXPECT_EQ(ticks_of_delay(1000, 2.0f), 37u);
}

TEST_F(KeyTime, DelayAcrossMidnightEndsAfterTheRequestedTime) {
    uint32_t start = TICKS_PER_DAY - 5;
    EXPECT_EQ(ticks_of_delay(start, 2.0f), 37u);
    EXPECT_LT(SystemTime(), 40u);  // the count started again at midnight
}

TEST_F(KeyTime, DateAndTimeComeFromTheClock) {
    // The product is about 901767.9 and the cast drops the fraction; without the + 1 the clock
    // would stand just before 13:45:30.
    clock_use_virtual(uint32_t(((13 * 60 + 45) * 60 + 30) * 18.2065 + 1));
    clock_set_virtual_date(2025, 12, 31);
    DateTime();
    EXPECT_EQ(DATE.year, 2025);
    EXPECT_EQ(DATE.month, 12);
    EXPECT_EQ(DATE.day, 31);
    EXPECT_EQ(TIME.hour, 13);
    EXPECT_EQ(TIME.minute, 45);
    EXPECT_EQ(TIME.second, 30);
    clock_set_virtual_date(2026, 1, 15);
}

TEST_F(KeyTime, KeysArriveInOrder) {
    EXPECT_EQ(bufready(), 0);
    headless_keys({'a', KEY_CODE_UP});
    EXPECT_EQ(bufready(), 1);
    EXPECT_EQ(readkey(), 'a');
    EXPECT_EQ(readkey(), 200);
    EXPECT_EQ(bufready(), 0);
}

TEST_F(KeyTime, IsnumAcceptsTheCharactersOfANumber) {
    for (const char* c = "0123456789.eE+-"; *c; c++) EXPECT_EQ(isnum(*c), 1) << *c;
    for (const char* c = "aDx ,/:"; *c; c++) EXPECT_EQ(isnum(*c), 0) << *c;
}
