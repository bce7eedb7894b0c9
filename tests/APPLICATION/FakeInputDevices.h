#pragma once

#include "APPLICATION/Clock.h"
#include "APPLICATION/KeySource.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vordane::test {

// A millisecond clock moved by hand; its sleeper advances it by exactly the time slept.
class FakeTimer : public ITimer {
public:
    explicit FakeTimer(uint32_t start) : now(start) {}
    uint32_t NowMs() override { return now; }
    LocalDateTime LocalTime() override { return LocalDateTime{}; }
    void Sleep(uint32_t ms) override {
        sleeps.push_back(ms);
        now += ms;
    }
    uint32_t now;
    std::vector<uint32_t> sleeps;
};

// Keyboard and mouse state set by the test.
class FakeKeySource : public IKeySource {
public:
    void ReadKeys(std::array<bool, kKeyCount>& down) override { down = keys; }
    WheelNotches TakeWheel() override {
        WheelNotches taken = wheel;
        wheel = WheelNotches{};
        return taken;
    }
    bool HasFocus() override { return focus; }
    bool ButtonsSwapped() override { return swapped; }
    MousePoint Cursor() override { return cursor; }
    ClientSize ClientArea() override { return client; }

    std::array<bool, kKeyCount> keys{};
    WheelNotches wheel;
    bool focus = true;
    bool swapped = false;
    MousePoint cursor{10, 10};
    ClientSize client{640, 480};
};

} // namespace vordane::test
