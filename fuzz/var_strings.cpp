// The byte-string operations of the var tag on arbitrary input, in both charsets: explode (any
// delimiter and escape set), implode of the array it built (with a size from the input), substr with
// any position and length, url_decode / url_encode, and the file-time formatter.

#include "RESOURCE/Numbers.h"
#include "SCRIPT/Null/NullServices.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/VarStrings.h"
#include "SCRIPT/VarTag.h"
#include "SCRIPT/Variant.h"
#include "SCRIPT/VdsVariables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace vordane;

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "var_strings fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

class CClock : public IWallClock {
public:
    int64_t Now() override { return 0; }
    CLocalTime LocalTime(int64_t) override { return CLocalTime{2011, 6, 5, 13, 37, 33}; }
};

class CZeroRandom : public IRandom {
public:
    uint32_t Next16() override { return 0; }
};

// A host with only the store; every subsystem is empty.
class CHost : public IVarTagHost {
public:
    CVdsVariables& Variables() override { return vars; }
    const std::string& CurrentFileName() override { return file; }
    IReportSink& Reports() override { return reports; }
    IWallClock& WallClock() override { return clock; }
    IRandom& Random() override { return random; }
    IScriptFiles& Files() override { return files; }
    IMessageLayers& MessageLayers() override { return layers; }
    IBacklog& Backlog() override { return backlog; }
    ILayerTree& LayerTree() override { return tree; }
    ISoundSystem& SoundSystem() override { return sound; }
    IWindow& Window() override { return window; }
    IFontCatalog& FontCatalog() override { return fonts; }

    CVdsVariables vars;
    std::string file = "fuzz.iet";
    CNullReportSink reports;
    CClock clock;
    CZeroRandom random;
    CNullScriptFiles files;
    CNullMessageLayers layers;
    CNullBacklog backlog;
    CNullLayerTree tree;
    CNullSoundSystem sound;
    CNullWindow window;
    CNullFontCatalog fonts;
};

// Splits the input into fields at 0xFF bytes.
std::vector<std::string_view> Fields(std::string_view s, size_t want) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < want) {
        const size_t at = s.find('\xFF');
        if (at == std::string_view::npos) {
            break;
        }
        out.push_back(s.substr(0, at));
        s.remove_prefix(at + 1);
    }
    out.push_back(s);
    out.resize(want);
    return out;
}

void RunTag(CHost& host, std::vector<std::pair<std::string, std::string>> params) {
    CScriptBlock block;
    block.type = CScriptBlock::kTag;
    block.command = "var";
    for (auto& [k, v] : params) {
        block.parameters[k] = v;
    }
    Check(!VarTag(host, block, false));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int kind = (data[0] & 1) ? 2 : 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<std::string_view> f = Fields(input, 4);

    // explode, checked against its own rule: without escapes, joining gives back the source.
    auto parts = Explode(f[0], f[1], f[2]);
    if (parts && f[2].empty()) {
        std::string joined;
        for (size_t i = 0; i < parts->size(); ++i) {
            joined += i ? std::string(f[1]) : std::string();
            joined += (*parts)[i];
        }
        Check(joined == f[0]);
    }

    CHost host;
    host.vars.SetCharset(kind);
    RunTag(host, {{"name", "a"},
                  {"system", "explode"},
                  {"source", std::string(f[0])},
                  {"delimiter", std::string(f[1])},
                  {"escape", std::string(f[2])}});
    // Sizes between a few thousand and the limit only make the run slow; the limit itself is kept.
    const int32_t n = TextToInteger(f[3]);
    if (n <= 4096 || n > static_cast<int32_t>(kMaxArrayElements)) {
        RunTag(host, {{"name", "a.size"}, {"data", std::string(f[3])}});
    }
    RunTag(host, {{"name", "j"}, {"system", "implode"}, {"source", "a"}, {"delimiter", std::string(f[1])}});

    // substr with positions and lengths read from the input.
    const int32_t position = AtoiWin32(f[1]);
    const int32_t length = AtoiWin32(f[2]);
    auto part = Substr(f[0], position, length);
    if (part) {
        Check(position >= 0 && length >= 0 && part->size() == static_cast<size_t>(length));
    }
    RunTag(host, {{"name", "s"},
                  {"system", "substr"},
                  {"source", std::string(f[0])},
                  {"position", std::string(f[1])},
                  {"length", std::string(f[2])}});

    // url_decode never grows the text; url_encode round-trips.
    Check(UrlDecode(input).size() <= input.size());
    Check(UrlDecode(UrlEncode(input)) == input);

    // The formatter on any format.
    (void)FormatFileTime(f[0], CLocalTime{2011, 6, 5, 13, 37, 33}, kind);
    return 0;
}
