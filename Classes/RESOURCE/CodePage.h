#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vordane {

// The four Japanese encodings that scripts can convert between.
enum class Encoding { ShiftJis, EucJp, Jis, Utf8 };

// "sjis", "euc", "jis", "utf8" -> Encoding (the var tag's from/to names); nullopt otherwise.
std::optional<Encoding> EncodingFromName(std::string_view name);

// Whole-string conversion. Shift_JIS and EUC-JP go to and from UTF-8 through UTF-16 with the CP932
// and EUC-JP tables; Shift_JIS, EUC-JP and ISO-2022-JP convert among themselves by JIS X 0208
// row/cell arithmetic; ISO-2022-JP reaches UTF-8 through EUC-JP. What cannot be converted becomes
// "?", private-use characters (U+E000-U+F8FF) are dropped on output, and a character cut off by the
// end of the input is dropped. `from == to` returns the input unchanged.
std::string ConvertEncoding(std::string_view input, Encoding from, Encoding to);

// Edge conversions between the script charset (kCharsetShiftJis, kCharsetEucJp or kCharsetUtf8) and
// UTF-8, for titles, logs, file names and JSON output. `replacement` stands for what cannot be
// converted, a character cut off by the end included (default "?"; tools pass "\xEF\xBF\xBD" for
// U+FFFD). For kCharsetUtf8, valid UTF-8 is copied and invalid sequences are replaced.
std::string ToUtf8(std::string_view bytes, int charset, std::string_view replacement = "?");
std::string FromUtf8(std::string_view utf8, int charset, std::string_view replacement = "?");

// An engine message, written in CP932, in the script charset `charset`, so that it can share one line
// with script text (a file name, a tag name) before the line goes to the log.
std::string MessageInCharset(std::string_view cp932, int charset);

// One character of CP932 (a single byte, or lead byte * 256 + trail byte) to its UTF-16 unit, for
// glyph lookup; nullopt when the code is not a character or has no mapping.
std::optional<char16_t> DecodeCp932Char(uint16_t code);
// The first UTF-16 unit of the one UTF-8 character `utf8` holds, read strictly, for glyph lookup; nullopt
// when the bytes are not exactly one valid character (invalid, cut short, or followed by more).
std::optional<char16_t> DecodeUtf8Char(std::string_view utf8);

// UTF-16 level converters, with the same "?" rules as ConvertEncoding.
std::u16string Cp932ToUtf16(std::string_view bytes);
std::u16string EucJpToUtf16(std::string_view bytes);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToCp932(std::u16string_view text);
std::string Utf16ToEucJp(std::u16string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace vordane
