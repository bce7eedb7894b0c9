#include "DISPLAY/RuleMask.h"

#include "GRAPHICS/Surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace vordane {
namespace {

// The per-pixel rule written out independently: edges in 64 bits, k = 256 / (2 * vague) as a float,
// floor((hi - F) * k) in float, clamped to a byte.
int Reference(int level, int32_t progress, int32_t vague) {
    const int64_t lo = int64_t{progress} - vague;
    const int64_t hi = int64_t{progress} + vague;
    if (level <= lo) {
        return 255;
    }
    if (level >= hi) {
        return 0;
    }
    const float k = 256.0f / static_cast<float>(int64_t{2} * vague);
    const float v = std::floor(static_cast<float>(hi - level) * k);
    return v < 0.0f ? 0 : v > 255.0f ? 255 : static_cast<int>(v);
}

struct ValueRow {
    const char* name;
    int32_t progress;
    int32_t vague;
    int level;
    int value;
};

const ValueRow kValueRows[] = {
    // vague 32 at progress 127 (a 1000 ms rule transition at 500 ms).
    {"Vague32Black", 127, 32, 0, 255},
    {"Vague32At95", 127, 32, 95, 255},
    {"Vague32At96", 127, 32, 96, 252},
    {"Vague32At127", 127, 32, 127, 128},
    {"Vague32At158", 127, 32, 158, 4},
    {"Vague32At159", 127, 32, 159, 0},
    {"Vague32White", 127, 32, 255, 0},
    // Before the start and after the end of the transition.
    {"StartIsAllOld", -32, 32, 0, 0},
    {"EndIsAllNew", 287, 32, 255, 255},
    // vague 0: a hard edge at the progress, no division.
    {"HardEdgeAtProgress", 127, 0, 127, 255},
    {"HardEdgeAbove", 127, 0, 128, 0},
    // A negative vague puts the hard edge at progress + |vague|.
    {"NegativeVagueInside", 100, -10, 110, 255},
    {"NegativeVagueOutside", 100, -10, 111, 0},
    // A huge vague: float rounding would give 256 for the first level above lo; it is held at 255.
    {"HugeVagueDoesNotWrap", 9999999, 10000000, 0, 255},
    // Edges beyond the 32-bit range.
    {"MaxProgressMaxVague", INT32_MAX, INT32_MAX, 255, 255},
    {"MinProgressMaxVague", INT32_MIN, INT32_MAX, 0, 0},
    {"MinVague", 0, INT32_MIN, 0, 255},
};

class RuleMaskValueTable : public testing::TestWithParam<ValueRow> {};

TEST_P(RuleMaskValueTable, Value) {
    const ValueRow& row = GetParam();
    EXPECT_EQ(RuleMaskValue(row.level, row.progress, row.vague), row.value);
    EXPECT_EQ(Reference(row.level, row.progress, row.vague), row.value);
}

INSTANTIATE_TEST_SUITE_P(Rows, RuleMaskValueTable, testing::ValuesIn(kValueRows),
                         [](const testing::TestParamInfo<ValueRow>& info) { return info.param.name; });

std::shared_ptr<CSurface> Grey(int32_t width, int32_t height) {
    auto surface = std::make_shared<CSurface>();
    EXPECT_FALSE(surface->Init(width, height, kFormatGrey, 0));
    return surface;
}

// A 256 x 1 rule holding every level, so one mask row is the whole table.
std::shared_ptr<CSurface> EveryLevel() {
    auto rule = Grey(256, 1);
    rule->Lock();
    for (int x = 0; x < 256; ++x) {
        rule->GetRow(0)[x] = static_cast<uint8_t>(x);
    }
    rule->Unlock();
    return rule;
}

// Progress values from -vague to 255 + vague: every one for small vagues, a sample for large ones, and
// the ends and the middle of the level range always.
std::vector<int32_t> ProgressSweep(int32_t vague) {
    const int64_t from = -int64_t{vague};
    const int64_t to = 255 + int64_t{vague};
    std::vector<int64_t> values;
    const int64_t span = to - from;
    const int64_t step = span <= 2000 ? 1 : span / 2000;
    for (int64_t p = from; p <= to; p += step) {
        values.push_back(p);
    }
    for (int64_t p : {from, to, int64_t{-1}, int64_t{0}, int64_t{127}, int64_t{255}, int64_t{256}}) {
        values.push_back(p);
    }
    std::vector<int32_t> out;
    for (int64_t p : values) {
        out.push_back(static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX)));
    }
    return out;
}

