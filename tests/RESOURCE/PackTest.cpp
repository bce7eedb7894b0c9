/*
 * Checks the pack archive code from three directions. Hand-built byte fixtures for the pf0, pf1
 * and pf2 layouts are read through CPackRegistry and also compared with the writer's output. The
 * registry is then driven through volume merging, packs appended to MZ programs, registration of
 * failed mounts, sorted listing and malformed indexes. ParsePackIndex is called directly to pin
 * down where it stops and how it bases offsets, and the writer's refusals are checked. In every
 * test here, Mount and ListEntries return false on success and true on failure, and each entry's
 * bytes are read by opening its archiveName at its offset/size window.
 */
#include "RESOURCE/PackIndex.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/PackWriter.h"

#include "PackTestUtil.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::EntryBytes;
using test::MakePack;
using test::Pf0Record;
using test::Str;
using test::TempDir;
using test::U32;

// Entry name -> bytes read through the registry's table of `path`.
std::map<std::string, std::string> Contents(const CPackRegistry& registry, const std::string& path) {
    std::map<std::string, std::string> out;
    const CPackRegistry::EntryTable* table = registry.Find(path);
    // A path the registry never registered gives an empty map, just like a registered but empty
    // table, so the tests that must tell these apart call Find directly.
    if (table) {
        for (const auto& [name, packed] : *table) {
            out[name] = EntryBytes(packed);
        }
    }
    return out;
}

// The backslash is a literal byte of the stored name and acts as the directory separator inside
// pack names.
const std::string kNameB = "d\\b.txt";

// The three versions written by hand from the format tables, two entries each ("a.txt" = "AB",
// "d\b.txt" = "xyz"). They pin the format independently of the writer.
std::string HandPf0() {
    // Offsets here are absolute: 3 magic bytes + a 4-byte count + two 268-byte records (a 260-byte
    // name field, offset, size) = 543, so "AB" starts at 543 and "xyz" at 545.
    return "pf0" + U32(2) + Pf0Record("a.txt", 543, 2) + Pf0Record(kNameB, 545, 3) + "AB" + "xyz";
}
std::string HandPf1() {
    // Layout: a zero word, the entry count 2, then for each entry a length-prefixed name followed
    // by offset and size. 4 + 4 + (4+5) + 8 + (4+7) + 8 = 44, so the data begins after 3 magic + 4
    // size + 44 = 51, giving offsets 51 and 53.
    std::string block = U32(0) + U32(2) + Str("a.txt") + U32(51) + U32(2) + Str(kNameB) + U32(53) + U32(3);
    EXPECT_EQ(block.size(), 44u);
    return "pf1" + U32(44) + block + "AB" + "xyz";
}
std::string HandPf2(const std::string& storedArchive) {
    // Each pf2 entry's offset and size sit in a length-prefixed section made of a zero word, a
    // stored archive name, the offset and the size. These are the same bytes CSerializer writes
    // for a CPackedFile (see the last test in this file).
    auto section = [&](uint32_t offset, uint32_t size) {
        std::string body = U32(0) + Str(storedArchive) + U32(offset) + U32(size);
        return U32(static_cast<uint32_t>(body.size())) + body;
    };
    // A section is 20 bytes plus the stored name's length n, so the block is 68 + 2n and the data
    // starts at 75 + 2n. For "junk.pfs" (n = 8) the entries move to 91 and 93.
    const uint32_t extra = 2 * static_cast<uint32_t>(storedArchive.size());
    std::string block =
        U32(0) + U32(2) + Str("a.txt") + section(75 + extra, 2) + Str(kNameB) + section(77 + extra, 3);
    return "pf2" + U32(static_cast<uint32_t>(block.size())) + block + "AB" + "xyz";
}

struct HandCase {
    const char* name;
    std::string bytes;
    PackVersion version;
};

