/*
 * Checks the binary form of CVdsVariables through CSerializer. A section starts with a key count
 * and key/offset pairs: key 1 is the quote set, key 2 the table and key 3 the scopes, each scope a
 * nested, length-prefixed section. Loading replaces only what the present keys name. It stops
 * nesting at kMaxScopeDepth and leaves containers empty when a count exceeds the data.
 */
#include "SCRIPT/VdsVariables.h"

#include "RESOURCE/Serializer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vordane {
namespace {

std::string Bytes(CVdsVariables& vars) {
    CSerializer serializer;
    vars.Serialize(serializer);
    auto block = serializer.Finish();
    return std::string(reinterpret_cast<const char*>(block->Data()), block->Size());
}

void Load(CVdsVariables& vars, const std::string& bytes) {
    CSerializer serializer;
    serializer.Load(bytes.data(), bytes.size());
    vars.Deserialize(serializer);
}

// Little-endian 32-bit value, the byte order the golden layouts assume.
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) {
        s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

// Length-prefixed text, as the table stores names and values.
std::string Str(const std::string& s) {
    return U32(static_cast<uint32_t>(s.size())) + s;
}

TEST(VdsVariablesSerializeTest, GoldenBytes) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    vars.SetString("f.a", "1");
    vars.SetString("g.x", "global");
    vars.SetString("s.y", "system");
    vars.SetString("t.z", "temporary");
    vars.PushScope().SetString("x", "5");

    // key index (3 keys), quote set, slot table, one scope as a nested section.
    const std::string scope = U32(3) + U32(1) + U32(28) + U32(2) + U32(32) + U32(3) + U32(46) + // index
                              U32(0) +                                                          // quotes
                              U32(1) + Str("x") + Str("5") +                                    // table
                              U32(0);                                                           // scopes
    // Offsets count from the section start. The 28-byte index (4 plus three 8-byte pairs) is
    // followed by quotes at 28 (count 0), the table at 32 (count, "x", "5") and scopes at 46,
    // ending at 50.
    ASSERT_EQ(scope.size(), 50u);
    // The main section has the same layout. Quotes at 28 take 5 bytes, and the table at 33 holds
    // only f.a because g., s. and t. names are not written. The scope section at 49 comes after
    // its count and its length of 50.
    const std::string expected = U32(3) + U32(1) + U32(28) + U32(2) + U32(33) + U32(3) + U32(49) + U32(1) +
                                 "'" + U32(1) + Str("f.a") + Str("1") + U32(1) + U32(50) + scope;
    EXPECT_EQ(Bytes(vars), expected);
}

TEST(VdsVariablesSerializeTest, RoundTripReplacesTheTable) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    vars.InsertQuote('"');
    vars.SetInteger("f.n", 5);
    vars.SetString("f.text", "\x95\x5C");
    vars.SetString("g.x", "1");
    CVdsVariables& scope = vars.PushScope();
    scope.SetString("p", "7");
    scope.PushScope().SetString("q", "8");
    vars.PushScope().SetString("r", "9");
    const std::string bytes = Bytes(vars);

    CVdsVariables loaded;
    loaded.SetCharset(2);
    loaded.SetString("g.old", "1");
    loaded.SetString("s.old", "1");
    loaded.SetString("t.old", "1");
    loaded.SetString("f.old", "1");
    loaded.TakeGlobalChanged();
    loaded.TakeSystemChanged();
    // Loading discards the previous table and raises no change flags. Integers come back as text,
    // and quotes are listed in ascending order. The loader's charset reaches the new scopes, and
    // writing the result again gives the same bytes.
    Load(loaded, bytes);
    EXPECT_EQ(loaded.Entries().size(), 2u); // g./s./t. and the old slot names are gone
    ASSERT_NE(loaded.Find("f.n"), nullptr);
    EXPECT_TRUE(loaded.Find("f.n")->IsString()); // restored as text
    EXPECT_EQ(loaded.GetString("f.n"), "5");
    EXPECT_EQ(loaded.GetString("f.text"), "\x95\x5C");
    EXPECT_EQ(loaded.Quotes(), (std::vector<uint8_t>{'"', '\''}));
    EXPECT_FALSE(loaded.TakeGlobalChanged());
    EXPECT_FALSE(loaded.TakeSystemChanged());
    ASSERT_EQ(loaded.ScopeCount(), 2u);
    EXPECT_EQ(loaded.Scope(0).Entries().size(), 1u);
    ASSERT_EQ(loaded.Scope(0).ScopeCount(), 1u);
    EXPECT_EQ(loaded.Scope(0).Scope(0).Entries().at("q").GetString(), "8");
    EXPECT_EQ(loaded.GetString("r"), "9"); // the top scope answers reads
    EXPECT_EQ(loaded.TopScope()->GetCharset(), 2);
    EXPECT_EQ(Bytes(loaded), bytes);
}

TEST(VdsVariablesSerializeTest, DeepScopesAreReadOnlyToTheLimit) {
    CVdsVariables vars;
    CVdsVariables* level = &vars;
    for (int i = 0; i < 40; ++i) {
        level = &level->PushScope();
        level->SetString("d", std::to_string(i));
    }
    CVdsVariables loaded;
    // Forty nested scopes are written, but the loaded chain stops at kMaxScopeDepth levels.
    Load(loaded, Bytes(vars));
    int depth = 0;
    const CVdsVariables* at = &loaded;
    while (at->ScopeCount() > 0) {
        at = &at->Scope(0);
        ++depth;
    }
    EXPECT_EQ(depth, CVdsVariables::kMaxScopeDepth);
}

TEST(VdsVariablesSerializeTest, CountsBeyondTheDataLeaveContainersEmpty) {
    // key 2 claims a huge table, key 3 a huge scope count.
    const std::string bytes =
        U32(2) + U32(2) + U32(20) + U32(3) + U32(24) + U32(0x7FFFFFFF) + U32(0x7FFFFFFF);
    CVdsVariables loaded;
    loaded.SetString("f.old", "1");
    loaded.PushScope();
    // The index puts key 2 at offset 20 and key 3 at 24, right after its own 20 bytes. Both claim
    // 0x7FFFFFFF entries with no data behind them, so the old entry and scope are cleared.
    Load(loaded, bytes);
    EXPECT_TRUE(loaded.Entries().empty());
    EXPECT_EQ(loaded.ScopeCount(), 0u);
}

TEST(VdsVariablesSerializeTest, AbsentKeysKeepWhatIsThere) {
    CVdsVariables loaded;
    loaded.InsertQuote('\'');
    loaded.SetString("f.old", "1");
    // U32(0) is an index with no keys, so the table and the quote set stay as they were.
    Load(loaded, U32(0));
    EXPECT_EQ(loaded.GetString("f.old"), "1");
    EXPECT_TRUE(loaded.IsQuote('\''));
}

} // namespace
} // namespace vordane
