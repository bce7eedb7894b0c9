/*
 * Converts script values between 32-bit integers and texts. A variant keeps the representation
 * last set and fills in the other lazily through its mutable fields, with cached_ marking the
 * derived form as current until the next SetString or SetInteger clears it.
 */
#include "SCRIPT/Variant.h"

#include "RESOURCE/Numbers.h"

#include <charconv>

namespace vordane {
namespace {

bool HasHexPrefix(std::string_view text) {
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

int32_t TextToInteger(std::string_view text) {
    // The base is chosen by prefix: "0x1A" is read in base 16 and "26" in base 10, and the result
    // is cast to int32_t.
    return static_cast<int32_t>(StrtoulWin32(text, HasHexPrefix(text) ? 16 : 10));
}

bool IsNumericText(std::string_view text) {
    if (HasHexPrefix(text)) {
        for (size_t i = 2; i < text.size(); ++i) {
            if (!IsHexDigit(text[i])) {
                return false;
            }
        }
        return true;
    }
    // One leading minus is allowed only in the decimal form; an empty text and a lone "-" skip the
    // loop and count as numeric.
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
    }
    return true;
}

const std::string& CVariant::GetString() const {
    if (!isString_ && !cached_) {
        // Sixteen bytes hold any int32_t in decimal, since -2147483648 takes eleven characters.
        char buffer[16];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, number_);
        text_.assign(buffer, result.ptr);
        cached_ = true;
    }
    return text_;
}

int32_t CVariant::GetInteger() const {
    if (isString_ && !cached_) {
        number_ = TextToInteger(text_);
        cached_ = true;
    }
    return number_;
}

void CVariant::SetString(std::string text) {
    text_ = std::move(text);
    isString_ = true;
    // Clearing cached_ makes the next GetInteger parse the new text again instead of returning the
    // old number.
    cached_ = false;
}

void CVariant::SetInteger(int32_t n) {
    number_ = n;
    isString_ = false;
    cached_ = false;
}

bool CVariant::IsNumeric() const {
    return !isString_ || IsNumericText(text_);
}

} // namespace vordane
