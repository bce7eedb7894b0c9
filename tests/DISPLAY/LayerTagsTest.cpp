/*
 * Runs the layer tags (lyc, lyprop, lydel, animedel, lyedit, reset) as scripts over an in-memory
 * game folder and a 16x16 headless software scene. Each test then checks four things: the root's
 * fore and back pages, the image manager's active and cached maps and reference counts, the tag
 * log, and the report lines. LayerScript builds the files and the harness, then the scene with a
 * "msg" message layer. It registers the tags against that scene and a shared log and adds t_flip
 * (commit) and t_snap (record the snap result at that point). The last tests use CLayerTagLog on
 * its own.
 */
#include "DISPLAY/LayerTags.h"

#include "../SCRIPT/ScriptHarness.h"
#include "DISPLAY/LayerTagLog.h"
#include "LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;

// CP932 texts of the messages, spelled out independently of the engine's macros.
const std::string kNotLoaded =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcd\x8c\xa9\x82\xc2\x82\xa9"
    "\x82\xe7\x82\xc8\x82\xa2\x82\xa9\x81\x41\x94\xf1\x91\xce\x89\x9e\x8c\x60\x8e\xae\x82\xc5\x82\xb7\x81"
    "\x42";
const std::string kNotFound =
    "\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xbd\x83\x8c\x83\x43\x83\x84\x81\x5b\x82\xaa"
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
const std::string kNoSurface =
    "\x82\xb1\x82\xcc\x83\x8c\x83\x43\x83\x84\x81\x5b\x82\xc9\x82\xcd\x83\x54\x81\x5b"
    "\x83\x74\x83\x46\x83\x43\x83\x58\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
const std::string kNotEditableHead =
    "\x82\xb1\x82\xcc\x83\x8c\x83\x43\x83\x84\x81\x5b\x82\xcd\x83\x73\x83\x4e"
    "\x83\x5a\x83\x8b\x91\x80\x8d\xec\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42"
    "lyc";

// The folder's images, whose sizes the tests rely on. red and green are 4x2 opaque, which gives
// the anchor (2, 1) checked later. blue is 3x3, so the 4x2 mask does not fit it. grey and pair are
// 1x2 with different rows, so the lyedit byte tables can tell them apart. No file named "missing"
// or "nothere" is added, so those loads fail.
std::map<std::string, std::string> Images() {
    return {
        {"red.png", test::MakeSolidPng(4, 2, kFormatRgb, 0xFF0000)},
        {"green.png", test::MakeSolidPng(4, 2, kFormatRgb, 0x00FF00)},
        {"blue.png", test::MakeSolidPng(3, 3, kFormatRgba, 0xFF0000FF)},
        {"mask.png", test::MakeSolidPng(4, 2, kFormatGrey, 0x80)},
        {"grey.png",
         test::MakePngBytes(1, 2, kFormatGrey, [](int32_t, int32_t y) { return y ? 0x0Fu : 0xF0u; })},
        {"pair.png", test::MakePngBytes(1, 2, kFormatRgba,
                                        [](int32_t, int32_t y) { return y ? 0x80123456u : 0xFF000000u; })},
    };
}

// A script run over a game folder with the images above, the layer tags, and two test tags: t_flip commits
// the root, t_snap records what a check function says at that point of the script.
class LayerScript {
public:
    // The order matters: main.iet must be in the map before the harness takes it, and the scene
    // must exist before RegisterLayerTags binds the tags to it. reportLevel goes to SetDebug's
    // second argument. The tests use 2 by default and 3 to get the cache dump from lydel. Passing
    // 0 as the first argument silences reports, as the quiet script below shows.
    explicit LayerScript(const std::string& script, int reportLevel = 2, uint64_t cacheLimit = 1u << 20) {
        auto files = Images();
        files["main.iet"] = script;
        harness_ = std::make_unique<test::ScriptHarness>(files);
        scene_ = std::make_unique<CSoftwareLayerScene>(16, 16, cacheLimit);
        // A plain display object that "~msg" ids reach through FindMessageLayer; any other "~name"
        // finds nothing.
        scene_->messageLayers["msg"] = std::make_shared<CDisplayObject>();
        RegisterLayerTags(harness_->Script(), *scene_, log_);
        harness_->Script().AddScriptState(log_);
        harness_->Script().RegisterTag("t_flip", [this](CMainScript&, CScriptBlock&, bool) {
            scene_->Root().Commit();
            return false;
        });
        // A check function that is unset records an empty string, so snaps still counts each
        // t_snap.
        harness_->Script().RegisterTag("t_snap", [this](CMainScript&, CScriptBlock&, bool) {
            snaps.push_back(snap ? snap() : std::string());
            return false;
        });
        harness_->Script().SetDebug(1, reportLevel);
    }
    void Run() { harness_->Step(2); }

