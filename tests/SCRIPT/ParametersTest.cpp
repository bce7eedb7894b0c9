/*
 * Checks CParameters against std::map<std::string, std::string>. Each table row runs the same
 * assignments, index appends, emplaces and erases on both containers, and compares every return
 * value, count and size along the way. At the end it compares the full entry order, the lookups
 * and the conversion from a map. Two more tests cover list initialisation with a repeated key and
 * equality.
 */
#include "SCRIPT/Parameters.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vordane {
namespace {

using Map = std::map<std::string, std::string>;

// Copies the entries into a vector of pairs, so both containers compare in one EXPECT_EQ that
// checks order as well as content.
std::vector<std::pair<std::string, std::string>> Entries(const CParameters& parameters) {
    return {parameters.begin(), parameters.end()};
}

std::vector<std::pair<std::string, std::string>> Entries(const Map& map) {
    return {map.begin(), map.end()};
}

// Each row is a sequence of operations run on a CParameters and on a std::map alike: the two must end
// with the same entries in the same order, and every lookup along the way must agree.
struct Op {
    // kIndex appends value through operator[], so an empty value only inserts the key. kErase uses
    // the key alone.
    enum Kind { kAssign, kIndex, kEmplace, kErase } kind;
    std::string key;
    std::string value;
};

struct Row {
    const char* name;
    std::vector<Op> ops;
};

// On the map side, std::string comparison treats bytes as unsigned char, so in HighBytesAfterAscii
// the 0x81 and 0xA0 keys sort after z. In PrefixesAndEmptyKey the empty key comes first, then a,
// ab and abc.
const Row kRows[] = {
    {"AscendingKeys", {{Op::kAssign, "a", "1"}, {Op::kAssign, "b", "2"}, {Op::kAssign, "c", "3"}}},
    {"DescendingKeys", {{Op::kAssign, "top", "0"}, {Op::kAssign, "left", "5"}, {Op::kAssign, "id", "1"}}},
    {"HighBytesAfterAscii",
     {{Op::kAssign, "\x81\x40", "x"},
      {Op::kAssign, "z", "y"},
      {Op::kAssign, "\xA0", ""},
      {Op::kAssign, "A", "a"}}},
    {"PrefixesAndEmptyKey",
     {{Op::kAssign, "ab", "1"}, {Op::kAssign, "a", "2"}, {Op::kAssign, "", "3"}, {Op::kAssign, "abc", "4"}}},
    {"LaterAssignReplaces", {{Op::kAssign, "id", "1"}, {Op::kAssign, "file", "a"}, {Op::kAssign, "id", "2"}}},
    {"EmplaceKeepsFirst", {{Op::kEmplace, "id", "1"}, {Op::kEmplace, "id", "2"}, {Op::kEmplace, "a", "3"}}},
    {"IndexInsertsEmptyThenWrites",
     {{Op::kIndex, "script", ""}, {Op::kIndex, "a", "x"}, {Op::kIndex, "script", "body"}}},
    {"EraseMiddleAndAbsent",
     {{Op::kAssign, "a", "1"},
      {Op::kAssign, "b", "2"},
      {Op::kAssign, "c", "3"},
      {Op::kErase, "b", ""},
      {Op::kErase, "x", ""},
      {Op::kAssign, "b", "4"}}},
};

class ParametersTest : public testing::TestWithParam<Row> {};

TEST_P(ParametersTest, BehavesLikeAnOrderedMap) {
    CParameters parameters;
    Map map;
    for (const Op& op : GetParam().ops) {
        switch (op.kind) {
        case Op::kAssign:
            parameters.insert_or_assign(op.key, op.value);
            map.insert_or_assign(op.key, op.value);
            break;
        case Op::kIndex:
            parameters[op.key] += op.value;
            map[op.key] += op.value;
            break;
        case Op::kEmplace:
            // Emplace must return true only when the key was new, matching map.emplace's second;
            // EmplaceKeepsFirst leaves id at 1.
            EXPECT_EQ(parameters.Emplace(op.key, op.value), map.emplace(op.key, op.value).second) << op.key;
            break;
        case Op::kErase:
            EXPECT_EQ(parameters.erase(op.key), map.erase(op.key)) << op.key;
            break;
        }
        // Checked after every step, so a mismatch names the op's key instead of only showing up in
        // the final contents.
        EXPECT_EQ(parameters.count(op.key), map.count(op.key)) << op.key;
        EXPECT_EQ(parameters.size(), map.size());
    }
    EXPECT_EQ(Entries(parameters), Entries(map));
    for (const auto& [key, value] : map) {
        auto it = parameters.find(key);
        ASSERT_NE(it, parameters.end()) << key;
        EXPECT_EQ(it->second, value);
    }
    EXPECT_EQ(parameters.find("never"), parameters.end());
    // Builds a CParameters from the std::map and compares it with ==, checking that conversion
    // against the one built step by step.
    EXPECT_EQ(CParameters(map), parameters);
}

INSTANTIATE_TEST_SUITE_P(Rows, ParametersTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

TEST(ParametersTest, ListInitialisationKeepsTheFirstOfEqualKeysAsAMapDoes) {
    // The second id is dropped and id stays 1, as with std::map's initializer-list constructor.
    CParameters parameters{{"id", "1"}, {"file", "a"}, {"id", "2"}};
    Map map{{"id", "1"}, {"file", "a"}, {"id", "2"}};
    EXPECT_EQ(Entries(parameters), Entries(map));
}

TEST(ParametersTest, EqualityComparesKeysAndValues) {
    EXPECT_EQ(CParameters({{"a", "1"}, {"b", "2"}}), CParameters({{"b", "2"}, {"a", "1"}}));
    EXPECT_FALSE(CParameters({{"a", "1"}}) == CParameters({{"a", "2"}}));
    EXPECT_FALSE(CParameters({{"a", "1"}}) == CParameters({{"b", "1"}}));
    EXPECT_FALSE(CParameters({{"a", "1"}}) == CParameters());
}

} // namespace
} // namespace vordane
