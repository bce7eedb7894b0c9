#include "DISPLAY/Easing.h"

#include "DISPLAY/FloatToInt.h"
#include "RunProgram.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vordane {
namespace {

struct OracleRow {
    int ease;
    int d;
    int c;
    int b;
    int t;
    double value;
};

// Written by tools/gen-easing: the curves in their classic double-precision form.
constexpr OracleRow kOracle[] = {
#include "DISPLAY/easing_oracle.inc"
};

// The single-precision pi and bounce constants move a value by up to about 5e-8 of its change.
double Tolerance(int c) {
    return 6e-8 * std::abs(c);
}

std::string Describe(const OracleRow& r, double engine) {
    char text[200];
    std::snprintf(text, sizeof text, "ease %d d=%d c=%d b=%d t=%d: engine %.17g, oracle %.17g", r.ease, r.d,
                  r.c, r.b, r.t, engine, r.value);
    return text;
}

TEST(EasingTest, OracleCoversEveryCurve) {
    std::array<int, kEaseCount> rows{};
    for (const OracleRow& r : kOracle) {
        ASSERT_GE(r.ease, 0);
        ASSERT_LT(r.ease, kEaseCount);
        ++rows[static_cast<size_t>(r.ease)];
    }
    for (int ease = 0; ease < kEaseCount; ++ease) {
        EXPECT_GT(rows[static_cast<size_t>(ease)], 1000) << "ease " << ease;
    }
}

// Every curve against the reference before truncation, and the truncated value a setter receives,
// unless an integer lies within the tolerance of the reference (then either side is right).
TEST(EasingTest, EveryCurveMatchesTheOracle) {
    std::vector<std::string> failures;
    size_t truncationsChecked = 0;
    for (const OracleRow& r : kOracle) {
        const double engine = Ease(r.ease, r.t, r.b, r.c, r.d);
        const double tolerance = Tolerance(r.c);
        if (!(std::fabs(engine - r.value) <= tolerance)) {
            failures.push_back("value: " + Describe(r, engine));
            continue;
        }
        const bool integerInBand = std::floor(r.value + tolerance) != std::floor(r.value - tolerance) ||
                                   std::ceil(r.value + tolerance) != std::ceil(r.value - tolerance);
        if (integerInBand) {
            continue;
        }
        ++truncationsChecked;
        if (TruncateToInt32(engine) != TruncateToInt32(r.value)) {
            failures.push_back("truncated: " + Describe(r, engine));
        }
    }
    EXPECT_GT(truncationsChecked, std::size(kOracle) / 2);
    for (size_t i = 0; i < failures.size() && i < 20; ++i) {
        ADD_FAILURE() << failures[i];
    }
    EXPECT_EQ(failures.size(), 0u);
}

// The ends of every run: exactly b at t = 0 and b + c at t = d for the curves whose formula gives them
// exactly, within the tolerance for the others (a tween itself always shows from and to exactly).
TEST(EasingTest, EndPoints) {
    for (int ease = 0; ease < kEaseCount; ++ease) {
        for (int d : {1, 7, 100, 1000}) {
            for (int c : {-100, 255, 65536}) {
                const double b = 17;
                const double start = Ease(ease, 0, b, c, d);
                const double end = Ease(ease, d, b, c, d);
                EXPECT_NEAR(start, b, Tolerance(c)) << "ease " << ease << " d " << d << " c " << c;
                EXPECT_NEAR(end, b + c, Tolerance(c)) << "ease " << ease << " d " << d << " c " << c;
            }
        }
    }
    // The curves with explicit end branches, and the plain polynomial ones, are exact.
    for (int ease : {kEaseLinear, kEaseInQuad, kEaseOutQuad, kEaseInOutQuad, kEaseInCubic, kEaseOutCubic,
                     kEaseInQuart, kEaseOutQuart, kEaseInQuint, kEaseOutQuint, kEaseInExpo, kEaseOutExpo,
                     kEaseInOutExpo, kEaseInElastic, kEaseOutElastic, kEaseInOutElastic}) {
        EXPECT_EQ(Ease(ease, 0, 17, 255, 1000), 17.0) << "ease " << ease;
        EXPECT_EQ(Ease(ease, 1000, 17, 255, 1000), 272.0) << "ease " << ease;
    }
}

TEST(EasingTest, ExactPins) {
    EXPECT_EQ(Ease(kEaseLinear, 500, 0, 100, 1000), 50.0);
    // Truncation of a linear 0 -> 3 over 1000 ms steps at 334 and 667.
    EXPECT_EQ(TruncateToInt32(Ease(kEaseLinear, 333, 0, 3, 1000)), 0);
    EXPECT_EQ(TruncateToInt32(Ease(kEaseLinear, 334, 0, 3, 1000)), 1);
    EXPECT_EQ(TruncateToInt32(Ease(kEaseLinear, 667, 0, 3, 1000)), 2);
    // Instants at which a curve reaches its end value before the run is over.
    EXPECT_EQ(Ease(kEaseOutElastic, 75, 0, 100, 1000), 100.0);
    EXPECT_EQ(Ease(kEaseOutBounce, 4, 0, 100, 11), 100.0);
    EXPECT_EQ(Ease(kEaseInOutBounce, 15, 0, 100, 22), 100.0);
    EXPECT_EQ(Ease(kEaseOutQuint, 1782, 0, 100, 1783), 100.0);
}

struct NameRow {
    const char* name;
    int32_t number;
};

constexpr NameRow kNames[] = {
    {"easein_quad", 1},     {"easeout_quad", 2},      {"easeinout_quad", 3},     {"easein_cubic", 4},
    {"easeout_cubic", 5},   {"easeinout_cubic", 6},   {"easein_quart", 7},       {"easeout_quart", 8},
    {"easeinout_quart", 9}, {"easein_quint", 10},     {"easeout_quint", 11},     {"easeinout_quint", 12},
    {"easein_expo", 13},    {"easeout_expo", 14},     {"easeinout_expo", 15},    {"easein_circ", 16},
    {"easeout_circ", 17},   {"easeinout_circ", 18},   {"easein_sine", 19},       {"easeout_sine", 20},
    {"easeinout_sine", 21}, {"easein_back", 22},      {"easeout_back", 23},      {"easeinout_back", 24},
    {"easein_elastic", 25}, {"easeout_elastic", 26},  {"easeinout_elastic", 27}, {"easein_bounce", 28},
    {"easeout_bounce", 29}, {"easeinout_bounce", 30},
};

TEST(EasingTest, NamesAndNumbers) {
    for (const NameRow& row : kNames) {
        EXPECT_EQ(EaseFromName(row.name), row.number) << row.name;
        EXPECT_EQ(EaseName(row.number), row.name);
    }
    for (const char* other : {"", "linear", "EASEIN_QUAD", "easein_quad ", "easeinquad"}) {
        EXPECT_EQ(EaseFromName(other), kEaseLinear) << other;
    }
    EXPECT_EQ(EaseName(0), "");
    EXPECT_EQ(EaseName(31), "");
    EXPECT_EQ(EaseName(-1), "");
}

TEST(EasingTest, NumbersOutsideTheTableAreLinear) {
    for (int32_t ease : {-1, 31, 1000, INT32_MIN, INT32_MAX}) {
        for (int t : {0, 1, 333, 999, 1000}) {
            EXPECT_EQ(Ease(ease, t, 5, 300, 1000), Ease(kEaseLinear, t, 5, 300, 1000)) << ease;
        }
    }
}

// Amplitude and period are parameters of the curves even though the tags never set them.
TEST(EasingTest, AmplitudeAndPeriod) {
    // Back with an overshoot of 2: c * u^2 * (3u - 2).
    EXPECT_DOUBLE_EQ(Ease(kEaseInBack, 50, 0, 100, 100, 2.0), 100 * 0.25 * (1.5 - 2));
    // An elastic amplitude below |c| (truncated) falls back to the default shape.
    EXPECT_EQ(Ease(kEaseOutElastic, 40, 0, 100, 1000, 99.9), Ease(kEaseOutElastic, 40, 0, 100, 1000));
    // A larger one swings further and still ends at the end value.
    const double wide = Ease(kEaseOutElastic, 40, 0, 100, 1000, 300.0);
    EXPECT_NE(wide, Ease(kEaseOutElastic, 40, 0, 100, 1000));
    EXPECT_EQ(Ease(kEaseOutElastic, 1000, 0, 100, 1000, 300.0), 100.0);
    // With a period of 250 the curve meets the end value at t = p/4 + k * p/2, so at 187.5.
    EXPECT_NEAR(Ease(kEaseOutElastic, 187.5, 0, 100, 1000, 0.0, 250.0), 100.0, 1e-5);
    EXPECT_GT(std::fabs(Ease(kEaseOutElastic, 187.5, 0, 100, 1000) - 100.0), 1.0);
}

// The committed table is what the generator prints.
TEST(EasingTest, FixtureIsTheGeneratorsOutput) {
    test::ProgramResult run = test::RunProgram(VORDANE_BINARY_DIR "/gen-easing", {});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    size_t i = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("{", 0) != 0) {
            continue;
        }
        ASSERT_LT(i, std::size(kOracle));
        OracleRow row{};
        char value[64] = {};
        ASSERT_EQ(std::sscanf(line.c_str(), "{%d, %d, %d, %d, %d, %63[^}]", &row.ease, &row.d, &row.c, &row.b,
                              &row.t, value),
                  6)
            << line;
        const OracleRow& fixture = kOracle[i++];
        ASSERT_EQ(row.ease, fixture.ease) << line;
        ASSERT_EQ(row.d, fixture.d) << line;
        ASSERT_EQ(row.c, fixture.c) << line;
        ASSERT_EQ(row.b, fixture.b) << line;
        ASSERT_EQ(row.t, fixture.t) << line;
        // Another libm may differ in the last bits.
        ASSERT_NEAR(std::strtod(value, nullptr), fixture.value, 1e-12 * (1 + std::fabs(fixture.value)))
            << line;
    }
    EXPECT_EQ(i, std::size(kOracle));
}

} // namespace
} // namespace vordane
