/*
 * Checks that CompareChildNames and its functor form CChildNameLess give a usable key order for
 * child names. One test proves the strict-weak-ordering laws over a fixed pool of awkward
 * spellings. One pins concrete sort results. One shows that spellings the comparator treats as
 * equivalent share one map slot. One round-trips a few hundred random names through a std::map.
 */
#include "DISPLAY/DisplayObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

// Each spelling probes one edge: leading zeros, signs without digits, digit runs beyond int32, a
// leading space, digits followed by letters, bytes above 0x7f and a lone NUL byte. The NUL needs
// the length argument, because constructing from a bare "\0" would yield an empty string.
std::vector<std::string> NamePool() {
    std::vector<std::string> pool = {"",
                                     "-",
                                     "0",
                                     "00",
                                     "-0",
                                     "1",
                                     "01",
                                     "2",
                                     "10",
                                     "9",
                                     "-5",
                                     "-1",
                                     "1a",
                                     "-x",
                                     "#3",
                                     " 2",
                                     "abc",
                                     "bg",
                                     "chara",
                                     "_x",
                                     "Z",
                                     "a.b",
                                     "2147483647",
                                     "99999999999",
                                     "-2147483648",
                                     "-99999999999",
                                     "\x82\xa0",
                                     "\x95\x5c",
                                     "\xe3\x81\x82",
                                     "\xff",
                                     std::string("\0", 1),
                                     "9a",
                                     "10b",
                                     "+1"};
    return pool;
}

// With 34 names this walks 39304 triples and checks irreflexivity, asymmetry and transitivity of
// the order. std::sort and std::map are undefined if any of these fail.
TEST(ChildNameTest, IsAStrictWeakOrdering) {
    auto pool = NamePool();
    auto equiv = [](const std::string& a, const std::string& b) {
        return !CompareChildNames(a, b) && !CompareChildNames(b, a);
    };
    for (const auto& a : pool) {
        EXPECT_FALSE(CompareChildNames(a, a)) << a;
        for (const auto& b : pool) {
            if (CompareChildNames(a, b)) {
                EXPECT_FALSE(CompareChildNames(b, a)) << a << " " << b;
            }
            for (const auto& c : pool) {
                if (CompareChildNames(a, b) && CompareChildNames(b, c)) {
                    EXPECT_TRUE(CompareChildNames(a, c)) << a << " " << b << " " << c;
                }
                // Transitivity of equivalence is checked separately, because it is what makes
                // equivalent spellings form clean classes rather than overlapping ones.
                if (equiv(a, b) && equiv(b, c)) {
                    EXPECT_TRUE(equiv(a, c)) << a << " " << b << " " << c;
                }
            }
        }
    }
}

struct OrderRow {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> sorted;
};

TEST(ChildNameTest, OrderTable) {
    const OrderRow rows[] = {
        {"mixed", {"10", "9", "-5", "abc"}, {"-5", "9", "10", "abc"}},
        {"numeric", {"10", "2", "1"}, {"1", "2", "10"}},
        {"bytes", {"chara", "bg"}, {"bg", "chara"}},
        {"negative", {"0", "-1"}, {"-1", "0"}},
        {"numbers before other names", {"1a", "2", "10"}, {"2", "10", "1a"}},
        {"lead bytes after letters", {"\x82\xa0", "z"}, {"z", "\x82\xa0"}},
    };
    for (const auto& row : rows) {
        auto names = row.input;
        // The row table gives concrete examples: -5, 9, 10 sort by value, so "10" comes after "9".
        // Numeric names precede "1a", which is not a pure number.
        std::sort(names.begin(), names.end(), CompareChildNames);
        EXPECT_EQ(names, row.sorted) << row.name;
    }
}

TEST(ChildNameTest, EquivalentSpellingsAreOneChild) {
    // Under this comparator, keys that are merely equivalent collapse. Writing "2147483647" after
    // "99999999999" overwrites value 1 rather than adding a second entry.
    std::map<std::string, int, CChildNameLess> children;
    children["99999999999"] = 1;
    children["2147483647"] = 2;
    EXPECT_EQ(children.size(), 1u);
    children["1"] = 3;
    EXPECT_EQ(children.count("01"), 1u);
    // At most three keys exist after this line, so each later count of 1 comes from an equivalence
    // match, not from byte equality.
    children[""] = 4;
    EXPECT_EQ(children.count("-0"), 1u);
    EXPECT_EQ(children.count("00"), 1u);
    EXPECT_EQ(children.count("-"), 1u);
}

TEST(ChildNameTest, MapRoundTripOfRandomNames) {
    std::mt19937 rng(1234);
    // The explicit length 16 keeps the two high bytes at the end of the literal as part of the
    // alphabet.
    const std::string alphabet = std::string("0123456789-ab.\x82\xff", 16);
    std::map<std::string, int, CChildNameLess> children;
    std::vector<std::string> names;
    // The fixed seed makes the sequence repeatable. Lengths 0 to 6 allow the empty name, and
    // equivalent spellings simply overwrite an earlier entry.
    for (int i = 0; i < 500; ++i) {
        std::string name;
        int length = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int k = 0; k < length; ++k) {
            name += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
        }
        names.push_back(name);
        children[name] = i;
    }
    for (const auto& name : names) {
        EXPECT_EQ(children.count(name), 1u) << name;
    }
    // The std::next guard stops before the last element, so only adjacent pairs are compared and
    // end is never dereferenced.
    for (auto it = children.begin(); it != children.end() && std::next(it) != children.end(); ++it) {
        EXPECT_TRUE(CompareChildNames(it->first, std::next(it)->first));
    }
    size_t erased = 0;
    for (const auto& name : names) {
        // An equivalent spelling that was already erased returns 0, so erased may be well under
        // 500. The empty-map check shows every stored key was reachable from some spelling.
        erased += children.erase(name);
    }
    EXPECT_TRUE(children.empty());
    EXPECT_GT(erased, 0u);
}

} // namespace
} // namespace vordane