TEST(RuleMaskTest, TableGivesTheBytesOfThePerPixelRule) {
    auto rule = EveryLevel();
    auto mask = Grey(256, 1);
    const int32_t vagues[] = {0,    1,        3,       7,  32,  48,        255,
                              1000, 10000000, 6556394, -1, -32, INT32_MAX, INT32_MIN};
    for (int32_t vague : vagues) {
        for (int32_t progress : ProgressSweep(vague)) {
            ASSERT_TRUE(ComputeRuleMask(*rule, *mask, progress, vague));
            const uint8_t* row = mask->GetRow(0);
            for (int level = 0; level < 256; ++level) {
                ASSERT_EQ(row[level], Reference(level, progress, vague))
                    << "vague " << vague << " progress " << progress << " level " << level;
            }
        }
    }
}

// Whatever the rounding, the mask never rises with the rule level: a value wrapped to 0 in the middle of
// the soft edge would break this.
TEST(RuleMaskTest, ValuesNeverRiseWithTheLevel) {
    const int32_t vagues[] = {1, 2, 32, 1000, 6556394, 10000000, 1 << 30, INT32_MAX};
    for (int32_t vague : vagues) {
        for (int32_t progress : ProgressSweep(vague)) {
            const std::array<uint8_t, 256> table = RuleMaskTable(progress, vague);
            for (int level = 1; level < 256; ++level) {
                ASSERT_LE(table[level], table[level - 1])
                    << "vague " << vague << " progress " << progress << " level " << level;
            }
        }
    }
}

TEST(RuleMaskTest, EveryMaskPixelFollowsTheRulePixelAtItsPlace) {
    auto rule = Grey(37, 23);
    std::mt19937 random(7);
    rule->Lock();
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            rule->GetRow(y)[x] = static_cast<uint8_t>(random());
        }
    }
    rule->Unlock();
    auto mask = Grey(37, 23);
    const uint64_t before = mask->GetGeneration();
    ASSERT_TRUE(ComputeRuleMask(*rule, *mask, 100, 20));
    EXPECT_GT(mask->GetGeneration(), before);
    for (int y = 0; y < 23; ++y) {
        for (int x = 0; x < 37; ++x) {
            ASSERT_EQ(mask->GetRow(y)[x], Reference(rule->GetRow(y)[x], 100, 20)) << x << "," << y;
        }
    }
}

struct MismatchRow {
    const char* name;
    int32_t ruleWidth, ruleHeight, ruleFormat;
    int32_t maskWidth, maskHeight, maskFormat;
};

const MismatchRow kMismatchRows[] = {
    {"RuleNarrower", 16, 8, kFormatGrey, 17, 8, kFormatGrey},
    {"RuleWider", 18, 8, kFormatGrey, 17, 8, kFormatGrey},
    {"RuleShorter", 17, 4, kFormatGrey, 17, 8, kFormatGrey},
    {"RuleHalfSize", 8, 4, kFormatGrey, 16, 8, kFormatGrey},
    {"RuleIsColour", 17, 8, kFormatRgb, 17, 8, kFormatGrey},
    {"MaskWithAlpha", 17, 8, kFormatGrey, 17, 8, kFormatRgba},
    {"MaskIsColour", 17, 8, kFormatGrey, 17, 8, kFormatRgb},
};

class RuleMaskMismatch : public testing::TestWithParam<MismatchRow> {};

TEST_P(RuleMaskMismatch, WritesNothing) {
    const MismatchRow& row = GetParam();
    CSurface rule;
    ASSERT_FALSE(rule.Init(row.ruleWidth, row.ruleHeight, row.ruleFormat, 0));
    CSurface mask;
    ASSERT_FALSE(mask.Init(row.maskWidth, row.maskHeight, row.maskFormat, 0));
    mask.Fill(0xABABABAB);
    const uint64_t generation = mask.GetGeneration();
    EXPECT_FALSE(ComputeRuleMask(rule, mask, 300, 0));
    EXPECT_EQ(mask.GetGeneration(), generation);
    EXPECT_EQ(mask.GetPixel(0, 0) & 0xFF, 0xABu);
    EXPECT_EQ(mask.GetPixel(row.maskWidth - 1, row.maskHeight - 1) & 0xFF, 0xABu);
}

INSTANTIATE_TEST_SUITE_P(Rows, RuleMaskMismatch, testing::ValuesIn(kMismatchRows),
                         [](const testing::TestParamInfo<MismatchRow>& info) { return info.param.name; });

TEST(RuleMaskTest, SurfacesWithoutPixelsWriteNothing) {
    CSurface empty;
    CSurface alsoEmpty;
    EXPECT_FALSE(ComputeRuleMask(empty, alsoEmpty, 0, 0));
    auto mask = Grey(4, 4);
    EXPECT_FALSE(ComputeRuleMask(empty, *mask, 0, 0));
}

} // namespace
} // namespace vordane
