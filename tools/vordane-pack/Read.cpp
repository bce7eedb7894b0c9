/*
 * Implements the list, extract and verify commands over one shared path: ParseOptions reads the
 * flags, OpenArchive mounts the archive through CPackRegistry into an Archive that gathers every
 * problem the registry reports, and each command then walks the registry's entry table by the
 * names it listed. Extract rebuilds each stored name as a path below the target folder, refusing
 * parts that would leave it or pass through a symbolic link, and copies the entry's bytes from the
 * file that holds them. Problems found while mounting are printed after the work is done.
 */
#include "Commands.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/PackFile.h"
#include "RESOURCE/PackRegistry.h"
#include "RESOURCE/Posix/RegularFile.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vordane::pack_tool {
namespace {

namespace fs = std::filesystem;

const char kListHelp[] =
    "usage: vordane-pack list [--utf8-names] ARCHIVE\n"
    "\n"
    "Prints every entry of ARCHIVE (with its split volumes, or the pack appended to an \"MZ\"\n"
    "program) as NAME<TAB>SIZE in name order. Names are converted from Shift_JIS to UTF-8\n"
    "unless --utf8-names says they are stored as UTF-8. Exits 1 when the archive is damaged.\n";

const char kExtractHelp[] =
    "usage: vordane-pack extract [--utf8-names] ARCHIVE DIR\n"
    "\n"
    "Writes every entry of ARCHIVE below DIR, creating folders at each \"\\\". Names are\n"
    "converted from Shift_JIS to UTF-8 unless --utf8-names. An entry whose name would leave\n"
    "DIR (\"..\", an empty part, a leading \"\\\") or pass through a symbolic link is refused.\n"
    "The exit code is 1 when an entry was refused or the archive is damaged (an entry lies\n"
    "outside its file); what can be extracted still is. Shows progress when standard error is\n"
    "a terminal.\n";

const char kVerifyHelp[] =
    "usage: vordane-pack verify ARCHIVE\n"
    "\n"
    "Reads ARCHIVE as the engine mounts it and checks its header, its index and that every\n"
    "entry lies inside its file. Exits 0 when all is well, else 1 with the reasons.\n";

struct Options {
    bool utf8Names = false;
    std::vector<std::string> positional;
};

// Parses options shared by the reading commands; returns -1 to go on, or an exit code.
int ParseOptions(int argc, char** argv, const char* help, bool allowUtf8, Options& options) {
    // Arguments are handled in order, so whichever comes first of --help (exit 0) and an unknown
    // option (exit 2) decides. With allowUtf8 false, as for verify, --utf8-names is an unknown
    // option.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(help, stdout);
            return 0;
        }
        if (allowUtf8 && !std::strcmp(argv[i], "--utf8-names")) {
            options.utf8Names = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "vordane-pack %s: unknown option '%s'\n%s", argv[0], argv[i], help);
            return 2;
        } else {
            options.positional.push_back(argv[i]);
        }
    }
    return -1;
}

// An archive mounted exactly as the engine mounts it, with every fault the registry noticed.
struct Archive {
    CPackRegistry registry;
    std::string path;
    // What Mount returned; true means the mount failed.
    bool failed = false;
    // Filled by the registry's reporter while mounting, one "file: problem" line each.
    std::vector<std::string> problems;
    // Stored names as ListEntries gives them, unconverted; they are the keys into the entry table.
    std::vector<std::string> names;
};

// Mounts `arg`; returns false (after saying why) when it cannot be opened at all.
bool OpenArchive(const std::string& arg, const char* command, Archive& archive) {
    std::optional<std::string> path = CanonicalPath(arg);
    if (!path) {
        std::fprintf(stderr, "vordane-pack %s: cannot open '%s'\n", command, arg.c_str());
        return false;
    }
    archive.path = *path;
    // The reporter holds a reference to this Archive, so the Archive must stay at one address
    // while the registry can report; the commands allocate it once with make_unique and never move
    // it.
    archive.registry.SetReporter([&archive](const std::string& file, const std::string& problem) {
        archive.problems.push_back(file + ": " + problem);
    });
    // A failed mount can still leave the archive registered, so the commands go on with whatever
    // entries it has and let the failure decide the exit code at the end.
    archive.failed = archive.registry.Mount(archive.path, false);
    if (!archive.registry.Find(archive.path)) {
        std::fprintf(stderr, "vordane-pack %s: cannot open '%s'\n", command, arg.c_str());
        return false;
    }
    archive.registry.ListEntries(archive.path, archive.names);
    return true;
}

void PrintProblems(const Archive& archive, const char* command) {
    for (const std::string& problem : archive.problems) {
        std::fprintf(stderr, "vordane-pack %s: %s\n", command, problem.c_str());
    }
}

std::string DisplayName(const std::string& stored, bool utf8Names) {
    // Bytes that cannot be converted show as U+FFFD.
    return ToUtf8(stored, utf8Names ? kCharsetUtf8 : kCharsetShiftJis, "\xEF\xBF\xBD");
}

bool IsSymlink(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the link itself rather than its target; a missing path gives false.
    return fs::is_symlink(fs::symlink_status(p, ec));
}

