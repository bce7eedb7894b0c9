/*
 * Exercises the CodePage conversions between Shift_JIS (CP932), EUC-JP, ISO-2022-JP and UTF-8.
 * Tables of input and expected bytes are compared as spaced hex, so a failure shows the bytes that
 * differ. Most cases go through ConvertEncoding; other tests reach the one-character CP932
 * decoder, the UTF-16 helpers and the ToUtf8/FromUtf8 wrappers, which take a charset number. The
 * exhaustive tests list every mapped CP932 code and every EUC-JP byte shape and send each through
 * UTF-8 and back. A code must return unchanged unless it shares its value with another code.
 */
#include "RESOURCE/CodePage.h"

#include "RESOURCE/CharSet.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vordane {
namespace {

// Writes each byte as two upper-case digits separated by spaces, so "\x82\xA0" becomes "82 A0".
// The unsigned char loop variable keeps high bytes from going negative before the shift.
std::string Hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Puts the high byte first for values above 0xFF, so 0x8160 becomes "\x81\x60" and 0x5C stays a
// single byte.
std::string Code(uint16_t code) {
    std::string s;
    if (code > 0xFF) {
        s.push_back(static_cast<char>(code >> 8));
    }
    s.push_back(static_cast<char>(code & 0xFF));
    return s;
}

// UTF-8 of one BMP value, written out independently of the module.
std::string Utf8Of(char32_t u) {
    // Handles one to three bytes only. For U+3042: 0xE0|3 = E3, then 0x80|((0x3042>>6)&0x3F) = 81,
    // then 0x80|2 = 82, which is the hiragana a of the rows below.
    std::string s;
    if (u < 0x80) {
        s.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
        s.push_back(static_cast<char>(0xC0 | u >> 6));
        s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | u >> 12));
        s.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    return s;
}

constexpr Encoding S = Encoding::ShiftJis;
constexpr Encoding E = Encoding::EucJp;
constexpr Encoding J = Encoding::Jis;
constexpr Encoding U = Encoding::Utf8;

// One ConvertEncoding case. name is shown through SCOPED_TRACE; input converted from `from` to
// `to` must equal expected byte for byte.
struct ConvertRow {
    const char* name;
    std::string input;
    Encoding from;
    Encoding to;
    std::string expected;
};

void CheckRows(const std::vector<ConvertRow>& rows) {
    for (const ConvertRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Hex(ConvertEncoding(row.input, row.from, row.to)), Hex(row.expected));
    }
}

// Only the four exact lower-case names are accepted; other case, hyphens, alternative names and a
// trailing space all give nullopt.
TEST(CodePageTest, EncodingNamesOfTheVarTag) {
    EXPECT_EQ(EncodingFromName("sjis"), Encoding::ShiftJis);
    EXPECT_EQ(EncodingFromName("euc"), Encoding::EucJp);
    EXPECT_EQ(EncodingFromName("jis"), Encoding::Jis);
    EXPECT_EQ(EncodingFromName("utf8"), Encoding::Utf8);
    for (const char* bad : {"", "SJIS", "utf-8", "shift_jis", "euc-jp", "sjis "}) {
        EXPECT_EQ(EncodingFromName(bad), std::nullopt) << bad;
    }
}

TEST(CodePageTest, BasicEdgeCases) {
    // In the JIS row, ESC $ B comes before the two-byte form and ESC ( B before the next ASCII
    // byte. An unmappable character becomes ?, while a private-use character and a lead byte with
    // no trail are dropped without a ?.
    CheckRows({
        {"hiragana a to utf8", "\x82\xA0", S, U, "\xE3\x81\x82"},
        {"sjis to jis switches to JIS X 0208 and back",
         "a\x82\xA0"
         "b",
         S, J, "a\x1B$B\x24\x22\x1B(Bb"},
        {"e acute is not in CP932", "\xC3\xA9", U, S, "?"},
        {"private use is dropped",
         "a\xEE\x80\x81"
         "b",
         U, S, "ab"},
        {"lone lead byte at the end is dropped", "a\x82", S, U, "a"},
    });
}

