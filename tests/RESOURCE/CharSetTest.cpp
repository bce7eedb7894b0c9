/*
 * Checks CharSet's byte classification against rules written out in the test itself. For every
 * byte it compares CharTrail for Shift_JIS, EUC-JP and UTF-8, and the UTF-8 lead test of
 * IsLeadByte; an unknown charset number such as 7 marks no lead byte. A second table shows that
 * CharLen is clipped by the end pointer.
 */
#include "RESOURCE/CharSet.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

namespace vordane {
namespace {

// Every byte of every kind against the rule written out independently.
TEST(CharSetTest, TrailCountsForEveryByte) {
    for (int b = 0; b < 256; ++b) {
        int sjis = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) ? 1 : 0;
        int euc = (b >= 0xA1 && b <= 0xF4) || b == 0x8E ? 1 : 0;
        int utf8 = 0;
        if (b & 0x80) {
            int ones = 0;
            // Counts the leading one bits. 0xE3 is 1110 0011, three ones, so it has 2 trail bytes;
            // 0x80 has one leading one and gets 0; 0xFF has eight ones and gets 7.
            for (int bit = 7; bit >= 0 && (b >> bit) & 1; --bit) {
                ++ones;
            }
            utf8 = ones - 1;
        }
        SCOPED_TRACE(b);
        EXPECT_EQ(CharTrail(static_cast<uint8_t>(b), kCharsetShiftJis), sjis);
        EXPECT_EQ(CharTrail(static_cast<uint8_t>(b), kCharsetEucJp), euc);
        EXPECT_EQ(CharTrail(static_cast<uint8_t>(b), kCharsetUtf8), utf8);
        EXPECT_EQ(IsLeadByte(static_cast<uint8_t>(b), kCharsetUtf8), (b & 0x80) != 0);
        EXPECT_FALSE(IsLeadByte(static_cast<uint8_t>(b), 7));
    }
}

TEST(CharSetTest, CharLenNeverStepsPastTheEnd) {
    struct Row {
        const char* name;
        std::string text;
        int kind;
        size_t expected;
    } rows[] = {
        {"ascii", "a", kCharsetShiftJis, 1},
        {"sjis pair whose trail looks like a backslash", "\x95\x5C", kCharsetShiftJis, 2},
        {"lone sjis lead at the end", "\x81", kCharsetShiftJis, 1},
        {"utf8 three bytes", "\xE3\x81\x82", kCharsetUtf8, 3},
        {"utf8 cut short", "\xE3\x81", kCharsetUtf8, 2},
        {"0xFF claims seven trail bytes", "\xFF\x80", kCharsetUtf8, 2},
        {"empty", "", kCharsetUtf8, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const char* p = row.text.data();
        // The end pointer sits one past the last byte, so "\xE3\x81" gives 2 although its lead
        // claims two trail bytes.
        EXPECT_EQ(CharLen(p, p + row.text.size(), row.kind), row.expected);
    }
}

} // namespace
} // namespace vordane
