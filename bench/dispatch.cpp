// Blocks dispatched per second by the interpreter on a tight script: variables, conditions, loops and
// macro calls, with no subsystem behind it.

#include "APPLICATION/EngineContext.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "TempDir.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vordane;

void BM_DispatchLoop(benchmark::State& state) {
    ScopedContext context;
    test::TempDir dir;
    // Each pass of the loop dispatches 7 blocks (loop, var, if, macro call, var, return, /if, /loop).
    dir.Write("main.iet", "[&linetag allow=0]\n*top\n[var name=f.i data=0]\n[loop estimate=\"f.i<1000\"]\n"
                          "[var name=f.i data=$f.i+1]\n[if estimate=\"f.i%2==0\"]\n[bump]\n[/if]\n[/loop]\n"
                          "[jump label=top]\n");
    dir.Write("macro.iet", "[&linetag allow=0]\n*bump\n[var name=f.even data=$f.even+1]\n[return]\n");
    CDynamicVariables& values = CDynamicVariables::Instance();
    values.SetString("GameDataPath", dir.Path());
    values.SetString("SaveDataPath", dir.Path());
    values.SetString("ini.Boot", "main.iet");
    CMainScript script;
    script.SetBlockBudget(100000);
    if (script.Initialize()) {
        state.SkipWithError("boot script missing");
        return;
    }
    uint32_t now = 1000;
    for (auto _ : state) {
        // The budget ends each frame after 100000 blocks: the script never waits.
        script.OnFrame(now);
        now += 16;
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DispatchLoop)->Unit(benchmark::kMillisecond);

} // namespace