TEST(CodePageTest, ReplacementRulesOfShiftJisInput) {
    // A bad trail yields one ? and is then read as a byte of its own. The single bytes 0x80, 0xA0
    // and 0xFD-0xFF decode to the same Unicode value but do not encode back. The user-defined area
    // decodes into private use, which output drops. A value above U+FFFF gives one ? per UTF-16
    // surrogate.
    CheckRows({
        {"bad trail gives ? and is read again", "\x81\x22x", S, U, "?\"x"},
        {"trail 7F is not a trail", "\x81\x7F", S, U, "?\x7F"},
        {"valid pair without mapping", "\x85\x40", S, U, "?"},
        {"0x80 reads as U+0080", "\x80", S, U, "\xC2\x80"},
        {"0xA0 reads as U+00A0", "\xA0", S, U, "\xC2\xA0"},
        {"0xFD-0xFF read as U+00FD-U+00FF", "\xFD\xFE\xFF", S, U, "\xC3\xBD\xC3\xBE\xC3\xBF"},
        {"U+0080 does not encode back", "\xC2\x80\xC2\xA0\xC3\xBD", U, S, "???"},
        {"half-width katakana", "\xB1", S, U, "\xEF\xBD\xB1"},
        {"user-defined area decodes to private use", "\xF0\x40", S, U, "\xEE\x80\x80"},
        {"and private use is dropped on the way back", "\xEE\x80\x80\xEF\xA3\xBF", U, S, ""},
        {"private use dropped from EUC-JP output too", "\xEE\x80\x80", U, E, ""},
        {"above U+FFFF gives one ? per surrogate", "\xF0\x9F\x98\x80", U, S, "??"},
        {"above U+FFFF to EUC-JP", "\xF0\x9F\x98\x80", U, E, "??"},
        {"empty input", "", S, U, ""},
    });
}

// Each route uses its own table, so the routes disagree; these results are kept as they are.
TEST(CodePageTest, RoutesDisagreeAsPinned) {
    // Shift_JIS 8160 decodes to U+FF5E, while both U+FF5E and U+301C encode to 8160. The direct
    // Shift_JIS to EUC-JP route gives A1C1, but U+FF5E through UTF-8 gives the JIS X 0212 form 8F
    // A2 B7.
    CheckRows({
        {"CP932 8160 is U+FF5E", "\x81\x60", S, U, "\xEF\xBD\x9E"},
        {"U+FF5E is CP932 8160", "\xEF\xBD\x9E", U, S, "\x81\x60"},
        {"EUC A1C1 is U+301C", "\xA1\xC1", E, U, "\xE3\x80\x9C"},
        {"U+301C is EUC A1C1", "\xE3\x80\x9C", U, E, "\xA1\xC1"},
        {"sjis 8160 to euc directly", "\x81\x60", S, E, "\xA1\xC1"},
        {"U+FF5E to euc is JIS X 0212", "\xEF\xBD\x9E", U, E, "\x8F\xA2\xB7"},
        {"U+2225 (sjis 8161) is not in EUC-JP", "\xE2\x88\xA5", U, E, "?"},
        {"U+301C to sjis through the one-way entry", "\xE3\x80\x9C", U, S, "\x81\x60"},
    });
    // 8161 decodes to U+2225, which has no EUC-JP form, so the two-step route ends in ?.
    EXPECT_EQ(Hex(ConvertEncoding(ConvertEncoding("\x81\x61", S, U), U, E)), Hex("?"));
    EXPECT_EQ(Hex(ConvertEncoding(ConvertEncoding("\xA1\xC1", E, U), U, S)), Hex("\x81\x60"));
}

TEST(CodePageTest, OneWayEntriesAndMicrosoftChoices) {
    struct Row {
        char32_t ucs;
        uint16_t code;
    } rows[] = {
        {0x301C, 0x8160}, {0x2016, 0x8161}, {0x2014, 0x815C}, {0x2212, 0x817C}, {0x00A2, 0x8191},
        {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x00A5, 0x5C},   {0x203E, 0x7E},   {0x7E8A, 0xFA5C},
        {0x2252, 0x81E0}, {0xFFE2, 0x81CA}, {0x2235, 0x81E6}, {0x2170, 0xFA40}, {0x2160, 0x8754},
    };
    // Each value is written as UTF-8 without the module and must encode to the listed CP932 code;
    // a code below 0x100 is a single byte, as U+00A5 becomes 0x5C.
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.ucs));
        EXPECT_EQ(Hex(ConvertEncoding(Utf8Of(row.ucs), U, S)), Hex(Code(row.code)));
    }
    // EUC-JP keeps glibc's two ASCII one-way entries as well.
    EXPECT_EQ(ConvertEncoding("\xC2\xA5\xE2\x80\xBE", U, E), "\\~");
}

