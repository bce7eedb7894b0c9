#pragma once

#include <cstdint>
#include <string_view>

namespace vordane {

// Easing numbers as stored in a tween's ease field; 0 is linear and so is any number outside 1-30.
enum EaseNumber : int32_t {
    kEaseLinear = 0,
    kEaseInQuad = 1,
    kEaseOutQuad = 2,
    kEaseInOutQuad = 3,
    kEaseInCubic = 4,
    kEaseOutCubic = 5,
    kEaseInOutCubic = 6,
    kEaseInQuart = 7,
    kEaseOutQuart = 8,
    kEaseInOutQuart = 9,
    kEaseInQuint = 10,
    kEaseOutQuint = 11,
    kEaseInOutQuint = 12,
    kEaseInExpo = 13,
    kEaseOutExpo = 14,
    kEaseInOutExpo = 15,
    kEaseInCirc = 16,
    kEaseOutCirc = 17,
    kEaseInOutCirc = 18,
    kEaseInSine = 19,
    kEaseOutSine = 20,
    kEaseInOutSine = 21,
    kEaseInBack = 22,
    kEaseOutBack = 23,
    kEaseInOutBack = 24,
    kEaseInElastic = 25,
    kEaseOutElastic = 26,
    kEaseInOutElastic = 27,
    kEaseInBounce = 28,
    kEaseOutBounce = 29,
    kEaseInOutBounce = 30,
};

// Number of easing numbers with a curve of their own, linear included (0-30).
constexpr int32_t kEaseCount = 31;

// The value of curve `ease` at elapsed time t of a run of length d that starts at b and changes by c.
// `amplitude` is the elastic amplitude or the back overshoot, `period` the elastic period; 0 selects the
// default. All arithmetic is in double; the constants the curves share with older code (pi, the bounce
// thresholds) are the doubles of their single-precision values, so results match the engine's history.
double Ease(int32_t ease, double t, double b, double c, double d, double amplitude = 0.0,
            double period = 0.0);

// The easing number of a script name such as "easeout_back"; 0 (linear) for any other text.
int32_t EaseFromName(std::string_view name);

// The script name of an easing number; empty for linear and for numbers outside 1-30.
std::string_view EaseName(int32_t ease);

} // namespace vordane
