#pragma once

// A small UTF-8 game with procedural images, run by the headless player, and the pictures it captures.

#include "GRAPHICS/Png.h"
#include "GRAPHICS/Surface.h"
#include "GoldenFrame.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vordane::test {

// An image drawn by `colour(x, y)` (0xAARRGGBB; the low byte for grey), saved as PNG by the engine.
inline std::string MakeImage(int width, int height, int format,
                             const std::function<uint32_t(int, int)>& colour) {
    CSurface surface;
    surface.Init(width, height, format, 0);
    surface.Lock();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = surface.GetRow(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            if (format == kFormatGrey) {
                row[x] = static_cast<uint8_t>(c);
            } else {
                for (int i = 0; i < 4; ++i) {
                    row[x * 4 + i] = static_cast<uint8_t>(c >> (8 * i));
                }
            }
        }
    }
    surface.Unlock();
    std::string bytes;
    CPng().Save(surface, bytes, 6);
    return bytes;
}

// The engine's frame clock: frame k of a headless run happens at this millisecond.
inline uint32_t FrameTime(uint64_t frame) {
    return static_cast<uint32_t>(frame * 17066 / 1024);
}

class PictureGame {
public:
    PictureGame(int width = 160, int height = 120) {
        dir_.Write("game/system.ini",
                   "[SYSTEM]\nBOOT=main.iet\nCHARSET=utf-8\n[WINDOW]\nWIDTH=" + std::to_string(width) +
                       "\nHEIGHT=" + std::to_string(height) + "\n");
    }
    void Script(const std::string& text) { dir_.Write("game/main.iet", "[&linetag allow=0]\n" + text); }
    void File(const std::string& name, const std::string& bytes) { dir_.Write("game/" + name, bytes); }

    // Runs `frames` frames and captures the listed ones; returns the player's result.
    ProgramResult Run(uint64_t frames, const std::vector<uint64_t>& captures, const std::string& input = "") {
        std::vector<std::string> args = {"--headless", "--save-dir",           dir_ / "save",
                                         "--frames",   std::to_string(frames), "--max-blocks-per-frame",
                                         "100000",     "--dump-variables",     dir_ / "vars.json"};
        if (!input.empty()) {
            dir_.Write("input.txt", input);
            args.insert(args.end(), {"--input", dir_ / "input.txt"});
        }
        for (uint64_t frame : captures) {
            args.insert(args.end(), {"--capture", std::to_string(frame) + ":" + CapturePath(frame)});
        }
        args.push_back(dir_ / "game");
        return RunProgram(BuiltProgram("vordane"), args,
                          {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    }
    // The variables at the end of the run, as JSON.
    std::string Variables() const { return dir_.Read("vars.json"); }
    std::string CapturePath(uint64_t frame) const {
        return dir_ / ("frame" + std::to_string(frame) + ".png");
    }
    std::string CaptureBytes(uint64_t frame) const {
        return dir_.Read("frame" + std::to_string(frame) + ".png");
    }
    bool Capture(uint64_t frame, Picture& picture) const { return ReadPicture(CaptureBytes(frame), picture); }

private:
    TempDir dir_;
};

} // namespace vordane::test
