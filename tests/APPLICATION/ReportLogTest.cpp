// Script reports as they reach the log: every family of message goes through the interpreter's report
// function, so it is silent with debugging off, indented by call depth, and UTF-8 in the log whatever the
// game's charset.

#include "../DISPLAY/LayerSceneFixture.h"
#include "../SCRIPT/ScriptHarness.h"
#include "APPLICATION/Log.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "DISPLAY/MotionTags.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vordane {
namespace {

// UTF-8 texts, spelled out as bytes.
#define HYO "\xE8\xA1\xA8" // 表
// 不正なタグです。
#define INVALID_TAG                                                                                          \
    "\xE4\xB8\x8D\xE6\xAD\xA3\xE3\x81\xAA\xE3\x82\xBF\xE3\x82\xB0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"
// 指定されたレイヤーが見つかりません。
#define LAYER_NOT_FOUND                                                                                      \
    "\xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x95\xE3\x82\x8C\xE3\x81\x9F\xE3\x83\xAC\xE3\x82\xA4\xE3\x83\xA4\xE3"   \
    "\x83"                                                                                                   \
    "\xBC\xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"   \
    "\xE3"                                                                                                   \
    "\x80\x82"
// パラメータ
#define PARAMETER "\xE3\x83\x91\xE3\x83\xA9\xE3\x83\xA1\xE3\x83\xBC\xE3\x82\xBF"

// One script line per message family. expected has neither the indent nor the line feed, which the
// test adds.
struct Row {
    const char* family;
    const char* line;     // the script line, UTF-8
    const char* expected; // the log line without indent, UTF-8
};

// Each expected line begins main.iet(6): because RunAndReadLog places the row's script line sixth
// in the file. The same expected bytes serve both the Shift_JIS and the UTF-8 game.
const Row kRows[] = {
    {"parser error block", "[tag x=]", "main.iet(6): " INVALID_TAG},
    // [ERROR] タグ lytween の必須パラメータ from が見つかりません。このタグは無視されます。
    {"required parameter", "[lytween id=1 param=left msec=10]",
     "main.iet(6): [ERROR] \xE3\x82\xBF\xE3\x82\xB0 lytween \xE3\x81\xAE\xE5\xBF\x85\xE9\xA0\x88" PARAMETER
     " from \xE3\x81\x8C\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93"
     "\xE3\x80\x82\xE3\x81\x93\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xB0\xE3\x81\xAF\xE7\x84\xA1\xE8\xA6\x96\xE3"
     "\x81\x95\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"},
    // positionパラメータとlengthパラメータの合計が、sourceパラメータの長さを超えています。
    {"var substr range", "[var name=f.x system=substr source=" HYO " position=2 length=5]",
     "main.iet(6): position" PARAMETER "\xE3\x81\xA8length" PARAMETER "\xE3\x81\xAE\xE5\x90\x88\xE8\xA8\x88"
     "\xE3\x81\x8C\xE3\x80\x81source" PARAMETER "\xE3\x81\xAE\xE9\x95\xB7\xE3\x81\x95\xE3\x82\x92\xE8\xB6\x85"
     "\xE3\x81\x88\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"},
    // 変換元文字コード(from)または変換先文字コード(to)の指定がありません。
    {"var convert_encoding", "[var name=f.x system=convert_encoding source=" HYO "]",
     "main.iet(6): [var system=\"convert_encoding\"] \xE5\xA4\x89\xE6\x8F\x9B\xE5\x85\x83\xE6\x96\x87\xE5\xAD"
     "\x97\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x89(from)\xE3\x81\xBE\xE3\x81\x9F\xE3\x81\xAF\xE5\xA4\x89\xE6\x8F"
     "\x9B\xE5\x85\x88\xE6\x96\x87\xE5\xAD\x97\xE3\x82\xB3\xE3\x83\xBC\xE3\x83\x89(to)"
     "\xE3\x81\xAE\xE6\x8C\x87"
     "\xE5\xAE\x9A\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x80\x82"},
    {"layer tag", "[lyprop id=" HYO " left=1]", "main.iet(6): [lyprop id=\"" HYO "\"] " LAYER_NOT_FOUND},
    {"motion tag", "[lytween id=" HYO " from=0 to=1 msec=10 param=left]",
     "main.iet(6): [lytween id=\"" HYO "\"] " LAYER_NOT_FOUND},
    // 指定された場所は見つかりません。
    {"control tag", "[jump label=" HYO "]",
     "main.iet(6): [jump file=\"\" label=\"" HYO
     "\"] \xE6\x8C\x87\xE5\xAE\x9A\xE3\x81\x95\xE3\x82\x8C\xE3\x81"
     "\x9F\xE5\xA0\xB4\xE6\x89\x80\xE3\x81\xAF\xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A\xE3\x81\xBE"
     "\xE3"
     "\x81\x9B\xE3\x82\x93\xE3\x80\x82"},
    // 未知のタグ、または未定義のマクロです。
    {"unknown tag", "[" HYO "]",
     "main.iet(6): [" HYO "] \xE6\x9C\xAA\xE7\x9F\xA5\xE3\x81\xAE\xE3\x82\xBF\xE3\x82\xB0\xE3\x80\x81\xE3\x81"
     "\xBE\xE3\x81\x9F\xE3\x81\xAF\xE6\x9C\xAA\xE5\xAE\x9A\xE7\xBE\xA9\xE3\x81\xAE\xE3\x83\x9E\xE3\x82\xAF"
     "\xE3"
     "\x83\xAD\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82"},
    {"debugprint", "[debugprint level=1 data=" HYO "]", "main.iet(6): debugprint " HYO},
};

// Runs `line` inside a call (depth 1) of a game in `charset`, with debugging on or off, the layer and
// motion tags registered, and reports going to the engine's log file. Returns the log's bytes.
std::string RunAndReadLog(const char* charset, const Row& row, bool debugging) {
    // Any charset name other than UTF-8 selects Shift_JIS for converting the script; the harness
    // also receives the name itself.
    const int kind = std::string(charset) == "UTF-8" ? kCharsetUtf8 : kCharsetShiftJis;
    const std::string script = std::string("[&linetag allow=0]\n") +
                               (debugging ? "[debug mode=1 level=2]\n" : "\n") +
                               "[call label=s]\n[exit]\n*s\n" + row.line + "\n[return]\n";
    // The script is stored in the game's charset, converted from its UTF-8 source.
    test::ScriptHarness harness({{"main.iet", FromUtf8(script, kind)}}, 1000, charset, true);
    test::TempDir dir;
    const std::string log = dir / "log.txt";
    // Each run opens a new log file in its own temporary folder, so lines from earlier runs are
    // not in it; the log is read before dir goes out of scope.
    EXPECT_TRUE(CLog::Instance().OpenFile(log));
    test::CSoftwareLayerScene scene(8, 8);
    CLayerTagLog tagLog;
    // Layer and motion tags are registered against an 8 by 8 software scene, and motion is kept in
    // scope until the log has been read.
    RegisterLayerTags(harness.Script(), scene, tagLog);
    std::shared_ptr<CMotionTags> motion = RegisterMotionTags(harness.Script(), scene, tagLog);
    // Two steps are expected to carry the script to its end.
    harness.Step(2);
    EXPECT_EQ(harness.Script().GetState(), kStateEnded);
    return dir.Read("log.txt");
}

TEST(ReportLogTest, EveryFamilyReachesTheLogThroughTheReportFunction) {
    for (const char* charset : {"Shift_JIS", "UTF-8"}) {
        for (const Row& row : kRows) {
            SCOPED_TRACE(std::string(charset) + ": " + row.family);
            // With debugging on, the log holds one line: two spaces for depth 1, then the expected
            // text and a line feed. With debugging off it is empty.
            EXPECT_EQ(RunAndReadLog(charset, row, true), std::string("  ") + row.expected + "\n");
            EXPECT_EQ(RunAndReadLog(charset, row, false), "");
        }
    }
}

} // namespace
} // namespace vordane