    CSoftwareLayerScene& Scene() { return *scene_; }
    CVdsLayer& Root() { return scene_->Root(); }
    CLayerTagLog& Log() { return log_; }
    CMainScript& Script() { return harness_->Script(); }
    const std::vector<std::string>& Reports() const { return harness_->reports.lines; }
    // Matches a substring of any line, so callers may pass only the fixed message or only the head
    // of a longer line.
    bool Reported(const std::string& text) const {
        for (const std::string& line : Reports()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Ids come in the order Entries iterates them, so tests can compare the result to an ordered
    // vector such as {"a", "b"}.
    std::vector<std::string> LogIds() const {
        std::vector<std::string> ids;
        for (const auto& [id, blocks] : log_.Entries()) {
            ids.push_back(id);
        }
        return ids;
    }

    std::function<std::string()> snap;
    std::vector<std::string> snaps;

private:
    std::unique_ptr<test::ScriptHarness> harness_;
    CLayerTagLog log_;
    std::unique_ptr<CSoftwareLayerScene> scene_;
};

TEST(LayerTagsTest, LycShowsOnlyAfterCommit) {
    LayerScript s("[lyc id=bg file=red][t_snap][t_flip][t_snap]");
    s.snap = [&s] {
        return std::to_string(s.Root().GetForeChildren().size()) + "/" +
               std::to_string(s.Root().GetBackChildren().size());
    };
    s.Run();
    // "0/1": lyc has filled only the back page. After t_flip the fore page holds the layer too.
    EXPECT_EQ(s.snaps, (std::vector<std::string>{"0/1", "1/1"}));
    auto node = s.Root().GetNode("bg");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetKind(), CProgressiveDisplayObjectSet::kKindLayer);
    EXPECT_EQ(node->GetAnchorX(), 2); // the image centre: 4 / 2 and 2 / 2
    EXPECT_EQ(node->GetAnchorY(), 1);
    EXPECT_EQ(node->GetLeft(), 0);
    EXPECT_EQ(node->GetAlpha(), 255);
    ASSERT_NE(s.Log().Find("bg"), nullptr);
    EXPECT_EQ(s.Log().Find("bg")->size(), 1u);
    EXPECT_EQ(s.Log().Find("bg")->front().command, "lyc");
    // Columns 0 to 3 are red and column 4 is 0, the cleared buffer. So with left 0 and no rotation
    // or scale, the centre anchor does not shift the drawn image.
    s.Scene().DrawFore();
    EXPECT_EQ(s.Scene().Pixel(3, 1), 0xFFFF0000u);
    EXPECT_EQ(s.Scene().Pixel(4, 1), 0u);
    EXPECT_TRUE(s.Reports().empty());
}

struct MessageRow {
    const char* name;
    const char* script;
    const std::string* message;
    const char* bracket; // the "[tag key=value]" part of the report
    const char* level;   // what the report line must not be: silent below this level
};

class LayerTagMessages : public ::testing::TestWithParam<MessageRow> {};

// The bracket names only the key in fault, for example file= for MissingFile and mask= for
// MissingMask. The id appears only for the lookup failures.
TEST_P(LayerTagMessages, ReportsTheFixedText) {
    const MessageRow& row = GetParam();
    LayerScript s(row.script);
    s.Run();
    const std::string expected = std::string("main.iet(1): ") + row.bracket + " " + *row.message;
    EXPECT_TRUE(s.Reported(expected)) << (s.Reports().empty() ? "(none)" : s.Reports().front());
    // Nothing was created and no image stays in use.
    EXPECT_TRUE(s.Scene().Images().GetActiveMap().empty());
}

// In the last row, lyc c.x makes container c and lydel removes x. That leaves c as a container
// with no surface for lyedit.
const MessageRow kMessageRows[] = {
    {"MissingFile", "[lyc id=a file=nothere]", &kNotLoaded, "[lyc file=\"nothere\"]", "1"},
    {"MissingMask", "[lyc id=a file=red mask=nomask]", &kNotLoaded, "[lyc mask=\"nomask\"]", "1"},
    {"LypropMissingLayer", "[lyprop id=ghost left=3]", &kNotFound, "[lyprop id=\"ghost\"]", "2"},
    {"LypropMissingMessageLayer", "[lyprop id=~nomsg left=3]", &kNotFound, "[lyprop id=\"~nomsg\"]", "2"},
    {"LyeditMissingLayer", "[lyedit id=ghost mode=negative]", &kNotFound, "[lyedit id=\"ghost\"]", "2"},
    {"LyeditContainerHasNoSurface", "[lyc id=c.x file=red][lydel id=c.x][lyedit id=c mode=negative]",
     &kNoSurface, "[lyedit id=\"c\"]", "2"},
};

INSTANTIATE_TEST_SUITE_P(Rows, LayerTagMessages, ::testing::ValuesIn(kMessageRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The image was loaded, then given back when the mask failed. It now sits in the cache map, not
// the active map, and no log entry was made for "a".
TEST(LayerTagsTest, MissingMaskGivesTheImageBack) {
    LayerScript s("[lyc id=a file=red mask=nomask]");
    s.Run();
    EXPECT_EQ(s.Root().GetChild("a"), nullptr);
    EXPECT_EQ(s.Scene().Images().GetCacheMap().count("red"), 1u);
    EXPECT_TRUE(s.Log().Entries().empty());
}

// The 4x2 mask fits red but not the 3x3 blue image. b is still created, has no mask, and nothing
// is reported. The mask stays active with a reference count of 1, held only by a's lease.
TEST(LayerTagsTest, MaskIsAppliedAndAMisfitIsIgnoredSilently) {
    LayerScript s("[lyc id=a file=red mask=mask][lyc id=b file=blue mask=mask]");
    s.Run();
    ASSERT_NE(s.Root().GetNode("a"), nullptr);
    EXPECT_NE(s.Root().GetNode("a")->GetMask(), nullptr);
    ASSERT_NE(s.Root().GetNode("b"), nullptr);
    EXPECT_EQ(s.Root().GetNode("b")->GetMask(), nullptr); // 3x3 image, 4x2 mask
    EXPECT_TRUE(s.Reports().empty());
    // The misfit mask was loaded and given back; the fitting one stays in use once.
    const auto& active = s.Scene().Images().GetActiveMap();
    ASSERT_EQ(active.count("mask"), 1u);
    EXPECT_EQ(s.Scene().Images().GetReferenceCount(active.at("mask").get()), 1u);
}

// Both children are placed before Run, so the tags find them. "empty" has no surface at all.
// "bare" has a 0x0 surface and gets the other message, checked only by its head. Neither failed
// lyedit is logged.
TEST(LayerTagsTest, NoSurfaceAndNotEditableMessages) {
    LayerScript s("[lyedit id=empty][lyedit id=bare]");
    auto bare = s.Scene().LayerFactory().CreateLayer();
    bare->SetSurface(std::make_shared<CSurface>()); // 0x0: no rows to edit
    s.Root().SetChild("bare", std::make_shared<CVdsLayer>(bare));
    s.Root().SetChild("empty", std::make_shared<CVdsLayer>(s.Scene().LayerFactory().CreateLayer()));
    s.Run();
    EXPECT_TRUE(s.Reported("main.iet(1): [lyedit id=\"empty\"] " + kNoSurface));
    EXPECT_TRUE(s.Reported("main.iet(1): [lyedit id=\"bare\"] " + kNotEditableHead));
    EXPECT_TRUE(s.Log().Entries().empty());
}

// a.b creates container a. img.x goes through the image layer img, so nothing is created under it
// and blue is given back. Its log entry is still kept.
TEST(LayerTagsTest, PathRulesOfLyc) {
    LayerScript s("[lyc id=a.b file=red][lyc id=img file=green][lyc id=img.x file=blue][t_flip]");
    s.Run();
    auto a = s.Root().GetNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKind(), CProgressiveDisplayObjectSet::kKindContainer);
    EXPECT_NE(s.Root().GetChild("a.b"), nullptr);
    EXPECT_EQ(s.Root().GetChild("img.x"), nullptr);
    EXPECT_TRUE(s.Root().GetNode("img")->GetForeChildren().empty());
    // Kept: the log of an id through an image layer is replaced although nothing was created.
    ASSERT_NE(s.Log().Find("img.x"), nullptr);
    // The layer that found no place gave its image back.
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("blue"), 0u);
}

// The second lyc on "a" turns the container into an image layer. It drops a.b and a.c along with
// the logs of a.b and a. Once committed, no layer still holds red.
TEST(LayerTagsTest, LycOnAnExistingIdDropsTheOldSubtree) {
    LayerScript s("[lyc id=a.b file=red][lyprop id=a.b left=4][lyc id=a.c file=red][t_flip]"
                  "[lyc id=a file=green][t_flip]");
    s.Run();
    auto a = s.Root().GetNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKind(), CProgressiveDisplayObjectSet::kKindLayer);
    EXPECT_EQ(s.Root().GetChild("a.b"), nullptr);
    EXPECT_EQ(s.LogIds(), std::vector<std::string>{"a"});
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("red"), 0u);
}

