/*
 * Dispatches the first command-line argument to the parse or eval subcommand, printing usage and
 * exiting with status 2 when no argument is given or the command is unknown.
 */
#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace {

// Takes the stream as a parameter so that --help can print to stdout while error paths print to
// stderr.
void PrintUsage(FILE* out) {
    std::fputs("usage: vordane-script COMMAND [options] ...\n"
               "\n"
               "Inspects scripts for authors.\n"
               "\n"
               "commands:\n"
               "  parse [--charset sjis|utf-8] [--tag-ini FILE] FILE\n"
               "        print the blocks of FILE as JSON lines, as the engine loads it\n"
               "  eval [--charset sjis|utf-8] [--set NAME=TEXT]... [--set-int NAME=N]... EXPR\n"
               "        evaluate one expression and print int:<n> or text:<text>\n"
               "\n"
               "'vordane-script COMMAND --help' describes a command.\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    // Help is checked before the command names and exits with 0, unlike the error paths.
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "parse")) {
        // Shifting argc and argv hands the subcommand an argument list whose first entry is its
        // own name, as a standalone main would see it. Its return value becomes the exit status.
        return vordane::script_tool::RunParse(argc - 1, argv + 1);
    }
    if (!std::strcmp(argv[1], "eval")) {
        return vordane::script_tool::RunEval(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "vordane-script: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
