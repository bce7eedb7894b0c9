#include "RunProgram.h"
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
// link of the choice and a click on it, which jumps to its branch of the story.
TEST(DemoTest, StoryReadsToTheChoiceAndTheSecondLinkTakesItsBranch) {
    SKIP_WITHOUT_IPA_FONTS(); // the link's place follows the font's metrics
    TempDir dir;
    dir.Write("input.txt", "200 click 10 10\n400 click 10 10\n600 click 10 10\n800 click 10 10\n"
                           "850 move 120 556\n900 click 120 556\n");
    ProgramResult r = RunProgram(BuiltProgram("vordane"),
                                 {"--headless", "--frames", "1000", "--input", dir / "input.txt",
                                  "--save-dir", dir / "save", "--dump-text", dir / "pages.jsonl",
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
}

} // namespace
} // namespace vordane