TEST(CodePageTest, InvalidUtf8) {
    // Overlong, surrogate and out-of-range forms give one ? per byte. A lead followed by a valid
    // prefix and then a non-continuation byte gives a single ?, and the ending byte is read again
    // ("\xE3\x81]" gives "?]"). A valid prefix cut off by the end is dropped, but an already
    // invalid prefix such as F4 90 still gives its ?s. U+10FFFF gives two, one per surrogate.
    CheckRows({
        {"overlong slash", "\xC0\xAF", U, S, "??"},
        {"overlong backslash", "\xC1\x9C", U, S, "??"},
        {"lead swallowing a quote", "\xE3\x22", U, S, "?\""},
        {"lead swallowing a bracket", "\xE3\x81]", U, S, "?]"},
        {"surrogate", "\xED\xA0\x80", U, S, "???"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", U, S, "????"},
        {"F8 never leads", "\xF8", U, S, "?"},
        {"lone continuation byte",
         "a\x80"
         "b",
         U, S, "a?b"},
        {"overlong three bytes", "\xE0\x80\xAF", U, S, "???"},
        {"cut off by the end is dropped", "a\xE3\x81", U, S, "a"},
        {"four bytes cut off", "\xF0\x9F\x98", U, S, ""},
        {"broken prefix at the end is not a cut-off", "\xF4\x90", U, S, "??"},
        {"largest value", "\xF4\x8F\xBF\xBF", U, S, "??"},
        {"to EUC-JP too", "\xC0\xAF", U, E, "??"},
        {"to ISO-2022-JP too", "\xE3\x22", U, J, "?\""},
    });
}

TEST(CodePageTest, IsoJisOutput) {
    // An escape is written only when the character set changes, so a run shares one escape, and
    // output ends in ASCII mode. A literal ESC in the input becomes ? only when the target is
    // ISO-2022-JP.
    CheckRows({
        {"katakana uses ESC ( I", "\xB1", S, J, "\x1B(I\x31\x1B(B"},
        {"ends in ASCII without an extra escape",
         "\x82\xA0"
         "a",
         S, J, "\x1B$B\x24\x22\x1B(Ba"},
        {"one escape for a run", "\x82\xA0\x82\xA2", S, J, "\x1B$B\x24\x22\x24\x24\x1B(B"},
        {"JIS X 0212 from UTF-8 through EUC-JP", "\xEF\xBD\x9E", U, J, "\x1B$(D\x22\x37\x1B(B"},
        {"JIS X 0212 from EUC-JP", "\x8F\xA2\xB7", E, J, "\x1B$(D\x22\x37\x1B(B"},
        {"replacement is written in ASCII mode", "\x82\xA0\xF0\x40", S, J, "\x1B$B\x24\x22\x1B(B?"},
        {"utf8 hiragana", "\xE3\x81\x82", U, J, "\x1B$B\x24\x22\x1B(B"},
        {"ascii only has no escape", "abc", S, J, "abc"},
        {"a literal ESC cannot pass into ISO-2022-JP", "\x1B$B\x24\x22", S, J, "?$B$\""},
        {"nor from UTF-8", "\x1B(I", U, J, "?(I"},
        {"but passes between the other encodings", "\x1B$B", S, E, "\x1B$B"},
    });
}

TEST(CodePageTest, IsoJisInput) {
    // Decoding starts in ASCII mode. An unknown or cut-off escape gives ? for the ESC, and the
    // bytes after it are read as text. CR and LF pass through in a two-byte mode; a second byte
    // outside 0x21-0x7E gives ? and is read again. Half a pair at the end is dropped, and any byte
    // of 0x80 or above gives ?.
    CheckRows({
        {"JIS X 0208", "\x1B$B\x24\x22\x1B(B", J, S, "\x82\xA0"},
        {"to EUC-JP", "\x1B$B\x24\x22\x1B(Bx", J, E, "\xA4\xA2x"},
        {"to UTF-8 through EUC-JP", "\x1B$B\x21\x41\x1B(B", J, U, "\xE3\x80\x9C"},
        {"katakana", "\x1B(I\x31\x1B(B", J, E, "\x8E\xB1"},
        {"katakana to sjis", "\x1B(I\x31", J, S, "\xB1"},
        {"JIS X 0212 to euc", "\x1B$(D\x22\x37", J, E, "\x8F\xA2\xB7"},
        {"JIS X 0212 has no Shift_JIS form", "\x1B$(D\x22\x37", J, S, "?"},
        {"unknown escape gives ? and goes on", "\x1B$@\x24\x22", J, S, "?$@$\""},
        {"CR LF pass in a two-byte mode", "\x1B$B\x24\x22\r\n\x24\x24", J, S, "\x82\xA0\r\n\x82\xA2"},
        {"second byte outside 21-7E is read again", "\x1B$B\x24\n", J, S, "?\n"},
        {"half a pair at the end is dropped", "\x1B$B\x24\x22\x24", J, S, "\x82\xA0"},
        {"8-bit byte is not ISO-2022-JP", "a\xA4\xA2", J, S, "a??"},
        {"katakana mode refuses 60-7E", "\x1B(I\x60", J, S, "?"},
        {"mode starts as ASCII", "\x24\x22", J, S, "$\""},
        {"escape cut off", "a\x1B$", J, S, "a?$"},
    });
}

TEST(CodePageTest, EucJpInput) {
    // 0x8F takes two more bytes and gives one ? when there is no Shift_JIS form. 0x8E takes one
    // byte and refuses one beyond the katakana range. A C1 byte such as 0x85 maps to U+0085 and
    // back, but not to Shift_JIS.
    CheckRows({
        {"JIS X 0212 consumes three bytes",
         "\x8F\xA2\xB7"
         "a",
         E, S, "?a"},
        {"katakana", "\x8E\xB1", E, S, "\xB1"},
        {"katakana to utf8", "\x8E\xDF", E, U, "\xEF\xBE\x9F"},
        {"8E with a byte beyond katakana", "\x8E\xE0", E, U, "?"},
        {"8E with a byte beyond katakana, direct", "\x8E\xE0", E, S, "?"},
        {"bad trail is read again",
         "\xA4"
         "a",
         E, U, "?a"},
        {"bad third byte of JIS X 0212 gives one ?",
         "\x8F\xA2"
         "a",
         E, S, "?a"},
        {"bad third byte of JIS X 0212 to utf8",
         "\x8F\xA2"
         "a",
         E, U, "?a"},
        {"cut off at the end", "a\x8F\xA2", E, U, "a"},
        {"C1 byte decodes as a control", "\x85", E, U, "\xC2\x85"},
        {"C1 control encodes back", "\xC2\x85", U, E, "\x85"},
        {"C1 byte has no Shift_JIS form", "\x85", E, S, "?"},
        {"A0 is not EUC-JP", "\xA0", E, U, "?"},
        {"row 85 has no mapping", "\xF5\xA1", E, U, "?"},
        {"kanji", "\xB0\xA1", E, S, "\x88\x9F"},
        {"last cell", "\xFE\xFE", E, S, "\xEF\xFC"},
    });
}

TEST(CodePageTest, DirectShiftJisArithmetic) {
    // Each lead covers two JIS rows. With lead 81, trails 40-7E and 80-9E form the 94 cells of row
    // 1; 7F is skipped, so 80 is cell 64 and gives EUC A0+64 = E0. Trails 9F-FC form row 2. EUC
    // adds A0 to row and cell, so row 94 cell 94 is FE FE; leads from F0 up would give rows past
    // 94 and are refused.
    CheckRows({
        {"first kanji", "\x88\x9F", S, E, "\xB0\xA1"},
        {"row 1 cell 1", "\x81\x40", S, E, "\xA1\xA1"},
        {"row 1 cell 64 after the 7F gap", "\x81\x80", S, E, "\xA1\xE0"},
        {"row 2 cell 1", "\x81\x9F", S, E, "\xA2\xA1"},
        {"row 94 cell 94", "\xEF\xFC", S, E, "\xFE\xFE"},
        {"row 95 is refused", "\xF0\x40", S, E, "?"},
        {"row 120 is refused", "\xFC\xFC", S, E, "?"},
        {"row 95 is refused for jis", "\xF0\x40", S, J, "?"},
        {"katakana", "\xDF", S, E, "\x8E\xDF"},
        {"0x80 has no EUC-JP form", "\x80\xA0\xFD\xFF", S, E, "????"},
        {"bad trail read again", "\x88\x22", S, E, "?\""},
        {"lone lead dropped", "a\x88", S, E, "a"},
    });
}

// Every lead byte with every following byte: EUC-JP output never holds 0xFF, and a byte below 0x80
// never sits inside a multi-byte character; ISO-2022-JP output stays 7-bit.
TEST(CodePageTest, DirectShiftJisToEucNeverLeavesTheByteRange) {
    int converted = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            std::string in = {static_cast<char>(lead), static_cast<char>(trail)};
            SCOPED_TRACE(Hex(in));
            std::string euc = ConvertEncoding(in, S, E);
            // Walks the output by EUC-JP's lead rule: bytes below 0x80 stand alone, 0x8F leads
            // three bytes and any other high byte leads two, and every following byte must lie in
            // A1-FE.
            for (size_t i = 0; i < euc.size();) {
                auto b = static_cast<uint8_t>(euc[i]);
                ASSERT_NE(b, 0xFF);
                if (b < 0x80) {
                    ++i;
                    continue;
                }
                size_t len = b == 0x8F ? 3 : 2;
                ASSERT_LE(i + len, euc.size());
                for (size_t k = 1; k < len; ++k) {
                    auto t = static_cast<uint8_t>(euc[i + k]);
                    ASSERT_GE(t, 0xA1);
                    ASSERT_LE(t, 0xFE);
                }
                i += len;
            }
            for (char c : ConvertEncoding(in, S, J)) {
                ASSERT_LT(static_cast<uint8_t>(c), 0x80);
            }
            // Rows 1-94 come back unchanged through EUC-JP and ISO-2022-JP.
            bool pair = IsLeadByte(static_cast<uint8_t>(lead), kCharsetShiftJis) && lead <= 0xEF &&
                        trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
            if (pair) {
                ++converted;
                EXPECT_EQ(Hex(ConvertEncoding(euc, E, S)), Hex(in));
                EXPECT_EQ(Hex(ConvertEncoding(ConvertEncoding(in, S, J), J, S)), Hex(in));
            }
        }
    }
    // 47 leads (81-9F and E0-EF) times 188 trails (40-FC without 7F).
    EXPECT_EQ(converted, 47 * 188);
}

