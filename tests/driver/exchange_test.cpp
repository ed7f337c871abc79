// The exchange file's byte layout and the frequency list.
#include "driver/exchange.h"

#include "platform/dosfs.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Pins the layout byte by byte: four 16-bit integers, then four 32-bit IEEE floats, low byte
// first, 4 * 2 + 4 * 4 = 24 bytes with no padding between records.
TEST(ExchangeFile, RecordsAreLittleEndian24Bytes) {
    TempDir dir;
    RECORD1 a{50, 13, 7, 59, 500.5f, -60.25f, 512.0f, 6.75f};
    // The negative frequency checks that the sign survives as two's complement: -2 is stored as FE
    // FF.
    RECORD1 b{-2, 0, 0, 0, 1.0f, 0.0f, -1.0f, 0.0f};
    FILE* f = create_exchange(EXCHANGE_FILE);
    ASSERT_NE(f, nullptr);
    write_record(f, a);
    write_record(f, b);
    close_exchange(&f);
    // close_exchange takes the address of the pointer and nulls it, so the caller keeps no stale
    // handle.
    EXPECT_EQ(f, nullptr);
    std::vector<uint8_t> bytes = slurp_bytes(EXCHANGE_FILE);
    const std::vector<uint8_t> want = {
        0x32, 0x00, 0x0D, 0x00, 0x07, 0x00, 0x3B, 0x00,  // 50, 13, 7, 59
        0x00, 0x40, 0xFA, 0x43,                          // 500.5
        0x00, 0x00, 0x71, 0xC2,                          // -60.25
        0x00, 0x00, 0x00, 0x44,                          // 512
        0x00, 0x00, 0xD8, 0x40,                          // 6.75
        0xFE, 0xFF, 0, 0, 0, 0, 0, 0,                    // -2
        0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0,              // 1, 0
        0x00, 0x00, 0x80, 0xBF, 0, 0, 0, 0,              // -1, 0
    };
    EXPECT_EQ(bytes, want);
    RECORD1 back{};
    unpack_record(bytes.data(), &back);
    // A bytewise comparison holds because the chosen values are exact in binary; 500.5 and -60.25
    // lose nothing on the way out and back.
    EXPECT_EQ(memcmp(&back, &a, sizeof a), 0);
}

// The list comes in under the same name the readings go out under, so a sweep has to read its list
// before it creates the file.
TEST(ExchangeFile, CreatingItEmptiesTheFrequencyList) {
    TempDir dir;
    spit_bytes(EXCHANGE_FILE, {0x0A, 0x00, 0x64, 0x00});
    FILE* f = create_exchange(EXCHANGE_FILE);
    close_exchange(&f);
    EXPECT_TRUE(slurp_bytes(EXCHANGE_FILE).empty());
}

TEST(FrequencyList, ReadsValuesUntilFewerThanTwoBytesRemain) {
    TempDir dir;
    // Nine bytes make four values and a lone 07 that is dropped. E8 03 is 0x03E8 = 1000, and FF FF
    // comes back signed, as -1.
    spit_bytes("list", {0x0A, 0x00, 0x64, 0x00, 0xE8, 0x03, 0xFF, 0xFF, 0x07});
    int16_t freqs[8] = {};
    ASSERT_EQ(read_freq_list("list", freqs, 8), 4);
    EXPECT_EQ(freqs[0], 10);
    EXPECT_EQ(freqs[1], 100);
    EXPECT_EQ(freqs[2], 1000);
    EXPECT_EQ(freqs[3], -1);
}

TEST(FrequencyList, CountsBeyondTheRoomButStoresOnlyWhatFits) {
    TempDir dir;
    // Six values of 0x0101 against room for four: the result 6 tells the caller that the list was
    // too long, and the fifth element stands guard behind the room.
    spit_bytes("list", std::vector<uint8_t>(2 * 6, 0x01));
    int16_t freqs[5] = {};
    EXPECT_EQ(read_freq_list("list", freqs, 4), 6);
    EXPECT_EQ(freqs[3], 0x0101);
    EXPECT_EQ(freqs[4], 0);
}

// A missing file gives -1, which keeps it apart from a file without one whole value, which gives
// 0.
TEST(FrequencyList, MissingAndEmptyFiles) {
    TempDir dir;
    int16_t freqs[4];
    EXPECT_EQ(read_freq_list("nothere", freqs, 4), -1);
    spit_bytes("empty", {});
    EXPECT_EQ(read_freq_list("empty", freqs, 4), 0);
    spit_bytes("odd", {0x05});
    EXPECT_EQ(read_freq_list("odd", freqs, 4), 0);
}

}  // namespace

// The exchange file has a fixed name in the working directory: a link put
// there is never written through, neither by the driver's readings nor by
// imputil's frequency list; the link goes and the file is made anew.
TEST(ExchangeFile, IsNeverWrittenThroughALinkInItsPlace) {
    TempDir dir;
    // Notices left by earlier tests are drained first, so the one checked below belongs to this
    // writer.
    while (!dos_take_work_file_notice().empty()) {}
    for (int writer = 0; writer < 2; writer++) {
        spit("victim", "precious");
        std::filesystem::create_symlink("victim", EXCHANGE_FILE);
        if (writer == 0) {
            FILE* f = create_exchange(EXCHANGE_FILE);
            ASSERT_NE(f, nullptr);
            write_record(f, RECORD1{50, 1, 2, 3, 500, -60, 503, -6.8f});
            close_exchange(&f);
            EXPECT_EQ(slurp(EXCHANGE_FILE).size(), size_t(RECORD1_SIZE));
        } else {
            const int16_t list[] = {5, 50};
            ASSERT_EQ(write_freq_list(EXCHANGE_FILE, list, 2), 0);
            EXPECT_EQ(slurp_bytes(EXCHANGE_FILE), (std::vector<uint8_t>{5, 0, 50, 0}));
        }
        EXPECT_EQ(slurp("victim"), "precious") << writer;
        EXPECT_FALSE(std::filesystem::is_symlink(EXCHANGE_FILE)) << writer;
        EXPECT_EQ(dos_take_work_file_notice(), "Work file _@KVN~#_ was a link: removed and made anew.");
        // The name must be free again, or create_symlink would throw in the second round.
        std::filesystem::remove(EXCHANGE_FILE);
    }
}
