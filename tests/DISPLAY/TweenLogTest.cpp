/*
 * Table-driven test of how a tween tag's parameters become run counts and a log entry. Each row
 * gives the tag's own parameters; the test adds id, param and msec, checks the repeat and yoyo
 * that ReadTweenRuns returns, and then checks TweenLogEntry. A row with no logged value expects
 * the tag itself back, and any other row expects an lyprop tag holding the final value.
 */
#include "DISPLAY/TweenLog.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vordane {
namespace {

using Params = std::map<std::string, std::string>;

struct Row {
    const char* name;
    Params tag;         // the tween tag's parameters (id and param are added)
    const char* logged; // nullptr: the tag itself is logged; otherwise the lyprop value
    int32_t repeat;     // the runs the tag sets up
    // The rows show which end is logged: a yoyo of 1, 3, -3 logs the from value and 2 or -2 logs
    // the to value.
    int32_t yoyo;
};

// A count of -1 keeps the tag as its own entry, and RepeatLeadingSpaces shows that "  -1x" is also
// read as -1.
const Row kRows[] = {
    {"Plain", {{"from", "0"}, {"to", "100"}}, "100", 0, 0},
    {"AbsentToIsZero", {{"from", "30"}}, "0", 0, 0},
    {"ValueKeepsItsSpelling", {{"to", "0150"}}, "0150", 0, 0},
    {"YoyoOneEndsAtFrom", {{"from", "30"}, {"to", "100"}, {"yoyo", "1"}}, "30", 0, 1},
    {"YoyoOneAbsentFromIsZero", {{"to", "100"}, {"yoyo", "1"}}, "0", 0, 1},
    {"YoyoTwoEndsAtTo", {{"from", "30"}, {"to", "100"}, {"yoyo", "2"}}, "100", 0, 2},
    {"YoyoThree", {{"from", "30"}, {"to", "100"}, {"yoyo", "3"}}, "30", 0, 3},
    {"RepeatTwo", {{"from", "30"}, {"to", "100"}, {"repeat", "2"}}, "100", 2, 0},
    {"RepeatEndless", {{"from", "30"}, {"to", "100"}, {"repeat", "-1"}}, nullptr, -1, 0},
    {"YoyoEndless", {{"from", "30"}, {"to", "100"}, {"yoyo", "-1"}}, nullptr, 0, -1},
    // yoyo is read only when repeat is absent.
    {"RepeatZeroHidesYoyo", {{"from", "30"}, {"to", "100"}, {"repeat", "0"}, {"yoyo", "1"}}, "100", 0, 0},
    {"RepeatZeroHidesEndlessYoyo",
     {{"from", "30"}, {"to", "100"}, {"repeat", "0"}, {"yoyo", "-1"}},
     "100",
     0,
     0},
    {"RepeatTextHidesYoyo", {{"from", "30"}, {"to", "100"}, {"repeat", "abc"}, {"yoyo", "1"}}, "100", 0, 0},
    {"RepeatWithYoyoOne", {{"from", "30"}, {"to", "100"}, {"repeat", "1"}, {"yoyo", "1"}}, "100", 1, 0},
    // Counts below -1 run forever but are logged like finite tweens.
    {"RepeatMinusTwo", {{"from", "30"}, {"to", "100"}, {"repeat", "-2"}}, "100", -2, 0},
    {"YoyoMinusThree", {{"from", "30"}, {"to", "100"}, {"yoyo", "-3"}}, "30", 0, -3},
    {"YoyoMinusTwo", {{"from", "30"}, {"to", "100"}, {"yoyo", "-2"}}, "100", 0, -2},
    {"RepeatLeadingSpaces", {{"from", "30"}, {"to", "100"}, {"repeat", "  -1x"}}, nullptr, -1, 0},
};

class TweenLogTable : public testing::TestWithParam<Row> {};

TEST_P(TweenLogTable, Entry) {
    const Row& row = GetParam();
    CScriptBlock tag(CScriptBlock::kTag, 42, "lytween", row.tag);
    tag.parameters["id"] = "chara.face";
    tag.parameters["param"] = "xscale";
    tag.parameters["msec"] = "500";
    // The counts are checked apart from the entry, so a row can fail on the parsing alone.
    const TweenRuns runs = ReadTweenRuns(tag.parameters);
    EXPECT_EQ(runs.repeat, row.repeat);
    EXPECT_EQ(runs.yoyo, row.yoyo);
    const CScriptBlock entry = TweenLogEntry(tag);
    if (!row.logged) {
        EXPECT_EQ(entry, tag);
        return;
    }
    // The entry keeps the kind and 42, turns into lyprop, and holds only id and the param name set
    // to the logged text.
    EXPECT_EQ(entry,
              CScriptBlock(CScriptBlock::kTag, 42, "lyprop", {{"id", "chara.face"}, {"xscale", row.logged}}));
}

INSTANTIATE_TEST_SUITE_P(Rows, TweenLogTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace vordane
