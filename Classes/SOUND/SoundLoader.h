#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vordane {

class CFile;
class ISound;

// Makes decoders of one format from files.
class ISoundLoader {
public:
    virtual ~ISoundLoader() = default;
    // Replaces `extensions` with the extensions this loader claims (compared case-sensitively).
    virtual void GetExtensions(std::vector<std::string>& extensions) const = 0;
    // Opens a decoder on `file`, which the decoder keeps. True on failure, with `sound` left empty.
    virtual bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) = 0;
};

// A loader of one decoder class: creates a T, opens it on the file and keeps it only when that works.
template <class T> class TSoundLoader : public ISoundLoader {
public:
    explicit TSoundLoader(std::vector<std::string> extensions) : extensions_(std::move(extensions)) {}
    void GetExtensions(std::vector<std::string>& extensions) const override { extensions = extensions_; }
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override {
        sound.reset();
        auto decoder = std::make_shared<T>();
        if (decoder->Open(std::move(file))) {
            return true;
        }
        sound = std::move(decoder);
        return false;
    }

private:
    std::vector<std::string> extensions_;
};

} // namespace vordane