// Writes one entry below `root`; returns an empty string or the reason it was refused.
std::string ExtractEntry(const fs::path& root, const std::string& stored, const CPackedFile& packed,
                         bool utf8Names) {
    const int charset = utf8Names ? kCharsetUtf8 : kCharsetShiftJis;
    // The charset goes along because in Shift_JIS the byte 0x5C, the "\", also occurs as the
    // second byte of two-byte characters.
    std::vector<std::string> parts = SplitPackName(stored, charset);
    fs::path target = root;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string part = ToUtf8(parts[i], charset, "\xEF\xBF\xBD");
        // Each part is checked after conversion, as the file system will see it: an empty part
        // (from a leading "\" or a doubled one), ".", ".." or one holding "/" is refused. Example:
        // ..\x splits into "..", "x" and is refused at the first part.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos) {
            return "its name would leave the folder";
        }
        target /= part;
        // Checked after every step, the last one included, so an existing link at the target
        // itself is refused rather than written through.
        if (IsSymlink(target)) {
            return "its path passes through a symbolic link";
        }
        std::error_code ec;
        // Only the parts before the last are folders; an existing folder is reused, and anything
        // else in the way makes create_directory fail.
        if (i + 1 < parts.size()) {
            if (!fs::is_directory(target, ec) && !fs::create_directory(target, ec)) {
                return "cannot create folder '" + target.string() + "'";
            }
        }
    }
    CRegularFile file;
    // The bytes are read from the file named in the entry, at its offset; a true result from Open
    // means the file could not be opened.
    if (file.Open(packed.archiveName)) {
        return "cannot open '" + packed.archiveName + "'";
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return "cannot write '" + target.string() + "'";
    }
    std::vector<char> buffer(1 << 20);
    uint64_t done = 0;
    // Copies in pieces of at most 1 MiB, so a 2.5 MiB entry takes reads of 1, 1 and 0.5 MiB. A
    // read that returns nothing means the file ends before offset plus size.
    while (done < packed.size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), packed.size - done));
        size_t got = file.ReadAt(packed.offset + done, buffer.data(), want);
        if (got == 0) {
            return "the archive ended early";
        }
        out.write(buffer.data(), static_cast<std::streamsize>(got));
        done += got;
    }
    out.flush();
    return out ? std::string() : "writing '" + target.string() + "' failed";
}

} // namespace

int RunList(int argc, char** argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, kListHelp, true, options); code >= 0) {
        return code;
    }
    if (options.positional.size() != 1) {
        std::fputs(kListHelp, stderr);
        return 2;
    }
    auto archive = std::make_unique<Archive>();
    if (!OpenArchive(options.positional[0], "list", *archive)) {
        return 1;
    }
    const CPackRegistry::EntryTable& table = *archive->registry.Find(archive->path);
    for (const std::string& name : archive->names) {
        // table.at gets the stored bytes as key; only the printed name is converted.
        std::printf("%s\t%u\n", DisplayName(name, options.utf8Names).c_str(), table.at(name).size);
    }
    PrintProblems(*archive, "list");
    // Only a failed mount makes list exit 1; reported problems are printed but leave the exit code
    // at 0.
    return archive->failed ? 1 : 0;
}

int RunExtract(int argc, char** argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, kExtractHelp, true, options); code >= 0) {
        return code;
    }
    if (options.positional.size() != 2) {
        std::fputs(kExtractHelp, stderr);
        return 2;
    }
    auto archive = std::make_unique<Archive>();
    if (!OpenArchive(options.positional[0], "extract", *archive)) {
        return 1;
    }
    const fs::path root = options.positional[1];
    std::error_code ec;
    // Errors from create_directories are ignored; the is_directory check that follows decides.
    fs::create_directories(root, ec);
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "vordane-pack extract: cannot create '%s'\n", root.c_str());
        return 1;
    }
    // Progress is drawn only on a terminal, so a redirected standard error holds just the refusal
    // and problem lines.
    const bool progress = isatty(fileno(stderr)) != 0;
    const CPackRegistry::EntryTable& table = *archive->registry.Find(archive->path);
    int refused = 0;
    size_t index = 0;
    for (const std::string& name : archive->names) {
        ++index;
        std::string display = DisplayName(name, options.utf8Names);
        if (progress) {
            // "\r" goes back to the line start and ESC [K erases the line, so each entry's
            // progress overwrites the previous one.
            std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", index, archive->names.size(), display.c_str());
        }
        std::string why = ExtractEntry(root, name, table.at(name), options.utf8Names);
        if (!why.empty()) {
            // With progress on, a newline first ends the progress line so the refusal is not
            // overwritten by the next entry.
            std::fprintf(stderr, "%svordane-pack extract: refusing '%s': %s\n", progress ? "\n" : "",
                         display.c_str(), why.c_str());
            // A refused entry does not stop the loop; the remaining entries are still extracted.
            ++refused;
        }
    }
    if (progress) {
        std::fputs("\n", stderr);
    }
    PrintProblems(*archive, "extract");
    // A damaged archive (an entry outside its file, a cut index) fails like a refused entry, after
    // everything that could be extracted was.
    return refused > 0 || archive->failed || !archive->problems.empty() ? 1 : 0;
}

int RunVerify(int argc, char** argv) {
    Options options;
    if (int code = ParseOptions(argc, argv, kVerifyHelp, false, options); code >= 0) {
        return code;
    }
    if (options.positional.size() != 1) {
        std::fputs(kVerifyHelp, stderr);
        return 2;
    }
    auto archive = std::make_unique<Archive>();
    if (!OpenArchive(options.positional[0], "verify", *archive)) {
        return 1;
    }
    // Either signal counts as failure, and the problems go to standard output as the command's
    // result; a failed mount with no reported problem still gets one line.
    if (archive->failed || !archive->problems.empty()) {
        for (const std::string& problem : archive->problems) {
            std::printf("%s\n", problem.c_str());
        }
        if (archive->problems.empty()) {
            std::printf("%s: the archive failed to mount\n", archive->path.c_str());
        }
        return 1;
    }
    std::printf("%s: %zu entries, all inside their files\n", archive->path.c_str(), archive->names.size());
    return 0;
}

} // namespace vordane::pack_tool
