/*
 * Pins the 32-bit parsing helpers. AtoiWin32 skips leading ASCII white space, takes a sign and
 * decimal digits, and clamps to INT32_MIN or INT32_MAX. StrtolWin32 and StrtoulWin32 take a base,
 * report bytes used through an optional pointer and saturate.
 */
#include "RESOURCE/Numbers.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vordane {
namespace {

TEST(NumbersTest, AtoiMatchesThe32BitRuntime) {
    struct Row {
        const char* text;
        int32_t expected;
    } rows[] = {
        {"", 0},
        {"abc", 0},
        {" \t12x", 12},
        {"+7", 7},
        {"-0", 0},
        {"0x10", 0},
        {"-", 0},
        {"2147483647", 2147483647},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"3000000000", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"\xA0" "5", 0}, // a non-ASCII byte is not white space whatever the locale
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(AtoiWin32(row.text), row.expected);
    }
}

TEST(NumbersTest, StrtolAndStrtoulWidths) {
    size_t used = 99;
    // A clamped result still counts all ten digits as used.
    EXPECT_EQ(StrtolWin32("3000000000", 10, &used), INT32_MAX);
    EXPECT_EQ(used, 10u);
    EXPECT_EQ(StrtolWin32("ff", 16), 255);
    EXPECT_EQ(StrtolWin32("0x1F", 16), 31);
    // With no digits, used is 0.
    EXPECT_EQ(StrtolWin32("zz", 16, &used), 0);
    EXPECT_EQ(used, 0u);

    EXPECT_EQ(StrtoulWin32("4294967295", 10), 0xFFFFFFFFu);
    EXPECT_EQ(StrtoulWin32("4294967296", 10), 0xFFFFFFFFu);
    // Unsigned parsing negates: -5 becomes 4294967291, which reads back as -5 in 32 bits.
    EXPECT_EQ(static_cast<int32_t>(StrtoulWin32("-5", 10)), -5);
    EXPECT_EQ(StrtoulWin32("12abc", 10, &used), 12u);
    EXPECT_EQ(used, 2u);
    // 0x123456789 needs more than 32 bits and saturates.
    EXPECT_EQ(StrtoulWin32("0x123456789", 16), 0xFFFFFFFFu);
    EXPECT_EQ(StrtoulWin32("0xFFFFFFFF", 16), 0xFFFFFFFFu);
}

} // namespace
} // namespace vordane