TEST(PackIndexTest, HandWrittenFixturesOfEveryVersion) {
    const std::vector<PackInput> inputs{{"a.txt", "AB"}, {kNameB, "xyz"}};
    const HandCase cases[] = {
        {"pf0", HandPf0(), PackVersion::kPf0},
        {"pf1", HandPf1(), PackVersion::kPf1},
        {"pf2", HandPf2(""), PackVersion::kPf2},
        {"pf2StoredArchiveIgnored", HandPf2("junk.pfs"), PackVersion::kPf2},
    };
    for (const HandCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("p.pfs", c.bytes);
        CPackRegistry registry;
        // Success is a false return.
        ASSERT_FALSE(registry.Mount(dir / "p.pfs", false));
        EXPECT_EQ(Contents(registry, dir / "p.pfs"),
                  (std::map<std::string, std::string>{{"a.txt", "AB"}, {kNameB, "xyz"}}));
        // The archive name stored in a pf2 section is not used for reading: every entry points
        // back at the file that was mounted, even when the section says "junk.pfs".
        for (const auto& [name, packed] : *registry.Find(dir / "p.pfs")) {
            EXPECT_EQ(packed.archiveName, dir / "p.pfs");
        }
        // The writer stores an empty archive name, so the junk fixture has no writer output to
        // match.
        if (std::string(c.name) != "pf2StoredArchiveIgnored") {
            EXPECT_EQ(MakePack(inputs, c.version), c.bytes); // the writer emits exactly these bytes
        }
    }
}

// kPlain is a bare pack file. The two MZ modes append the pack to a minimal program and locate its
// start either through the header word at byte 28 or through the program's final four bytes.
enum class Wrap { kPlain, kMzHeaderWord, kMzLastFourBytes };

TEST(PackRegistryTest, EveryVersionAndWrappingReadsTheRightBytes) {
    const std::string binary("\x00\xEE\x01\xFF", 4);
    // "\x95\x5C" is a Shift_JIS lead byte whose trail byte equals backslash, and it must come back
    // as one name. The inputs also include a zero-length entry, a duplicated "dup" and data bytes
    // containing NUL and 0xFF.
    const std::vector<PackInput> inputs{{"a.txt", "alpha"},       {"dir\\b.bin", binary}, {"dup", "first"},
                                        {"\x95\x5C.txt", "sjis"}, {"dup", "second"},      {"empty", ""}};
    for (PackVersion version : {PackVersion::kPf0, PackVersion::kPf1, PackVersion::kPf2}) {
        for (Wrap wrap : {Wrap::kPlain, Wrap::kMzHeaderWord, Wrap::kMzLastFourBytes}) {
            SCOPED_TRACE(std::string(PackMagic(version)) + " wrap " + std::to_string(static_cast<int>(wrap)));
            std::string bytes, error;
            if (wrap == Wrap::kPlain) {
                bytes = MakePack(inputs, version);
            } else {
                ASSERT_FALSE(BuildProgramWithPack(
                    MinimalProgram(100), inputs, version,
                    wrap == Wrap::kMzHeaderWord ? MzLink::kHeaderWord : MzLink::kLastFourBytes, bytes, error))
                    << error;
                // The built file still begins with "MZ", so the registry must follow the link to
                // find the pack rather than reading a magic at offset 0.
                EXPECT_EQ(bytes.compare(0, 2, "MZ"), 0);
            }
            TempDir dir;
            dir.Write("game.exe", bytes);
            CPackRegistry registry;
            // Mounting the program file itself, not a .pfs, yields the pack's entries.
            ASSERT_FALSE(registry.Mount(dir / "game.exe", false));
            // Duplicates: the later record wins in pf0, the first in pf1 and pf2.
            const char* dup = version == PackVersion::kPf0 ? "second" : "first";
            EXPECT_EQ(Contents(registry, dir / "game.exe"),
                      (std::map<std::string, std::string>{{"a.txt", "alpha"},
                                                          {"dir\\b.bin", binary},
                                                          {"dup", dup},
                                                          {"\x95\x5C.txt", "sjis"},
                                                          {"empty", ""}}));
        }
    }
}

