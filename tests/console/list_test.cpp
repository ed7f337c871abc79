/*
 * Checks two containers: LIST, a chain of short texts walked with a current position, and
 * PtrsArray, a growing array of pointers with a 16-bit count.
 */
#include "tests/support/screen_fixture.h"

#include "console/list.h"
#include "console/ptrsarr.h"

#include <string>

TEST(List, KeepsAtMostFourteenCharacters) {
    LIST l;
    l.add("12345678901234567890");
    l.add("short");
    EXPECT_STREQ(l.top(), "12345678901234");
    EXPECT_STREQ(l.next(), "short");
}

// A step past either end returns null but leaves the current node in place, so after the failed
// next() at "c", prev() gives "b".
TEST(List, WalksBothWaysAndStaysAtTheEnds) {
    LIST empty;
    EXPECT_EQ(empty.top(), nullptr);
    EXPECT_EQ(empty.next(), nullptr);
    EXPECT_EQ(empty.prev(), nullptr);

    LIST l;
    for (const char* t : {"a", "b", "c"}) l.add(t);
    EXPECT_STREQ(l.current(), "a");  // the first node added is current
    EXPECT_EQ(l.prev(), nullptr);
    EXPECT_STREQ(l.current(), "a");
    EXPECT_STREQ(l.next(), "b");
    EXPECT_STREQ(l.next(), "c");
    EXPECT_EQ(l.next(), nullptr);
    EXPECT_STREQ(l.current(), "c");
    EXPECT_STREQ(l.prev(), "b");
    EXPECT_STREQ(l.top(), "a");
}

TEST(PtrsArray, GrowsByTwoHundredKeepingTheEntries) {
    PtrsArray a;
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    // Distinct addresses, so an entry lost or moved while the block grows from 200 to 400 is
    // noticed.
    static int slots[201];
    for (int i = 0; i < 200; i++) ASSERT_EQ(a.Add(&slots[i]), 1);
    EXPECT_EQ(a.capacity, 200);
    EXPECT_EQ(a.Add(&slots[200]), 1);
    EXPECT_EQ(a.capacity, 400);
    EXPECT_EQ(a.count, 201);
    for (int i = 0; i < 201; i++) ASSERT_EQ(a[i], &slots[i]) << i;
    for (int i = 201; i < 400; i++) ASSERT_EQ(a.block[i], nullptr) << i;
}

class PtrsArrayLimit : public ScreenTest {};

// 32600 is 163 steps of 200; one more would make 32800, above the 32767 a signed 16-bit count can
// hold. Add then returns 0 and writes its message to the screen, which is why this test needs the
// screen fixture.
TEST_F(PtrsArrayLimit, StopsBeforeTheSixteenBitCountOverflows) {
    PtrsArray a;
    static int x;
    int stored = 0;
    while (a.Add(&x)) stored++;
    EXPECT_EQ(stored, 32600);
    EXPECT_EQ(a.count, 32600);
    EXPECT_EQ(a.capacity, 32600);
    EXPECT_EQ(screen_text(23, 0, 17), "Out of memory... ");
}
