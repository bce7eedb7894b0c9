// Expressions (and the dollar rule) against a small store in both charsets: no crash, no unbounded
// recursion, no trap on division; an invalid expression gives the empty text, and a result's text is
// what Compute returns.

#include "SCRIPT/Compute.h"
#include "SCRIPT/ParameterRule.h"
#include "SCRIPT/VdsVariables.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vordane;

namespace {

void CheckAt(bool ok, int line) {
    if (!ok) {
        std::fprintf(stderr, "compute fuzz: check on line %d failed\n", line);
        std::abort();
    }
}
#define Check(ok) CheckAt((ok), __LINE__)

void Prepare(CVdsVariables& vars, int charset) {
    vars.InsertQuote('\'');
    vars.SetCharset(charset);
    vars.SetString("f.i", "3");
    vars.SetString("f.list.3", "x");
    vars.SetString("f.min", "-2147483648");
    vars.SetString("f.ref", "f.i");
    vars.SetString("f.expr", "f.i*2");
    vars.SetString("g.hex", "0x7fffffff");
    vars.SetInteger("f.n", -1);
    vars.PushScope().SetString("p", "\x95\x5C");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const int charset = (data[0] & 1) ? 2 : 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    CVdsVariables vars;
    Prepare(vars, charset);
    CVariant result;
    const bool ok = vars.Evaluate(text, result);
    CVdsVariables again;
    Prepare(again, charset);
    const std::string computed = again.Compute(text);
    Check(computed == (ok ? result.GetString() : std::string()));

    CVdsVariables params;
    Prepare(params, charset);
    (void)EvaluateParameter(params, text);
    return 0;
}
