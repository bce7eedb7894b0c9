// Expression evaluations per second over typical script conditions and parameters, and the var tag's
// explode/implode on a 10,000-element list against a plain split and join.

#include "SCRIPT/Null/NullServices.h"
#include "SCRIPT/Posix/SystemClock.h"
#include "SCRIPT/Random.h"
#include "SCRIPT/ScriptBlock.h"
#include "SCRIPT/VarStrings.h"
#include "SCRIPT/VarTag.h"
#include "SCRIPT/VdsVariables.h"

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <string>
#include <vector>

using namespace vordane;

namespace {

// Fills the names the expressions read, plus 2000 list and seen entries so lookups run in a table
// that is not tiny.
void Prepare(CVdsVariables& vars) {
    // Registers the single quote, the delimiter of the literals in the Concatenation expression.
    vars.InsertQuote('\'');
    vars.SetString("f.a", "41");
    vars.SetString("f.count", "3");
    vars.SetString("f.flag", "1");
    // f.i = 7 makes the ComputedName expression read f.list.7, whose value is item7.
    vars.SetString("f.i", "7");
    vars.SetString("f.name", "hero");
    for (int i = 0; i < 1000; ++i) {
        vars.SetString("f.list." + std::to_string(i), "item" + std::to_string(i));
        vars.SetString("g.seen." + std::to_string(i), "1");
    }
}

// Each capture gets its own freshly prepared table; the loop times one Compute call per iteration.
void BM_Compute(benchmark::State& state, const char* expression) {
    CVdsVariables vars;
    Prepare(vars);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.Compute(expression));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Compute, Increment, "f.a+1");
BENCHMARK_CAPTURE(BM_Compute, Condition, "f.count<10&&f.flag==1");
BENCHMARK_CAPTURE(BM_Compute, ComputedName, "f.list.(f.i)");
BENCHMARK_CAPTURE(BM_Compute, Concatenation, "'Hello, '+f.name+'!'");
// With f.a=41, f.count=3 and f.i=7 this is (123+3)/2 - 3 = 60 under integer division.
BENCHMARK_CAPTURE(BM_Compute, Arithmetic, "(f.a*3+f.count)/2-f.i%4");

// The reference for one name: a find-or-insert in a hash table.
void BM_HashFindReference(benchmark::State& state) {
    CVdsVariables vars;
    Prepare(vars);
    // Built outside the loop, so the string's construction is not timed.
    const std::string name = "f.a";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vars.Find(name));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HashFindReference);

// Host for VarTag: the variable table is real, and every other service is a null object, a
// fixed-seed random source or the system clock.
class CHost : public IVarTagHost {
public:
    CVdsVariables& Variables() override { return vars; }
    const std::string& CurrentFileName() override { return file; }
    // Reports are not wanted in a benchmark.
    __attribute__((format(printf, 3, 0))) void VReport(int, const char*, va_list) override {}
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
    std::string file = "bench.iet";
    CSystemWallClock clock;
    CMtRandom random{5489};
    CNullScriptFiles files;
    CNullMessageLayers layers;
    CNullBacklog backlog;
    CNullLayerTree tree;
    CNullSoundSystem sound;
    CNullWindow window;
    CNullFontCatalog fonts;
};

// Comma-separated names, for example List(3) is element0,element1,element2; List(0) is empty.
std::string List(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + std::string("element") + std::to_string(i);
    }
    return s;
}

void BM_ExplodeImplode(benchmark::State& state) {
    CHost host;
    CScriptBlock explode;
    // explode splits the 10,000 names into t.l, and implode joins t.l back into t.j; each
    // iteration does both.
    explode.parameters = {{"name", "t.l"}, {"system", "explode"}, {"source", List(10000)}};
    CScriptBlock implode;
    implode.parameters = {{"name", "t.j"}, {"system", "implode"}, {"source", "t.l"}};
    for (auto _ : state) {
        VarTag(host, explode, false);
        VarTag(host, implode, false);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ExplodeImplode);

void BM_SplitJoinReference(benchmark::State& state) {
    const std::string source = List(10000);
    for (auto _ : state) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t at = source.find(',', start);
            // At the last element find gives npos, so at - start wraps and substr clamps it to the
            // rest; the tail is kept before the break. For "a,b" this yields "a", then "b".
            parts.emplace_back(source.substr(start, at - start));
            if (at == std::string::npos) {
                break;
            }
            start = at + 1;
        }
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) {
            // A comma goes before every part but the first, rebuilding the source exactly.
            joined += (i ? "," : "") + parts[i];
        }
        benchmark::DoNotOptimize(joined);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_SplitJoinReference);

} // namespace
