// Pack archives: mounting a 50 000-entry archive, looking entries up, and opening and reading small entries
// against reading the same bytes from loose files.
#include "APPLICATION/EngineContext.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/PackWriter.h"
#include "SCRIPT/DynamicVariables.h"

#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vordane;

// Each big archive holds 50 000 entries whose names spread over 200 set directories, so lookups
// are timed against a realistically large table.
constexpr int kBigEntries = 50000;
constexpr int kSmallFiles = 1000;

// Names use backslash separators; for example i = 1234 gives image\set034\picture01234.png,
// because 1234 % 200 is 34.
std::string EntryName(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "image\\set%03d\\picture%05d.png", i % 200, i);
    return name;
}

// Archives and loose files made once for the whole run.
struct Fixture {
    test::TempDir dir;
    std::string pf0;
    std::string pf2;
    std::string indexBody; // the pf2 index bytes alone, after the magic
    std::vector<std::string> smallNames;

    Fixture() {
        std::vector<PackInput> big;
        for (int i = 0; i < kBigEntries; ++i) {
            big.push_back({EntryName(i), "x"});
        }
        // bytes is overwritten by every BuildPack call, so the pf2 index has to be cut out of it
        // before the small pack is built below.
        std::string bytes, error;
        BuildPack(big, PackVersion::kPf0, 0, bytes, error);
        dir.Write("big0.pfs", bytes);
        BuildPack(big, PackVersion::kPf2, 0, bytes, error);
        dir.Write("big2.pfs", bytes);
        // This skips the 3-byte magic and drops the last 50 000 bytes, which are the one-byte "x"
        // payloads of the entries, leaving only the index.
        indexBody = bytes.substr(3, bytes.size() - 3 - kBigEntries);
        pf0 = dir / "big0.pfs";
        pf2 = dir / "big2.pfs";

        std::vector<PackInput> small;
        for (int i = 0; i < kSmallFiles; ++i) {
            // For example, i = 23 gives s3\f23.dat. The prefix is always "s" plus one digit, so
            // the separator is always at index 2, where rel swaps it for '/' to build the loose
            // file's path.
            std::string name = "s" + std::to_string(i % 10) + "\\f" + std::to_string(i) + ".dat";
            // Each entry is 1024 bytes, matching the read buffer in OpenAndRead, and is filled
            // with one letter cycling from 'a' through 'z'.
            std::string data(1024, static_cast<char>('a' + i % 26));
            smallNames.push_back(name);
            small.push_back({name, data});
            std::string rel = name;
            rel[2] = '/';
            dir.Write("loose/" + rel, data);
        }
        BuildPack(small, PackVersion::kPf2, 0, bytes, error);
        dir.Write("packed/root.pfs", bytes);
    }
};

// The function-local static builds the fixture on the first call only, so every benchmark shares
// one set of archives and the slow writes are not repeated.
Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void BM_MountPf0_50000(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        // The registry is made fresh inside the loop, so each iteration mounts into an empty
        // registry and pays the full mount.
        CPackRegistry registry;
        benchmark::DoNotOptimize(registry.Mount(f.pf0, false));
    }
}
BENCHMARK(BM_MountPf0_50000)->Unit(benchmark::kMillisecond);

void BM_MountPf2_50000(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) {
        CPackRegistry registry;
        benchmark::DoNotOptimize(registry.Mount(f.pf2, false));
    }
}
BENCHMARK(BM_MountPf2_50000)->Unit(benchmark::kMillisecond);

// The parse alone, from bytes in memory: what Mount adds is file reads, the volume probe and the table.
void BM_ParsePf2Index_50000(benchmark::State& state) {
    Fixture& f = Shared();
    auto bytes = reinterpret_cast<const uint8_t*>(f.indexBody.data());
    for (auto _ : state) {
        size_t n = 0;
        // The callback only counts entries, so the time measured is the index parse alone.
        ParsePackIndex({bytes, f.indexBody.size()}, 0, PackVersion::kPf2,
                       [&](std::string, uint64_t, uint32_t) { ++n; });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_ParsePf2Index_50000)->Unit(benchmark::kMillisecond);

void BM_LookupEntry(benchmark::State& state) {
    Fixture& f = Shared();
    CPackRegistry registry;
    registry.Mount(f.pf2, false);
    std::vector<std::string> names;
    // 7919 is prime and does not divide 50 000, so the 1024 indices are distinct and scattered;
    // for example, i = 7 gives 55 433 % 50 000 = 5433.
    for (int i = 0; i < 1024; ++i) {
        names.push_back(EntryName((i * 7919) % kBigEntries));
    }
    size_t i = 0;
    for (auto _ : state) {
        // Find runs on every iteration, so the timing includes finding the archive's table by path
        // as well as the entry lookup.
        const CPackRegistry::EntryTable* table = registry.Find(f.pf2);
        benchmark::DoNotOptimize(table->find(names[i++ & 1023]));
    }
}
BENCHMARK(BM_LookupEntry);

// Open + read of 1 KiB resources through the engine's file object: from the root pack, and as loose files.
void OpenAndRead(benchmark::State& state, bool packed) {
    Fixture& f = Shared();
    // The game data path points at either the packed or the loose directory, and both hold the
    // same relative names.
    ScopedContext context;
    CDynamicVariables::Instance().SetString("GameDataPath", f.dir / (packed ? "packed" : "loose"));
    if (packed) {
        // Only the packed case registers root.pfs as the root pack.
        EngineContext::Instance().PackRegistry().SetRootPackPath(f.dir / "packed/root.pfs");
    }
    CVdsPackFileFactory factory;
    std::string buffer(1024, '\0');
    size_t i = 0;
    for (auto _ : state) {
        std::unique_ptr<CFile> file = factory.Create();
        // A nonzero return from Open is a failure here, and the run stops at the first one.
        if (file->Open(f.smallNames[i++ % kSmallFiles])) {
            state.SkipWithError("open failed");
            break;
        }
        benchmark::DoNotOptimize(file->Read(buffer.data(), buffer.size()));
    }
    // Each iteration is credited with 1024 bytes, whatever Read returned.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}

void BM_OpenReadSmallFromPack(benchmark::State& state) {
    OpenAndRead(state, true);
}
BENCHMARK(BM_OpenReadSmallFromPack);

void BM_OpenReadSmallLoose(benchmark::State& state) {
    OpenAndRead(state, false);
}
BENCHMARK(BM_OpenReadSmallLoose);

} // namespace
