/*
 * Checks that launcher options parsed from a command line become absolute against a given working
 * folder. ParseLauncherOptions returns an empty optional and fills error on failure.
 * MakePathsAbsolute then rewrites the path fields in place, and the arguments after the game path
 * stay as engine arguments.
 */
#include "APPLICATION/Launcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vordane {
namespace {

TEST(LauncherTest, PathsBecomeAbsoluteAgainstTheWorkingFolder) {
    std::string error;
    std::optional<LauncherOptions> o =
        ParseLauncherOptions({"--save-dir", "saves", "--log-file", "/var/log/v.txt", "--input", "../in.txt",
                              "--dump-variables", "out/vars.json", "--audio-out", "o.wav", "--capture", "60:one.png", "--capture",
                              "61:/abs.png", "games/x.pfs", "-fsr", "rel"},
                             error);
    ASSERT_TRUE(o) << error;
    // Relative paths are prefixed without normalizing, so ../in.txt is kept after /home/u/work/.
    // Absolute paths, including the path half of a frame:path capture, pass through unchanged.
    MakePathsAbsolute(*o, "/home/u/work");
    EXPECT_EQ(o->game, "/home/u/work/games/x.pfs");
    EXPECT_EQ(o->saveDir, "/home/u/work/saves");
    EXPECT_EQ(o->logFile, "/var/log/v.txt");
    EXPECT_EQ(o->inputFile, "/home/u/work/../in.txt");
    EXPECT_EQ(o->dumpVariables, "/home/u/work/out/vars.json");
    EXPECT_EQ(o->audioOut, "/home/u/work/o.wav");
    ASSERT_EQ(o->captures.size(), 2u);
    EXPECT_EQ(o->captures[0].second, "/home/u/work/one.png");
    EXPECT_EQ(o->captures[1].second, "/abs.png");
    // Engine arguments are the game's own command line: left as typed.
    EXPECT_EQ(o->engineArgs, (std::vector<std::string>{"-fsr", "rel"}));

    // Options not given stay empty (an empty GAME is the current folder); "/" as the working folder.
    std::optional<LauncherOptions> bare = ParseLauncherOptions({"--input", "in.txt"}, error);
    ASSERT_TRUE(bare) << error;
    // With "/" as the folder no doubled slash appears, so in.txt becomes /in.txt.
    MakePathsAbsolute(*bare, "/");
    EXPECT_EQ(bare->game, "");
    EXPECT_EQ(bare->saveDir, "");
    EXPECT_EQ(bare->inputFile, "/in.txt");
}

} // namespace
} // namespace vordane
