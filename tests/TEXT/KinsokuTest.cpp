// The bytes of the kinsoku tables, decoded by ICU (not by the engine's converter) and checked against
// ICU's Line_Break classes: what may not begin a line is closing punctuation, an exclamation, an infix
// separator, a non-starter or a postfix sign; what may not end a line is opening punctuation. This checks
// the bytes only; where lines break is pinned by the layout rows.

#include "TEXT/TextRenderer.h"

#include "RESOURCE/CharSet.h"
#include "SCRIPT/Random.h"
#include "TEXT/FakeGlyphSource.h"
#include "TEXT/GlyphCache.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vordane {
namespace {

// The one code point the bytes decode to in `charset`; -1 when they are not exactly one character.
UChar32 DecodeOne(const std::string& bytes, int charset) {
    UErrorCode status = U_ZERO_ERROR;
    UChar units[8];
    int32_t length = 0;
    if (charset == kCharsetShiftJis) {
        UConverter* converter = ucnv_open("windows-31j", &status);
        if (U_FAILURE(status)) {
            return -1;
        }
        ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        length =
            ucnv_toUChars(converter, units, 8, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        ucnv_close(converter);
    } else {
        u_strFromUTF8(units, 8, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    if (U_FAILURE(status) || length < 1) {
        return -1;
    }
    UChar32 c = 0;
    int32_t i = 0;
    U16_NEXT(units, i, length, c);
    return i == length ? c : -1;
}

std::vector<std::string> Table(int charset, bool start) {
    CTweenRegistry tweens;
    CMtRandom random(1);
    auto font =
        std::make_shared<CFontRenderer>(std::make_shared<test::CFakeGlyphSource>(),
                                        std::make_shared<CSurfaceFactory>(), std::make_shared<CGlyphCache>());
    CTextRenderer text(font, nullptr, random, tweens);
    text.SetCharset(charset);
    return start ? text.GetLineStartForbidden() : text.GetLineEndForbidden();
}

const std::set<int32_t> kStartClasses = {U_LB_CLOSE_PUNCTUATION, U_LB_CLOSE_PARENTHESIS,
                                         U_LB_EXCLAMATION,       U_LB_INFIX_NUMERIC,
                                         U_LB_NONSTARTER,        U_LB_POSTFIX_NUMERIC};

class KinsokuTableBytes : public ::testing::TestWithParam<int> {};

TEST_P(KinsokuTableBytes, EntriesHaveTheirLineBreakClass) {
    const int charset = GetParam();
    const std::vector<std::string> start = Table(charset, true);
    const std::vector<std::string> end = Table(charset, false);
    EXPECT_EQ(start.size(), 26u);
    EXPECT_EQ(end.size(), 10u);
    std::set<UChar32> seen;
    for (const std::string& entry : start) {
        const UChar32 c = DecodeOne(entry, charset);
        ASSERT_GE(c, 0) << "not one character: " << entry;
        EXPECT_TRUE(seen.insert(c).second) << std::hex << c;
        const int32_t lb = u_getIntPropertyValue(c, UCHAR_LINE_BREAK);
        EXPECT_EQ(kStartClasses.count(lb), 1u) << std::hex << "U+" << c << " class " << std::dec << lb;
    }
    for (const std::string& entry : end) {
        const UChar32 c = DecodeOne(entry, charset);
        ASSERT_GE(c, 0) << "not one character: " << entry;
        EXPECT_TRUE(seen.insert(c).second) << std::hex << c;
        EXPECT_EQ(u_getIntPropertyValue(c, UCHAR_LINE_BREAK), U_LB_OPEN_PUNCTUATION) << std::hex << "U+" << c;
    }
    // The full-width entries are two-byte characters of the charset, never a lead byte cut short.
    for (size_t i = 10; i < start.size(); ++i) {
        EXPECT_EQ(start[i].size(),
                  1u + static_cast<size_t>(CharTrail(static_cast<uint8_t>(start[i][0]), charset)));
        EXPECT_GT(start[i].size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Charsets, KinsokuTableBytes, ::testing::Values(kCharsetShiftJis, kCharsetUtf8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kCharsetShiftJis ? std::string("ShiftJis")
                                                                   : std::string("Utf8");
                         });

TEST(KinsokuTest, EucJpHasOnlyTheAsciiEntries) {
    const std::vector<std::string> start = Table(kCharsetEucJp, true);
    const std::vector<std::string> end = Table(kCharsetEucJp, false);
    EXPECT_EQ(start, (std::vector<std::string>{"!", "?", "%", ")", "]", "}", ",", ".", ":", ";"}));
    EXPECT_EQ(end, (std::vector<std::string>{"(", "[", "{"}));
    for (const std::string& entry : start) {
        const int32_t lb = u_getIntPropertyValue(static_cast<UChar32>(entry[0]), UCHAR_LINE_BREAK);
        EXPECT_EQ(kStartClasses.count(lb), 1u) << entry;
    }
}

} // namespace
} // namespace vordane
