#pragma once

#include "SOUND/SoundLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace vordane {

// The sound loader registry: picks a loader by the file's extension, falls back to letting the content
// decide, and tries the loaders' extensions for names given without one. Files come from the engine's
// file factory.
class CSoundLoaders : public ISoundLoader {
public:
    // The registry claims no extension of its own.
    void GetExtensions(std::vector<std::string>& extensions) const override { extensions.clear(); }
    // Tries every loader in registration order on `file`, each from its first byte.
    bool Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) override;
    // Appends a loader; a null one, or one already registered, is ignored.
    void Register(std::shared_ptr<ISoundLoader> loader);
    // Opens the sound `name` (an engine name, with or without extension). True on failure.
    bool LoadByName(std::shared_ptr<ISound>& sound, const std::string& name);

private:
    std::vector<std::shared_ptr<ISoundLoader>> loaders_;
};

// The registry the engine uses: WAVE first, then Ogg Vorbis.
std::shared_ptr<CSoundLoaders> MakeSoundLoaders();

} // namespace vordane
