// Parse throughput on a generated 10 MB scenario: Shift_JIS text lines, tags with quoted values, line tags
// mapped through an in-memory tag.ini, labels and comments. Bytes per second is the figure to read.

#include "RESOURCE/CharSet.h"
#include "SCRIPT/VdsParser.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>

namespace {

// 10 << 20 is 10 485 760 bytes; the generator stops just after passing this size.
constexpr size_t kScenarioBytes = 10u << 20;

// The sections name the positional parameters of the line tags generated below; for example, "ch
// \x8E\x84,smile3,left" maps its three values to name, face and pos.
constexpr std::string_view kTagIni =
    "[bgm]\n0=file\n1=time\n[se]\n0=id\n1=file\n[ch]\n0=name\n1=face\n2=pos\n";

std::string GenerateScenario(size_t bytes, bool scpsupport) {
    // A fixed seed makes every run and both variants produce identical text, so their figures can
    // be compared.
    std::mt19937 random(12345);
    // pick(n) returns a value from 0 to n - 1 by taking the modulo of the generator's output.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Two-byte characters, among them those whose trail looks like '@', '[', ']' and '\'.
    static const char* const kChars[] = {
        "\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xCC", "\x82\xC9", "\x83\x41", "\x83\x5D", "\x95\x5C",
        "\x83\x5C", "\x81\x40", "\x81\x5B", "\x81\x42", "\x8E\x84", "\x90\x6C", "\x93\xFA", "\x96\x7B"};
    std::string out;
    // The extra 256 bytes cover the last line, which is appended after the size check has passed.
    out.reserve(bytes + 256);
    if (scpsupport) {
        // The two rules prepended here are the only difference in the scpsupport variant.
        out += "[&scpsupport mode=add char=\x81\x42 command=\"[p]\"][&scpsupport mode=add command=\"[l]\"]\n";
    }
    int label = 0;
    while (out.size() < bytes) {
        // Line kinds by share: 60 % text, 12 % lyc, 8 % lytween, 10 % line tags, 4 % labels, 3 %
        // comments and 3 % blank lines.
        int kind = pick(100);
        if (kind < 60) {
            // Each text line has 12 to 39 two-byte characters, that is 24 to 78 bytes.
            int n = 12 + pick(28);
            for (int i = 0; i < n; ++i) {
                out += kChars[pick(16)];
            }
            // One line in four ends with @; of the rest, one in three ends with [l][r].
            out += pick(4) == 0 ? "@\n" : (pick(3) == 0 ? "[l][r]\n" : "\n");
        } else if (kind < 72) {
            out += "[lyc id=" + std::to_string(pick(50)) + " file=\"bg " + std::to_string(pick(99)) +
                   "\" left=" + std::to_string(pick(800)) + " top=0 alpha=255]\n";
        } else if (kind < 80) {
            out += "[lytween id=" + std::to_string(pick(50)) +
                   " from=0 to=255 msec=500 param=alpha ease=" + std::to_string(pick(30)) +
                   "][wait time=300]\n";
        } else if (kind < 90) {
            switch (pick(3)) {
            case 0:
                out += "bgm bgm" + std::to_string(pick(20)) + ",2000\n";
                break;
            case 1:
                out += "se " + std::to_string(pick(8)) + ",se_door" + std::to_string(pick(9)) + "\n";
                break;
            default:
                out += "ch \x8E\x84,smile" + std::to_string(pick(9)) + ",left\n";
                break;
            }
        } else if (kind < 94) {
            // The counter gives every label a unique name.
            out += "*label" + std::to_string(label++) + "\n";
        } else if (kind < 97) {
            out += "; \x83\x52\x83\x81\x83\x93\x83\x67 comment\n";
        } else {
            out += "\n";
        }
    }
    return out;
}

const std::string& Scenario(bool scpsupport) {
    // Both scenarios are generated once, on the first call, outside any timed loop.
    static const std::string plain = GenerateScenario(kScenarioBytes, false);
    static const std::string withScp = GenerateScenario(kScenarioBytes, true);
    return scpsupport ? withScp : plain;
}

void BM_ParseScript(benchmark::State& state) {
    // Argument 0 selects the plain scenario and 1 the scenario with the scpsupport rules.
    const std::string& script = Scenario(state.range(0) != 0);
    size_t blocks = 0;
    for (auto _ : state) {
        // A new parser is built on each iteration, so every parse starts empty and the time
        // includes its set-up from tag.ini.
        vordane::CVdsParser parser(kTagIni);
        parser.SetCharset(vordane::kCharsetShiftJis);
        parser.Parse(script);
        // Only the count from the last iteration is kept for the blocks counter.
        blocks = parser.Blocks().size();
        benchmark::DoNotOptimize(parser.Blocks().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_ParseScript)->Arg(0)->ArgName("scpsupport")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseScript)->Arg(1)->ArgName("scpsupport")->Unit(benchmark::kMillisecond);

// Reference: a newline count plus one copy of the same bytes.
void BM_ByteScan(benchmark::State& state) {
    const std::string& script = Scenario(false);
    std::string copy;
    for (auto _ : state) {
        size_t lines = 0;
        const char* p = script.data();
        const char* end = p + script.size();
        // Each match moves p one byte past the newline, and the loop ends when memchr returns
        // null.
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++lines;
            ++p;
        }
        // After the first iteration copy already has the capacity, so assign costs only the byte
        // copy.
        copy.assign(script);
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_ByteScan)->Unit(benchmark::kMillisecond);

} // namespace
