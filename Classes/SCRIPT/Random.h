#pragma once

#include "SCRIPT/VarTagHost.h"

#include <cstdint>
#include <random>

namespace vordane {

// The interpreter's Mersenne Twister. A draw is the top 16 bits of one 32-bit output: exactly uniform
// over 0-65535 and the same sequence with every standard library.
class CMtRandom : public IRandom {
public:
    explicit CMtRandom(uint32_t seed) : engine_(seed) {}
    uint32_t Next16() override { return static_cast<uint32_t>(engine_()) >> 16; }

private:
    std::mt19937 engine_;
};

} // namespace vordane
