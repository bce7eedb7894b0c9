// Reading a visual novel: the whole player (interpreter, layer tree, message layer with FreeType text, the
// software back end) on a 1280x720 scene played for 30 s of virtual time at 60 frames a second. The scene:
// a background, two 400x600 sprites with alpha, a translucent 1200x210 message window, and six pages of
// 120 Japanese characters at 26 px, each character fading in 30 ms after the one before; auto mode turns
// the page 1.5 s after it is shown, and every third page changes the background through a 1 s
// cross-fade. Frames go to a presenter that copies the rectangles it is given into a window-sized buffer,
// as the window surface's update does. Reported per second of play: CPU time and bytes presented.
// Goal: at most 25 ms of CPU per second of play.
//
// With VORDANE_READING_GAME=DIR in the environment the game is written into DIR and kept, so that the
// same scene can be played in a real window: vordane DIR.

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Launcher.h"
#include "APPLICATION/MessageBox.h"
#include "APPLICATION/Startup.h"
#include "CopyingPresenter.h"
#include "GRAPHICS/Png.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Surface.h"
#include "Vordane.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPlayFrames = 30 * 60;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A picture with some detail (so that nothing compresses to nothing), alpha from `alpha` (-1: opaque
// inside with a soft 40 px edge on the left and right).
bool WritePicture(const std::filesystem::path& path, int width, int height, int format, unsigned seed,
                  int alpha) {
    CSurface surface;
    if (surface.Init(width, height, format, 0)) {
        return false;
    }
    std::mt19937 random(seed);
    surface.Lock();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface.GetRow(y);
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + x * 4;
            p[0] = static_cast<uint8_t>(x * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>(random() & 0x3F);
            const int edge = std::min(x, width - 1 - x);
            p[3] = format != kFormatRgba ? 255
                   : alpha >= 0          ? static_cast<uint8_t>(alpha)
                   : edge < 40           ? static_cast<uint8_t>(edge * 6)
                                         : 255;
        }
    }
    surface.Unlock();
    std::string png;
    if (CPng().Save(surface, png, 1)) {
        return false;
    }
    std::ofstream(path, std::ios::binary) << png;
    return true;
}

// 120 characters of Japanese text, different for each page.
std::string PageText(int page) {
    static const char* const kPool[] = {"夕", "暮", "れ", "の", "丘", "に", "ひ", "と", "つ",
                                        "だ", "け", "灯", "籠", "り", "が", "も", "っ", "た",
                                        "。", "風", "や", "み", "空", "色", "ゆ", "く", "深",
                                        "な", "て", "い", "東", "か", "ら", "ま", "る", "月"};
    constexpr int kPoolSize = sizeof(kPool) / sizeof(kPool[0]);
    std::string text;
    for (int i = 0; i < 120; ++i) {
        text += kPool[(page * 7 + i * 5) % kPoolSize];
    }
    return text;
}

bool WriteGame(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "system.ini") << "[SYSTEM]\nBOOT=main.iet\nCHARSET=utf-8\nSAVEPATH=save\n"
                                         "[WINDOW]\nWIDTH=1280\nHEIGHT=720\n";
    std::string script = "[&linetag allow=0]\n"
                         "[automode allow=1]\n[var name=s.automodewait data=1500]\n"
                         "[lyc id=0 file=bg0]\n[lyc id=1 file=sprite1]\n[lyprop id=1 left=100 top=60]\n"
                         "[lyc id=2 file=sprite2]\n[lyprop id=2 left=780 top=60]\n"
                         "[lyc id=3 file=window]\n[lyprop id=3 left=40 top=490]\n[flip]\n"
                         "[chgmsg id=msg]\n"
                         "[font left=60 top=505 width=1160 height=190 size=26 color=FFFFFF]\n"
                         "[scetween mode=init type=in]\n"
                         "[scetween mode=add type=in param=alpha diff=-255 msec=120 delay=30]\n"
                         "[exec command=automode]\n"
                         "*loop\n";
    for (int page = 0; page < 6; ++page) {
        if (page % 3 == 2) {
            script += "[lyc id=0 file=bg" + std::to_string(page / 3 % 2 == 0 ? 1 : 0) + "]\n";
            script += "[trans type=1 time=1000]\n";
        }
        script += PageText(page) + "@\n[rp]\n";
    }
    script += "[jump label=loop]\n";
    std::ofstream(dir / "main.iet") << script;
    return WritePicture(dir / "bg0.png", kWidth, kHeight, kFormatRgb, 1, -1) &&
           WritePicture(dir / "bg1.png", kWidth, kHeight, kFormatRgb, 2, -1) &&
           WritePicture(dir / "sprite1.png", 400, 600, kFormatRgba, 3, -1) &&
           WritePicture(dir / "sprite2.png", 400, 600, kFormatRgba, 4, -1) &&
           WritePicture(dir / "window.png", 1200, 210, kFormatRgba, 5, 160);
}

void BM_Reading(benchmark::State& state) {
    const char* keep = std::getenv("VORDANE_READING_GAME");
    const std::filesystem::path dir = keep ? std::filesystem::absolute(keep)
                                           : std::filesystem::temp_directory_path() / "vordane-bench-reading";
    if (!WriteGame(dir)) {
        state.SkipWithError("cannot write the game");
        return;
    }
    LauncherOptions options;
    options.game = dir.string();
    options.headless = true;
    CStderrMessageBox box;
    if (ConfigureEngine(options, box)) {
        state.SkipWithError("cannot configure the engine");
        return;
    }
    uint64_t bytes = 0;
    double cpu = 0;
    CCopyingPresenter* presenter = nullptr;
    for (auto _ : state) {
        HeadlessOptions headless;
        headless.frames = kPlayFrames;
        headless.presenter = [&presenter] {
            auto made = std::make_unique<CCopyingPresenter>(kWidth, kHeight);
            presenter = made.get();
            return made;
        };
        const double start = CpuSeconds();
        CVordane app(&headless);
        std::string error;
        if (app.Create(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        app.Run();
        cpu += CpuSeconds() - start;
        bytes += presenter->bytes;
    }
    const double plays = static_cast<double>(state.iterations()) * kPlayFrames / 60.0;
    state.counters["cpu_ms_per_s_of_play"] = cpu * 1000.0 / plays;
    state.counters["presented_MB_per_s_of_play"] = static_cast<double>(bytes) / 1e6 / plays;
    if (!keep) {
        std::filesystem::remove_all(dir);
    }
}
BENCHMARK(BM_Reading)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
} // namespace vordane
