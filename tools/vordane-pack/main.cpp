/*
 * Dispatches vordane-pack to its commands by the first argument. No argument or an unknown command
 * prints the usage on standard error with exit 2, while --help or -h as the first argument prints
 * it on standard output with exit 0.
 */
#include "Commands.h"

#include <cstdio>
#include <cstring>

namespace {

void PrintUsage(FILE* out) {
    std::fputs("usage: vordane-pack COMMAND [options] ...\n"
               "\n"
               "Creates, lists, extracts and verifies .pfs pack archives (versions pf0, pf1 and pf2,\n"
               "split volumes ARCHIVE.000-.999 and packs appended to an \"MZ\" program).\n"
               "\n"
               "commands:\n"
               "  create [--version pf0|pf1|pf2] [--utf8-names] OUT.pfs DIR\n"
               "        pack every file below DIR into OUT.pfs\n"
               "  list [--utf8-names] ARCHIVE\n"
               "        print one entry per line: NAME<TAB>SIZE\n"
               "  extract [--utf8-names] ARCHIVE DIR\n"
               "        write every entry below DIR\n"
               "  verify ARCHIVE\n"
               "        check that every entry lies inside its file (exit 0) or say why not (exit 1)\n"
               "\n"
               "'vordane-pack COMMAND --help' describes a command.\n",
               out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintUsage(stdout);
        return 0;
    }
    if (!std::strcmp(argv[1], "create")) {
        // argc - 1 and argv + 1 drop the program name, so for "vordane-pack list a.pfs" RunList
        // gets argc 2 with argv[0] "list" and argv[1] "a.pfs".
        return vordane::pack_tool::RunCreate(argc - 1, argv + 1);
    }
    if (!std::strcmp(argv[1], "list")) {
        return vordane::pack_tool::RunList(argc - 1, argv + 1);
    }
    if (!std::strcmp(argv[1], "extract")) {
        return vordane::pack_tool::RunExtract(argc - 1, argv + 1);
    }
    if (!std::strcmp(argv[1], "verify")) {
        return vordane::pack_tool::RunVerify(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "vordane-pack: unknown command '%s'\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
