/*
 * Drives CVdsParser through a table of small scripts and a few hand-built cases. Each row gives a
 * script, a charset, whether line tags start enabled and an optional tag.ini text.
 * test::ParseToRows turns every resulting block into one string, and the list must equal the row's
 * expectation in order. The separate tests cover what a row cannot show: CRLF input against LF
 * input, the line counter across repeated Parse calls, directives confined to one parser, bounded
 * insertion nesting and block count, error text in the script charset, and the required-parameter
 * table.
 */
#include "SCRIPT/VdsParser.h"

#include "RESOURCE/CodePage.h"
#include "SCRIPT/ParserTestUtil.h"
#include "SCRIPT/ScriptMessages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {
namespace {

using namespace std::literals;
using test::LineTags;
using test::ParseToRows;

// Under kSjis, a trail byte inside a two-byte character is never read as a bracket or an escape
// (ChoonIsNotBracket, HyoIsNotEscapeInText). A lone lead byte at the end of input stays text
// (LoneLeadByteAtEnd).
constexpr int kSjis = kCharsetShiftJis;
// Under kUtf8, continuation bytes are not delimiters either, and a cut or invalid sequence at the
// end stays text (CutUtf8AtEnd, Utf8FFAtEnd). A byte order mark is kept as leading text in both
// charsets.
constexpr int kUtf8 = kCharsetUtf8;

// tag.ini used by the rows that map line tags.
constexpr std::string_view kTagIni = "[bgm]\n0=file\n1=time\n[dup]\n0=a\n1=a\n[gap]\n1=b\n"sv;

// The name is also the test-name suffix, so each must be unique and made only of letters, digits
// or underscores, as gtest requires.
struct Row {
    const char* name;
    // Built from sv literals so bytes after an embedded NUL stay in the input; TextAfterNul shows
    // the parser itself stops at the NUL and never reports [b].
    std::string_view input;
    int charset;
    // With kOn, lines such as Hello world, bgm 01 or /x become line tags, even after leading
    // blanks (IndentedLineTag). A line opening with a two-byte character or a backslash stays
    // text, as does a word that follows a tag on the same line. kOff keeps them all text, and the
    // &linetag directive can switch the setting mid-parse.
    LineTags lineTags;
    // nullopt means no tag.ini. Then a line tag with arguments gives the noini error, while one
    // without arguments becomes a bare tag (LineTagWithoutArguments); a trailing blank before a
    // newline already counts as an argument. kTagIni names argument positions per section: bgm
    // takes file then time, and dup names both positions a, so the later argument wins. gap lacks
    // position 0, so it gives the undefined error, as do unknown sections and surplus arguments.
    std::optional<std::string_view> tagIni;
    // An empty list means the input yields no block at all, as for a raw body or block comment
    // that is never closed.
    std::vector<std::string> expected;
};

const Row kRows[] = {
    // Tags and parameters.
    {"QuotedValueKeepsBlank",
     "[lyc id=1 file=\"bg 01\"]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:1:lyc{file=bg 01,id=1}"}},
    {"NameWithoutValue", "[tag a b=2]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=,b=2}"}},
    {"NameThenBlankThenBracket", "[tag a ]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=}"}},
    {"BlanksAroundEquals", "[tag a = 3]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=3}"}},
    {"EmptyValueConsumesBracket", "[tag x=][r]"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid", "2:1:r"}},
    {"EmptyNameEquals", "[tag =1][r]"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid", "2:1:r"}},
    {"EmptyNameEqualsSkipsToBracket",
     "[tag =1 b=2][r]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"3:1:!invalid", "2:1:r"}},
    {"EmptyNameEqualsStopsAtOpenBracket",
     "[tag =1 [r]x"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"3:1:!invalid", "2:1:r", "0:1:x"}},
    {"EmptyTagName", "[]abc"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid", "0:1:abc"}},
    {"BracketInTagName", "[a[b]"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid", "2:1:b"}},
    {"BracketInParameterName", "[a b[c]"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid", "2:1:c"}},
    {"BracketInsideValueIsOrdinary", "[a b=x[y]"sv, kSjis, LineTags::kOff, {}, {"2:1:a{b=x[y}"}},
    {"QuotedBracket", "[tag a=\"x]y\"]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=x]y}"}},
    {"EscapedBracketInValue", "[tag a=x\\]y]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=x]y}"}},
    {"EscapedQuotes", "[tag a=\"say \\\"hi\\\"\"]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=say \"hi\"}"}},
    {"EmptyQuotedValue", "[tag a=\"\"]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=}"}},
    {"QuoteOnlyAtValueStart", "[tag a=x\"y\"]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=x\"y\"}"}},
    {"LaterParameterReplaces", "[tag a=1 a=2]"sv, kSjis, LineTags::kOff, {}, {"2:1:tag{a=2}"}},
    {"KeysInByteOrder",
     "[t \xA0=1 b=2 A=3 \x81\x40=4]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:1:t{A=3,b=2,\x81\x40=4,\xA0=1}"}},
    {"EscapedNameBytes", "[a\\ b]"sv, kSjis, LineTags::kOff, {}, {"2:1:a b"}},
    {"UnterminatedTagAtEnd", "[tag a=1"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"UnterminatedAfterName", "[tag a"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"UnterminatedName", "[tag"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"OpenBracketAtEnd", "["sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"UnclosedQuoteSwallowsLines",
     "[t a=\"x\n[u]\n\"]\n[v]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:3:t{a=x\n[u]\n}", "2:4:v"}},
    {"UnclosedQuoteAtEnd", "[t a=\"x\n\n"sv, kSjis, LineTags::kOff, {}, {"3:3:!invalid"}},
    {"TagSpreadOverLines", "[t\na\n=\n1\n]x"sv, kSjis, LineTags::kOff, {}, {"2:5:t{a=1}", "0:5:x"}},

    // Text runs.
    {"TextAndTags",
     "Hello[r]world@"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:Hello", "2:1:r", "0:1:world", "2:1:@"}},
    {"TextGoesOnAfterAt",
     "a@b@\nc"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:a", "2:1:@", "0:1:b", "2:1:@", "0:2:c"}},
    {"EscapesInText", "a\\[b\\@c\\\\d"sv, kSjis, LineTags::kOff, {}, {"0:1:a[b@c\\d"}},
    {"BackslashNewlineInText", "abc\\\ndef\n[x]"sv, kSjis, LineTags::kOff, {}, {"0:2:abc\ndef", "2:3:x"}},
    {"SemicolonAfterTagIsComment", "[l];note\n[p]"sv, kSjis, LineTags::kOff, {}, {"2:1:l", "2:2:p"}},
    {"CommentsBetweenItems",
     "[a]//x\n[b]/*y\n\n*/[c] *lab\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:1:a", "2:2:b", "2:4:c", "1:4:lab"}},
    {"SemicolonInsideTextIsText", "a;b//c\n"sv, kSjis, LineTags::kOff, {}, {"0:1:a;b//c"}},
    {"BackslashAtLineStartMakesText", "\\*x\n\\;y\n"sv, kSjis, LineTags::kOff, {}, {"0:1:*x", "0:2:;y"}},
    {"BackslashAtLineStartBracketStillTag", "\\[r]"sv, kSjis, LineTags::kOff, {}, {"2:1:r"}},
    {"TextAfterNul", "[a]\0[b]"sv, kSjis, LineTags::kOff, {}, {"2:1:a"}},
    {"TrailingBackslashInText", "abc\\"sv, kSjis, LineTags::kOff, {}, {"0:1:abc"}},
    {"TrailingBackslashInName", "[ab\\"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"TrailingBackslashInValue", "[t a=b\\"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"BomStaysText", "\xEF\xBB\xBF*start\n"sv, kSjis, LineTags::kOn, {}, {"0:1:\xEF\xBB\xBF*start"}},
    {"BomStaysTextUtf8", "\xEF\xBB\xBF[r]\n"sv, kUtf8, LineTags::kOn, {}, {"0:1:\xEF\xBB\xBF", "2:1:r"}},

    // Labels and line numbers.
    {"LabelAndTextLines",
     "\n\n\n\n*start\n\n\x82\xA0\n"sv,
     kSjis,
     LineTags::kOn,
     {},
     {"1:5:start", "0:7:\x82\xA0"}},
    {"LabelKeepsTrailingBlanksAndComment", "*start ;x\n"sv, kSjis, LineTags::kOff, {}, {"1:1:start ;x"}},
    {"EmptyLabel", "*\n[a]"sv, kSjis, LineTags::kOff, {}, {"2:2:a"}},
    {"IndentedLabel", "  \t*a\n"sv, kSjis, LineTags::kOn, {}, {"1:1:a"}},

    // Raw bodies.
    {"LuaBody", "[lua]x = \"[a]\"[/lua]"sv, kSjis, LineTags::kOff, {}, {"2:1:lua{script=x = \"[a]\"}"}},
    {"LuaBodyAppendsToScriptParameter",
     "[lua a=1 script=z]\nx\n\\y\n[/lua]@"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:4:lua{a=1,script=z\nx\n\\y\n}", "2:4:@"}},
    {"LuaBodyTrailBracket",
     "[lua]x\x81[/lua]\n[/lua]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:2:lua{script=x\x81[/lua]\n}"}},
    {"LuaBodyNeverClosed", "[lua]abc[/lu"sv, kSjis, LineTags::kOff, {}, {}},
    {"LuaBodyCaseMatters", "[r][lua]abc[/LUA]"sv, kSjis, LineTags::kOff, {}, {"2:1:r"}},

    // Line tags.
    {"LineTagWithoutTagIni", "bgm 01,2"sv, kSjis, LineTags::kOn, {}, {"3:1:!noini"}},
    {"LineTagMapped",
     "bgm 01,2000\n[x]"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:1:bgm{file=01,time=2000}", "2:2:x"}},
    {"LineTagKeepsBlankBeforeComma",
     "bgm 01 ,2"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:1:bgm{file=01 ,time=2}"}},
    {"LineTagSkipsBlankAfterComma",
     "bgm\t01,  2 "sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:1:bgm{file=01,time=2 }"}},
    {"LineTagEscapes",
     "bgm a\\,b,c\\\nd\n[x]"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:2:bgm{file=a,b,time=c\nd}", "2:3:x"}},
    {"LineTagEmptyArguments", "bgm ,\n"sv, kSjis, LineTags::kOn, kTagIni, {"2:1:bgm{file=,time=}"}},
    {"LineTagTrailingBlankIsArgument", "bgm \n"sv, kSjis, LineTags::kOn, {}, {"3:1:!noini"}},
    {"LineTagTrailingBlankAtEnd", "bgm "sv, kSjis, LineTags::kOn, {}, {"2:1:bgm"}},
    {"LineTagRepeatedParameter", "dup 1,2"sv, kSjis, LineTags::kOn, kTagIni, {"2:1:dup{a=2}"}},
    {"LineTagTooManyArguments",
     "bgm 01,2,3\n[x]"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"3:1:!undefined", "2:2:x"}},
    {"LineTagMissingKeyZero", "gap 1,2"sv, kSjis, LineTags::kOn, kTagIni, {"3:1:!undefined"}},
    {"LineTagUnknownSection", "zzz 1"sv, kSjis, LineTags::kOn, kTagIni, {"3:1:!undefined"}},
    {"LineTagWithoutArguments", "Hello@\n"sv, kSjis, LineTags::kOn, {}, {"2:1:Hello@"}},
    {"HelloWorldIsALineTag", "Hello world\n"sv, kSjis, LineTags::kOn, {}, {"3:1:!noini"}},
    {"LineTagSlash", "/x\n@\n"sv, kSjis, LineTags::kOn, {}, {"2:1:/x", "2:2:@"}},
    {"HalfWidthKatakanaStartsLineTag", "\xB1\xB2\n"sv, kSjis, LineTags::kOn, {}, {"2:1:\xB1\xB2"}},
    {"MultibyteStartIsText", "\x82\xA0 bgm 01\n"sv, kSjis, LineTags::kOn, {}, {"0:1:\x82\xA0 bgm 01"}},
    {"BackslashStartIsText", "\\bgm 01\n"sv, kSjis, LineTags::kOn, kTagIni, {"0:1:bgm 01"}},
    {"IndentedLineTag", "  bgm 01\n"sv, kSjis, LineTags::kOn, kTagIni, {"2:1:bgm{file=01}"}},
    {"NotAtLineStartIsText", "[r]bgm 01\n"sv, kSjis, LineTags::kOn, kTagIni, {"2:1:r", "0:1:bgm 01"}},
    {"LineTagsOffMeansText", "bgm 01\n"sv, kSjis, LineTags::kOff, kTagIni, {"0:1:bgm 01"}},
    {"LineTagNameStopsAtCr", "bgm\r\n[x]"sv, kSjis, LineTags::kOn, kTagIni, {"2:1:bgm", "2:2:x"}},

    // Shift_JIS characters whose trail byte looks like ASCII.
    {"FullWidthSpaceIsNotAt",
     "a\x81\x40"
     "b\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:a\x81\x40"
      "b"}},
    {"FullWidthSpaceIsNotBlank", "\x81\x40[r]"sv, kSjis, LineTags::kOn, {}, {"0:1:\x81\x40", "2:1:r"}},
    {"ChoonIsNotBracket",
     "a\x81\x5B"
     "b]\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:a\x81\x5B"
      "b]"}},
    {"ZoIsNotClosingBracket",
     "[t\x83\x5D a=\x83\x5D"
     "b]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:1:t\x83\x5D{a=\x83\x5D"
      "b}"}},
    {"HyoIsNotEscapeInText", "\x95\x5C[r]"sv, kSjis, LineTags::kOff, {}, {"0:1:\x95\x5C", "2:1:r"}},
    {"HyoIsNotEscapeInValue",
     "[t a=\x95\x5C][u b=\"\x95\x5C\"]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:1:t{a=\x95\x5C}", "2:1:u{b=\x95\x5C}"}},
    {"SoIsNotEscapeInLineTag",
     "bgm \x83\x5C,2\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:1:bgm{file=\x83\x5C,time=2}"}},
    {"EscapeBeforeLeadByte",
     "a\\\x95\x5C"
     "b"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:a\x95\x5C"
      "b"}},
    {"TrailLineFeedBelongsToCharacter",
     "a\x81\nb\n[x]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:1:a\x81\nb", "2:2:x"}},
    {"Utf8TrailsAreNotDelimiters",
     "\xE3\x81\x82[r]\xE3\x83\xBC"sv,
     kUtf8,
     LineTags::kOn,
     {},
     {"0:1:\xE3\x81\x82", "2:1:r", "0:1:\xE3\x83\xBC"}},

    // Characters cut short by the end of the text.
    {"LoneLeadByteAtEnd", "abc\x81"sv, kSjis, LineTags::kOff, {}, {"0:1:abc\x81"}},
    {"LoneLeadByteInValue", "[t a=\x81"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},
    {"LoneLeadByteInLabel", "*\x81"sv, kSjis, LineTags::kOff, {}, {"1:1:\x81"}},
    {"LoneLeadByteInComment", "[a];\x81"sv, kSjis, LineTags::kOff, {}, {"2:1:a"}},
    {"LoneLeadByteInBlockComment", "/*\x81"sv, kSjis, LineTags::kOff, {}, {}},
    {"CutUtf8AtEnd", "ab\xF0\x9F"sv, kUtf8, LineTags::kOff, {}, {"0:1:ab\xF0\x9F"}},
    {"Utf8FFAtEnd", "\xFF"sv, kUtf8, LineTags::kOn, {}, {"0:1:\xFF"}},
    {"LoneLeadByteInRawBody", "[lua]\x81"sv, kSjis, LineTags::kOff, {}, {}},
    {"EscapeThenLeadByteAtEnd", "[t a=\\\x81"sv, kSjis, LineTags::kOff, {}, {"3:1:!invalid"}},

    // Required parameters and directives.
    {"RequiredParameterMissing",
     "[lyc id=1][lyc id=1 file=a]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"3:1:!required(lyc,file)", "2:1:lyc{file=a,id=1}"}},
    {"RequiredFirstMissingNamed", "[slider x=1]"sv, kSjis, LineTags::kOff, {}, {"3:1:!required(slider,y)"}},
    {"RequiredThroughLineTag",
     "lyc 1\n"sv,
     kSjis,
     LineTags::kOn,
     "[lyc]\n0=id\n"sv,
     {"3:1:!required(lyc,file)"}},
    {"PrefixedLineTags",
     "[&linetag allow=1 prefix=#]\n#bgm 01\nbgm 01\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:2:bgm{file=01}", "0:3:bgm 01"}},
    {"PrefixOnlyLineReportsNothing",
     "[&linetag allow=1 prefix=#]\n# a,b\n#\n[x]"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:4:x"}},
    {"LeadBytePrefixNeverMatches",
     "[&linetag allow=1 prefix=\x81\x40]\n\x81\x40"
     "bgm 01\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"0:2:\x81\x40"
      "bgm 01"}},
    {"LineTagArgumentsStayUnevaluated",
     "bgm $f.x,\"2\"\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:1:bgm{file=$f.x,time=\"2\"}"}},
    {"LineTagOffDirective", "[&linetag allow=0]\nbgm 01\n"sv, kSjis, LineTags::kOn, kTagIni, {"0:2:bgm 01"}},
    {"LineTagAllowYesIsOff",
     "[&linetag allow=yes]\nbgm 01\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"0:2:bgm 01"}},
    {"EmptyPrefixIsNul",
     "[&linetag allow=0]\n[&linetag allow=1 prefix=\"\"]\nbgm 01\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"2:3:bgm{file=01}"}},
    {"EmptyUnquotedPrefixIsBrokenTag",
     "[&linetag allow=0]\n[&linetag allow=1 prefix=]\nbgm 01\n"sv,
     kSjis,
     LineTags::kOn,
     kTagIni,
     {"3:2:!invalid", "0:3:bgm 01"}},
    {"LineTagDirectiveNeedsAllow",
     "[&linetag]"sv,
     kSjis,
     LineTags::kOn,
     {},
     {"3:1:!required(&linetag,allow)"}},
    {"UnknownDirective", "[&foo a=1]"sv, kSjis, LineTags::kOn, {}, {"3:1:!unknown"}},
    {"AutoinsertNeedsTarget",
     "[&autoinsert command=x]"sv,
     kSjis,
     LineTags::kOn,
     {},
     {"3:1:!required(&autoinsert,target)"}},
    {"AutoinsertOtherTargetIgnored",
     "[&autoinsert target=other command=\"[x]\"]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc"}},
    {"LineEndInsertion",
     "[&autoinsert target=lineend command=\"[l]\"]\nabc\n[r]\ndef"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc", "2:2:l", "2:3:r", "0:4:def"}},
    {"LineEndAfterAt",
     "[&autoinsert target=lineend command=\"[l]\"]\nabc@\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc", "2:2:@", "2:2:l"}},
    {"LineEndAfterEscapedNewlineOnly",
     "[&autoinsert target=lineend command=\"[l]\"]\n\\\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:2:l"}},
    {"LineHeadInsertion",
     "[&autoinsert target=linehead command=\"[h]\"]\nabc\n  def[r]\n[x]ghi\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:2:h", "0:2:abc", "2:3:h", "0:3:def", "2:3:r", "2:4:x", "0:4:ghi"}},
    {"LineHeadFragmentParsedAtLineStart",
     "[&autoinsert target=linehead command=\"abc\"]\n\x82\xA0\n"sv,
     kSjis,
     LineTags::kOn,
     {},
     {"2:2:abc", "0:2:\x82\xA0"}},
    {"BlankLineInsertion",
     "[&autoinsert target=blankline command=\"[b]\"]\n\n  \n[x]\n\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:2:b", "2:3:b", "2:4:x", "2:5:b"}},
    {"ScpsupportByCharacter",
     "[&scpsupport mode=add char=\x81\x42 command=\"[p]\"][&scpsupport mode=addsp command=\"[l]\"]\n"
     "abc\x81\x42\ndef\nxyz\x81\x5B\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc\x81\x42", "2:2:p", "0:3:def", "2:3:l", "0:4:xyz\x81\x5B", "2:4:l"}},
    {"ScpsupportEscapedLastCharacter",
     "[&scpsupport mode=add char=@ command=\"[p]\"]\nab\\@\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:ab@", "2:2:p"}},
    {"ScpsupportThenLineEnd",
     "[&scpsupport mode=add command=\"[s1]\"][&scpsupport mode=add command=\"[s2]\"]"
     "[&autoinsert target=lineend command=\"[e]\"]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc", "2:2:s1", "2:2:s2", "2:2:e"}},
    {"ScpsupportNotForEmptyRun",
     "[&scpsupport mode=add command=\"[s]\"]\nabc[r]\n@\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc", "2:2:r", "2:3:@"}},
    {"ScpsupportInit",
     "[&scpsupport mode=add command=\"[s]\"][&scpsupport mode=init]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc"}},
    {"ScpsupportNoParametersClears",
     "[&scpsupport mode=add command=\"[s]\"][&scpsupport]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc"}},
    {"ScpsupportCharWithoutMode", "[&scpsupport char=x]"sv, kSjis, LineTags::kOff, {}, {"3:1:!scpmode"}},
    {"ScpsupportBadMode", "[&scpsupport mode=ADD]"sv, kSjis, LineTags::kOff, {}, {"3:1:!scpmode"}},
    {"ScpsupportTextAtEndGetsNothing",
     "[&scpsupport mode=add command=\"[s]\"]\nabc"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:abc"}},

    // Insertions that would trigger themselves fire once per line.
    {"SelfTriggeringLineEnd",
     "[&autoinsert target=lineend command=\"y\n\"]\nabc\n[x]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:3:abc", "0:3:y", "2:5:x"}},
    {"SelfTriggeringLineHead",
     "[&autoinsert target=linehead command=\"\\\\z\"]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:2:z", "0:2:abc"}},
    {"SelfTriggeringBlankLine",
     "[&autoinsert target=blankline command=\"\n[b]\"]\n\n[x]"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:4:b", "2:5:x"}},
    {"SelfTriggeringScpsupport",
     "[&scpsupport mode=add command=\"q\n\"]\nabc\nd\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"0:3:abc", "0:3:q", "0:5:d", "0:5:q"}},
    {"LineEndFragmentStartsLineWithHead",
     "[&autoinsert target=linehead command=\"[h]\"][&autoinsert target=lineend command=\"[e]\nz\"]\nabc\n"sv,
     kSjis,
     LineTags::kOff,
     {},
     {"2:3:h", "0:3:abc", "2:3:e", "2:4:h", "0:4:z"}},
};

// Binds the parameter type Row and adds no state.
class ParserTable : public testing::TestWithParam<Row> {};

TEST_P(ParserTable, Blocks) {
    const Row& row = GetParam();
    // The whole vector is compared, so a missing, extra or reordered block fails the row and gtest
    // prints both lists.
    EXPECT_EQ(ParseToRows(row.input, row.charset, row.lineTags, row.tagIni), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParserTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             // Gives names such as Rows/ParserTable.Blocks/LuaBody.
                             return std::string(info.param.name);
                         });

// The script has a quoted value across lines, a label with a trailing blank, a lua body, a
// backslash continuation, a tag over lines and a line tag. The CRLF copy must give the same
// blocks, so each of these paths must treat the CR as part of the line break.
TEST(ParserTest, CrLfFileGivesTheBlocksOfItsLfTwin) {
    std::string lf = "[a b=\"1\n2\"]\n*lab \n[lua]x\ny[/lua]\ntext\\\nmore\n[t c=d\n]\nbgm 01, 2\n";
    std::string crlf;
    for (char c : lf) {
        // Puts a CR before every LF, including those inside the quoted value and the lua body.
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    // Runs both settings, since bgm 01, 2 is a line tag with them on and text with them off.
    for (LineTags lineTags : {LineTags::kOn, LineTags::kOff}) {
        auto expected = ParseToRows(lf, kSjis, lineTags, kTagIni);
        EXPECT_EQ(ParseToRows(crlf, kSjis, lineTags, kTagIni), expected);
        // Requiring at least six blocks stops the equality from passing when both parses fail
        // alike.
        EXPECT_GE(expected.size(), 6u);
    }
}

TEST(ParserTest, LineCounterRestartsAndContinues) {
    CVdsParser parser(std::nullopt);
    // With line tags off, each single-letter line becomes a text block, not a line tag.
    parser.SetLineTag(false, '\0');
    parser.Parse("a\nb\n");
    EXPECT_EQ(parser.Line(), 0);
    parser.Parse("c\n");
    parser.SetLine(10);
    parser.Parse("d\ne");
    EXPECT_EQ(parser.Line(), 11);
    std::vector<std::string> rows;
    // Blocks() keeps the blocks of every Parse call in order; nothing is cleared between calls.
    for (const CScriptBlock& block : parser.Blocks()) {
        rows.push_back(test::FormatBlock(block));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"0:1:a", "0:2:b", "0:1:c", "0:10:d", "0:11:e"}));
}