// left and alpha wait on the back page until t_flip, so the first snap still reads 0 and 255.
// clickablethreshold and draggable reach the fore layer at once. The log for "a" holds lyc
// followed by lyprop.
TEST(LayerTagsTest, LypropChangesTheBackPageButThresholdAndDragAtOnce) {
    LayerScript s(
        "[lyc id=a file=red][t_flip][lyprop id=a left=5 alpha=100 clickablethreshold=30 draggable=1]"
        "[t_snap][t_flip][t_snap]");
    s.snap = [&s] {
        auto node = s.Root().GetNode("a");
        return std::to_string(node->GetLeft()) + " " + std::to_string(node->GetAlpha()) + " " +
               std::to_string(node->GetForeLayer()->GetClickableThreshold()) + " " +
               std::to_string(node->GetForeLayer()->GetDraggable());
    };
    s.Run();
    EXPECT_EQ(s.snaps, (std::vector<std::string>{"0 255 30 1", "5 100 30 1"}));
    ASSERT_NE(s.Log().Find("a"), nullptr);
    EXPECT_EQ(s.Log().Find("a")->size(), 2u);
    EXPECT_EQ(s.Log().Find("a")->back().command, "lyprop");
}

// "!" addresses the root itself, and its properties also wait for the commit: 0 before t_flip, 7
// after.
TEST(LayerTagsTest, LypropBangReachesTheRoot) {
    LayerScript s("[lyprop id=! left=7][t_snap][t_flip][t_snap]");
    s.snap = [&s] { return std::to_string(s.Root().GetLeft()); };
    s.Run();
    EXPECT_EQ(s.snaps, (std::vector<std::string>{"0", "7"}));
    EXPECT_NE(s.Log().Find("!"), nullptr);
}

