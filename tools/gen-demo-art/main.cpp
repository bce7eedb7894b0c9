// gen-demo-art: draws the demo game's pictures (no third-party art) and writes them as PNG files.
//
//   gen-demo-art examples/demo
//
// Everything is computed from a fixed seed, so running it again writes the same files.

#include "GRAPHICS/Png.h"
#include "GRAPHICS/Surface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vordane::CSurface;

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Rgba {
    double r, g, b, a;
};

Rgba Mix(const Rgba& x, const Rgba& y, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L));
}

bool Write(const std::string& folder, const std::string& name, int width, int height, int format,
           const std::function<Rgba(int, int)>& paint) {
    CSurface surface;
    if (surface.Init(width, height, format, 0)) {
        return false;
    }
    surface.Lock();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface.GetRow(y);
        for (int x = 0; x < width; ++x) {
            const Rgba c = paint(x, y);
            if (format == vordane::kFormatGrey) {
                row[x] = Byte(c.r);
                continue;
            }
            uint8_t* p = row + x * 4;
            p[0] = Byte(c.b);
            p[1] = Byte(c.g);
            p[2] = Byte(c.r);
            p[3] = format == vordane::kFormatRgba ? Byte(c.a) : 255;
        }
    }
    surface.Unlock();
    std::string bytes;
    if (vordane::CPng().Save(surface, bytes, 9)) {
        return false;
    }
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    std::printf("%s (%dx%d)\n", path.c_str(), width, height);
    return static_cast<bool>(out.flush());
}

// A soft-edged disc: 1 inside `inner`, fading to 0 at `outer`.
double Disc(double dx, double dy, double inner, double outer) {
    const double d = std::hypot(dx, dy);
    return d <= inner ? 1.0 : d >= outer ? 0.0 : (outer - d) / (outer - inner);
}

// The sky from `top` to `bottom`, with stars scattered by `seed` fading out towards the horizon.
std::function<Rgba(int, int)> Sky(Rgba top, Rgba bottom, double stars, unsigned seed) {
    auto field = std::make_shared<std::vector<uint8_t>>(kWidth * kHeight);
    std::mt19937 random(seed);
    for (int i = 0; i < 400; ++i) {
        (*field)[random() % field->size()] = static_cast<uint8_t>(120 + random() % 136);
    }
    return [=](int x, int y) {
        Rgba c = Mix(top, bottom, static_cast<double>(y) / (kHeight - 1));
        const double star =
            (*field)[y * kWidth + x] / 255.0 * stars * (1.0 - static_cast<double>(y) / kHeight);
        return Mix(c, Rgba{1, 1, 0.9, 1}, star);
    };
}