TEST(PackRegistryTest, VolumesMergeAcrossGapsAndOverrideThePack) {
    TempDir dir;
    dir.Write("data.pfs", MakePack({{"a", "main-a"}, {"b", "main-b"}, {"c", "main-c"}}, PackVersion::kPf2));
    dir.Write("data.pfs.000", MakePack({{"c", "vol0-c"}}, PackVersion::kPf0));
    dir.Write("data.pfs.002", MakePack({{"b", "vol2-b"}, {"d", "vol2-d"}}, PackVersion::kPf1));
    dir.Write("data.pfs.01", MakePack({{"a", "not-a-volume"}}, PackVersion::kPf1));
    CPackRegistry registry;
    // The numbered volumes .000 and .002 both load even though .001 is absent, while the two-digit
    // .01 is not treated as a volume, so "a" keeps "main-a". Volume entries override the pack: b
    // comes from .002, c from .000, and d is new.
    ASSERT_FALSE(registry.Mount(dir / "data.pfs", false));
    EXPECT_EQ(Contents(registry, dir / "data.pfs"),
              (std::map<std::string, std::string>{
                  {"a", "main-a"}, {"b", "vol2-b"}, {"c", "vol0-c"}, {"d", "vol2-d"}}));
    // An overridden entry's archiveName is the volume file, so its bytes are read from
    // data.pfs.002 and not from the main pack.
    EXPECT_EQ(registry.Find(dir / "data.pfs")->at("b").archiveName, dir / "data.pfs.002");
    // Each volume is registered under its own name too.
    EXPECT_NE(registry.Find(dir / "data.pfs.000"), nullptr);
    // No file named .001 exists, so nothing is registered under that name.
    EXPECT_EQ(registry.Find(dir / "data.pfs.001"), nullptr);
}

TEST(PackRegistryTest, VolumeEntryReplacesThePacksAndVolumesFoundCaseInsensitively) {
    TempDir dir;
    dir.Write("Data.pfs", MakePack({{"x", "main"}}, PackVersion::kPf0));
    dir.Write("DATA.PFS.001", MakePack({{"x", "volume"}}, PackVersion::kPf2));
    CPackRegistry registry;
    // Volume lookup ignores case: DATA.PFS.001 is found for Data.pfs, and its "x" replaces the
    // pack's even though the two files use different formats (pf0 and pf2).
    ASSERT_FALSE(registry.Mount(dir / "Data.pfs", false));
    EXPECT_EQ(Contents(registry, dir / "Data.pfs"), (std::map<std::string, std::string>{{"x", "volume"}}));
}

TEST(PackRegistryTest, FailedPackStaysRegisteredAndIsNeverReopened) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case fails the mount: a zero entry count, an unknown magic, a magic in the wrong case
    // and an empty file.
    const Case cases[] = {
        {"CountZero", "pf0" + U32(0)},
        {"BadMagic", "pf3" + U32(1) + Pf0Record("a", 0, 0)},
        {"UpperCaseMagic", "PF0" + U32(1) + Pf0Record("a", 0, 0)},
        {"EmptyFile", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("p.pfs", c.bytes);
        CPackRegistry registry;
        // A failed mount still registers an empty table under the path. That registration is what
        // lets the second Mount below succeed after the file has been deleted.
        EXPECT_TRUE(registry.Mount(dir / "p.pfs", false));
        ASSERT_NE(registry.Find(dir / "p.pfs"), nullptr);
        EXPECT_TRUE(registry.Find(dir / "p.pfs")->empty());
        std::filesystem::remove(dir / "p.pfs");
        EXPECT_FALSE(registry.Mount(dir / "p.pfs", false)); // registered: succeeds without the file
    }
    CPackRegistry registry;
    TempDir dir;
    // A missing file, and likewise a directory, fails without registering anything, so Find stays
    // null.
    EXPECT_TRUE(registry.Mount(dir / "missing.pfs", false));
    EXPECT_EQ(registry.Find(dir / "missing.pfs"), nullptr);
    std::filesystem::create_directory(dir / "folder.pfs");
    EXPECT_TRUE(registry.Mount(dir / "folder.pfs", false));
    EXPECT_EQ(registry.Find(dir / "folder.pfs"), nullptr);
}

TEST(PackRegistryTest, ListEntriesIsSorted) {
    TempDir dir;
    dir.Write("p.pfs", MakePack({{"b", "1"}, {"a\\z", "2"}, {"B", "3"}, {"\x95\x5C", "4"}, {"a", "5"}},
                                PackVersion::kPf1));
    CPackRegistry registry;
    // Seeded with "stale" to show that ListEntries replaces the vector's contents rather than
    // appending to them.
    std::vector<std::string> names{"stale"};
    ASSERT_FALSE(registry.ListEntries(dir / "p.pfs", names));
    // Names sort by unsigned byte value: "B" (0x42) comes before "a" (0x61), "a" before the longer
    // "a\z", and the name led by 0x95 comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a\\z", "b", "\x95\x5C"}));
    // An absent file that was never registered makes ListEntries return true.
    EXPECT_TRUE(registry.ListEntries(dir / "none.pfs", names));
}

