#include "tests/support/screen_fixture.h"

#include <vector>

namespace {

const FORM_FIELD kFields[] = {
    {"Alpha", 2, 4, 12, 0},
    {"Beta", 3, 4, 12, 1},
    {"Quit", 5, 4, -1, 0},
};
const FORM_LOOK kLook = {ATTR_LCYAN, ATTR_LRED, ATTR_CYAN_ON_BLUE, ATTR_BROWN_ON_BLUE};

std::vector<int> chosen;
void record(int field) { chosen.push_back(field); }

class Form : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        chosen.clear();
    }
    int run(bool sideways, bool esc_leaves, std::initializer_list<int> keys) {
        FORM form = {kFields, 3, 2, kLook, sideways, esc_leaves};
        for (int i = 0; i < 3; i++) form_draw_field(form, i, i == 0);
        headless_keys(keys);
        return form_run(form, 0, record);
    }
};

}  // namespace

TEST_F(Form, HotLetterHighlightsAndChoosesItsField) {
    EXPECT_EQ(run(false, true, {'E', 'q'}), 2);
    EXPECT_EQ(chosen, std::vector<int>{1});
    // Beta is current with its hot letter marked; an exit chosen by its hot
    // letter leaves the highlight where it was.
    EXPECT_EQ(screen_attr(3, 4), ATTR_CYAN_ON_BLUE);
    EXPECT_EQ(screen_attr(3, 5), ATTR_BROWN_ON_BLUE);
    EXPECT_EQ(screen_attr(2, 4), ATTR_LRED);
    EXPECT_EQ(screen_attr(2, 5), ATTR_LCYAN);
    EXPECT_EQ(screen_attr(5, 4), ATTR_LRED);
}

TEST_F(Form, MovesWrapAndEnterChooses) {
    EXPECT_EQ(run(false, true, {KEY_CODE_UP, KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_ENTER,
                                KEY_CODE_UP, KEY_CODE_UP, KEY_CODE_ENTER}),
              2);
    EXPECT_EQ(chosen, std::vector<int>{1});
}

TEST_F(Form, SidewaysKeysAndEscFollowTheForm) {
    // Without sideways moves Tab and Right do nothing and ESC is ignored.
    EXPECT_EQ(run(false, false, {KEY_CODE_TAB, KEY_CODE_RIGHT, KEY_CODE_ESC, KEY_CODE_ENTER, 'q'}), 2);
    EXPECT_EQ(chosen, std::vector<int>{0});
    chosen.clear();
    EXPECT_EQ(run(true, true, {KEY_CODE_TAB, KEY_CODE_ENTER, KEY_CODE_SHIFT_TAB, KEY_CODE_ENTER,
                               KEY_CODE_LEFT, KEY_CODE_ESC}),
              -1);
    EXPECT_EQ(chosen, (std::vector<int>{1, 0}));
    EXPECT_EQ(screen_attr(5, 5), ATTR_CYAN_ON_BLUE);  // Left from the first wrapped to Quit
}
