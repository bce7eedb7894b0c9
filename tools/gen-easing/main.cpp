// gen-easing: prints the reference table the easing tests compare against. The curves here are the
// classic Penner equations in their usual (t, b, c, d) form, double precision throughout, with the
// double constants M_PI and 7.5625 / 2.75: a second, independent spelling of the same curves, so a
// typo in the engine's formulas cannot hide behind the same typo in the reference.
//
//   gen-easing > tests/DISPLAY/easing_oracle.inc
//
// Each row is {ease, d, c, b, t, value}; the value is printed as a hexadecimal float, exactly.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

namespace {

using Curve = double (*)(double t, double b, double c, double d);

double Linear(double t, double b, double c, double d) {
    return c * t / d + b;
}

double InQuad(double t, double b, double c, double d) {
    t /= d;
    return c * t * t + b;
}
double OutQuad(double t, double b, double c, double d) {
    t /= d;
    return -c * t * (t - 2) + b;
}
double InOutQuad(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t + b;
    }
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}

double InCubic(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t + b;
}
double OutCubic(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * (t * t * t + 1) + b;
}
double InOutCubic(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t + b;
    }
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}

double InQuart(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t * t + b;
}
double OutQuart(double t, double b, double c, double d) {
    t = t / d - 1;
    return -c * (t * t * t * t - 1) + b;
}
double InOutQuart(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t * t + b;
    }
    t -= 2;
    return -c / 2 * (t * t * t * t - 2) + b;
}

double InQuint(double t, double b, double c, double d) {
    t /= d;
    return c * t * t * t * t * t + b;
}
double OutQuint(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}
double InOutQuint(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) {
        return c / 2 * t * t * t * t * t + b;
    }
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}

double InSine(double t, double b, double c, double d) {
    return -c * std::cos(t / d * (M_PI / 2)) + c + b;
}
double OutSine(double t, double b, double c, double d) {
    return c * std::sin(t / d * (M_PI / 2)) + b;
}
double InOutSine(double t, double b, double c, double d) {
    return -c / 2 * (std::cos(M_PI * t / d) - 1) + b;
}

double InExpo(double t, double b, double c, double d) {
    return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b;
}
double OutExpo(double t, double b, double c, double d) {
    return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b;
}
double InOutExpo(double t, double b, double c, double d) {
    if (t == 0) {
        return b;
    }
    if (t == d) {
        return b + c;
    }
    t /= d / 2;
    if (t < 1) {
        return c / 2 * std::pow(2, 10 * (t - 1)) + b;
    }
    t -= 1;
    return c / 2 * (-std::pow(2, -10 * t) + 2) + b;
}

double InCirc(double t, double b, double c, double d) {
    t /= d;
    return -c * (std::sqrt(1 - t * t) - 1) + b;
}
double OutCirc(double t, double b, double c, double d) {
    t = t / d - 1;
    return c * std::sqrt(1 - t * t) + b;
}
double InOutCirc(double t, double b, double c, double d) {
    t /= d / 2;
    if (t < 1) {
        return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    }
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

double InElastic(double t, double b, double c, double d) {
    double s = 1.70158;
    double a = c;
    if (t == 0) {
        return b;
    }
    t /= d;
    if (t == 1) {
        return b + c;
    }
    const double p = d * 0.3;
    if (a < std::fabs(c)) {
        a = c;
        s = p / 4;
    } else {
        s = p / (2 * M_PI) * std::asin(c / a);
    }
    t -= 1;
    return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * M_PI) / p)) + b;
}
double OutElastic(double t, double b, double c, double d) {
    double s = 1.70158;
    double a = c;
    if (t == 0) {
        return b;
    }
    t /= d;
    if (t == 1) {
        return b + c;
    }
    const double p = d * 0.3;
    if (a < std::fabs(c)) {
        a = c;
        s = p / 4;
    } else {
        s = p / (2 * M_PI) * std::asin(c / a);
    }
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * M_PI) / p) + c + b;
}
double InOutElastic(double t, double b, double c, double d) {
    double s = 1.70158;
    double a = c;
    if (t == 0) {
        return b;
    }
    t /= d / 2;
    if (t == 2) {
        return b + c;
    }
    const double p = d * (0.3 * 1.5);
    if (a < std::fabs(c)) {
        a = c;
        s = p / 4;
    } else {
        s = p / (2 * M_PI) * std::asin(c / a);
    }
    if (t < 1) {
        t -= 1;
        return -0.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * M_PI) / p)) + b;
    }
    t -= 1;
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * M_PI) / p) * 0.5 + c + b;
}

