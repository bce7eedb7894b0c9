#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vordane {

// The longest text a script operation makes (a concatenation, a computed name, a var tag operation);
// an operation whose result would be longer makes none.
inline constexpr size_t kMaxTextBytes = 64u << 20;

// A script value: a 32-bit integer or a text, with the other representation computed on first use and
// kept until the value changes.
class CVariant {
public:
    CVariant() = default;
    explicit CVariant(int32_t n) : number_(n) {}
    explicit CVariant(std::string text) : isString_(true), text_(std::move(text)) {}
    virtual ~CVariant() = default;
    CVariant(const CVariant&) = default;
    CVariant(CVariant&&) noexcept = default;
    CVariant& operator=(const CVariant&) = default;
    CVariant& operator=(CVariant&&) noexcept = default;

    // The text; an integer is formatted with "%d".
    virtual const std::string& GetString() const;
    // The integer; a text is read like the 32-bit C `strtoul` (base 16 after "0x"), so "-5" is -5.
    virtual int32_t GetInteger() const;
    virtual void SetString(std::string text);
    virtual void SetInteger(int32_t n);
    virtual bool IsString() const { return isString_; }
    // Integers always; texts that are all hex digits after "0x", or all decimal digits after one
    // optional "-" (so "" and "-" count).
    virtual bool IsNumeric() const;

private:
    bool isString_ = false;
    mutable bool cached_ = false;
    mutable std::string text_;
    mutable int32_t number_ = 0;
};

// The conversions of a text, shared with callers that hold a text but no variant.
int32_t TextToInteger(std::string_view text);
bool IsNumericText(std::string_view text);

} // namespace vordane
