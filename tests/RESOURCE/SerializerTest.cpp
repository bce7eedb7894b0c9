/*
 * Checks the keyed binary format of CSerializer and the CBinaryStream beneath it. Each buffer
 * opens with a key index: a little-endian 32-bit key count, then (key, offset) pairs sorted by
 * key. The values follow in the order they were written. A nested object becomes a section that
 * starts with its byte length and holds its own index, with offsets counted from the start of that
 * index. Golden tables pin exact bytes and read them back. Robust tables feed malformed bytes and
 * expect failed reads plus a sticky Truncated flag, and extension tests register handlers per
 * ScopedContext.
 */
#include "RESOURCE/Serializer.h"

#include "APPLICATION/EngineContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vordane {
namespace {

using Bytes = std::vector<uint8_t>;

// "01000000 0A" -> bytes; spaces are ignored.
Bytes Hex(const std::string& text) {
    Bytes out;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    // Blanks are dropped first, so pairs are taken across the whole string: "01000000 0A" gives 01
    // 00 00 00 0A. The i + 1 bound ignores an odd trailing digit, and a non-hex pair makes
    // std::stoul throw, failing the test.
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// Copies the flattened block into a vector so written bytes compare directly with Hex output
// through EXPECT_EQ.
Bytes ToBytes(const std::shared_ptr<const CBinaryStream::CMemoryInfo>& block) {
    return Bytes(block->Data(), block->Data() + block->Size());
}

// Each call uses a fresh serializer, so every golden case starts from an empty key index and
// Finish yields only what the callback wrote.
template <class F> Bytes Serialise(F&& write) {
    CSerializer s;
    write(s);
    return ToBytes(s.Finish());
}

// Writes key 1 then key 2; NestedObjectHasItsOwnIndex shows the 28-byte section this produces when
// the point is nested under a key.
struct CPoint2 : ISerializable {
    int32_t x = 0;
    int32_t y = 0;
    CPoint2() = default;
    CPoint2(int32_t ax, int32_t ay) : x(ax), y(ay) {}
    void Serialize(CSerializer& s) const override {
        s.Write(x, 1);
        s.Write(y, 2);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(x, 1);
        s.Read(y, 2);
    }
    bool operator==(const CPoint2& o) const { return x == o.x && y == o.y; }
};

// Writes and reads nothing, so its section holds only a zero key count: length 04000000, then
// 00000000.
struct CNothing : ISerializable {
    void Serialize(CSerializer&) const override {}
    void Deserialize(CSerializer&) override {}
};

// kBlue = -2 is stored as its 32-bit underlying value, FEFFFFFF in the Scalars case.
enum class Colour : int32_t { kRed = 1, kBlue = -2 };

// write must produce exactly the bytes in hex; check then reads those same bytes from a separately
// loaded serializer.
struct GoldenCase {
    const char* name;
    std::function<void(CSerializer&)> write;
    const char* hex;
    std::function<void(CSerializer&)> check; // reads the bytes back and asserts what comes out
};

// Worked offsets: the header is 4 bytes plus 8 per key, so in KeyIndexAscending the values start
// at 20. Key 9's value sits at 0x14 and key 3's at 0x18, yet the index lists key 3 first. In
// KeyWrittenTwiceKeepsLater both values stay in the data, but the single index entry points at the
// later one, 0x10.
const GoldenCase kGolden[] = {
    {"EmptyIsFourZeroBytes", [](CSerializer&) {}, "00000000",
     [](CSerializer& s) {
         int32_t v = 42;
         // A key absent from the index fails the read and leaves the target untouched, and it does
         // not count as truncation.
         EXPECT_FALSE(s.Read(v, 1));
         EXPECT_EQ(v, 42);
         EXPECT_FALSE(s.Truncated());
     }},
    {"EmptyNestedSection", [](CSerializer& s) { s.Write(CNothing{}); }, "00000000 04000000 00000000",
     [](CSerializer& s) {
         CNothing n;
         EXPECT_TRUE(s.Read(n));
     }},
    {"KeyedInt", [](CSerializer& s) { s.Write(int32_t{5}, 7); }, "01000000 07000000 0C000000 05000000",
     [](CSerializer& s) {
         int32_t v = 0;
         EXPECT_TRUE(s.Read(v, 7));
         EXPECT_EQ(v, 5);
     }},
    {"KeyIndexAscending",
     [](CSerializer& s) {
         s.Write(int32_t{1}, 9);
         s.Write(int32_t{2}, 3);
     },
     "02000000 03000000 18000000 09000000 14000000 01000000 02000000",
     [](CSerializer& s) {
         int32_t a = 0, b = 0;
         EXPECT_TRUE(s.Read(b, 3));
         EXPECT_TRUE(s.Read(a, 9));
         EXPECT_EQ(a, 1);
         EXPECT_EQ(b, 2);
     }},
    {"KeyWrittenTwiceKeepsLater",
     [](CSerializer& s) {
         s.Write(int32_t{1}, 4);
         s.Write(int32_t{2}, 4);
     },
     "01000000 04000000 10000000 01000000 02000000",
     [](CSerializer& s) {
         int32_t v = 0;
         EXPECT_TRUE(s.Read(v, 4));
         EXPECT_EQ(v, 2);
     }},
    {"EmptyString", [](CSerializer& s) { s.Write(std::string()); }, "00000000 00000000",
     [](CSerializer& s) {
         // A stored length of zero still replaces the old content with the empty string.
         std::string v = "old";
         EXPECT_TRUE(s.Read(v));
         EXPECT_EQ(v, "");
     }},
    {"StringStopsAtNul", [](CSerializer& s) { s.Write(std::string("a\0b", 3)); }, "00000000 03000000 610062",
     [](CSerializer& s) {
         std::string v;
         // The whole stored length of 3 is consumed, so Remaining is 0 even though the text ends
         // at the NUL byte.
         EXPECT_TRUE(s.Read(v));
         EXPECT_EQ(v, "a");
         EXPECT_EQ(s.Stream().Remaining(), 0u);
     }},
    {"Scalars",
     [](CSerializer& s) {
         // bool and char take one byte each. Integers, floats and enums take four bytes,
         // little-endian, so 1.5f is 0000C03F.
         s.Write(true);
         s.Write(false);
         s.Write('Z');
         s.Write(int32_t{-1});
         s.Write(uint32_t{0x12345678});
         s.Write(1.5f);
         s.Write(Colour::kBlue);
     },
     "00000000 01 00 5A FFFFFFFF 78563412 0000C03F FEFFFFFF",
     [](CSerializer& s) {
         bool t = false, f = true;
         char c = 0;
         int32_t i = 0;
         uint32_t u = 0;
         float x = 0;
         Colour e = Colour::kRed;
         EXPECT_TRUE(s.Read(t) && s.Read(f) && s.Read(c) && s.Read(i) && s.Read(u) && s.Read(x) && s.Read(e));
         EXPECT_TRUE(t);
         EXPECT_FALSE(f);
         EXPECT_EQ(c, 'Z');
         EXPECT_EQ(i, -1);
         EXPECT_EQ(u, 0x12345678u);
         EXPECT_EQ(x, 1.5f);
         EXPECT_EQ(e, Colour::kBlue);
     }},
    {"PairAndSequence",
     [](CSerializer& s) {
         // A pair is its two members back to back, a string is a length then its bytes, and a
         // vector is a count then its elements.
         s.Write(std::pair<int32_t, std::string>{3, "ab"});
         s.Write(std::vector<int32_t>{7, 8});
     },
     "00000000 03000000 02000000 6162 02000000 07000000 08000000",
     [](CSerializer& s) {
         std::pair<int32_t, std::string> p;
         std::vector<int32_t> v;
         EXPECT_TRUE(s.Read(p) && s.Read(v));
         EXPECT_EQ(p.first, 3);
         EXPECT_EQ(p.second, "ab");
         EXPECT_EQ(v, (std::vector<int32_t>{7, 8}));
     }},
    {"HashMapInAscendingKeyOrder",
     [](CSerializer& s) {
         // The hash map is written sorted by key (1, 3, 5, 9) whatever its bucket order, so its
         // bytes are stable and read back into an ordered std::map.
         std::unordered_map<int32_t, uint8_t> m;
         for (int32_t k : {5, 1, 9, 3}) {
             m[k] = static_cast<uint8_t>(k * 2);
         }
         s.Write(m);
     },
     "00000000 04000000 01000000 02 03000000 06 05000000 0A 09000000 12",
     [](CSerializer& s) {
         std::map<int32_t, uint8_t> m;
         EXPECT_TRUE(s.Read(m));
         EXPECT_EQ(m, (std::map<int32_t, uint8_t>{{1, 2}, {3, 6}, {5, 10}, {9, 18}}));
     }},
    {"NestedObjectHasItsOwnIndex",
     [](CSerializer& s) {
         // The outer index maps key 5 to offset 12. At 12 the length 0x1C (28) covers the nested
         // count (4), two pairs (16) and two values (8), but not the length field itself. The
         // nested offsets 0x14 and 0x18 count from the start of the nested index.
         s.Write(CPoint2{10, 20}, 5);
     },
     "01000000 05000000 0C000000 1C000000 02000000 01000000 14000000 02000000 18000000 0A000000 14000000",
     [](CSerializer& s) {
         CPoint2 p;
         EXPECT_TRUE(s.Read(p, 5));
         EXPECT_EQ(p, (CPoint2{10, 20}));
     }},
    {"NullSharedPointerIsEmptySection", [](CSerializer& s) { s.Write(std::shared_ptr<CPoint2>()); },
     "00000000 04000000 00000000",
     [](CSerializer& s) {
         // A null pointer is written as an empty section, and reading it allocates a default
         // CPoint2 instead of leaving the pointer null.
         std::shared_ptr<CPoint2> p;
         EXPECT_TRUE(s.Read(p));
         ASSERT_TRUE(p);
         EXPECT_EQ(*p, (CPoint2{0, 0}));
     }},
    {"UnkeyedFollowsKeyed",
     [](CSerializer& s) {
         s.Write(int32_t{1}, 2);
         s.Write(int32_t{3});
     },
     "01000000 02000000 0C000000 01000000 03000000",
     [](CSerializer& s) {
         int32_t a = 0, b = 0;
         // After the keyed value at offset 12 is read, the unkeyed read returns 3, the value
         // written after it.
         EXPECT_TRUE(s.Read(a, 2));
         EXPECT_TRUE(s.Read(b));
         EXPECT_EQ(a, 1);
         EXPECT_EQ(b, 3);
     }},
};

class SerializerGoldenTest : public testing::TestWithParam<GoldenCase> {};

TEST_P(SerializerGoldenTest, WritesExactBytesAndReadsThemBack) {
    ScopedContext context;
    const GoldenCase& c = GetParam();
    Bytes expected = Hex(c.hex);
    // Both directions are checked: the write must match the golden bytes exactly, then those bytes
    // are read back and Truncated must stay false.
    EXPECT_EQ(Serialise(c.write), expected);
    CSerializer s;
    s.Load(expected.data(), expected.size());
    c.check(s);
    EXPECT_FALSE(s.Truncated());
}

INSTANTIATE_TEST_SUITE_P(Table, SerializerGoldenTest, testing::ValuesIn(kGolden),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerializerTest, NewerFieldIsIgnoredAndMissingFieldKeepsDefault) {
    Bytes bytes = Serialise([](CSerializer& s) {
        s.Write(int32_t{1}, 1);
        // Keyed reads tolerate change both ways: the extra key 7 is never asked for, and the
        // missing key 8 returns false without touching the target or setting Truncated.
        s.Write(int32_t{99}, 7); // a field an older reader does not know
    });
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    int32_t one = 0, missing = -5;
    EXPECT_TRUE(s.Read(one, 1));
    EXPECT_FALSE(s.Read(missing, 8));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(missing, -5);
    EXPECT_FALSE(s.Truncated());
}

// Round trip of every container kind, then every truncation of the same bytes: the read fails, the target
// keeps its earlier content and the flag is set.
template <class T> void RoundTripAndTruncate(const T& value, const T& sentinel) {
    // A full read must first restore an equal value and consume every byte. Then every shorter
    // prefix must fail, keep the sentinel and set Truncated.
    Bytes bytes = Serialise([&](CSerializer& s) { s.Write(value); });
    {
        CSerializer s;
        s.Load(bytes.data(), bytes.size());
        T out = sentinel;
        EXPECT_TRUE(s.Read(out));
        EXPECT_TRUE(out == value);
        EXPECT_FALSE(s.Truncated());
        EXPECT_EQ(s.Stream().Remaining(), 0u);
    }
    // cut starts at 4, so the top-level key count (zero here) is always whole and only the value
    // itself is cut short; the last cut drops one byte.
    for (size_t cut = 4; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        CSerializer s;
        s.Load(bytes.data(), cut);
        T out = sentinel;
        EXPECT_FALSE(s.Read(out));
        EXPECT_TRUE(out == sentinel);
        EXPECT_TRUE(s.Truncated());
    }
}

struct SharedPointLess {};

TEST(SerializerTest, ContainersRoundTripAndShortReadsLeaveTargetUnchanged) {
    ScopedContext context;
    // Each sentinel differs from the written value, so an unchanged target shows the failed read
    // did not partly fill it. The string 95 5C checks that raw Shift_JIS bytes survive.
    RoundTripAndTruncate(std::vector<int32_t>{1, -2, 3}, std::vector<int32_t>{9});
    RoundTripAndTruncate(std::vector<bool>{true, false, true}, std::vector<bool>{false});
    RoundTripAndTruncate(std::list<std::string>{"a", "", "\x95\x5C"}, std::list<std::string>{"x"});
    RoundTripAndTruncate(std::deque<uint8_t>{1, 2, 255}, std::deque<uint8_t>{7});
    RoundTripAndTruncate(std::set<std::string>{"b", "a"}, std::set<std::string>{"z"});
    RoundTripAndTruncate(std::unordered_set<int32_t>{4, 2, 8}, std::unordered_set<int32_t>{0});
    RoundTripAndTruncate(std::map<std::string, int32_t>{{"f.a", 1}, {"f.b", -1}},
                         std::map<std::string, int32_t>{{"old", 0}});
    RoundTripAndTruncate(std::unordered_map<std::string, std::string>{{"k", "v"}, {"k2", ""}},
                         std::unordered_map<std::string, std::string>{{"old", "old"}});
    RoundTripAndTruncate(std::pair<std::string, float>{"pi", 3.25f}, std::pair<std::string, float>{"o", 0});
    RoundTripAndTruncate(std::vector<CPoint2>{{1, 2}, {3, 4}}, std::vector<CPoint2>{{9, 9}});
    RoundTripAndTruncate(
        std::map<std::string, std::vector<std::pair<int32_t, bool>>>{{"x", {{1, true}}}, {"y", {}}},
        std::map<std::string, std::vector<std::pair<int32_t, bool>>>{});
    RoundTripAndTruncate(CPoint2{5, -6}, CPoint2{7, 7});
}

TEST(SerializerTest, SharedPointersRoundTripAsNewObjects) {
    ScopedContext context;
    std::vector<std::shared_ptr<CPoint2>> in{std::make_shared<CPoint2>(1, 2),
                                             std::make_shared<CPoint2>(3, 4)};
    Bytes bytes = Serialise([&](CSerializer& s) { s.Write(in, 3); });
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    std::vector<std::shared_ptr<CPoint2>> out;
    ASSERT_TRUE(s.Read(out, 3));
    ASSERT_EQ(out.size(), 2u);
    // Reading allocates new objects: the pointers differ from the written ones while the
    // pointed-to values match.
    EXPECT_NE(out[0], in[0]);
    EXPECT_EQ(*out[0], *in[0]);
    EXPECT_EQ(*out[1], *in[1]);
}

// hex is loaded as given; check runs reads against it, and the test afterwards requires Truncated
// to be set.
struct RobustCase {
    const char* name;
    const char* hex;
    std::function<void(CSerializer&)> check;
};

const RobustCase kRobust[] = {
    {"FourWantedThreeLeft", "00000000 010203",
     [](CSerializer& s) {
         int32_t v = 77;
         // Only three bytes follow the index, so the 4-byte read fails.
         EXPECT_FALSE(s.Read(v));
         EXPECT_EQ(v, 77);
         uint8_t b = 0;
         EXPECT_TRUE(s.Read(b)); // the failed read did not move the position
         EXPECT_EQ(b, 1);
     }},
    {"KeyOffsetPastTheEnd", "01000000 01000000 FFFFFFFF 05000000",
     [](CSerializer& s) {
         // Offset 0xFFFFFFFF points far outside the 16-byte buffer, so the keyed read fails, and
         // the unkeyed read after it fails too.
         int32_t v = 77;
         EXPECT_FALSE(s.Read(v, 1));
         EXPECT_EQ(v, 77);
         EXPECT_FALSE(s.Read(v));
     }},
    {"KeyOffsetNearTheEnd", "01000000 01000000 0E000000 05000000",
     [](CSerializer& s) {
         // Offset 14 leaves only two of the four needed bytes in the 16-byte buffer.
         int32_t v = 77;
         EXPECT_FALSE(s.Read(v, 1));
         EXPECT_EQ(v, 77);
     }},
    {"HugeKeyCount", "FFFFFF7F 01000000 0C000000 05000000",
     [](CSerializer& s) {
         // The count claims 0x7FFFFFFF pairs but only one is present, so both keyed and unkeyed
         // reads fail.
         int32_t v = 77;
         EXPECT_FALSE(s.Read(v, 1));
         EXPECT_FALSE(s.Read(v));
         EXPECT_EQ(v, 77);
     }},
    {"HugeSectionLength", "00000000 FFFFFFFF 00000000",
     [](CSerializer& s) {
         // The section claims 0xFFFFFFFF bytes while only four follow, so the object is not read
         // and keeps its fields.
         CPoint2 p{3, 3};
         EXPECT_FALSE(s.Read(p));
         EXPECT_EQ(p, (CPoint2{3, 3}));
     }},
    {"HugeCount", "00000000 FFFFFFFF 01000000",
     [](CSerializer& s) {
         // An element count far beyond the remaining bytes fails without replacing the old
         // content; the string case below does the same with a length.
         std::vector<int32_t> v{1};
         EXPECT_FALSE(s.Read(v));
         EXPECT_EQ(v, (std::vector<int32_t>{1}));
     }},
    {"HugeStringLength", "00000000 FFFFFFFF 6162",
     [](CSerializer& s) {
         std::string v = "keep";
         EXPECT_FALSE(s.Read(v));
         EXPECT_EQ(v, "keep");
     }},
    {"ZeroLengthSectionLacksItsIndex", "00000000 00000000",
     [](CSerializer& s) {
         // A zero-length section has no room for its key count. The read still returns true and
         // leaves the fields at 3, but the flag is set.
         CPoint2 p{3, 3};
         EXPECT_TRUE(s.Read(p));
         EXPECT_EQ(p, (CPoint2{3, 3}));
     }},
    {"NestedTruncationReachesTheOwner", "00000000 08000000 01000000 01000000",
     [](CSerializer& s) {
         // The nested index claims one key, but its offset is cut off. The return value is not
         // examined; the failure must show in the outer serializer's flag.
         CPoint2 p{3, 3};
         s.Read(p); // index says one key but its pair is cut short
         EXPECT_EQ(p, (CPoint2{3, 3}));
     }},
};

class SerializerRobustTest : public testing::TestWithParam<RobustCase> {};

TEST_P(SerializerRobustTest, HostileBytesFailCleanlyAndSetTheFlag) {
    ScopedContext context;
    Bytes bytes = Hex(GetParam().hex);
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    GetParam().check(s);
    EXPECT_TRUE(s.Truncated());
}

INSTANTIATE_TEST_SUITE_P(Table, SerializerRobustTest, testing::ValuesIn(kRobust),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerializerTest, BoolByteTwoReadsTrue) {
    Bytes bytes = Hex("00000000 02");
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    bool v = false;
    // Any nonzero bool byte reads as true, here 02.
    EXPECT_TRUE(s.Read(v));
    EXPECT_TRUE(v);
}

TEST(SerializerTest, TruncatedFlagIsSticky) {
    Bytes bytes = Hex("00000000 05000000");
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    int32_t a = 0, b = 0;
    EXPECT_TRUE(s.Read(a));
    // No bytes are left after the first int, so this read fails and sets the flag.
    EXPECT_FALSE(s.Read(b));
    EXPECT_TRUE(s.Truncated());
    // Going back to offset 4 lets the same read succeed, but a later success does not clear the
    // flag.
    s.Stream().SetPosition(4);
    EXPECT_TRUE(s.Read(b));
    EXPECT_TRUE(s.Truncated());
}

// A record reached through a dynamically typed value, as the save data's tween records are.
struct CRecord {
    int32_t a = 0;
    bool b = false;
};

// Acts only on a std::any holding a non-null CRecord*; false means this extension did not handle
// the value. It writes a under key 2 before b under key 1, and the index still lists key 1 first.
class CRecordExtension : public ISerializerExtension {
public:
    bool Serialize(CSerializer& s, const std::any& value) override {
        const auto* p = std::any_cast<CRecord*>(&value);
        if (!p || !*p) {
            return false;
        }
        s.Write((*p)->a, 2);
        s.Write((*p)->b, 1);
        return true;
    }
    // Fills the CRecord the stored pointer points at, so the caller's object is updated in place,
    // not the any itself.
    bool Deserialize(CSerializer& s, std::any& value) override {
        auto* p = std::any_cast<CRecord*>(&value);
        if (!p || !*p) {
            return false;
        }
        s.Read((*p)->a, 2);
        s.Read((*p)->b, 1);
        return true;
    }
};

TEST(SerializerTest, ExtensionsHandleDynamicValues) {
    ScopedContext context;
    RegisterSerializerExtension(std::make_shared<CRecordExtension>());
    // A second instance of the same extension type leaves a single entry in the context's list.
    RegisterSerializerExtension(std::make_shared<CRecordExtension>());
    EXPECT_EQ(context.Context().SerializerExtensions().size(), 1u);

    CRecord record{-3, true};
    std::any in = &record;
    // Expected bytes: key 4 at offset 12, and at 12 the section length 0x19 (25), which is count 4
    // + two pairs 16 + int 4 + bool 1. The index gives key 1 offset 0x18 and key 2 offset 0x14,
    // because a was written first.
    Bytes bytes = Serialise([&](CSerializer& s) { s.Write(in, 4); });
    EXPECT_EQ(bytes, Hex("01000000 04000000 0C000000 19000000 02000000 01000000 18000000 02000000 14000000"
                         "FDFFFFFF 01"));

    CRecord back;
    std::any out = &back;
    CSerializer s;
    s.Load(bytes.data(), bytes.size());
    EXPECT_TRUE(s.Read(out, 4));
    EXPECT_EQ(back.a, -3);
    EXPECT_TRUE(back.b);

    // A value no extension handles is a section holding only its empty key index.
    Bytes unhandled = Serialise([](CSerializer& s) { s.Write(std::any(42)); });
    EXPECT_EQ(unhandled, Hex("00000000 04000000 00000000"));
}

TEST(SerializerTest, ExtensionListIsPerContext) {
    {
        ScopedContext context;
        RegisterSerializerExtension(std::make_shared<CRecordExtension>());
        EXPECT_EQ(context.Context().SerializerExtensions().size(), 1u);
    }
    // A new context starts with an empty list; the registration above ended with its
    // ScopedContext.
    ScopedContext fresh;
    EXPECT_TRUE(fresh.Context().SerializerExtensions().empty());
}

TEST(BinaryStreamTest, ChunksPrependAppendAndFlatten) {
    CBinaryStream a;
    std::string big(300, 'x');
    a.Write("ab", 2);
    a.Write(big.data(), big.size()); // fills the first chunk's room and continues in a new one
    // Passing true prepends. Append moves the source's bytes and empties it, and Append with true
    // prepends too. The result is "<<", "Z", "ab", the 300 x, "12", "!", 308 bytes in all.
    a.Write("Z", 1, true);
    CBinaryStream b;
    b.Write("12", 2);
    a.Append(b);
    EXPECT_EQ(b.GetLength(), 0u);
    a.Write("!", 1);
    CBinaryStream c;
    c.Write("<<", 2);
    a.Append(c, true);
    EXPECT_EQ(a.GetLength(), 2u + 1 + 2 + 300 + 2 + 1);
    auto block = a.Flatten();
    std::string flat(reinterpret_cast<const char*>(block->Data()), block->Size());
    EXPECT_EQ(flat, "<<Zab" + big + "12!");
    EXPECT_TRUE(block->Owned());

    CBinaryStream empty;
    // An empty stream still flattens to a non-null block of size zero.
    auto none = empty.Flatten();
    ASSERT_TRUE(none);
    EXPECT_EQ(none->Size(), 0u);
}

TEST(BinaryStreamTest, ReadIsAllOrNothingEvenFarPastTheEnd) {
    const uint8_t data[] = {1, 2, 3};
    CBinaryStream s;
    s.SetReadBlock(data, sizeof data);
    uint8_t out[4] = {9, 9, 9, 9};
    // A short read copies nothing and leaves the position at 0.
    EXPECT_FALSE(s.Read(out, 4));
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(s.GetPosition(), 0u);
    s.SetPosition(SIZE_MAX - 1); // position + n would wrap
    EXPECT_FALSE(s.Read(out, 4));
    EXPECT_EQ(out[0], 9);
    s.SetPosition(1);
    // From position 1 exactly two bytes remain, so a 2-byte read succeeds.
    EXPECT_TRUE(s.Read(out, 2));
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
}

} // namespace
} // namespace vordane