// The linetag directive turns line tags off only in the parser that read it, so bgm 01 is text in
// the first and a tag in the second. The second parser also shows line tags start enabled when
// only a tag.ini is given.
TEST(ParserTest, DirectivesLastToTheEndOfTheirParser) {
    CVdsParser first(kTagIni);
    first.Parse("[&linetag allow=0]\nbgm 01\n");
    CVdsParser second(kTagIni);
    second.Parse("bgm 01\n");
    ASSERT_EQ(first.Blocks().size(), 1u);
    EXPECT_EQ(first.Blocks()[0].type, CScriptBlock::kText);
    ASSERT_EQ(second.Blocks().size(), 1u);
    EXPECT_EQ(second.Blocks()[0].type, CScriptBlock::kTag);
}

// A chain of line-end lists, each for a different character, whose fragment ends a text line with the
// next character: the nesting stops at the depth limit instead of running the stack out.
TEST(ParserTest, ChainOfDistinctInsertionsIsBounded) {
    // Line tags off so every character line parses as a text run, which is what a character-keyed
    // scpsupport entry reacts to.
    std::string script = "[&linetag allow=0]";
    // Far more links than the depth limit, so the limit, not the chain length, decides the result.
    const int kChain = 2000;
    auto character = [](int i) {
        // Two-byte Shift_JIS characters 0x8890 onwards (kanji), all distinct.
        int code = 0x889F + i;
        // Since code - 0x889F is i, the lead is 0x88 + i / 94 and the trail 0x9F + i % 94. So i =
        // 0 gives 0x88 0x9F, i = 93 gives 0x88 0xFC, i = 94 gives 0x89 0x9F, and i = 2000 gives
        // 0x9D 0xB9 (2000 = 21 * 94 + 26).
        std::string c;
        c += static_cast<char>(0x88 + (code - 0x889F) / 94);
        c += static_cast<char>(0x9F + (code - 0x889F) % 94);
        return c;
    };
    for (int i = 0; i < kChain; ++i) {
        // The fragment for character i is character i + 1 plus a newline, so the text it yields
        // ends in the next character and triggers the next entry.
        script += "[&scpsupport mode=add char=" + character(i) + " command=\"" + character(i + 1) + "\n\"]";
    }
    // A line holding character 0 starts the chain.
    script += "\n" + character(0) + "\n";
    auto blocks = test::ParseBlocks(script, kSjis, LineTags::kOn, std::nullopt);
    // One block for the original line plus one per level up to kMaxInsertionDepth; deeper levels
    // are dropped with no error block.
    ASSERT_EQ(blocks.size(), static_cast<size_t>(1 + CScriptParser::kMaxInsertionDepth));
    for (int i = 0; i < static_cast<int>(blocks.size()); ++i) {
        EXPECT_EQ(blocks[i].type, CScriptBlock::kText);
        // Block i holding character i shows the insertions nest in chain order.
        EXPECT_EQ(blocks[i].command, character(i));
    }
}