double InBack(double t, double b, double c, double d) {
    const double s = 1.70158;
    t /= d;
    return c * t * t * ((s + 1) * t - s) + b;
}
double OutBack(double t, double b, double c, double d) {
    const double s = 1.70158;
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double InOutBack(double t, double b, double c, double d) {
    double s = 1.70158;
    t /= d / 2;
    s *= 1.525;
    if (t < 1) {
        return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    }
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}

double OutBounce(double t, double b, double c, double d) {
    t /= d;
    if (t < 1 / 2.75) {
        return c * (7.5625 * t * t) + b;
    }
    if (t < 2 / 2.75) {
        t -= 1.5 / 2.75;
        return c * (7.5625 * t * t + .75) + b;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return c * (7.5625 * t * t + .9375) + b;
    }
    t -= 2.625 / 2.75;
    return c * (7.5625 * t * t + .984375) + b;
}
double InBounce(double t, double b, double c, double d) {
    return c - OutBounce(d - t, 0, c, d) + b;
}
double InOutBounce(double t, double b, double c, double d) {
    if (t < d / 2) {
        return InBounce(t * 2, 0, c, d) * .5 + b;
    }
    return OutBounce(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
}

// In the engine's numbering: expo and circ come before sine.
constexpr Curve kCurves[31] = {
    Linear,    InQuad,     OutQuad,    InOutQuad,    InCubic,    OutCubic,  InOutCubic,  InQuart,
    OutQuart,  InOutQuart, InQuint,    OutQuint,     InOutQuint, InExpo,    OutExpo,     InOutExpo,
    InCirc,    OutCirc,    InOutCirc,  InSine,       OutSine,    InOutSine, InBack,      OutBack,
    InOutBack, InElastic,  OutElastic, InOutElastic, InBounce,   OutBounce, InOutBounce,
};

void Row(int ease, int d, int c, int b, int t) {
    const double v = kCurves[ease](t, b, c, d);
    std::printf("{%d, %d, %d, %d, %d, %a},\n", ease, d, c, b, t, v);
}

// Every millisecond of short runs; for long runs the quarters and eighths, both ends and the instants
// at which some curve reaches its end value early (3d/40, 4d/11, 15d/22).
std::vector<int> Times(int d) {
    std::set<int> ts;
    if (d <= 22) {
        for (int t = 0; t <= d; ++t) {
            ts.insert(t);
        }
    } else {
        for (int k = 0; k <= 8; ++k) {
            ts.insert(d * k / 8);
        }
        ts.insert(1);
        ts.insert(2);
        ts.insert(d - 2);
        ts.insert(d - 1);
        ts.insert(d / 3);
        if (d % 40 == 0) {
            ts.insert(3 * d / 40);
        }
        if (d % 11 == 0) {
            ts.insert(4 * d / 11);
        }
        if (d % 22 == 0) {
            ts.insert(15 * d / 22);
        }
    }
    return {ts.begin(), ts.end()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const bool help = std::strcmp(argv[1], "--help") == 0;
        std::fprintf(help ? stdout : stderr,
                     "usage: gen-easing > tests/DISPLAY/easing_oracle.inc\n"
                     "Prints the easing reference table the engine's tests compare against.\n");
        return help ? 0 : 2;
    }
    static const int kDurations[] = {1, 2, 3, 7, 11, 22, 40, 100, 110, 1000, 1783, 5000};
    static const int kChanges[] = {1, -1, 7, 100, -100, 255, 640, 65536};
    std::printf("// Generated by tools/gen-easing; do not edit. {ease, d, c, b, t, value}\n");
    for (int ease = 0; ease < 31; ++ease) {
        for (int d : kDurations) {
            for (int c : kChanges) {
                for (int t : Times(d)) {
                    Row(ease, d, c, 0, t);
                }
            }
        }
        // A start value other than 0, so the order in which b is added shows.
        for (int c : {255, -100}) {
            for (int t = 0; t <= 100; t += 10) {
                Row(ease, 100, c, -300, t);
            }
        }
    }
    return 0;
}
