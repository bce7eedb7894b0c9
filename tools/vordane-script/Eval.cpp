/*
 * Implements the eval command: it fills a CVdsVariables from --charset, --set and --set-int in the
 * order given, evaluates one expression over them and prints the result with a type prefix.
 * Options and the expression may come in any order. IsDecimal and SplitAssignment check option
 * values before anything is stored, and every malformed argument ends with exit 2.
 */
#include "Commands.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/Numbers.h"
#include "SCRIPT/VdsVariables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace vordane::script_tool {
namespace {

void PrintEvalUsage(FILE* out) {
    std::fputs("usage: vordane-script eval [--charset sjis|utf-8] [--set NAME=TEXT]... [--set-int NAME=N]... "
               "[--] EXPR\n"
               "\n"
               "Evaluates EXPR once, as the engine evaluates tag parameters and conditions, over variables\n"
               "set with --set (a text, as tags store them) and --set-int (an integer). Prints int:<n> or\n"
               "text:<text>; an invalid expression gives the empty text.\n",
               out);
}

bool IsDecimal(std::string_view s) {
    // An optional leading sign, then at least one digit and nothing else: "+12" and "-0" pass,
    // while "-", "" and "1e3" do not.
    size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i >= s.size()) {
        return false;
    }
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
    }
    return true;
}

// Splits NAME=VALUE at the first "=".
bool SplitAssignment(std::string_view arg, std::string_view& name, std::string_view& value) {
    const size_t eq = arg.find('=');
    // eq == 0 rejects an empty name such as "=5". The value may be empty, and only the first "="
    // splits, so a=b=c sets a to "b=c".
    if (eq == std::string_view::npos || eq == 0) {
        return false;
    }
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

} // namespace

int RunEval(int argc, char** argv) {
    CVdsVariables vars;
    vars.InsertQuote('\'');
    const char* expression = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintEvalUsage(stdout);
            return 0;
        }
        // Only a first "--" that has an argument after it takes that argument as the expression,
        // so "-- --3" evaluates "--3"; any other "--" falls to the unknown-option check.
        if (arg == "--" && i + 1 < argc && !expression) {
            expression = argv[++i]; // an expression that starts like an option, such as "--3"
            continue;
        }
        const bool takesValue = arg == "--charset" || arg == "--set" || arg == "--set-int";
        // Checked before argv[++i] below, so reading the value never runs past argv.
        if (takesValue && i + 1 >= argc) {
            std::fprintf(stderr, "vordane-script eval: %s needs a value\n", argv[i]);
            return 2;
        }
        if (arg == "--charset") {
            const std::string_view v = argv[++i];
            if (v == "sjis") {
                vars.SetCharset(kCharsetShiftJis);
            } else if (v == "utf-8") {
                vars.SetCharset(kCharsetUtf8);
            } else {
                std::fprintf(stderr, "vordane-script eval: unknown charset '%s' (sjis or utf-8)\n", argv[i]);
                return 2;
            }
        } else if (arg == "--set" || arg == "--set-int") {
            std::string_view name;
            std::string_view value;
            if (!SplitAssignment(argv[++i], name, value)) {
                std::fprintf(stderr, "vordane-script eval: %s wants NAME=VALUE, got '%s'\n", argv[i - 1],
                             argv[i]);
                return 2;
            }
            if (arg == "--set") {
                vars.SetString(name, value);
            } else if (IsDecimal(value)) {
                // IsDecimal screens the text first, so AtoiWin32 only sees an optional sign
                // followed by digits.
                vars.SetInteger(name, AtoiWin32(value));
            } else {
                std::fprintf(stderr, "vordane-script eval: --set-int wants a decimal integer, got '%s'\n",
                             argv[i]);
                return 2;
            }
        } else if (arg.size() > 1 && arg.starts_with("--")) {
            std::fprintf(stderr, "vordane-script eval: unknown option '%s'\n", argv[i]);
            return 2;
        } else if (expression) {
            std::fputs("vordane-script eval: give exactly one expression\n", stderr);
            return 2;
        } else {
            expression = argv[i];
        }
    }
    if (!expression) {
        PrintEvalUsage(stderr);
        return 2;
    }
    CVariant result;
    // An invalid expression prints as "text:" with nothing after it rather than failing the
    // command.
    if (!vars.Evaluate(expression, result)) {
        result.SetString(std::string());
    }
    const std::string& text = result.GetString();
    std::fputs(result.IsString() ? "text:" : "int:", stdout);
    // fwrite with the length writes every byte of the text, a NUL included; for an integer result
    // GetString supplies its text.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Exit 1 when standard output cannot be flushed, for example into a closed pipe.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace vordane::script_tool
