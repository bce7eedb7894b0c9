#include "RunProgram.h"
#include "SOUND/AudioAnalysis.h"
#include "TEXT/IpaFonts.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace vordane {
namespace {

using test::BuiltProgram;
using test::ProgramResult;
using test::RunProgram;
using test::TempDir;

// The demo read as a player would: four clicks through the first two pages, a hover over the second
// link of the choice and a click on it, which jumps to its branch of the story. The music plays from the
// start, and the bell rings when the link is taken.
TEST(DemoTest, StoryReadsToTheChoiceAndTheSecondLinkTakesItsBranch) {
    SKIP_WITHOUT_IPA_FONTS(); // the link's place follows the font's metrics
    TempDir dir;
    dir.Write("input.txt", "200 click 10 10\n400 click 10 10\n600 click 10 10\n800 click 10 10\n"
                           "850 move 120 556\n900 click 120 556\n");
    ProgramResult r =
        RunProgram(BuiltProgram("vordane"),
                   {"--headless", "--frames", "1000", "--input", dir / "input.txt", "--save-dir",
                    dir / "save", "--dump-text", dir / "pages.jsonl", "--audio-out", dir / "out.wav",
                    std::string(VORDANE_SOURCE_DIR) + "/examples/demo"},
                   {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string pages = dir.Read("pages.jsonl");
    const std::string expected[] = {
        // The first page, ruby left out.
        "{\"wait\":0,\"state\":1,\"frame\":73,\"layer\":\"story\",\"lines\":[{\"text\":"
        "\"夕暮れの丘に、ひとつだけ灯籠の灯りがともった。\"",
        // The choice waits in [stop] with its two links on their own lines.
        "{\"wait\":4,\"state\":3,\"frame\":800,\"layer\":\"story\",\"lines\":[{\"text\":"
        "\"さて、どうしよう。\"",
        "{\"text\":\"　▶ 灯籠に近づく\",\"x\":48,\"y\":544,",
        // The click on the second link.
        "{\"wait\":5,\"state\":1,\"frame\":901,\"layer\":\"story\",\"lines\":[{\"text\":\"灯籠のそばに立つと",
    };
    size_t at = 0;
    for (const std::string& part : expected) {
        const size_t found = pages.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << "\nin\n" << pages;
        at = found;
    }

    std::optional<test::PcmAudio> audio = test::ReadPcm16Wave(dir.Read("out.wav"));
    ASSERT_TRUE(audio);
    auto frameAt = [&](double seconds) { return static_cast<size_t>(seconds * audio->rate); };
    // The music fades in over the first 2 s and is never silent afterwards: the intro runs on into its
    // loop at about 5.7 s.
    for (double t = 1.5; t < 16.5; t += 0.25) {
        EXPECT_GT(test::Rms(*audio, 0, frameAt(t), frameAt(t + 0.25)), 0.01) << "silence at " << t << " s";
    }
    // The bell (880 Hz, a note the music never plays) rings from the click on the link, at frame 900 (15 s).
    EXPECT_LT(test::ToneLevel(*audio, 0, 880, frameAt(13.0), frameAt(14.95)), 0.02);
    EXPECT_GT(test::ToneLevel(*audio, 0, 880, frameAt(15.05), frameAt(15.3)), 0.15);
}

} // namespace
} // namespace vordane
