/*
 * Implements the create command: it walks a folder, turns each regular file's path relative to it
 * into a stored entry name, sorts and checks those names, has BuildPackHead lay out the archive
 * head, then writes the head and every file's bytes in that same order. SkipReason drops files
 * whose names would escape the folder or hold control characters, StoredName converts the path
 * parts, and CopyInto copies each body while checking it still has the size measured when it was
 * listed. Everything goes to OUT.pfs.partial first and is renamed over OUT.pfs only after every
 * write succeeded.
 */
#include "Commands.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/PackWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace vordane::pack_tool {
namespace {

namespace fs = std::filesystem;

const char kCreateHelp[] =
    "usage: vordane-pack create [--version pf0|pf1|pf2] [--utf8-names] OUT.pfs DIR\n"
    "\n"
    "Packs every regular file below DIR into OUT.pfs. Entry names are the paths relative to DIR with \"\\\"\n"
    "separators, converted from UTF-8 to Shift_JIS as the engine expects; --utf8-names keeps them in UTF-8\n"
    "(for games whose system.ini sets CHARSET=utf-8). Entries are stored in name order, uncompressed.\n"
    "Files whose names hold control characters and symbolic links to files outside DIR are skipped,\n"
    "each with a line on standard error.\n"
    "\n"
    "  --version V     pf0, pf1 or pf2 (default pf2)\n"
    "  --utf8-names    store names as UTF-8 bytes\n";

// One file to pack: where it is read from, the name the archive stores, and the size measured
// while listing, which both the head layout and CopyInto rely on.
struct SourceFile {
    fs::path path;
    std::string name; // as stored
    uint64_t size = 0;
};

// The stored name of a path relative to the packed folder, or an error.
bool StoredName(const fs::path& relative, bool utf8Names, std::string& name, std::string& error) {
    name.clear();
    for (const fs::path& part : relative) {
        std::string component = part.string();
        // A "\" inside one part is refused, because on reading it would split that part into two
        // folders.
        if (component.find('\\') != std::string::npos) {
            error = "'" + relative.string() +
                    "': a \"\\\" in a file name cannot be stored (it separates folders)";
            return false;
        }
        std::string stored = component;
        if (!utf8Names) {
            stored = FromUtf8(component, kCharsetShiftJis);
            // The Shift_JIS text must convert back to exactly the UTF-8 it came from; when a
            // character does not survive the round trip, the file is refused rather than stored
            // under a changed name.
            if (ToUtf8(stored, kCharsetShiftJis) != component) {
                error = "'" + relative.string() + "' cannot be written in Shift_JIS (use --utf8-names)";
                return false;
            }
        }
        // Parts are joined with "\" and the first gets no separator, so a/b/c.txt is stored as
        // a\b\c.txt.
        name += (name.empty() ? "" : "\\") + stored;
    }
    return true;
}

// A path for a message line: control bytes shown as \xNN, so a name cannot break the line.
std::string Printable(const fs::path& path) {
    std::string out;
    for (unsigned char c : path.native()) {
        // Bytes below 0x20 and DEL are replaced, so a newline byte prints as \x0A; those four
        // characters plus the terminator fit in hex[8].
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Why a file found below the packed folder is left out, or nothing when it is stored. `root` is the
// folder's canonical path and `relative` the file's path inside the folder as listed.
std::optional<std::string> SkipReason(const fs::directory_entry& entry, const fs::path& root,
                                      const fs::path& relative) {
    // Any empty, ".", ".." or absolute part is refused before the name is used, since each could
    // point the entry outside the folder.
    for (const fs::path& part : relative) {
        if (part.empty() || part == "." || part == ".." || part.is_absolute()) {
            return "its name would leave the folder";
        }
    }
    // Control bytes are looked for in the whole native path, so one in any part skips the file.
    for (unsigned char c : relative.native()) {
        if (c < 0x20 || c == 0x7F) {
            return "its name holds a control character";
        }
    }
    std::error_code ec;
    // A link is resolved with canonical and its target made relative to root. A failure to
    // resolve, such as a broken link, an empty result or a leading ".." all count as outside. A
    // link to a file inside the folder is kept and stored under its own listed name.
    if (entry.is_symlink(ec)) {
        const fs::path target = fs::canonical(entry.path(), ec);
        const fs::path inside = target.lexically_relative(root);
        if (ec || inside.empty() || *inside.begin() == "..") {
            return "it is a symbolic link to a file outside the folder";
        }
    }
    return std::nullopt;
}

bool CopyInto(std::ofstream& out, const SourceFile& file, std::string& error) {
    std::ifstream in(file.path, std::ios::binary);
    if (!in) {
        error = "cannot read '" + file.path.string() + "'";
        return false;
    }
    std::vector<char> buffer(1 << 20);
    uint64_t copied = 0;
    // Reads 1 MiB at a time; a short last read still hands over its bytes through gcount before
    // the stream state ends the loop.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        copied += static_cast<uint64_t>(got);
        // Bytes beyond the listed size are never written, since the head already fixed this
        // entry's size; a grown file stops here and fails the check below.
        if (copied > file.size) {
            break;
        }
        out.write(buffer.data(), got);
    }
    // Example: a file listed at 10 bytes that now holds 8 ends with copied 8 and is reported, and
    // so is one that grew to 12.
    if (copied != file.size) {
        error = "'" + file.path.string() + "' changed size while being packed";
        return false;
    }
    return true;
}

} // namespace

int RunCreate(int argc, char** argv) {
    PackVersion version = PackVersion::kPf2;
    bool utf8Names = false;
    std::vector<std::string> positional;
    // Options and positional arguments may come in any order; a lone "-" counts as positional.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kCreateHelp, stdout);
            return 0;
        }
        if (!std::strcmp(argv[i], "--utf8-names")) {
            utf8Names = true;
        } else if (!std::strcmp(argv[i], "--version") && i + 1 < argc) {
            std::string v = argv[++i];
            if (v == "pf0") {
                version = PackVersion::kPf0;
            } else if (v == "pf1") {
                version = PackVersion::kPf1;
            } else if (v == "pf2") {
                version = PackVersion::kPf2;
            } else {
                std::fprintf(stderr, "vordane-pack create: unknown version '%s' (pf0, pf1 or pf2)\n",
                             v.c_str());
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "vordane-pack create: unknown option '%s'\n%s", argv[i], kCreateHelp);
            return 2;
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) {
        std::fputs(kCreateHelp, stderr);
        return 2;
    }
    const fs::path out = positional[0];
    const fs::path dir = positional[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "vordane-pack create: '%s' is not a folder\n", dir.c_str());
        return 1;
    }

    // root is the canonical folder, used only to judge where symbolic links lead; names are taken
    // relative to dir as given.
    const fs::path root = fs::canonical(dir, ec);
    std::vector<SourceFile> files;
    std::string error;
    fs::recursive_directory_iterator it(dir, ec), end;
    // A failing check inside the loop also leaves ec set, which ends the walk here and is reported
    // after the loop as a listing failure.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        // fs::exists comes first because fs::equivalent reports an error when a path does not
        // exist, which would set ec and stop the walk on a first run.
        if (fs::exists(out) && fs::equivalent(entry.path(), out, ec)) {
            continue; // never pack the archive into itself
        }
        // The name is the path as listed inside the folder; a link is never named by its target.
        const fs::path relative = entry.path().lexically_relative(dir);
        if (std::optional<std::string> why = SkipReason(entry, root, relative)) {
            std::fprintf(stderr, "vordane-pack create: skipping '%s': %s\n", Printable(entry.path()).c_str(),
                         why->c_str());
            continue;
        }
        SourceFile file;
        file.path = entry.path();
        file.size = entry.file_size(ec);
        if (ec || !StoredName(relative, utf8Names, file.name, error)) {
            std::fprintf(stderr, "vordane-pack create: %s\n", ec ? ec.message().c_str() : error.c_str());
            return 1;
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        std::fprintf(stderr, "vordane-pack create: cannot list '%s': %s\n", dir.c_str(),
                     ec.message().c_str());
        return 1;
    }
    // Entries are stored in byte order of their stored names, whatever order the file system
    // listed them in; sorting also puts equal names side by side for the check below.
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.name < b.name; });
    for (size_t i = 1; i < files.size(); ++i) {
        if (files[i].name == files[i - 1].name) {
            std::fprintf(stderr, "vordane-pack create: '%s' and '%s' give the same entry name\n",
                         files[i - 1].path.c_str(), files[i].path.c_str());
            return 1;
        }
    }

    std::vector<PackLayoutEntry> layout;
    for (const SourceFile& file : files) {
        layout.push_back({file.name, file.size});
    }
    std::string head;
    // The head is built from every name and size before any body is written; a true result means
    // it failed, error says why, and nothing is on disk yet.
    if (BuildPackHead(layout, version, 0, head, error)) {
        std::fprintf(stderr, "vordane-pack create: %s\n", error.c_str());
        return 1;
    }

    // Written beside the target and renamed over it, so a failure never leaves half an archive.
    fs::path temp = out;
    temp += ".partial";
    {
        // The stream lives in this block so that it is closed, and its buffer written out, before
        // the rename below.
        std::ofstream stream(temp, std::ios::binary | std::ios::trunc);
        if (!stream) {
            std::fprintf(stderr, "vordane-pack create: cannot write '%s'\n", temp.c_str());
            return 1;
        }
        // Bodies follow the head in the same sorted order as layout.
        stream.write(head.data(), static_cast<std::streamsize>(head.size()));
        for (const SourceFile& file : files) {
            if (!CopyInto(stream, file, error)) {
                stream.close();
                // The partial file is removed on every failure path; errors from remove itself are
                // ignored.
                fs::remove(temp, ec);
                std::fprintf(stderr, "vordane-pack create: %s\n", error.c_str());
                return 1;
            }
        }
        // flush pushes out buffered data so that a write error shows in the stream state checked
        // next.
        stream.flush();
        if (!stream) {
            stream.close();
            fs::remove(temp, ec);
            std::fprintf(stderr, "vordane-pack create: writing '%s' failed\n", temp.c_str());
            return 1;
        }
    }
    // rename replaces an existing OUT.pfs; until then the old archive stays untouched.
    fs::rename(temp, out, ec);
    if (ec) {
        fs::remove(temp, ec);
        std::fprintf(stderr, "vordane-pack create: cannot create '%s'\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu entries (%s)\n", out.c_str(), files.size(), PackMagic(version));
    return 0;
}

} // namespace vordane::pack_tool
