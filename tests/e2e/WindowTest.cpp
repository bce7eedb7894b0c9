// The player in a real X window (a private Xvfb server): the software back end shows its frames through
// the window's own surface, without loading an OpenGL driver, and the window shows the frame's colours.

#include "PictureGame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace vordane::test {
namespace {

// A private X server that writes its screen into a file (XWD format) that the test can read.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screenDir) {
        int fds[2];
        if (access("/usr/bin/Xvfb", X_OK) != 0 || pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-fbdir",
                  screenDir.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The pixel at (x, y) of an XWD screen dump of a 24-bit TrueColor screen, as 0xRRGGBB.
uint32_t XwdPixel(const std::string& bytes, int x, int y) {
    auto field = [&](int i) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) {
            v = v << 8 | static_cast<uint8_t>(bytes[i * 4 + b]);
        }
        return v;
    };
    const uint32_t header = field(0), bytesPerLine = field(12), colours = field(19);
    const size_t at = header + colours * 12 + static_cast<size_t>(y) * bytesPerLine + x * 4;
    uint32_t word = 0;
    for (int b = 3; b >= 0; --b) {
        word = word << 8 | static_cast<uint8_t>(bytes[at + b]); // the server's byte order is little-endian
    }
    const uint32_t red = field(14), green = field(15), blue = field(16);
    auto channel = [&](uint32_t mask) { return (word & mask) / (mask & -mask); };
    return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

// The pixels of the 160x120 window centred on the 320x240 screen that do not show the test's frame, the
// first few as "x,y=colour" (empty when the whole frame is there).
std::string FrameMisses(const std::string& screen) {
    std::string misses;
    int count = 0;
    for (int y = 60; y < 180; ++y) {
        for (int x = 80; x < 240; ++x) {
            const uint32_t pixel = XwdPixel(screen, x, y);
            if (pixel != 0x2050C0u && count++ < 4) {
                misses += std::to_string(x) + "," + std::to_string(y) + "=" + std::to_string(pixel) + " ";
            }
        }
    }
    return count == 0 ? "" : misses + "(" + std::to_string(count) + " pixels)";
}

TEST(WindowTest, SoftwareFramesReachAnX11WindowWithoutOpenGL) {
    TempDir dir;
    dir.Write("screen/.keep", "");
    XvfbServer server(dir / "screen");
    if (server.Display().empty()) {
        GTEST_SKIP() << "no Xvfb server could be started";
    }
    dir.Write("game/system.ini", "[SYSTEM]\nBOOT=main.iet\n[WINDOW]\nWIDTH=160\nHEIGHT=120\n");
    dir.Write("game/bg.png", MakeImage(160, 120, kFormatRgb, [](int, int) { return 0xFF2050C0u; }));
    dir.Write("game/main.iet", "[lyc id=bg file=bg]\n[flip]\n[wait time=30000]\n[exit]\n");

    // The D-Bus library that SDL's X11 support loads keeps an allocation until the process ends.
    dir.Write("lsan.supp", "leak:libdbus-1.so\n");

    std::string maps;
    std::string screen;
    ProgramResult r = RunProgram(BuiltProgram("vordane"), {"--save-dir", dir / "save", dir / "game"},
                                 {{"SDL_VIDEODRIVER", "x11"},
                                  {"DISPLAY", server.Display()},
                                  {"SDL_AUDIODRIVER", "dummy"},
                                  {"LSAN_OPTIONS", "suppressions=" + (dir / "lsan.supp")}},
                                 [&](pid_t pid) {
                                     // Once the whole frame shows on the screen, look at what the
                                     // process has mapped; then close it as the window manager would
                                     // (SDL turns the signal into a quit event). The server writes the
                                     // screen file while the test reads it: a read may catch a frame
                                     // half written, so only a read showing all of it ends the wait.
                                     for (int i = 0; i < 200; ++i) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         std::ifstream fb(dir / "screen/Xvfb_screen0", std::ios::binary);
                                         screen.assign(std::istreambuf_iterator<char>(fb), {});
                                         if (screen.size() > 100 && FrameMisses(screen).empty()) {
                                             break;
                                         }
                                     }
                                     std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
                                     maps.assign(std::istreambuf_iterator<char>(in), {});
                                     kill(pid, SIGTERM);
                                 });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(maps.empty());
    for (const char* library : {"libGL", "libEGL", "libLLVM", "_dri.so"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
    }
    // The window is centred on the 320x240 screen: the frame's colour, channels in their places, in every
    // pixel of it.
    ASSERT_GT(screen.size(), 100u);
    EXPECT_EQ(FrameMisses(screen), "");
    EXPECT_EQ(XwdPixel(screen, 10, 10), 0u); // the root window around it
}

} // namespace
} // namespace vordane::test
