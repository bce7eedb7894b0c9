#pragma once

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/File.h"
#include "SCRIPT/DynamicVariables.h"
#include "SOUND/Sound.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace vordane::test {

// Decoder tests: a game folder of their own, files written into it and opened by engine name.
class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override { CDynamicVariables::Instance().SetString("GameDataPath", dir_.Path()); }
    std::shared_ptr<CFile> File(const std::string& name, const std::string& bytes) {
        dir_.Write(name, bytes);
        auto file = std::make_shared<CFile>();
        EXPECT_FALSE(file->Open(name));
        return file;
    }
    // Reads to the end in steps of `step` bytes, or up to 4 MiB (far more than any fixture holds, so that
    // a stream that never ends fails instead of hanging); every read must give whole frames of the format
    // the sound had when reading began.
    static std::string ReadAll(ISound& sound, size_t step) {
        const int64_t frame = int64_t{sound.GetChannels()} * sound.GetBitsPerSample() / 8;
        std::string out;
        std::string buffer(step, '\0');
        for (int64_t n;
             out.size() < (size_t{4} << 20) && (n = sound.Read(buffer.data(), buffer.size())) > 0;) {
            EXPECT_EQ(n % frame, 0) << "after " << out.size() << " bytes";
            out.append(buffer, 0, static_cast<size_t>(n));
        }
        return out;
    }

    ScopedContext context_;
    TempDir dir_;
};

} // namespace vordane::test