// Hostile archives: each must mount or fail without a crash, with at most the listed entries.
struct HostileCase {
    const char* name;
    std::string bytes;
    // The expected return of Mount. Entries parsed before a fault stay mounted, so a case can both
    // fail and still have entries.
    bool failed;
    std::map<std::string, std::string> entries; // name -> bytes readable through the entry
};

std::vector<HostileCase> HostileCases() {
    std::string program = MinimalProgram(64);
    std::string mzToMz = program;
    mzToMz.replace(28, 4, U32(0)); // header word 0: the start is in the last 4 bytes, and it points at "MZ"
    mzToMz += U32(0);
    std::string bPastEnd = program;
    bPastEnd.replace(28, 4, U32(1000000));
    // A 260-byte name fills the whole pf0 name field with no NUL; the reader takes all 260 bytes
    // as the name and reports no problem.
    std::string longName(260, 'n');
    // Worked reads: in Pf0HugeCountOneRecord the lone record's window 0..3 reads the magic "pf0",
    // and the missing records fail the mount. In pf1, a count shortfall inside a 21-byte block
    // (4+4+5+4+4) keeps the entry without failing. OffsetAndSizePastTheEnd reads from offset 3 to
    // the end of the file, which is the 21-byte block itself. OffsetPastTheEnd reads nothing.
    return {
        {"Pf0HugeCountOneRecord", "pf0" + U32(0xFFFFFFFF) + Pf0Record("a", 0, 3), true, {{"a", "pf0"}}},
        {"Pf0NameWithoutNul", "pf0" + U32(1) + Pf0Record(longName, 0, 2), false, {{longName, "pf"}}},
        {"Pf0ShortSecondRecord", "pf0" + U32(2) + Pf0Record("a", 0, 1) + "short", true, {{"a", "p"}}},
        {"Pf1HugeIndexSize",
         "pf1" + U32(0xFFFFFFF0) + U32(0) + U32(1) + Str("a") + U32(0) + U32(2),
         false,
         {{"a", "pf"}}},
        {"Pf1HugeStringLength", "pf1" + U32(16) + U32(0) + U32(1) + U32(0xFFFFFFFF) + "abcd", false, {}},
        {"Pf1BillionEntriesInTwentyBytes",
         "pf1" + U32(21) + U32(0) + U32(1000000000) + Str("a") + U32(0) + U32(1),
         false,
         {{"a", "p"}}},
        {"Pf1HugeKeyCount", "pf1" + U32(12) + U32(0x7FFFFFFF) + U32(1) + Str("a"), false, {}},
        {"Pf2HugeSectionLength", "pf2" + U32(17) + U32(0) + U32(1) + Str("a") + U32(0xFFFFFFFF), false, {}},
        {"Pf2SectionCutShort", "pf2" + U32(21) + U32(0) + U32(1) + Str("a") + U32(4) + U32(1), false, {}},
        {"OffsetAndSizePastTheEnd",
         "pf1" + U32(21) + U32(0) + U32(1) + Str("a") + U32(3) + U32(0xFFFFFFFF),
         false,
         {{"a", U32(21) + U32(0) + U32(1) + Str("a") + U32(3) + U32(0xFFFFFFFF)}}},
        {"OffsetPastTheEnd",
         "pf1" + U32(21) + U32(0) + U32(1) + Str("a") + U32(0xFFFFFFF0) + U32(5),
         false,
         {{"a", ""}}},
        {"MzStartPastTheEnd", bPastEnd, true, {}},
        {"MzToMz", mzToMz, true, {}},
        {"MzShorterThan32", "MZ" + std::string(20, '\0'), true, {}},
        {"ThreeByteFile", "pf0", true, {}},
        {"TwoByteFile", "MZ", true, {}},
    };
}

TEST(PackRegistryTest, HostileIndexesEndCleanly) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("h.pfs", c.bytes);
        CPackRegistry registry;
        std::vector<std::string> problems;
        registry.SetReporter(
            [&](const std::string&, const std::string& problem) { problems.push_back(problem); });
        // Both Mount's result and what each entry reads must match; the reporter records every
        // problem the mount meets.
        EXPECT_EQ(registry.Mount(dir / "h.pfs", false), c.failed);
        EXPECT_EQ(Contents(registry, dir / "h.pfs"), c.entries);
        // Every case but the full-length name is a fault the pack tool's verify must name.
        EXPECT_EQ(problems.empty(), std::string(c.name) == "Pf0NameWithoutNul");
    }
}

