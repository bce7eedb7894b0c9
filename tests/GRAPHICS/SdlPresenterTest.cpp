// The SDL presenter converts into the window's surface only the rectangles it is given, except for the
// first frame and the first after the window was exposed, shown or resized, which are shown whole.

#include "GRAPHICS/Sdl/SdlPresenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vordane {
namespace {

uint32_t WindowPixel(SDL_Window* window, int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const uint8_t* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    uint32_t value = 0;
    SDL_GetRGB(*reinterpret_cast<const uint32_t*>(row + x * surface->format->BytesPerPixel), surface->format,
               reinterpret_cast<uint8_t*>(&value) + 2, reinterpret_cast<uint8_t*>(&value) + 1,
               reinterpret_cast<uint8_t*>(&value));
    return value;
}

TEST(SdlPresenterTest, OnlyTheChangedRectanglesReachTheWindow) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "no SDL video driver: " << SDL_GetError();
    }
    SDL_Window* window = SDL_CreateWindow("presenter", 0, 0, 16, 12, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        CSdlPresenter presenter;
        std::string error;
        ASSERT_FALSE(presenter.Create(window, error)) << error;
        CSurface frame;
        ASSERT_FALSE(frame.Init(16, 12, kFormatRgba, 0));
        frame.Fill(0x00112233);
        // The first frame is shown whole, whatever the rectangles say.
        presenter.Present(frame, {});
        EXPECT_EQ(WindowPixel(window, 0, 0), 0x112233u);
        EXPECT_EQ(WindowPixel(window, 15, 11), 0x112233u);
        frame.Fill(0x00445566);
        presenter.Present(frame, {{2, 3, 4, 5}, {12, 0, 9, 1}});
        const struct {
            int x, y;
            uint32_t expected;
        } rows[] = {
            {2, 3, 0x445566}, {5, 7, 0x445566}, {15, 0, 0x445566},                    // inside
            {1, 3, 0x112233}, {6, 3, 0x112233}, {2, 8, 0x112233},  {15, 1, 0x112233}, // outside
        };
        for (const auto& row : rows) {
            EXPECT_EQ(WindowPixel(window, row.x, row.y), row.expected) << row.x << "," << row.y;
        }
        // After an expose the window may have lost the picture: the next frame is shown whole.
        frame.Fill(0x00778899);
        SDL_Event expose{};
        expose.type = SDL_WINDOWEVENT;
        expose.window.windowID = SDL_GetWindowID(window);
        expose.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&expose);
        presenter.Present(frame, {});
        EXPECT_EQ(WindowPixel(window, 0, 0), 0x778899u);
        EXPECT_EQ(WindowPixel(window, 15, 11), 0x778899u);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
} // namespace vordane
