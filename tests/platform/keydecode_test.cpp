// The decoder of CSI and SS3 key sequences, on the bytes after the introducer.
#include "platform/keydecode.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Decodes `bytes` and says how many of them the decoder took.
int decode(bool csi, const std::string& bytes, size_t* taken) {
    size_t i = 0;
    int key = decode_key_sequence(csi, [&]() { return i < bytes.size() ? (unsigned char)bytes[i++] : -1; });
    *taken = i;
    return key;
}

TEST(KeyDecode, SequencesBecomePcKeysOrAreDroppedWhole) {
    struct Case {
        bool csi;
        std::string bytes;  // after ESC [ or ESC O, and a typed 'z' after the sequence
        int key;
    } cases[] = {
        {true, "Az", KEY_CODE_UP},
        {true, "1~z", KEY_CODE_HOME},
        {true, "6~z", KEY_CODE_PGDN},
        {true, "21~z", KEY_CODE_F1 + 9},
        {false, "Pz", KEY_CODE_F1},
        {false, "Mz", KEY_CODE_ENTER},
        {true, "1;5Az", -1},   // a modified key
        {true, "23~z", -1},    // F11
        {true, "1;2;3;4;5;6;7;8;9;10;11;12~z", -1},
        {true, std::string(200, '9') + "~z", -1},  // a list past any key's number
        {true, "0000000000000002~z", KEY_CODE_INSERT},  // sixteen parameter bytes still count
    };
    for (const Case& c : cases) {
        size_t taken;
        EXPECT_EQ(decode(c.csi, c.bytes, &taken), c.key) << c.bytes;
        EXPECT_EQ(taken, c.bytes.size() - 1) << c.bytes << ": the whole sequence, and only it";
    }
    size_t taken;
    EXPECT_EQ(decode(true, "1;2", &taken), -1) << "the escape delay ran out";
    EXPECT_EQ(taken, 3u);
}

}  // namespace
