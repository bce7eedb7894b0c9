#pragma once

#include "SCRIPT/Variables.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vordane {

// The expression evaluator over a variable table: number and string literals, names (with computed
// parts), parentheses and the binary operators * / % + - < > <= >= == != && || in six precedence levels.
// An invalid expression evaluates to the empty text; nothing is reported.
class CCompute : public CVariables {
public:
    // Parentheses and computed name parts nest at most this deep; deeper expressions are invalid.
    static constexpr int kMaxDepth = 256;

    CCompute() = default;

    // The result's text, or the empty text when the expression is invalid.
    std::string Compute(std::string_view expression);
    // The result itself; false (and `result` untouched) when the expression is invalid.
    bool Evaluate(std::string_view expression, CVariant& result);

    // The bytes that open and close string literals.
    void InsertQuote(uint8_t byte) { quotes_.set(byte); }
    void ClearQuotes() { quotes_.reset(); }
    bool IsQuote(uint8_t byte) const { return quotes_.test(byte); }
    std::vector<uint8_t> Quotes() const;

    // The character-set kind used to step over multi-byte characters while scanning.
    int GetCharset() const { return charset_; }
    void SetCharset(int kind) { charset_ = kind; }

private:
    enum Op : uint8_t {
        kValue,
        kMul,
        kDiv,
        kMod,
        kAdd,
        kSub,
        kLess,
        kGreater,
        kLessEq,
        kGreaterEq,
        kEq,
        kNe,
        kAnd,
        kOr
    };

    // One token of a (sub)expression: an operator, or a value that is either a variable of the table
    // (`ref`) or a temporary held in place.
    struct Item {
        Op op = kValue;
        const CVariant* ref = nullptr;
        CVariant own;
        const CVariant& Value() const { return ref ? *ref : own; }
    };

    static Op MatchOperator(const char* p, const char* end, size_t& length);
    bool EvaluateLevel(const char*& p, const char* end, int depth);
    bool ScanName(const char*& p, const char* end, int depth);
    bool PushValue(size_t base, Item item);
    bool Reduce(size_t base);

    std::bitset<256> quotes_;
    int charset_ = 0;
    // Every item of the expression being evaluated; nested levels stack on top of their parent's.
    std::vector<Item> items_;
};

} // namespace vordane
