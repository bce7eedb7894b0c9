#include "RESOURCE/FileName.h"

#include "RESOURCE/CharSet.h"
#include "RESOURCE/CodePage.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vordane {

CFileName::CFileName(std::string_view path, int charset)
    : charset_(charset), path_(Normalize(path, '\\', charset)) {}

std::string CFileName::Normalize(std::string_view path, char separator, int charset) {
    std::vector<std::string> parts;
    std::string current;
    // The first part of an absolute path ("" before a leading separator, or a drive such as "C:") is
    // never removed by "..": climbing above the root stays at the root.
    auto isRoot = [&](size_t index) {
        if (index != 0) {
            return false;
        }
        const std::string& first = parts[0];
        return first.empty() || (first.size() == 2 && first[1] == ':');
    };
    auto handle = [&](bool atSeparator) {
        if (current == ".") {
            // dropped
        } else if (current == "..") {
            if (!parts.empty() && !isRoot(parts.size() - 1)) {
                parts.pop_back();
            }
        } else if (atSeparator || !current.empty()) {
            parts.push_back(current);
        }
        current.clear();
    };
    const char* p = path.data();
    const char* end = p + path.size();
    while (p < end) {
        size_t n = CharLen(p, end, charset);
        if (n == 1 && *p == separator) {
            handle(true);
        } else {
            current.append(p, n);
        }
        p += n;
    }
    bool endsWithSeparator = current.empty() && !path.empty() && path.back() == separator;
    // A trailing lone lead byte was copied above as it is; the end never reads beyond the text.
    handle(false);
    std::string result;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) {
            result += separator;
        }
        result += parts[i];
    }
    if (endsWithSeparator) {
        result += separator;
    }
    return result;
}

size_t CFileName::LastSeparator() const {
    size_t last = std::string::npos;
    const char* begin = path_.data();
    const char* p = begin;
    const char* end = begin + path_.size();
    while (p < end) {
        size_t n = CharLen(p, end, charset_);
        if (n == 1 && *p == separator_[0]) {
            last = static_cast<size_t>(p - begin);
        }
        p += n;
    }
    return last;
}

std::string CFileName::Directory() const {
    size_t sep = LastSeparator();
    return sep == std::string::npos ? std::string() : path_.substr(0, sep);
}

std::string CFileName::DirectoryWithSeparator() const {
    std::string dir = Directory();
    return dir.empty() ? dir : dir + separator_;
}

std::string CFileName::BaseName() const {
    size_t sep = LastSeparator();
    std::string last = sep == std::string::npos ? path_ : path_.substr(sep + 1);
    size_t dot = last.rfind('.');
    return dot == std::string::npos ? last : last.substr(0, dot);
}

std::string CFileName::PathWithoutExtension() const {
    return DirectoryWithSeparator() + BaseName();
}

std::string CFileName::Extension() const {
    size_t sep = LastSeparator();
    std::string last = sep == std::string::npos ? path_ : path_.substr(sep + 1);
    size_t dot = last.rfind('.');
    return dot == std::string::npos ? std::string() : last.substr(dot + 1);
}

std::string SaveFolderBelow(const std::string& gameFolder, std::string_view savePath, int charset) {
    // Converted text has no multi-byte character holding 0x5C or 0x2F, so bytes can be compared from here.
    std::string below = ToUtf8(savePath, charset);
    std::replace(below.begin(), below.end(), '\\', '/');
    // Lexical normalisation works on bytes and drops ".." right after the root.
    std::string folder = std::filesystem::path(gameFolder + "/" + below).lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

} // namespace vordane