// Two rows of hills, the far one lighter; transparent above them.
Rgba Hills(int x, int y, const Rgba& nearColour, const Rgba& farColour) {
    const double far = 380 + 40 * std::sin(x * 0.011) + 18 * std::sin(x * 0.037 + 1.3);
    const double near = 450 + 55 * std::sin(x * 0.007 + 2.0) + 12 * std::sin(x * 0.05);
    if (y >= near) {
        return Mix(nearColour, Rgba{0, 0, 0, 1}, (y - near) / 300.0);
    }
    if (y >= far) {
        // A one-pixel soft edge keeps the outline smooth.
        return Rgba{farColour.r, farColour.g, farColour.b, std::min(1.0, y - far + 0.5)};
    }
    return Rgba{0, 0, 0, 0};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: gen-demo-art FOLDER\n"
                     "Draws the demo game's pictures into FOLDER as PNG files.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string folder = argv[1];
    using vordane::kFormatGrey;
    using vordane::kFormatRgb;
    using vordane::kFormatRgba;
    bool ok = true;
    ok = ok && Write(folder, "dusk.png", kWidth, kHeight, kFormatRgb,
                     Sky({0.10, 0.12, 0.35, 1}, {0.98, 0.55, 0.30, 1}, 0.6, 7));
    ok = ok && Write(folder, "night.png", kWidth, kHeight, kFormatRgb,
                     Sky({0.01, 0.02, 0.08, 1}, {0.10, 0.14, 0.32, 1}, 1.0, 11));
    ok = ok && Write(folder, "hills.png", kWidth, kHeight, kFormatRgba, [](int x, int y) {
             return Hills(x, y, {0.08, 0.16, 0.12, 1}, {0.22, 0.30, 0.32, 1});
         });
    ok = ok && Write(folder, "moon.png", 128, 128, kFormatRgba, [](int x, int y) {
             const double body = Disc(x - 63.5, y - 63.5, 38, 40);
             const double glow = 0.35 * Disc(x - 63.5, y - 63.5, 40, 64);
             const double crater = 0.12 * Disc(x - 50, y - 55, 6, 9) + 0.1 * Disc(x - 76, y - 72, 8, 11);
             Rgba c{1.0 - crater, 0.97 - crater, 0.85 - crater, std::max(body, glow)};
             return body > 0 ? c : Rgba{1.0, 0.95, 0.75, glow};
         });
    for (int i = 0; i < 4; ++i) {
        // A lantern flame that breathes: the glow grows and shrinks over four frames.
        const double radius = 14 + 3 * std::sin(i * M_PI / 2);
        ok = ok && Write(folder, "lantern" + std::to_string(i) + ".png", 64, 96, kFormatRgba,
                         [radius](int x, int y) {
                             const double post = (x >= 29 && x <= 34 && y >= 60) ? 1.0 : 0.0;
                             if (post > 0) {
                                 return Rgba{0.15, 0.10, 0.08, 1};
                             }
                             const double flame = Disc(x - 31.5, (y - 40.0) * 0.7, 4, 7);
                             const double glow = 0.6 * Disc(x - 31.5, y - 40.0, 2, radius + 14);
                             return Mix(Rgba{1.0, 0.6, 0.2, glow}, Rgba{1.0, 0.95, 0.7, 1}, flame);
                         });
    }
    // The rule for the change to night: a soft circle opening from the moon.
    ok = ok && Write(folder, "rule-circle.png", kWidth, kHeight, kFormatGrey, [](int x, int y) {
             const double d = std::hypot(x - 664.0, y - 124.0) / std::hypot(664.0, 600.0 - 124.0);
             return Rgba{std::min(1.0, d), 0, 0, 1};
         });
    // The rule for the way back: a wipe in vertical blinds.
    ok = ok && Write(folder, "rule-blinds.png", kWidth, kHeight, kFormatGrey, [](int x, int) {
             return Rgba{static_cast<double>(x % 100) / 99.0, 0, 0, 1};
         });
    // The message window: a translucent night-blue panel with rounded corners and a thin light border.
    ok = ok && Write(folder, "window.png", 760, 170, kFormatRgba, [](int x, int y) {
             const double r = 14;
             const double dx = std::max({r - x, x - (759 - r), 0.0});
             const double dy = std::max({r - y, y - (169 - r), 0.0});
             const double inside = std::clamp(r + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
             const double edge = std::min({x, y, 759 - x, 169 - y}) < 3 ? 1.0 : 0.0;
             const Rgba panel = Mix(Rgba{0.04, 0.06, 0.16, 0.78}, Rgba{0.75, 0.80, 0.95, 0.9}, edge);
             return Rgba{panel.r, panel.g, panel.b, panel.a * inside};
         });
    // The click glyph: a small pale triangle pointing down.
    ok = ok && Write(folder, "glyph.png", 20, 20, kFormatRgba, [](int x, int y) {
             const double half = (16 - y) * 0.5;
             const double inside =
                 y >= 4 && y <= 16 ? std::clamp(half + 0.5 - std::abs(x - 9.5), 0.0, 1.0) : 0;
             return Rgba{1.0, 0.92, 0.70, inside};
         });
    if (!ok) {
        std::fprintf(stderr, "gen-demo-art: cannot write the pictures into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
