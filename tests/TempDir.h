/*
 * Creates a uniquely named scratch folder under the system temp directory with mkdtemp and deletes
 * it recursively when the object is destroyed. Write and Read resolve relative paths inside it,
 * and copying is disabled so only one object owns the deletion.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vordane::test {

// A fresh folder under $TMPDIR, removed with everything in it when the object dies.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vordane-test-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, so the pattern's buffer must be writable.
        char* made = mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

    // Writes `bytes` to the relative host path `rel`, creating folders.
    void Write(std::string_view rel, std::string_view bytes) const {
        std::filesystem::path p = std::filesystem::path(path_) / std::string(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    std::string Read(std::string_view rel) const {
        std::ifstream in(std::filesystem::path(path_) / std::string(rel), std::ios::binary);
        // Reads the whole file; a missing file yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};

} // namespace vordane::test
