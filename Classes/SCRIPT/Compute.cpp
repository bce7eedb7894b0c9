/*
 * Evaluates script expressions against the inherited variable table. Evaluate cuts the text at its
 * first NUL, then EvaluateLevel scans it into the shared items_ stack: literals and variable
 * references become value items, and operators become op items. Each "(" recurses with a new base,
 * so nested levels stack above their parent. Every level is reduced in place by Reduce to one
 * value before its caller continues, so the "(" branch and ScanName find that value at the
 * sub-level's base. items_ is cleared before and after every evaluation.
 */
#include "SCRIPT/Compute.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Numbers.h"

#include <cstring>
#include <limits>

namespace vordane {
namespace {

// Blanks separate tokens and end names. Other control bytes are not blanks, so ScanName takes them
// as part of a name.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A plain ASCII range test, so bytes of multi-byte characters never match.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Hex scanning stops at the first other byte. For example, "0x1g" reads 0x1 and then the name "g",
// which EvaluateLevel rejects because it directly follows a value.
bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Integer arithmetic wraps like the 32-bit machine the scripts were written for.
int32_t Wrap(uint32_t v) {
    // The cast is modular, so for example 0x80000000u becomes INT32_MIN.
    return static_cast<int32_t>(v);
}

} // namespace

// The bytes come out in ascending order.
std::vector<uint8_t> CCompute::Quotes() const {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < quotes_.size(); ++i) {
        if (quotes_.test(i)) {
            out.push_back(static_cast<uint8_t>(i));
        }
    }
    return out;
}

// An invalid expression and a valid one whose result is empty text give the same return here;
// Evaluate tells them apart.
std::string CCompute::Compute(std::string_view expression) {
    CVariant result;
    if (!Evaluate(expression, result)) {
        return std::string();
    }
    return result.GetString();
}

bool CCompute::Evaluate(std::string_view expression, CVariant& result) {
    // An embedded NUL ends the expression, as it ends a C string.
    const char* begin = expression.data();
    const void* nul = std::memchr(begin, '\0', expression.size());
    const char* end = nul ? static_cast<const char*>(nul) : begin + expression.size();

    // Level 0 must start at base 0, so that its single result ends up at front().
    items_.clear();
    const char* p = begin;
    // `p` advances through the text. Because a ")" at level 0 ends the scan, "1) 2" evaluates to 1
    // and the rest is never read.
    bool ok = EvaluateLevel(p, end, 0);
    if (ok) {
        // A successful Reduce left exactly one value at index 0. It is copied out before the stack
        // is cleared.
        result = items_.front().Value();
    }
    // The stack is also cleared on failure, so no table references stay behind between calls.
    items_.clear();
    return ok;
}

// Two-byte operators are tried first so that "<=" is not read as "<" then "=". A lone "=", "!",
// "&" or "|" is not an operator: it returns kValue with length 0, so "a=1" scans as a single name.
// The caller must ensure p < end.
CCompute::Op CCompute::MatchOperator(const char* p, const char* end, size_t& length) {
    length = 2;
    if (end - p >= 2) {
        char a = p[0];
        char b = p[1];
        if (a == '&' && b == '&') {
            return kAnd;
        }
        if (a == '|' && b == '|') {
            return kOr;
        }
        if (b == '=') {
            switch (a) {
            case '=':
                return kEq;
            case '!':
                return kNe;
            case '<':
                return kLessEq;
            case '>':
                return kGreaterEq;
            default:
                break;
            }
        }
    }
    length = 1;
    switch (*p) {
    case '*':
        return kMul;
    case '/':
        return kDiv;
    case '%':
        return kMod;
    case '+':
        return kAdd;
    case '-':
        return kSub;
    case '<':
        return kLess;
    case '>':
        return kGreater;
    default:
        length = 0;
        return kValue;
    }
}