TEST(PackIndexTest, ParserStopsAtTheFirstMissingValue) {
    // A pf1 body that promises three entries but holds one and a half.
    std::string body = U32(0) + U32(0) + U32(3) + Str("one") + U32(10) + U32(1) + Str("two") + U32(20);
    // The placeholder becomes the index size, which counts the bytes after itself: 38 - 4 = 34.
    // The body is passed without the magic, starting at this size word.
    body.replace(0, 4, U32(static_cast<uint32_t>(body.size() - 4)));
    std::vector<std::string> seen;
    auto bytes = reinterpret_cast<const uint8_t*>(body.data());
    // Base 0 is the pack's start in the file. The callback receives each name with its offset and
    // size.
    PackIndexResult result =
        ParsePackIndex({bytes, body.size()}, 0, PackVersion::kPf1,
                       [&](std::string name, uint64_t, uint32_t) { seen.push_back(name); });
    // Running out of bytes partway through an entry is not a failure. "two" has an offset but no
    // size, so parsing stops after "one" with 3 promised and 1 delivered.
    EXPECT_FALSE(result.failed);
    EXPECT_EQ(result.promised, 3u);
    EXPECT_EQ(result.delivered, 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"one"}));
    // pf0 offsets are relative to the pack's start, pf1/pf2 offsets are not.
    std::string pf0 = U32(1) + Pf0Record("x", 5, 1);
    uint64_t offset = 0;
    EXPECT_FALSE(ParsePackIndex({reinterpret_cast<const uint8_t*>(pf0.data()), pf0.size()}, 100,
                                PackVersion::kPf0, [&](std::string, uint64_t at, uint32_t) { offset = at; })
                     .failed);
    // The base of 100 is added to the stored 5.
    EXPECT_EQ(offset, 105u);
}

TEST(PackWriterTest, RefusesWhatCannotBeStored) {
    std::string out, error;
    // A pf0 name of 260 characters does not fit the 260-byte field and is refused with a message;
    // 259 characters are accepted. pf2 names are length-prefixed, so 300 characters pass.
    EXPECT_TRUE(BuildPack({{std::string(260, 'n'), ""}}, PackVersion::kPf0, 0, out, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(BuildPack({{std::string(259, 'n'), ""}}, PackVersion::kPf0, 0, out, error));
    EXPECT_FALSE(BuildPack({{std::string(300, 'n'), ""}}, PackVersion::kPf2, 0, out, error));
    // A name containing a NUL byte is refused.
    EXPECT_TRUE(BuildPack({{std::string("a\0b", 3), ""}}, PackVersion::kPf1, 0, out, error));
    // A program that does not begin with "MZ" cannot carry a pack.
    EXPECT_TRUE(BuildProgramWithPack("XX" + std::string(40, '\0'), {}, PackVersion::kPf1, MzLink::kHeaderWord,
                                     out, error));
    std::vector<PackLayoutEntry> huge{{"a", 0x100000000ull}};
    // A size of 2^32 does not fit the 32-bit size word.
    EXPECT_TRUE(BuildPackHead(huge, PackVersion::kPf2, 0, out, error));
}

} // namespace
} // namespace vordane

namespace vordane {
namespace {

TEST(PackIndexTest, PackedFileSerialisesUnkeyedNameOffsetSize) {
    CSerializer s;
    s.Write(CPackedFile("a.pfs", 0x11223344, 7));
    auto block = s.Finish();
    std::string bytes(reinterpret_cast<const char*>(block->Data()), block->Size());
    std::string section = U32(0) + Str("a.pfs") + U32(0x11223344) + U32(7);
    // The outer zero word and length prefix wrap a section identical to the ones HandPf2 builds,
    // so a pf2 section has the same bytes as a serialized CPackedFile.
    EXPECT_EQ(bytes, U32(0) + U32(static_cast<uint32_t>(section.size())) + section);
    CSerializer r;
    r.Load(block->Data(), block->Size());
    CPackedFile back;
    ASSERT_TRUE(r.Read(back));
    EXPECT_EQ(back.archiveName, "a.pfs");
    EXPECT_EQ(back.offset, 0x11223344u);
    EXPECT_EQ(back.size, 7u);
}

} // namespace
} // namespace vordane
