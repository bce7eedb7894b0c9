#pragma once

#include "APPLICATION/KeySource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vordane {

// The engine's polled keyboard and mouse state. Update samples every virtual key once per frame and
// steps a small state machine per key, so every query gives one answer for the whole frame: went down,
// held, repeating, went up. Queries answer false while the game window is not in front, and the mouse
// buttons also while the cursor is outside the client area. Key codes are any number: codes outside
// 0-255 after truncation (and non-finite numbers) answer false.
class CInput {
public:
    enum State : uint8_t {
        kUp = 0,
        kDownEdge = 1,
        kHeld = 2,
        kRepeating = 3, // held for longer than the repeat delay
        kUpEdge = 4,
    };

    CInput();
    explicit CInput(std::unique_ptr<IKeySource> source);
    ~CInput();

    // Without a source every key reads up and the window reads as not in front.
    void SetSource(std::unique_ptr<IKeySource> source);
    IKeySource* Source() const { return source_.get(); }

    // Per-frame sampling, with the frame's millisecond time.
    void Update(uint32_t now);
    // Sets a wheel pseudo-key pending (136 forward, 137 backward) and returns its code.
    int PostWheel(bool forward);

    bool IsDownEdge(double key);
    bool IsUpEdge(double key);
    bool IsDown(double key);
    bool IsPush(double key);

    // Cursor in logical screen coordinates, and in client-area pixels.
    MousePoint GetMousePoint();
    MousePoint GetClientMousePoint();
    // The cursor lies in the client rectangle, its right and bottom edges included.
    bool IsMouseInClient();

    // Set by the graphics system when it fits the logical screen into the client area.
    void SetScale(float scale) { scale_ = scale; }
    void SetOffset(float x, float y) {
        offsetX_ = x;
        offsetY_ = y;
    }

    // The raw state of a code, for tests and diagnostics; kUp for codes outside 0-255.
    State StateOf(double key) const;

    static constexpr int32_t kRepeatDelayMs = 500;

private:
    // The array index for a key number, or -1 when it names no key.
    static int KeyIndex(double key);
    // The common prelude of the queries: the index to read, or -1 when the answer is false.
    int QueryIndex(double key);
    void SamplePosition();
    bool Consume(int index, bool answer);

    std::unique_ptr<IKeySource> source_;
    int32_t repeatDelay_ = kRepeatDelayMs;
    std::array<State, kKeyCount> states_{};
    std::array<uint32_t, kKeyCount> pressTimes_{};
    bool positionValid_ = false;
    MousePoint logical_;
    MousePoint client_;
    float scale_ = 1.0f;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
};

} // namespace vordane
