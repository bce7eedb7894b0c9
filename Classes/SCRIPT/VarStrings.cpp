/*
 * Implements the byte-string helpers of the var tag: splitting, substrings, URL and Base64 coding,
 * an HMAC-SHA1 digest through OpenSSL, and date formatting. The helpers that scan text go
 * character by character through CharLen, so a multi-byte character is copied whole and a pattern
 * is matched only where a character starts. Explode always scans as Shift_JIS, while
 * FormatFileTime takes the charset from its caller. ContainsAligned and ReplaceAligned serve
 * FormatFileTime, which decides for each field between the two-letter and the one-letter
 * placeholder before replacing.
 */
#include "SCRIPT/VarStrings.h"

#include "RESOURCE/CharSet.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>

namespace vordane {
namespace {

// Returns the value of one hex digit in either case, or -1, which UrlDecode takes as not a digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Whether `pattern` occurs at a character start of `text`.
bool ContainsAligned(const std::string& text, std::string_view pattern, int kind) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // Stepping by whole characters means a trail byte that matches the pattern's first byte
        // never starts a match.
        if (std::string_view(p, static_cast<size_t>(end - p)).starts_with(pattern)) {
            return true;
        }
        p += CharLen(p, end, kind);
    }
    return false;
}

// Replaces matches left to right without overlap: with the pattern yy, the text yyy becomes the
// value followed by y. A match skips the whole pattern, and other text is copied one character at
// a time.
std::string ReplaceAligned(const std::string& text, std::string_view pattern, std::string_view value,
                           int kind) {
    std::string out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (std::string_view(p, static_cast<size_t>(end - p)).starts_with(pattern)) {
            out += value;
            p += pattern.size();
            continue;
        }
        size_t len = CharLen(p, end, kind);
        out.append(p, len);
        p += len;
    }
    return out;
}

// "%d", or "%02d" with `twoDigits`.
std::string Decimal(int32_t v, bool twoDigits) {
    // Sixteen bytes hold any 32-bit value printed as %d, sign included.
    char buffer[16];
    if (twoDigits) {
        std::snprintf(buffer, sizeof buffer, "%02d", v);
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", v);
    }
    return buffer;
}

} // namespace

std::optional<std::vector<std::string>> Explode(std::string_view source, std::string_view delimiter,
                                                std::string_view escape) {
    std::vector<std::string> elements(1);
    const char* p = source.data();
    const char* end = p + source.size();
    while (p < end) {
        if (escape.find(*p) != std::string_view::npos) {
            ++p; // the escape byte is dropped; one at the very end is dropped alone
            size_t len = CharLen(p, end, kCharsetShiftJis);
            elements.back().append(p, len);
            p += len;
            continue;
        }
        if (!delimiter.empty() && std::string_view(p, static_cast<size_t>(end - p)).starts_with(delimiter)) {
            // The check runs before each new element, so the result holds at most
            // kMaxArrayElements elements.
            if (elements.size() >= kMaxArrayElements) {
                return std::nullopt;
            }
            elements.emplace_back();
            p += delimiter.size();
            continue;
        }
        size_t len = CharLen(p, end, kCharsetShiftJis);
        elements.back().append(p, len);
        p += len;
    }
    return elements;
}

std::optional<std::string> Substr(std::string_view source, int32_t position, int32_t length) {
    // The sum is taken in 64 bits so a large position plus length cannot wrap. Example: for a
    // 5-byte source, position 3 with length 2 gives the last two bytes, while length 3 gives none.
    if (position < 0 || length < 0 ||
        static_cast<int64_t>(position) + static_cast<int64_t>(length) > static_cast<int64_t>(source.size())) {
        return std::nullopt;
    }
    return std::string(source.substr(static_cast<size_t>(position), static_cast<size_t>(length)));
}

std::string UrlEncode(std::string_view source) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(source.size());
    // A space becomes %20. UrlDecode turns both %20 and + back into a space.
    for (char c : source) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string UrlDecode(std::string_view source) {
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < source.size() && HexValue(source[i + 1]) >= 0 &&
                   HexValue(source[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(source[i + 1]) * 16 + HexValue(source[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Each full group of three bytes becomes four characters, taking six bits at a time from the
    // top.
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                           static_cast<uint8_t>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One or two leftover bytes are zero-padded. One byte M (0x4D) gives TQ==, and two leftover
    // bytes give three characters and one =.
    if (rest > 0) {
        uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
        if (rest == 2) {
            v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
        }
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string HmacSha1Base64(std::string_view message, std::string_view key) {
    // Keys under 20 bytes yield the empty text, as does a failing HMAC call. A SHA-1 digest is 20
    // bytes, so a result is 28 characters.
    if (key.size() < 20) {
        return std::string();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest, &length)) {
        return std::string();
    }
    return Base64Encode(std::string_view(reinterpret_cast<const char*>(digest), length));
}

std::string FormatFileTime(std::string_view format, const CLocalTime& time, int kind) {
    std::string text = format.empty() ? std::string("yyyy/MM/dd hh:mm:ss") : std::string(format);
    // The year is handled first. yyyy takes the full year; only when yyyy is absent is yy
    // replaced, by the year modulo 100 padded to two digits. A lone y is left as it is.
    if (ContainsAligned(text, "yyyy", kind)) {
        text = ReplaceAligned(text, "yyyy", Decimal(time.year, false), kind);
    } else {
        text = ReplaceAligned(text, "yy", Decimal(time.year % 100, true), kind);
    }
    const struct {
        const char* two;
        const char* one;
        int32_t value;
    } fields[] = {
        {"MM", "M", time.month},  {"dd", "d", time.day},    {"hh", "h", time.hour},
        {"mm", "m", time.minute}, {"ss", "s", time.second},
    };
    // Fields are handled one after another, and a placeholder already replaced is now digits, so a
    // later single-letter pass cannot hit it. Example: M/d with month 3 and day 7 gives 3/7, and
    // MM/d gives 03/7. If the two-letter form appears anywhere, single letters of that field stay
    // untouched.
    for (const auto& field : fields) {
        if (ContainsAligned(text, field.two, kind)) {
            text = ReplaceAligned(text, field.two, Decimal(field.value, true), kind);
        } else {
            text = ReplaceAligned(text, field.one, Decimal(field.value, false), kind);
        }
    }
    return text;
}

} // namespace vordane