struct TableCode {
    std::string bytes;
    char16_t ucs;
};

// Every code of CP932 that has a mapping, with its value.
std::vector<TableCode> Cp932Codes() {
    std::vector<TableCode> codes;
    // Two-byte values with a low byte below 0x40 are skipped without asking the decoder; every
    // other value depends on DecodeCp932Char returning nullopt when it is not a mapped code.
    for (int code = 0; code <= 0xFFFF; ++code) {
        if (code >= 0x100 && (code & 0xFF) < 0x40) {
            continue;
        }
        if (std::optional<char16_t> u = DecodeCp932Char(static_cast<uint16_t>(code))) {
            codes.push_back({Code(static_cast<uint16_t>(code)), *u});
        }
    }
    return codes;
}

// What a round trip through UTF-8 must give: the code itself when it is the only one with its value,
// one of the codes sharing the value otherwise; returns the shared results for pinning.
std::map<std::string, std::string> CheckRoundTrip(const std::vector<TableCode>& codes, Encoding enc,
                                                  const std::set<char16_t>& decodeOnly) {
    // Groups codes by their value, so for a value held by several codes any one of them is
    // accepted as the encoded result.
    std::map<char16_t, std::set<std::string>> byValue;
    for (const TableCode& c : codes) {
        byValue[c.ucs].insert(c.bytes);
    }
    std::map<std::string, std::string> shared;
    for (const TableCode& c : codes) {
        SCOPED_TRACE(Hex(c.bytes));
        std::string utf8 = ConvertEncoding(c.bytes, enc, U);
        EXPECT_EQ(Hex(utf8), Hex(Utf8Of(c.ucs)));
        std::string back = ConvertEncoding(utf8, U, enc);
        // Checked in order: private use first, then the listed decode-only values, and only then
        // whether the value is unique.
        if (c.ucs >= 0xE000 && c.ucs <= 0xF8FF) {
            EXPECT_EQ(back, ""); // private use is dropped on output
        } else if (decodeOnly.count(c.ucs)) {
            EXPECT_EQ(back, "?");
        } else if (byValue[c.ucs].size() == 1) {
            EXPECT_EQ(Hex(back), Hex(c.bytes));
        } else {
            EXPECT_EQ(byValue[c.ucs].count(back), 1u) << Hex(back);
            // Records which of the sharing codes the encoder picked, keyed by the code that was
            // decoded.
            shared[c.bytes] = back;
        }
    }
    return shared;
}