// Appends a value of the level that starts at `base`; a value directly after a value is invalid.
bool CCompute::PushValue(size_t base, Item item) {
    // Only the newest item is checked, and only above `base`, so a level never looks at its
    // parent's items. For example, "1 2" fails here.
    if (items_.size() > base && items_.back().op == kValue) {
        return false;
    }
    items_.push_back(std::move(item));
    return true;
}

// Scans one (sub)expression up to its closing ")" or the end of the text and reduces it to the one item
// left at the level's base. At the top level a ")" ends the whole expression.
bool CCompute::EvaluateLevel(const char*& p, const char* end, int depth) {
    // Everything at or above this index belongs to this level; Reduce collapses it to one item.
    const size_t base = items_.size();
    while (p < end) {
        const char c = *p;
        if (IsBlank(c)) {
            ++p;
            continue;
        }
        // At a nested level this returns to the caller with `p` past the ")". A missing ")" just
        // ends at the end of the text, so "(1+2" is accepted.
        if (c == ')') {
            ++p;
            break;
        }
        if (IsDigit(c)) {
            int32_t value;
            if (c == '0' && end - p >= 2 && (p[1] == 'x' || p[1] == 'X')) {
                p += 2;
                const char* digits = p;
                while (p < end && IsHexDigit(*p)) {
                    ++p;
                }
                value = StrtolWin32(std::string_view(digits, static_cast<size_t>(p - digits)), 16);
            } else {
                const char* digits = p;
                while (p < end && IsDigit(*p)) {
                    ++p;
                }
                value = StrtolWin32(std::string_view(digits, static_cast<size_t>(p - digits)), 10);
            }
            // An operator that opens the level or follows another operator is the literal's sign.
            const size_t n = items_.size();
            // Sign case, for example "3*-5": the items are [3, *, -], the last is "-" and the one
            // before is an operator, so "-" is popped and -5 is pushed. In "3-5" the item before
            // "-" is a value, so "-" stays binary. Only literals take a sign: "-a" reaches Reduce
            // with "-" at the base and fails there.
            if (n > base && items_[n - 1].op != kValue && (n - 1 == base || items_[n - 2].op != kValue)) {
                if (items_[n - 1].op == kSub) {
                    value = -value; // the literal saturated at INT32_MAX, so this cannot overflow
                } else if (items_[n - 1].op != kAdd) {
                    return false;
                }
                items_.pop_back();
            }
            Item item;
            item.own.SetInteger(value);
            if (!PushValue(base, std::move(item))) {
                return false;
            }
            continue;
        }
        // The literal closes at any quote byte, not only the one that opened it. Characters are
        // stepped with CharLen, so a trailing byte equal to a quote byte does not close it.
        if (IsQuote(static_cast<uint8_t>(c))) {
            ++p;
            const char* text = p;
            while (p < end && !IsQuote(static_cast<uint8_t>(*p))) {
                if (*p == '\\') {
                    // The backslash stays in the text and protects the character after it; a final
                    // backslash leaves the literal unclosed.
                    if (end - p < 2) {
                        p = end;
                        break;
                    }
                    p += 1 + CharLen(p + 1, end, charset_);
                    continue;
                }
                p += CharLen(p, end, charset_);
            }
            // Whatever came before still gets reduced. `1+"abc` leaves [1, +] and `"abc` leaves
            // nothing, and both fail in Reduce.
            if (p >= end) {
                break; // unclosed: the literal is dropped
            }
            Item item;
            item.own.SetString(std::string(text, static_cast<size_t>(p - text)));
            ++p;
            if (!PushValue(base, std::move(item))) {
                return false;
            }
            continue;
        }
        size_t length;
        Op op = MatchOperator(p, end, length);
        // Operators are pushed unchecked; Reduce rejects those that lack a value on either side.
        if (op != kValue) {
            Item item;
            item.op = op;
            items_.push_back(std::move(item));
            p += length;
            continue;
        }
        // A "(" right after a value is rejected only once its contents are evaluated, so "2(3)"
        // fails after scanning "3)".
        if (c == '(') {
            ++p;
            if (depth >= kMaxDepth) {
                return false;
            }
            const size_t sub = items_.size();
            if (!EvaluateLevel(p, end, depth + 1)) {
                return false;
            }
            if (sub > base && items_[sub - 1].op == kValue) {
                return false;
            }
            continue;
        }
        // A name that directly follows a value or another name is invalid, for example "1 a" or "a
        // b". A "(" right after a name is taken by ScanName as a computed part.
        if (!ScanName(p, end, depth)) {
            return false;
        }
        const size_t n = items_.size();
        if (n - 1 > base && items_[n - 2].op == kValue) {
            return false;
        }
    }
    return Reduce(base);
}

