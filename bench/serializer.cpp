// The serialiser: keyed integers, strings and nested sections written and read, against copying the same
// number of bytes with memcpy.
#include "RESOURCE/Serializer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vordane;

// Used both to write the block and to read it back, so BM_ReadKeyedIntsStringsSections consumes
// exactly what WriteMixed produced only while both use this one count.
constexpr int kValues = 10000;

// A nested section: Serialize and Deserialize use the same keys, 1 and 2, in the same order, so a
// read finds each field where the write stored it.
struct CPair : ISerializable {
    int32_t a = 1;
    std::string b = "value";
    void Serialize(CSerializer& s) const override {
        s.Write(a, 1);
        s.Write(b, 2);
    }
    void Deserialize(CSerializer& s) override {
        s.Read(a, 1);
        s.Read(b, 2);
    }
};

// Writes kValues keyed integers with keys 1 to kValues, then kValues pairs of an unkeyed string
// followed by a CPair section. The read benchmark must replay this exact order and these keys.
std::shared_ptr<const CBinaryStream::CMemoryInfo> WriteMixed() {
    CSerializer s;
    CPair pair;
    for (int i = 0; i < kValues; ++i) {
        s.Write(int32_t{i}, static_cast<uint32_t>(i + 1));
    }
    for (int i = 0; i < kValues; ++i) {
        s.Write(std::string("text value"));
        s.Write(pair);
    }
    return s.Finish();
}

void BM_WriteKeyedIntsStringsSections(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        auto block = WriteMixed();
        // The block has the same size on every pass, so the last value serves for the byte count.
        bytes = block->Size();
        benchmark::DoNotOptimize(block->Data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteKeyedIntsStringsSections)->Unit(benchmark::kMicrosecond);

void BM_ReadKeyedIntsStringsSections(benchmark::State& state) {
    // Built once outside the timed loop; each iteration loads it into a fresh serializer, so only
    // the reading is timed.
    auto block = WriteMixed();
    for (auto _ : state) {
        CSerializer s;
        s.Load(block->Data(), block->Size());
        int32_t v = 0;
        for (int i = 0; i < kValues; ++i) {
            // Key i + 1 matches the key WriteMixed gave value i.
            s.Read(v, static_cast<uint32_t>(i + 1));
        }
        std::string text;
        CPair pair;
        for (int i = 0; i < kValues; ++i) {
            s.Read(text);
            s.Read(pair);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block->Size()));
}
BENCHMARK(BM_ReadKeyedIntsStringsSections)->Unit(benchmark::kMicrosecond);

// 2000 string entries written under key 1, finished, loaded and read back under the same key on
// every pass; no byte count is reported.
void BM_VariablesSizedMapRoundTrip(benchmark::State& state) {
    std::map<std::string, std::string> variables;
    for (int i = 0; i < 2000; ++i) {
        variables["f.variable" + std::to_string(i)] = "value " + std::to_string(i * 31);
    }
    for (auto _ : state) {
        CSerializer w;
        w.Write(variables, 1);
        auto block = w.Finish();
        CSerializer r;
        r.Load(block->Data(), block->Size());
        std::map<std::string, std::string> back;
        r.Read(back, 1);
        benchmark::DoNotOptimize(back.size());
    }
}
BENCHMARK(BM_VariablesSizedMapRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_MemcpySameBytes(benchmark::State& state) {
    // The baseline copies exactly as many bytes as the mixed block holds, so its throughput can be
    // set beside the two serializer benchmarks.
    auto block = WriteMixed();
    std::vector<uint8_t> target(block->Size());
    for (auto _ : state) {
        std::memcpy(target.data(), block->Data(), block->Size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block->Size()));
}
BENCHMARK(BM_MemcpySameBytes)->Unit(benchmark::kMicrosecond);

} // namespace