// The largest percent scale (3276800 %, 16.16 INT32_MAX) on an image layer, on the root, and on both:
// the screen rectangle stays a valid int32 rectangle and the pixels are those the matrix gives.
TEST(LayerTagsTest, LargestScalesOnALayerAndTheRootDrawWithinTheScreen) {
    struct Row {
        const char* name;
        const char* script;
        bool covered; // the screen shows the red image everywhere, else nothing at all
    };
    // In the Root row, every pixel stays 0, the cleared buffer. In the other rows, every pixel
    // must be red.
    const Row rows[] = {
        {"Layer", "[lyc id=1 file=red][lyprop id=1 xscale=3276800 yscale=3276800][t_flip]", true},
        {"Root", "[lyc id=1 file=red][lyprop id=! xscale=3276800 yscale=3276800][t_flip]", false},
        {"LayerAndRoot",
         "[lyc id=1 file=red][lyprop id=1 xscale=3276800 yscale=3276800]"
         "[lyprop id=! xscale=3276800 yscale=3276800][t_flip]",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LayerScript s(row.script);
        s.Run();
        s.Scene().DrawFore();
        auto node = s.Root().GetNode("1");
        ASSERT_NE(node, nullptr);
        auto* layer = dynamic_cast<CLayer*>(node->GetForeLayer().get());
        ASSERT_NE(layer, nullptr);
        const CPixelRect& screen = layer->GetLayerImage().GetScreenRect();
        EXPECT_GT(screen.width, 0);
        // The right edge is capped at 2^30, which keeps width and position sums inside int32.
        EXPECT_LE(screen.Right(), int64_t{1} << 30);
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 16; ++x) {
                const uint32_t p = s.Scene().Pixel(x, y);
                if (row.covered) {
                    // Red only has to reach 0xFE, which allows for sampling, while green and blue
                    // must be exactly 0.
                    ASSERT_GE((p >> 16) & 0xFF, 0xFEu) << x << "," << y;
                    ASSERT_EQ(p & 0xFFFF, 0u) << x << "," << y;
                } else {
                    ASSERT_EQ(p, 0u) << x << "," << y;
                }
            }
        }
        EXPECT_TRUE(s.Reports().empty());
    }
}