// Scans a name (with computed parts), looks it up, creates it as 0 when absent and pushes a reference.
bool CCompute::ScanName(const char*& p, const char* end, int depth) {
    // `run` marks the start of the current plain stretch of the name, and `built` collects the
    // stretches and computed parts.
    const char* run = p;
    std::string built;
    bool computed = false;
    size_t length;
    while (p < end) {
        const char c = *p;
        // Any operator byte ends the name, so "a-b" is a subtraction of two names. A quote inside
        // a name makes the expression invalid.
        if (IsBlank(c) || c == ')' || MatchOperator(p, end, length) != kValue) {
            break;
        }
        if (IsQuote(static_cast<uint8_t>(c))) {
            return false;
        }
        // A computed part is evaluated and its text spliced in. For example, "x(1+1)" looks up
        // "x2". A name never starts here with "(", because EvaluateLevel takes that as a
        // parenthesis.
        if (c == '(') {
            built.append(run, p);
            computed = true;
            ++p;
            if (depth >= kMaxDepth) {
                return false;
            }
            const size_t sub = items_.size();
            if (!EvaluateLevel(p, end, depth + 1)) {
                return false;
            }
            // After a successful EvaluateLevel the sub-level's one value sits at `sub`. It is
            // consumed here and dropped from the stack.
            built += items_[sub].Value().GetString();
            items_.resize(sub);
            if (built.size() > kMaxTextBytes) {
                return false;
            }
            run = p;
            continue;
        }
        // Multi-byte characters are stepped whole, so their trailing bytes are never tested as
        // blanks, ")" or operators.
        p += CharLen(p, end, charset_);
    }
    std::string_view name;
    if (computed) {
        built.append(run, p);
        name = built;
    } else {
        name = std::string_view(run, static_cast<size_t>(p - run));
    }
    Item item;
    // Reading a name has a side effect: an unknown name is created in the table with value 0. If
    // it still cannot be found afterwards, a temporary 0 stands in for it.
    item.ref = Find(name);
    if (!item.ref) {
        SetInteger(name, 0);
        item.ref = Find(name);
        if (!item.ref) {
            item.own.SetInteger(0);
        }
    }
    items_.push_back(std::move(item));
    return true;
}