TEST(CodePageTest, Cp932RoundTripIsExhaustive) {
    std::vector<TableCode> codes = Cp932Codes();
    // 128 ASCII, 63 katakana, 5 single bytes read as themselves, and the pairs of CP932.
    ASSERT_GT(codes.size(), 128u + 63u + 5u + 7000u);
    // The decode-only values are the single bytes 0x80, 0xA0 and 0xFD-0xFF, which decode to
    // themselves but encode back as ?.
    std::map<std::string, std::string> shared = CheckRoundTrip(codes, S, {0x80, 0xA0, 0xFD, 0xFE, 0xFF});
    struct Pin {
        uint16_t from;
        uint16_t to;
    } pins[] = {
        {0xED40, 0xFA5C}, {0xEEEF, 0xFA40}, {0xFA4A, 0x8754}, {0x8790, 0x81E0},
        {0xFA5B, 0x81E6}, {0xEEF9, 0x81CA}, {0xFA54, 0x81CA}, {0x879A, 0x81E6},
    };
    // Each pinned code shares its value with others, and the encoder must choose pin.to. For
    // example, ED40 decodes to U+7E8A, which encodes as FA5C per the one-way table above.
    for (const Pin& pin : pins) {
        SCOPED_TRACE(Hex(Code(pin.from)));
        ASSERT_EQ(shared.count(Code(pin.from)), 1u);
        EXPECT_EQ(Hex(shared[Code(pin.from)]), Hex(Code(pin.to)));
    }
    // NEC row 13, the NEC-selected IBM rows and the IBM rows all share values.
    EXPECT_GT(shared.size(), 700u);
}