// Once a child is named "!", the id reaches that child and the root keeps left 0.
TEST(LayerTagsTest, LypropBangIsShadowedByAChildNamedBang) {
    LayerScript s("[lyc id=! file=red][lyprop id=! left=7][t_flip]");
    s.Run();
    EXPECT_EQ(s.Root().GetLeft(), 0);
    EXPECT_EQ(s.Root().GetNode("!")->GetLeft(), 7);
}

// Unlike tree layers, the message layer changes before any commit: the snap already reads 9. It is
// logged under "~msg".
TEST(LayerTagsTest, LypropTildeAppliesToTheMessageLayerAtOnce) {
    LayerScript s("[lyprop id=~msg left=9 alpha=10][t_snap]");
    s.snap = [&s] { return std::to_string(s.Scene().messageLayers["msg"]->GetLeft()); };
    s.Run();
    EXPECT_EQ(s.snaps, std::vector<std::string>{"9"});
    EXPECT_EQ(s.Scene().messageLayers["msg"]->GetAlpha(), 10);
    EXPECT_NE(s.Log().Find("~msg"), nullptr);
}

// The snap of 2 shows "keep" and "a" still on the fore page after lydel. After the commit only
// "keep" is left. The logs of a.b, a.c.d, a.c and a are all removed, and red is released.
TEST(LayerTagsTest, LydelOfAContainerRemovesDescendantsAndTheirLogs) {
    LayerScript s("[lyc id=keep file=green][lyc id=a.b file=red][lyc id=a.c.d file=red][lyprop id=a.c left=1]"
                  "[lyprop id=a left=2][t_flip][lydel id=a][t_snap][t_flip]");
    s.snap = [&s] { return std::to_string(s.Root().GetForeChildren().size()); };
    s.Run();
    EXPECT_EQ(s.snaps, std::vector<std::string>{"2"}); // the fore page keeps "a" until the commit
    EXPECT_EQ(s.Root().GetChild("a"), nullptr);
    EXPECT_EQ(s.Root().GetForeChildren().size(), 1u);
    EXPECT_EQ(s.LogIds(), std::vector<std::string>{"keep"});
    EXPECT_EQ(s.Scene().Images().GetActiveMap().count("red"), 0u);
}

// "01", "1" and "001" spell the same component, so lydel a.001 removes both log entries and the
// child.
TEST(LayerTagsTest, LydelMatchesEveryLogSpellingOfTheSameNode) {
    LayerScript s("[lyc id=a.01 file=red][lyprop id=a.1 left=3][lydel id=a.001]");
    s.Run();
    EXPECT_TRUE(s.Log().Entries().empty());
    EXPECT_EQ(s.Root().GetChild("a.1"), nullptr);
}

// lydel without an id, and lydel id="" with no child named "", remove nothing. In t, "" is a real
// child and only its log goes.
TEST(LayerTagsTest, LydelWithoutIdKeepsTheOtherLogs) {
    LayerScript s("[lyc id=a file=red][lyc id=b file=green][lydel][lydel id=\"\"]");
    s.Run();
    EXPECT_EQ(s.LogIds(), (std::vector<std::string>{"a", "b"}));
    EXPECT_NE(s.Root().GetChild("a"), nullptr);
    // An empty id names the child "" only.
    LayerScript t("[lyc id=\"\" file=red][lyc id=b file=green][lydel id=\"\"]");
    t.Run();
    EXPECT_EQ(t.LogIds(), std::vector<std::string>{"b"});
}

TEST(LayerTagsTest, AnimedelIsLydel) {
    LayerScript s("[lyc id=a file=red][animedel id=a]");
    s.Run();
    EXPECT_EQ(s.Root().GetChild("a"), nullptr);
    EXPECT_TRUE(s.Log().Entries().empty());
}

// At report level 3, lydel reports the active and cached images, with red still active after b is
// deleted.
TEST(LayerTagsTest, LydelReportsTheImageCacheWhenDebugging) {
    LayerScript s("[lyc id=a file=red][lyc id=b file=green][lydel id=b]", 3);
    s.Run();
    EXPECT_TRUE(s.Reported("Active("));
    EXPECT_TRUE(s.Reported("MB): red, "));
    EXPECT_TRUE(s.Reported("Cache ("));
    LayerScript quiet("[lyc id=a file=red][lydel id=a]", 3);
    quiet.Script().SetDebug(0, 3);
    quiet.Run();
    EXPECT_TRUE(quiet.Reports().empty());
}