// Reduces the items of one level by precedence, highest first, each level left to right.
bool CCompute::Reduce(size_t base) {
    // Indexed by Op, so it must follow the enum order: 1 is * / %, 2 is + -, 3 is the four
    // orderings, 4 is == !=, 5 is &&, 6 is ||.
    static constexpr int kLevel[] = {0, 1, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4, 5, 6};
    for (int level = 1; level <= 6; ++level) {
        size_t w = base;
        const size_t n = items_.size();
        // Compaction with write index `w` and read index `r`. An operator at this level combines
        // the already-compacted left value at w-1 with the value at r+1, which makes operators
        // left-associative. For example, at level 2, [8, -, 3, -, 2] gives 5 at w-1 and then 3.
        for (size_t r = base; r < n;) {
            Item& item = items_[r];
            if (item.op == kValue || kLevel[item.op] != level) {
                if (w != r) {
                    items_[w] = std::move(item);
                }
                ++w;
                ++r;
                continue;
            }
            // This rejects an operator with no value on its left (at the base or after another
            // operator), or with no value on its right, as in "1+*2".
            if (w == base || items_[w - 1].op != kValue || r + 1 >= n || items_[r + 1].op != kValue) {
                return false;
            }
            // `a` may alias items_[w-1], so the result goes into a separate variant before it
            // overwrites that item.
            const CVariant& a = items_[w - 1].Value();
            const CVariant& b = items_[r + 1].Value();
            CVariant result;
            switch (item.op) {
            case kMul:
                // The multiplication wraps in 32 bits: for example, 65536*65536 gives 0.
                result.SetInteger(
                    Wrap(static_cast<uint32_t>(a.GetInteger()) * static_cast<uint32_t>(b.GetInteger())));
                break;
            case kDiv:
            case kMod: {
                // Division by 0 gives 0, and INT32_MIN / -1 wraps to INT32_MIN, instead of a trap.
                const int32_t x = a.GetInteger();
                const int32_t y = b.GetInteger();
                int32_t v = 0;
                if (y == -1) {
                    v = item.op == kDiv ? Wrap(0u - static_cast<uint32_t>(x)) : 0;
                } else if (y != 0) {
                    // Other quotients truncate toward zero: -7/2 is -3 and -7%2 is -1.
                    v = item.op == kDiv ? x / y : x % y;
                }
                result.SetInteger(v);
                break;
            }
            case kAdd:
                // When either operand is not numeric, as judged by CVariant::IsNumeric, the texts
                // of both are concatenated instead.
                if (a.IsNumeric() && b.IsNumeric()) {
                    result.SetInteger(
                        Wrap(static_cast<uint32_t>(a.GetInteger()) + static_cast<uint32_t>(b.GetInteger())));
                } else {
                    // A text longer than the limit is not made: the expression is invalid.
                    if (a.GetString().size() + b.GetString().size() > kMaxTextBytes) {
                        return false;
                    }
                    std::string text;
                    text.reserve(a.GetString().size() + b.GetString().size());
                    text += a.GetString();
                    text += b.GetString();
                    result.SetString(std::move(text));
                }
                break;
            case kSub:
                result.SetInteger(
                    Wrap(static_cast<uint32_t>(a.GetInteger()) - static_cast<uint32_t>(b.GetInteger())));
                break;
            case kLess:
                // The orderings always compare as integers via GetInteger, even for string
                // operands.
                result.SetInteger(a.GetInteger() < b.GetInteger());
                break;
            case kGreater:
                result.SetInteger(a.GetInteger() > b.GetInteger());
                break;
            case kLessEq:
                result.SetInteger(a.GetInteger() <= b.GetInteger());
                break;
            case kGreaterEq:
                result.SetInteger(a.GetInteger() >= b.GetInteger());
                break;
            case kEq:
            case kNe: {
                // Integers are compared only when neither side is a string; otherwise the texts
                // are compared.
                bool equal = !a.IsString() && !b.IsString() ? a.GetInteger() == b.GetInteger()
                                                            : a.GetString() == b.GetString();
                result.SetInteger(equal == (item.op == kEq));
                break;
            }
            case kAnd:
                // Both operands have already been evaluated, so nothing short-circuits: names on
                // either side have been looked up or created.
                result.SetInteger(a.GetInteger() != 0 && b.GetInteger() != 0);
                break;
            case kOr:
                result.SetInteger(a.GetInteger() != 0 || b.GetInteger() != 0);
                break;
            case kValue:
                break;
            }
            Item& left = items_[w - 1];
            // `ref` is cleared so that Value() returns the new `own` rather than the variable.
            left.ref = nullptr;
            left.own = std::move(result);
            r += 2;
        }
        // This drops the consumed tail; the compacted items are kept for the next level.
        items_.resize(w);
    }
    // An empty level such as "()" or a leftover operator fails here.
    return items_.size() == base + 1 && items_[base].op == kValue;
}

} // namespace vordane