TEST(CodePageTest, EucJpRoundTripIsExhaustive) {
    // Builds every EUC-JP shape: single bytes other than 8E, 8F and A1-FE, 8E with each byte
    // A1-FE, and the two-byte and 8F three-byte forms over A1-FE by A1-FE.
    std::vector<std::string> candidates;
    for (int b = 0; b <= 0xFF; ++b) {
        if (b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE)) {
            candidates.push_back(std::string(1, static_cast<char>(b)));
        }
    }
    for (int k = 0xA1; k <= 0xFE; ++k) {
        candidates.push_back(std::string("\x8E") + static_cast<char>(k));
        for (int c = 0xA1; c <= 0xFE; ++c) {
            candidates.push_back({static_cast<char>(k), static_cast<char>(c)});
            candidates.push_back({'\x8F', static_cast<char>(k), static_cast<char>(c)});
        }
    }
    std::vector<TableCode> codes;
    size_t x0212 = 0;
    for (const std::string& bytes : candidates) {
        std::u16string u = EucJpToUtf16(bytes);
        ASSERT_EQ(u.size(), 1u) << Hex(bytes);
        // A result of ? means unmapped, except for the literal ? byte, which is kept.
        if (u[0] != u'?' || bytes == "?") {
            codes.push_back({bytes, u[0]});
            x0212 += bytes.size() == 3;
        }
    }
    EXPECT_GT(x0212, 5000u);
    EXPECT_GT(codes.size(), 128u + 32u + 63u + 6800u + 5000u);
    std::map<std::string, std::string> shared = CheckRoundTrip(codes, E, {});
    // Empty means that, outside private use, no two mapped EUC-JP codes decode to the same value.
    EXPECT_TRUE(shared.empty()) << shared.size();
}

TEST(CodePageTest, DecodeOneCp932Character) {
    struct Row {
        uint16_t code;
        std::optional<char16_t> ucs;
    } rows[] = {
        {0x41, u'A'},           {0x5C, u'\\'},          {0x82A0, u'\u3042'},    {0xB1, u'\uFF71'},
        {0x80, u'\u0080'},      {0x81, std::nullopt},   {0x8540, std::nullopt}, {0x817F, std::nullopt},
        {0x8130, std::nullopt}, {0x4142, std::nullopt}, {0xF040, u'\uE000'},    {0x8160, u'\uFF5E'},
        {0xFA5C, u'\u7E8A'},
    };
    // A lone lead, a 7F or sub-0x40 trail, a pair without a lead byte and an unmapped pair all
    // give nullopt; 0x80 and the user-defined F040 still give values.
    for (const Row& row : rows) {
        EXPECT_EQ(DecodeCp932Char(row.code), row.ucs) << std::hex << row.code;
    }
}