// Before reset there are 2 ids: the lyprop on bg joins bg's entry, and a.b has its own.
TEST(LayerTagsTest, ResetEmptiesTheLog) {
    LayerScript s("[lyc id=bg file=red][lyc id=a.b file=green][lyprop id=bg left=3][t_snap][reset]");
    s.snap = [&s] { return std::to_string(s.LogIds().size()); };
    s.Run();
    EXPECT_EQ(s.snaps, std::vector<std::string>{"2"});
    EXPECT_TRUE(s.LogIds().empty());
}

// A path of 10001 components. lyc creates nothing and leaves no image active. The following lyprop
// reports kNotFound, and neither tag is logged.
TEST(LayerTagsTest, IdsDeeperThanTheLimitAreRefused) {
    std::string id = "n";
    for (int i = 0; i < 10000; ++i) {
        id += ".n";
    }
    LayerScript s("[lyc id=" + id + " file=red][lyprop id=" + id + " left=1]");
    s.Run();
    EXPECT_TRUE(s.Root().GetBackChildren().empty());
    EXPECT_TRUE(s.Log().Entries().empty());
    EXPECT_TRUE(s.Reported(kNotFound));
    EXPECT_TRUE(s.Scene().Images().GetActiveMap().empty());
}

// Dispatching with true has the tags' effects but adds nothing to the log. After the log is filled
// by hand, a dispatched lydel removes the layer but leaves the log entry for "a".
TEST(LayerTagsTest, ReplayedTagsAreNotLogged) {
    LayerScript s("");
    s.Run();
    CScriptBlock lyc(CScriptBlock::kTag, 1, "lyc", {{"id", "a"}, {"file", "red"}});
    CScriptBlock lyprop(CScriptBlock::kTag, 2, "lyprop", {{"id", "a"}, {"left", "3"}});
    CScriptBlock lydel(CScriptBlock::kTag, 3, "lydel", {{"id", "a"}});
    s.Script().Dispatch(lyc, true);
    s.Script().Dispatch(lyprop, true);
    EXPECT_TRUE(s.Log().Entries().empty());
    EXPECT_EQ(s.Root().GetNode("a")->GetBackHolder()->GetLeft(), 3);
    s.Log().Replace("a", lyc);
    s.Script().Dispatch(lydel, true);
    EXPECT_EQ(s.Root().GetChild("a"), nullptr);
    EXPECT_EQ(s.LogIds(), std::vector<std::string>{"a"});
}

struct EditRow {
    const char* name;
    const char* file;
    std::vector<uint8_t> before; // the bytes of the 1x2 image (both rows)
    std::vector<uint8_t> after;
};

class LyeditTable : public ::testing::TestWithParam<EditRow> {};

// Copies GetPitch bytes of each row, so any row padding is compared as well.
std::vector<uint8_t> Bytes(const ISurface& surface) {
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        const uint8_t* row = surface.GetRow(y);
        bytes.insert(bytes.end(), row, row + surface.GetPitch());
    }
    return bytes;
}

// a and b load the same cached image, so editing a changes what b shows. Loading and deleting c
// between the two negatives leaves the edit in place, and the second negative restores the bytes.
// The log for "a" ends with lyc plus three lyedit entries.
TEST_P(LyeditTable, NegativeComplementsColourOnlyAndTwiceRestores) {
    const EditRow& row = GetParam();
    const std::string file = row.file;
    LayerScript s("[lyc id=a file=" + file + "][lyc id=b file=" + file +
                  "][t_snap][lyedit id=a mode=negative]" + "[t_snap][lyc id=c file=" + file +
                  "][lydel id=c][lyedit id=a mode=negative][t_snap]" + "[lyedit id=a mode=other][t_snap]");
    std::vector<std::vector<uint8_t>> seen;
    s.snap = [&] {
        seen.push_back(Bytes(*s.Root().GetNode("b")->GetSurface()));
        return std::string();
    };
    s.Run();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], row.before);
    EXPECT_EQ(seen[1], row.after); // the second layer shows the same, edited image
    EXPECT_EQ(seen[2], row.before);
    EXPECT_EQ(seen[3], row.before); // other modes change nothing, but are logged
    ASSERT_NE(s.Log().Find("a"), nullptr);
    EXPECT_EQ(s.Log().Find("a")->size(), 4u);
}

