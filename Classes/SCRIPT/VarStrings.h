#pragma once

#include "SCRIPT/VarTagHost.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// The byte-string operations of the `var` tag, free of the variable store.

// Arrays built or joined by one operation hold at most this many elements.
inline constexpr size_t kMaxArrayElements = 1048576;

// Splits `source` at every `delimiter`. A byte of `escape` is dropped and the character after it taken
// literally; a Shift_JIS lead byte takes its trail byte with it (in every game). An empty delimiter
// splits nothing. None when the result would exceed kMaxArrayElements.
std::optional<std::vector<std::string>> Explode(std::string_view source, std::string_view delimiter,
                                                std::string_view escape);

// `length` bytes of `source` from `position`; none unless 0 <= position, 0 <= length and
// position + length <= size.
std::optional<std::string> Substr(std::string_view source, int32_t position, int32_t length);

// Every byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case hex).
std::string UrlEncode(std::string_view source);
// "+" is a space, "%" with two hex digits the byte they give; any other "%" stays as it is.
std::string UrlDecode(std::string_view source);

// Standard Base64 with "=" padding.
std::string Base64Encode(std::string_view bytes);

// Base64 of HMAC-SHA1 of `message` under `key`; the empty text for keys shorter than 20 bytes.
std::string HmacSha1Base64(std::string_view message, std::string_view key);

// Replaces the date placeholders of `format` (default "yyyy/MM/dd hh:mm:ss" when empty) with the fields
// of `time`. Placeholders are found only at character starts of the charset `kind`.
std::string FormatFileTime(std::string_view format, const CLocalTime& time, int kind);

} // namespace vordane