TEST(ParserTest, InsertionsExpandAFileOnlyToTheBlockBound) {
    CVdsParser parser(std::nullopt);
    parser.Parse(test::ExpandingScript() + "[&scpsupport mode=add command=\"[b]\"]\ny\n");
    // The expanding script stops at exactly kMaxBlocks blocks and reports it through
    // TooManyBlocks.
    EXPECT_TRUE(parser.TooManyBlocks());
    EXPECT_EQ(parser.Blocks().size(), CVdsParser::kMaxBlocks);

    CVdsParser small(std::nullopt);
    small.Parse("[&linetag allow=0]\n[&scpsupport mode=add command=\"[a]\"]\nx\n");
    EXPECT_FALSE(small.TooManyBlocks());
    // The text x and the inserted a tag after it.
    EXPECT_EQ(small.Blocks().size(), 2u);
}

// Error blocks carry their message in the script's charset, around the names they quote, so that a trace
// line is in one charset: CP932 in a Shift_JIS game, UTF-8 in a UTF-8 game.
TEST(ParserTest, ErrorBlocksAreInTheScriptCharset) {
    // Each line yields one error: an empty unquoted value, lytween without from, an unknown
    // directive, and a line tag with no tag.ini.
    const std::string_view input = "[tag x=]\n[lytween id=1 param=left msec=10]\n[&nosuch]\nbgm 01\n"sv;
    const std::vector<std::string> sjis = {
        "\x95s\x90\xB3\x82\xC8\x83^\x83O\x82\xC5\x82\xB7\x81\x42", // 不正なタグです。
        // [ERROR] タグ lytween の必須パラメータ from が見つかりません。このタグは無視されます。
        "[ERROR] \x83^\x83O lytween \x82\xCC\x95K\x90{\x83p\x83\x89\x83\x81\x81[\x83^ from \x82\xAA\x8C\xA9"
        "\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42\x82\xB1\x82\xCC\x83^\x83O\x82\xCD\x96\xB3"
        "\x8E\x8B\x82\xB3\x82\xEA\x82\xDC\x82\xB7\x81\x42",
    };
    const std::vector<std::string> utf8 = {
        "\xE4\xB8\x8D\xE6\xAD\xA3\xE3\x81\xAA\xE3\x82\xBF\xE3\x82\xB0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
        "[ERROR] \xE3\x82\xBF\xE3\x82\xB0 lytween \xE3\x81\xAE\xE5\xBF\x85\xE9\xA0\x88\xE3\x83\x91\xE3\x83"
        "\xA9\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF from \xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3"
        "\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xBF\xE3"
        "\x82\xB0\xE3\x81\xAF\xE7\x84\xA1\xE8\xA6\x96\xE3\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x99\xE3"
        "\x80\x82",
    };
    // SCOPED_TRACE prints the charset value with any failure inside the loop.
    for (int charset : {kSjis, kUtf8}) {
        SCOPED_TRACE(charset);
        // The input is plain ASCII, so only the message bytes differ between the two charsets.
        std::vector<CScriptBlock> blocks = test::ParseBlocks(input, charset, LineTags::kOn, {});
        // Every line gives exactly one error block and nothing else.
        ASSERT_EQ(blocks.size(), 4u);
        for (const CScriptBlock& block : blocks) {
            EXPECT_EQ(block.type, CScriptBlock::kError);
        }
        const std::vector<std::string>& expected = charset == kSjis ? sjis : utf8;
        EXPECT_EQ(blocks[0].command, expected[0]);
        // Compared byte for byte, so the quoted names lytween and from must appear unchanged
        // inside the converted message.
        EXPECT_EQ(blocks[1].command, expected[1]);
        // The other messages are whole texts in the charset too: each converts back to its CP932 bytes.
        EXPECT_EQ(charset == kSjis ? blocks[2].command : FromUtf8(blocks[2].command, kSjis),
                  kMsgUnknownDirective);
        EXPECT_EQ(charset == kSjis ? blocks[3].command : FromUtf8(blocks[3].command, kSjis), kMsgNoTagIni);
    }
}

TEST(ParserTest, RequiredTableMatchesTheLanguage) {
    // Names come back in table order, not sorted.
    EXPECT_EQ(CVdsParser::RequiredParameters("lytween"),
              (std::vector<std::string_view>{"id", "from", "to", "msec", "param"}));
    EXPECT_EQ(CVdsParser::RequiredParameters("setonrollout"), (std::vector<std::string_view>{"id"}));
    // An unknown tag gives an empty list. Lookup is case-sensitive: LYC gets nothing, while
    // RequiredParameterMissing shows lyc requires file.
    EXPECT_TRUE(CVdsParser::RequiredParameters("l").empty());
    EXPECT_TRUE(CVdsParser::RequiredParameters("LYC").empty());
}

} // namespace
} // namespace vordane