// Bytes are in memory order B, G, R, A. Negative complements the three colour bytes and keeps
// alpha: 0x56 becomes 0xA9, and 0x80 stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, LyeditTable,
    ::testing::Values(EditRow{"Grey", "grey", {0xF0, 0x0F}, {0x0F, 0xF0}},
                      EditRow{"Rgb",
                              "red",
                              {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF,
                               0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF},
                              {0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0,
                               0xFF, 0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF,
                               0,    0xFF, 0xFF, 0xFF, 0,    0xFF, 0xFF, 0xFF, 0,    0xFF}},
                      EditRow{"Rgba",
                              "pair",
                              {0, 0, 0, 0xFF, 0x56, 0x34, 0x12, 0x80},
                              {0xFF, 0xFF, 0xFF, 0xFF, 0xA9, 0xCB, 0xED, 0x80}}),
    [](const auto& info) { return std::string(info.param.name); });

// After lydel a, lyc b gets the edited image back from the cache. 0xFF000000 complemented in
// colour only gives 0xFFFFFFFF.
TEST(LayerTagsTest, LyeditChangesTheCachedImageForLaterLoads) {
    LayerScript s("[lyc id=a file=pair][lyedit id=a mode=negative][lydel id=a][lyc id=b file=pair]");
    s.Run();
    auto node = s.Root().GetNode("b");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetSurface()->GetPixel(0, 0), 0xFFFFFFFFu); // kept: the cache holds the edited pixels
    // Loading a save detaches edited images first: the next load decodes the file again.
    s.Scene().Images().DetachEdited();
    // This lyc is dispatched directly, after the script has finished. Once DetachEdited has run,
    // it decodes the file again and gives a new surface with the original pixels.
    CScriptBlock lyc(CScriptBlock::kTag, 1, "lyc", {{"id", "c"}, {"file", "pair"}});
    s.Script().Dispatch(lyc, true);
    EXPECT_EQ(s.Root().GetNode("c")->GetSurface()->GetPixel(0, 0), 0xFF000000u);
    EXPECT_NE(s.Root().GetNode("c")->GetSurface(), node->GetSurface());
}

// Every image in use is held by exactly as many Loads as there are distinct leases in the tree, whatever
// the tags did; deleting everything and committing leaves nothing in use.
void CollectLeases(const CVdsLayer& node, std::map<const ISurface*, std::set<const void*>>& leases,
                   std::set<const CVdsLayer*>& seen) {
    // The fore and back pages can share child nodes. The seen set keeps a shared node from being
    // walked twice, and the lease-id set counts each lease once per surface, covering both
    // surfaces and masks.
    if (!seen.insert(&node).second) {
        return;
    }
    for (const auto& layer : {node.GetForeLayer(), node.GetBackLayer()}) {
        if (!layer) {
            continue;
        }
        for (const CImageRef& ref : {layer->GetSurfaceRef(), layer->GetMaskRef()}) {
            if (ref.IsLease()) {
                leases[ref.Get().get()].insert(ref.LeaseId());
            }
        }
    }
    for (const auto* map : {&node.GetForeChildren(), &node.GetBackChildren()}) {
        for (const auto& [name, child] : *map) {
            if (auto* vds = dynamic_cast<const CVdsLayer*>(child.get())) {
                CollectLeases(*vds, leases, seen);
            }
        }
    }
}

