/*
 * Evaluates the easing curves for tweens. Ease takes curve number `ease`, elapsed time t, start
 * value b, total change c and duration d, and returns the value at t; back and elastic curves also
 * read amplitude and period. EaseFromName and EaseName map between the names in kNames and those
 * curve numbers, and index 0 and unknown numbers mean linear. The constants are single-precision
 * values widened to double.
 */
#include "DISPLAY/Easing.h"

#include <array>
#include <cmath>

namespace vordane {
namespace {

// Single-precision constants, widened: the curves were tuned with these and scripts see their results.
constexpr double kPi = static_cast<double>(3.1415927f);
constexpr double kHalfPi = static_cast<double>(1.5707964f);
constexpr double kTwoPi = 2.0 * kPi;

// bounceOut's thresholds (1, 2 and 2.5 over 2.75) and the centres of its arcs (1.5, 2.25, 2.625 over 2.75).
constexpr double kBounceEdge1 = static_cast<double>(0.36363637f);
constexpr double kBounceEdge2 = static_cast<double>(0.72727275f);
constexpr double kBounceEdge3 = static_cast<double>(0.90909094f);
constexpr double kBounceCentre1 = static_cast<double>(0.54545456f);
constexpr double kBounceCentre2 = static_cast<double>(0.8181818f);
constexpr double kBounceCentre3 = static_cast<double>(0.95454544f);

// Back curves use this overshoot when the amplitude argument is 0.
constexpr double kBackOvershoot = 1.70158;

// A name's index is its curve number. Entry 0 is empty and stands for linear; EaseFromName starts
// at 1 and never matches it.
constexpr std::array<std::string_view, kEaseCount> kNames = {
    "",
    "easein_quad",
    "easeout_quad",
    "easeinout_quad",
    "easein_cubic",
    "easeout_cubic",
    "easeinout_cubic",
    "easein_quart",
    "easeout_quart",
    "easeinout_quart",
    "easein_quint",
    "easeout_quint",
    "easeinout_quint",
    "easein_expo",
    "easeout_expo",
    "easeinout_expo",
    "easein_circ",
    "easeout_circ",
    "easeinout_circ",
    "easein_sine",
    "easeout_sine",
    "easeinout_sine",
    "easein_back",
    "easeout_back",
    "easeinout_back",
    "easein_elastic",
    "easeout_elastic",
    "easeinout_elastic",
    "easein_bounce",
    "easeout_bounce",
    "easeinout_bounce",
};

// Four parabolic arcs, each peaking at a rising floor. At u = 0.5 the second arc gives 7.5625 *
// 0.0454545^2 + 0.75 = 0.765625. At u = 1 the last arc gives 0.015625 + 0.984375 = 1.0, so it ends
// exactly at b + c.
double BounceOut(double t, double b, double c, double d) {
    double u = t / d;
    if (u < kBounceEdge1) {
        return c * (7.5625 * u * u) + b;
    }
    if (u < kBounceEdge2) {
        u -= kBounceCentre1;
        return c * (7.5625 * u * u + 0.75) + b;
    }
    if (u < kBounceEdge3) {
        u -= kBounceCentre2;
        return c * (7.5625 * u * u + 0.9375) + b;
    }
    u -= kBounceCentre3;
    return c * (7.5625 * u * u + 0.984375) + b;
}

// Mirrors BounceOut in time and value. At t = 0 this is c - BounceOut(d) + b = c - c + b = b.
double BounceIn(double t, double b, double c, double d) {
    return c - BounceOut(d - t, 0.0, c, d) + b;
}

// The elastic amplitude and phase shift: the amplitude field when it is at least |c| (truncated),
// otherwise c itself with a quarter-period shift.
struct ElasticShape {
    double a;
    double s;
};

ElasticShape Elastic(double amplitude, double c, double p) {
    // Example: with c = 100 and amplitude 50, a = 100 and s = p / 4. With amplitude 150, a = 150
    // and s = p / (2π) · asin(100 / 150).
    if (amplitude == 0.0 || amplitude < std::trunc(std::fabs(c))) {
        return {c, p / 4.0};
    }
    return {amplitude, p / kTwoPi * std::asin(c / amplitude)};
}

} // namespace

double Ease(int32_t ease, double t, double b, double c, double d, double amplitude, double period) {
    // The amplitude argument doubles as the back overshoot, and 0 selects the default.
    const double s = amplitude != 0.0 ? amplitude : kBackOvershoot;
    switch (ease) {
    case kEaseInQuad: {
        const double u = t / d;
        return c * u * u + b;
    }
    case kEaseOutQuad: {
        const double u = t / d;
        return -c * u * (u - 2.0) + b;
    }
    case kEaseInOutQuad: {
        // u counts half-durations. At t = d/2 both branches give b + c/2, so the curve is
        // continuous.
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * u * u + b;
        }
        u -= 1.0;
        return -c / 2.0 * (u * (u - 2.0) - 1.0) + b;
    }
    case kEaseInCubic: {
        const double u = t / d;
        return c * u * u * u + b;
    }
    case kEaseOutCubic: {
        const double v = t / d - 1.0;
        return c * (v * v * v + 1.0) + b;
    }
    case kEaseInOutCubic: {
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * u * u * u + b;
        }
        u -= 2.0;
        return c / 2.0 * (u * u * u + 2.0) + b;
    }
    case kEaseInQuart: {
        const double u = t / d;
        return c * u * u * u * u + b;
    }
    case kEaseOutQuart: {
        const double v = t / d - 1.0;
        return -c * (v * v * v * v - 1.0) + b;
    }
    case kEaseInOutQuart: {
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * u * u * u * u + b;
        }
        u -= 2.0;
        return -c / 2.0 * (u * u * u * u - 2.0) + b;
    }
    case kEaseInQuint: {
        const double u = t / d;
        return c * u * u * u * u * u + b;
    }
    case kEaseOutQuint: {
        const double v = t / d - 1.0;
        return c * (v * v * v * v * v + 1.0) + b;
    }
    case kEaseInOutQuint: {
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * u * u * u * u * u + b;
        }
        u -= 2.0;
        return c / 2.0 * (u * u * u * u * u + 2.0) + b;
    }
    case kEaseInExpo:
        // Without this check t = 0 would give c · 2^-10, about 0.001c, instead of exactly b.
        if (t == 0.0) {
            return b;
        }
        return c * std::pow(2.0, 10.0 * (t / d - 1.0)) + b;
    case kEaseOutExpo:
        // Same reasoning at the end: the formula alone would stop about 0.001c short of b + c.
        if (t == d) {
            return b + c;
        }
        return c * (1.0 - std::pow(2.0, -10.0 * t / d)) + b;
    case kEaseInOutExpo: {
        if (t == 0.0) {
            return b;
        }
        if (t == d) {
            return b + c;
        }
        const double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * std::pow(2.0, 10.0 * (u - 1.0)) + b;
        }
        return c / 2.0 * (2.0 - std::pow(2.0, -10.0 * (u - 1.0))) + b;
    }
    case kEaseInCirc: {
        const double u = t / d;
        return -c * (std::sqrt(1.0 - u * u) - 1.0) + b;
    }
    case kEaseOutCirc: {
        const double v = t / d - 1.0;
        return c * std::sqrt(1.0 - v * v) + b;
    }
    case kEaseInOutCirc: {
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return -c / 2.0 * (std::sqrt(1.0 - u * u) - 1.0) + b;
        }
        u -= 2.0;
        return c / 2.0 * (std::sqrt(1.0 - u * u) + 1.0) + b;
    }
    case kEaseInSine:
        return -c * std::cos(t / d * kHalfPi) + c + b;
    case kEaseOutSine:
        return c * std::sin(t / d * kHalfPi) + b;
    case kEaseInOutSine:
        return -c / 2.0 * (std::cos(kPi * t / d) - 1.0) + b;
    case kEaseInBack: {
        const double u = t / d;
        return c * u * u * ((s + 1.0) * u - s) + b;
    }
    case kEaseOutBack: {
        const double v = t / d - 1.0;
        return c * (v * v * ((s + 1.0) * v + s) + 1.0) + b;
    }
    case kEaseInOutBack: {
        // In-out back scales the overshoot by 1.525, so the default becomes about 2.595.
        const double s2 = s * 1.525;
        double u = t / (d / 2.0);
        if (u < 1.0) {
            return c / 2.0 * (u * u * ((s2 + 1.0) * u - s2)) + b;
        }
        u -= 2.0;
        return c / 2.0 * (u * u * ((s2 + 1.0) * u + s2) + 2.0) + b;
    }
    case kEaseInElastic: {
        if (t == 0.0) {
            return b;
        }
        if (t == d) {
            return b + c;
        }
        // The default period is 0.3d for one-sided elastic curves and 0.45d for the in-out form.
        const double p = period != 0.0 ? period : 0.3 * d;
        const ElasticShape e = Elastic(amplitude, c, p);
        const double v = t / d - 1.0;
        return -(e.a * std::pow(2.0, 10.0 * v) * std::sin((v * d - e.s) * kTwoPi / p)) + b;
    }
    case kEaseOutElastic: {
        if (t == 0.0) {
            return b;
        }
        if (t == d) {
            return b + c;
        }
        const double p = period != 0.0 ? period : 0.3 * d;
        const ElasticShape e = Elastic(amplitude, c, p);
        const double v = t / d;
        return e.a * std::pow(2.0, -10.0 * v) * std::sin((v * d - e.s) * kTwoPi / p) + c + b;
    }
    case kEaseInOutElastic: {
        if (t == 0.0) {
            return b;
        }
        const double u = t / (d / 2.0);
        // u == 2 is t == d, and that case returns the exact end value.
        if (u == 2.0) {
            return b + c;
        }
        const double p = period != 0.0 ? period : 0.45 * d;
        const ElasticShape e = Elastic(amplitude, c, p);
        const double v = u - 1.0;
        if (u < 1.0) {
            return -0.5 * (e.a * std::pow(2.0, 10.0 * v) * std::sin((v * d - e.s) * kTwoPi / p)) + b;
        }
        return e.a * std::pow(2.0, -10.0 * v) * std::sin((v * d - e.s) * kTwoPi / p) * 0.5 + c + b;
    }
    case kEaseInBounce:
        return BounceIn(t, b, c, d);
    case kEaseOutBounce:
        return BounceOut(t, b, c, d);
    case kEaseInOutBounce:
        // The first half plays BounceIn at double speed and half height. At t = d/2 the second
        // branch gives BounceOut(0)·0.5 + c/2 + b = c/2 + b.
        if (t < d / 2.0) {
            return BounceIn(t * 2.0, 0.0, c, d) * 0.5 + b;
        }
        return BounceOut(t * 2.0 - d, 0.0, c, d) * 0.5 + c * 0.5 + b;
    default:
        // Linear is used for 0 and for any number without a case.
        return b + t * (c / d);
    }
}

int32_t EaseFromName(std::string_view name) {
    // The match is exact and case-sensitive. An unknown name, or the empty one, gives kEaseLinear.
    for (int32_t i = 1; i < kEaseCount; ++i) {
        if (kNames[static_cast<size_t>(i)] == name) {
            return i;
        }
    }
    return kEaseLinear;
}

std::string_view EaseName(int32_t ease) {
    // Zero and out-of-range numbers both give an empty view, which EaseFromName turns back into
    // kEaseLinear.
    if (ease < 1 || ease >= kEaseCount) {
        return {};
    }
    return kNames[static_cast<size_t>(ease)];
}

} // namespace vordane
