// Code-page conversions against glibc's iconv(3) on the same data: 1 MiB of mixed Japanese and ASCII
// text each way, and the short strings of the edges (titles, log lines).

#include "RESOURCE/CodePage.h"
#include "RESOURCE/CharSet.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace vordane;

namespace {

// Mixed text: runs of ASCII words, hiragana, katakana, JIS level-1 kanji and punctuation, in the
// proportions of a typical scenario script.
std::u16string MixedText(size_t units) {
    // Fixed seed, so every run and both converters get the same text.
    std::mt19937 rng(932);
    std::u16string text;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // The check happens only after a whole run, so the result can exceed units by up to 11
    // characters; callers trim with substr where the exact length matters.
    while (text.size() < units) {
        // kind picks the run type out of ten: 0-3 ASCII, 4-5 hiragana, 6 katakana, 7-8 kanji, 9
        // punctuation; run is the run's length in characters.
        int kind = pick(0, 9);
        int run = pick(2, 12);
        for (int i = 0; i < run; ++i) {
            if (kind < 4) {
                // Lower-case letters, with the run's last character a space, so ASCII runs read as
                // words.
                text.push_back(static_cast<char16_t>(i + 1 == run ? ' ' : pick('a', 'z')));
            } else if (kind < 6) {
                text.push_back(static_cast<char16_t>(pick(0x3041, 0x3093)));
            } else if (kind < 7) {
                text.push_back(static_cast<char16_t>(pick(0x30A1, 0x30F3)));
            } else if (kind < 9) {
                // Level-1 kanji: rows 16-47 of JIS X 0208 through CP932.
                int row = pick(16, 47);
                int cell = pick(1, 94);
                // Odd rows take trail bytes 0x40-0x9E and even rows 0x9F-0xFC. Row 16, cell 1
                // gives 0x88 0x9F. Row 17, cell 64 gives 0x89 0x80, where the +1 steps over 0x7F.
                int lead = (row - 1) / 2 + 0x81;
                int trail = (row - 1) % 2 == 1 ? cell + 0x9E : cell + 0x3F + (cell >= 64 ? 1 : 0);
                // A code the decoder rejects adds nothing, so such a run comes out shorter.
                if (std::optional<char16_t> u = DecodeCp932Char(static_cast<uint16_t>(lead << 8 | trail))) {
                    text.push_back(*u);
                }
            } else {
                // Seven characters plus the terminator; pick(0, 6) never reaches the terminator.
                static const char16_t punct[] = u"、。「」！？…";
                text.push_back(punct[pick(0, 6)]);
            }
        }
    }
    return text;
}

// Built once by TestData: the 1 MiB Shift_JIS text, its UTF-8 conversion by the library (the
// result iconv must match) and eight short Shift_JIS strings.
struct Data {
    std::string sjis;
    std::string utf8;
    std::vector<std::string> shortSjis;
};

const Data& TestData() {
    // A function-local static, so the build runs on first use, outside every timed loop, and all
    // benchmarks share it.
    static const Data data = [] {
        Data d;
        std::u16string text = MixedText(1 << 19);
        d.sjis = Utf16ToCp932(text);
        // Sets the length to exactly 1 << 20 bytes, which can split a two-byte character at the
        // end.
        d.sjis.resize(1 << 20);
        // Cut at a character boundary so that both converters see whole characters.
        for (size_t i = 0; i < d.sjis.size();) {
            // Length of the character at i: its lead byte plus the trail count CharTrail gives. A
            // character running past the end is dropped by cutting at its start; i then passes the
            // new size and the loop ends.
            size_t len =
                1 + static_cast<size_t>(CharTrail(static_cast<uint8_t>(d.sjis[i]), kCharsetShiftJis));
            if (i + len > d.sjis.size()) {
                d.sjis.resize(i);
            }
            i += len;
        }
        d.utf8 = ConvertEncoding(d.sjis, Encoding::ShiftJis, Encoding::Utf8);
        // Lengths are in UTF-16 units, and substr trims MixedText's overshoot; the Shift_JIS byte
        // lengths vary with the mix.
        for (size_t len : {8, 16, 24, 40, 64, 96, 12, 32}) {
            std::string s = Utf16ToCp932(MixedText(len).substr(0, len));
            d.shortSjis.push_back(s);
        }
        return d;
    }();
    return data;
}

class CIconvRunner {
public:
    // Aborts the whole run when iconv_open returns (iconv_t)-1.
    CIconvRunner(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::abort();
        }
    }
    ~CIconvRunner() { iconv_close(cd_); }
    CIconvRunner(const CIconvRunner&) = delete;
    CIconvRunner& operator=(const CIconvRunner&) = delete;

    std::string Run(const std::string& in) {
        // Room for two output bytes per input byte plus 16, so 1 MiB in gets 2 MiB + 16 out. A
        // kana or kanji takes two bytes in Shift_JIS and three in UTF-8.
        std::string out(in.size() * 2 + 16, '\0');
        // The null input resets the descriptor's shift state, so each call starts fresh whatever
        // the previous one left.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in.data());
        size_t inLeft = in.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        // Any failure, such as an invalid sequence or too little output room, aborts instead of
        // returning partial text.
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            std::abort();
        }
        // outLeft is the unused room; only the bytes written are kept.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

void BM_SjisToUtf8(benchmark::State& state) {
    const Data& d = TestData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertEncoding(d.sjis, Encoding::ShiftJis, Encoding::Utf8));
    }
    // Throughput counts input bytes, so each pair of benchmarks compares on the same data.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.sjis.size()));
}

void BM_SjisToUtf8_Iconv(benchmark::State& state) {
    const Data& d = TestData();
    CIconvRunner cd("UTF-8", "CP932");
    // Checked once, before timing; a mismatch with the library's output is reported as an error.
    if (cd.Run(d.sjis) != d.utf8) {
        state.SkipWithError("iconv gives a different result");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cd.Run(d.sjis));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.sjis.size()));
}

void BM_Utf8ToSjis(benchmark::State& state) {
    const Data& d = TestData();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ConvertEncoding(d.utf8, Encoding::Utf8, Encoding::ShiftJis));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.utf8.size()));
}

void BM_Utf8ToSjis_Iconv(benchmark::State& state) {
    const Data& d = TestData();
    CIconvRunner cd("CP932", "UTF-8");
    if (cd.Run(d.utf8) != d.sjis) {
        state.SkipWithError("iconv gives a different result");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(cd.Run(d.utf8));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.utf8.size()));
}

void BM_ToUtf8Short(benchmark::State& state) {
    const Data& d = TestData();
    for (auto _ : state) {
        for (const std::string& s : d.shortSjis) {
            benchmark::DoNotOptimize(ToUtf8(s, kCharsetShiftJis));
        }
    }
    // One item per short string, eight per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.shortSjis.size()));
}

// With one descriptor kept open, which favours iconv: an edge helper would open one per call.
void BM_ToUtf8Short_Iconv(benchmark::State& state) {
    const Data& d = TestData();
    CIconvRunner cd("UTF-8", "CP932");
    for (auto _ : state) {
        for (const std::string& s : d.shortSjis) {
            benchmark::DoNotOptimize(cd.Run(s));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * d.shortSjis.size()));
}

} // namespace

BENCHMARK(BM_SjisToUtf8);
BENCHMARK(BM_SjisToUtf8_Iconv);
BENCHMARK(BM_Utf8ToSjis);
BENCHMARK(BM_Utf8ToSjis_Iconv);
BENCHMARK(BM_ToUtf8Short);
BENCHMARK(BM_ToUtf8Short_Iconv);