TEST(CodePageTest, EdgeConversions) {
    // These wrappers take the script charset number and a replacement string. Unlike
    // ConvertEncoding, a lead cut off at the end is replaced, not dropped. Valid UTF-8, including
    // four-byte forms, is copied; invalid UTF-8 gets one replacement per rejected unit; ToUtf8
    // reads an unknown charset number as Shift_JIS.
    const std::string fffd = "\xEF\xBF\xBD";
    struct Row {
        const char* name;
        bool toUtf8;
        std::string input;
        int charset;
        std::string replacement;
        std::string expected;
    } rows[] = {
        {"title in Shift_JIS", true, "\x95\x5C\x8E\xA6", kCharsetShiftJis, "?", "\xE8\xA1\xA8\xE7\xA4\xBA"},
        {"unmapped pair", true,
         "a\x85\x40"
         "b",
         kCharsetShiftJis, fffd, "a" + fffd + "b"},
        {"cut-off lead is replaced, not dropped", true, "a\x82", kCharsetShiftJis, fffd, "a" + fffd},
        {"EUC-JP script text", true, "\xA4\xA2", kCharsetEucJp, "?", "\xE3\x81\x82"},
        {"valid UTF-8 is copied", true, "\xE3\x81\x82\xF0\x9F\x98\x80", kCharsetUtf8, fffd,
         "\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"invalid UTF-8 is replaced", true,
         "\xC0\xAF"
         "a\xE3\x81",
         kCharsetUtf8, fffd, fffd + fffd + "a" + fffd},
        {"unknown charset is Shift_JIS", true, "\x82\xA0", 7, "?", "\xE3\x81\x82"},
        {"file name back to Shift_JIS", false, "\xE8\xA1\xA8", kCharsetShiftJis, "?", "\x95\x5C"},
        {"unmappable with a chosen replacement", false, "\xC3\xA9", kCharsetShiftJis, "_", "_"},
        {"invalid UTF-8 on the way in", false, "\xE3\x22", kCharsetShiftJis, "_", "_\""},
        {"UTF-8 script charset", false, "\xE3\x81\x82\xED\xA0\x80", kCharsetUtf8, fffd,
         "\xE3\x81\x82" + fffd + fffd + fffd},
        {"EUC-JP script charset", false, "\xE3\x81\x82", kCharsetEucJp, "?", "\xA4\xA2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string out = row.toUtf8 ? ToUtf8(row.input, row.charset, row.replacement)
                                     : FromUtf8(row.input, row.charset, row.replacement);
        EXPECT_EQ(Hex(out), Hex(row.expected));
    }
    EXPECT_EQ(ToUtf8("\x85\x40", kCharsetShiftJis), "?");
}

TEST(CodePageTest, Utf16Helpers) {
    // Four-byte UTF-8 becomes a surrogate pair and back, a lone surrogate of either half gives ?,
    // and U+FFFF is an ordinary value. Utf16ToCp932 drops private use and writes ? for other
    // unmapped values.
    EXPECT_EQ(Utf8ToUtf16("a\xF0\x9D\x84\x9E"), std::u16string(u"a\xD834\xDD1E"));
    EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"??");
    EXPECT_EQ(Utf16ToUtf8(u"a\xD834\xDD1E"), "a\xF0\x9D\x84\x9E");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "?x");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "?");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xFFFF))), "\xEF\xBF\xBF");
    EXPECT_EQ(Cp932ToUtf16("\x82\xA0\x85\x40"), u"\u3042?");
    EXPECT_EQ(Utf16ToCp932(u"\u3042\uE000\u00E9"), "\x82\xA0?");
    EXPECT_EQ(EucJpToUtf16("\x8F\xA2\xB7"), u"\uFF5E");
    EXPECT_EQ(Utf16ToEucJp(u"\uFF5E\u301C"), "\x8F\xA2\xB7\xA1\xC1");
}

TEST(CodePageTest, SameEncodingIsLeftAlone) {
    for (Encoding e : {S, E, J, U}) {
        // With equal encodings the bytes come back untouched, even the 0xFF that is not valid
        // UTF-8.
        EXPECT_EQ(ConvertEncoding("\x82\xA0\xFF", e, e), "\x82\xA0\xFF");
    }
}

} // namespace
} // namespace vordane