// The test covers 6 seeds and two cache limits, 0 and 1 MiB. Each seed makes 60 random tags,
// including loads of a file that does not exist, with a snap after every tag. Each snap checks two
// things: every active image's reference count equals its number of distinct leases, and no lease
// points at an inactive image.
TEST(LayerTagsTest, ImageCacheBalancesUnderRandomTagSequences) {
    const char* ids[] = {"a", "b", "a.x", "a.y", "b.1", "c"};
    const char* files[] = {"red", "green", "blue", "missing"};
    for (unsigned seed = 1; seed <= 6; ++seed) {
        for (uint64_t limit : {uint64_t{0}, uint64_t{1} << 20}) {
            std::mt19937 random(seed);
            auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
            std::string script;
            for (int i = 0; i < 60; ++i) {
                const std::string id = ids[pick(6)];
                switch (pick(6)) {
                case 0:
                case 1:
                    script += "[lyc id=" + id + " file=" + files[pick(4)] +
                              (pick(3) == 0 ? " mask=mask" : "") + "]";
                    break;
                case 2:
                    script += "[lyprop id=" + id + " left=" + std::to_string(pick(9)) + "]";
                    break;
                case 3:
                    script += "[lydel id=" + id + "]";
                    break;
                case 4:
                    script += "[lyedit id=" + id + " mode=negative]";
                    break;
                default:
                    script += "[t_flip]";
                }
                script += "[t_snap]";
            }
            // Deleting the three top-level ids and committing must empty the tree, so nothing may
            // stay active at the end.
            script += "[lydel id=a][lydel id=b][lydel id=c][t_flip][t_snap]";
            LayerScript s(script, 2, limit);
            std::string failure;
            int busy = 0;
            s.snap = [&] {
                std::map<const ISurface*, std::set<const void*>> leases;
                std::set<const CVdsLayer*> seen;
                CollectLeases(s.Root(), leases, seen);
                CSurfaceManager& images = s.Scene().Images();
                busy += images.GetActiveMap().empty() ? 0 : 1;
                for (const auto& [name, surface] : images.GetActiveMap()) {
                    if (images.GetReferenceCount(surface.get()) != leases[surface.get()].size()) {
                        failure += name + " ";
                    }
                }
                if (leases.size() > images.GetActiveMap().size()) {
                    failure += "lease of an inactive image ";
                }
                return std::string();
            };
            s.Run();
            EXPECT_EQ(failure, "") << "seed " << seed << " limit " << limit;
            // Requires more than 10 snaps with an image in use, so the sequences do exercise the
            // cache.
            EXPECT_GT(busy, 10) << "seed " << seed;
            EXPECT_TRUE(s.Scene().Images().GetActiveMap().empty()) << "seed " << seed;
            if (limit == 0) {
                EXPECT_EQ(s.Scene().Images().GetResidentBytes(), 0u) << "seed " << seed;
            }
            // Only ids logged through an image layer (nothing was created for them) can be left.
            for (const auto& [id, blocks] : s.Log().Entries()) {
                // A leftover log entry is allowed only for an id through an image layer, and such
                // an id always has a dot.
                EXPECT_NE(id.find('.'), std::string::npos) << id << " seed " << seed;
            }
        }
    }
}

TEST(LayerTagLogTest, IdsAreEquivalentComponentByComponent) {
    struct Row {
        const char* a;
        const char* b;
        bool same;
    } rows[] = {{"a.01", "a.1", true}, {"a.1", "a.1.x", false}, {"01", "1", true},    {"a", "b", false},
                {"", "0", true},       {"a.", "a.-0", true},    {"x.y", "x.y", true}, {"1a", "1", false}};
    // Each pair is checked in both orders, so equivalence must be symmetric. Components that read
    // as the same number match ("01" and "1", "" and "0", "" and "-0"). "1a" does not match "1",
    // and a different number of components never matches.
    for (const Row& row : rows) {
        EXPECT_EQ(EquivalentLayerIds(row.a, row.b), row.same) << row.a << " / " << row.b;
        EXPECT_EQ(EquivalentLayerIds(row.b, row.a), row.same) << row.b << " / " << row.a;
    }
}

TEST(LayerTagLogTest, ReplaceAppendRemoveAndRoundTrip) {
    CLayerTagLog log;
    CScriptBlock lyc(CScriptBlock::kTag, 1, "lyc", {{"id", "a"}, {"file", "bg"}});
    CScriptBlock prop(CScriptBlock::kTag, 2, "lyprop", {{"id", "a"}, {"left", "3"}});
    // This Append comes before any Replace. The Replace then restarts the entry with lyc, so the
    // final three are lyc, prop, prop.
    log.Append("a", prop);
    log.Replace("a", lyc);
    log.Append("a", prop);
    EXPECT_FALSE(log.AppendIfPresent("zz", prop));
    EXPECT_TRUE(log.AppendIfPresent("a", prop));
    log.Replace("b.02", lyc);
    ASSERT_EQ(log.Find("a")->size(), 3u);
    EXPECT_EQ(log.Find("a")->front(), lyc);

    CSerializer writer;
    log.Serialize(writer);
    auto bytes = writer.Finish();
    CLayerTagLog loaded;
    CSerializer reader;
    reader.Load(bytes->Data(), bytes->Size());
    loaded.Deserialize(reader);
    EXPECT_EQ(loaded.Entries(), log.Entries());

    // "b.2" removes the entry stored as "b.02", because ids match component by component.
    log.Remove("b.2");
    EXPECT_FALSE(log.Has("b.02"));
    EXPECT_TRUE(log.Has("a"));
}

} // namespace
} // namespace vordane
