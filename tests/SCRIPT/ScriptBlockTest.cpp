#include "SCRIPT/ScriptBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vordane {
namespace {

std::vector<uint8_t> Serialise(const CScriptBlock& block) {
    CSerializer serializer;
    block.Serialize(serializer);
    auto info = serializer.Finish();
    return {info->Data(), info->Data() + info->Size()};
}

TEST(ScriptBlockTest, NewBlockIsAnEmptyTag) {
    CScriptBlock block;
    EXPECT_EQ(block.type, CScriptBlock::kTag);
    EXPECT_EQ(block.line, 0);
    EXPECT_TRUE(block.command.empty());
    EXPECT_TRUE(block.parameters.empty());
}

TEST(ScriptBlockTest, GoldenBytes) {
    CScriptBlock block(CScriptBlock::kTag, 3, "lyc", {{"id", "1"}, {"file", "bg 01"}});
    const std::vector<uint8_t> expected = {
        4, 0, 0, 0,                   // four keys
        1, 0, 0, 0, 36,  0,   0,   0, // type at 36
        2, 0, 0, 0, 40,  0,   0,   0, // line at 40
        3, 0, 0, 0, 44,  0,   0,   0, // command at 44
        4, 0, 0, 0, 51,  0,   0,   0, // parameters at 51
        2, 0, 0, 0,                   // type 2
        3, 0, 0, 0,                   // line 3
        3, 0, 0, 0, 'l', 'y', 'c',    // command
        2, 0, 0, 0,                   // two parameters, in byte order of their names
        4, 0, 0, 0, 'f', 'i', 'l', 'e', 5, 0, 0,   0, 'b', 'g', ' ', '0', '1', //
        2, 0, 0, 0, 'i', 'd', 1,   0,   0, 0, '1',                             //
    };
    EXPECT_EQ(Serialise(block), expected);
}

TEST(ScriptBlockTest, RoundTripKeepsBytesAndOrder) {
    const CScriptBlock blocks[] = {
        {CScriptBlock::kText, 7, "\x95\x5C\x83\x5D"},
        {CScriptBlock::kLabel, 1, "start ;x"},
        {CScriptBlock::kError, -1, "[ERROR] x"},
        {CScriptBlock::kTag, 2147483647, "lua", {{"script", "a\nb"}, {"\xA0", ""}, {"A", "\x81\x40"}}},
    };
    for (const CScriptBlock& block : blocks) {
        std::vector<uint8_t> bytes = Serialise(block);
        CSerializer reader;
        reader.Load(bytes.data(), bytes.size());
        CScriptBlock copy(CScriptBlock::kText, 99, "old", {{"old", "x"}});
        copy.Deserialize(reader);
        EXPECT_FALSE(reader.Truncated());
        EXPECT_EQ(copy, block);
    }
}

// The parser never makes a NUL byte (the first one ends the script); the stream reads strings up to it.
TEST(ScriptBlockTest, NulInCommandReadsBackUpToIt) {
    std::vector<uint8_t> bytes = Serialise({CScriptBlock::kText, 1, std::string("ab\0c", 4)});
    CSerializer reader;
    reader.Load(bytes.data(), bytes.size());
    CScriptBlock copy;
    copy.Deserialize(reader);
    EXPECT_EQ(copy.command, "ab");
    EXPECT_EQ(copy.type, CScriptBlock::kText);
}

TEST(ScriptBlockTest, TruncatedInputKeepsWhatItCouldRead) {
    CScriptBlock block(CScriptBlock::kTag, 3, "lyc", {{"id", "1"}});
    std::vector<uint8_t> bytes = Serialise(block);
    bytes.resize(bytes.size() - 3); // cut inside the parameter map
    CSerializer reader;
    reader.Load(bytes.data(), bytes.size());
    CScriptBlock copy;
    copy.Deserialize(reader);
    EXPECT_TRUE(reader.Truncated());
    EXPECT_EQ(copy.line, 3);
    EXPECT_EQ(copy.command, "lyc");
    EXPECT_TRUE(copy.parameters.empty());
}

} // namespace
} // namespace vordane
