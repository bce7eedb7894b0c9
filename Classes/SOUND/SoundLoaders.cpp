/*
 * Finds a decoder for a sound by asking the registered loaders in registration order. LoadByName
 * opens the named file through the engine's file factory, tries the loaders whose extensions
 * match, then lets every loader test the content through Load; a name that opens nothing is
 * retried with each claimed extension appended. MakeSoundLoaders builds the engine's registry.
 */
#include "SOUND/SoundLoaders.h"

#include "APPLICATION/EngineContext.h"
#include "GRAPHICS/GraphicLoaders.h"
#include "RESOURCE/File.h"
#include "SOUND/Sound.h"
#include "SOUND/Vorbis.h"
#include "SOUND/Wave.h"

#include <algorithm>

namespace vordane {

void CSoundLoaders::Register(std::shared_ptr<ISoundLoader> loader) {
    // Duplicates are found by pointer, so two separate loaders of one decoder class are both kept.
    if (!loader || std::find(loaders_.begin(), loaders_.end(), loader) != loaders_.end()) {
        return;
    }
    loaders_.push_back(std::move(loader));
}

bool CSoundLoaders::Load(std::shared_ptr<ISound>& sound, std::shared_ptr<CFile> file) {
    // A loader that fails leaves the file anywhere (a WAVE parse stops after the header), and the next
    // one reads from the start.
    for (auto& loader : loaders_) {
        file->Seek(0, 0);
        if (!loader->Load(sound, file)) {
            return false;
        }
    }
    // Also leaves `sound` empty when no loader is registered.
    sound.reset();
    return true;
}

bool CSoundLoaders::LoadByName(std::shared_ptr<ISound>& sound, const std::string& name) {
    sound.reset();
    std::shared_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    std::vector<std::string> claimed;
    // Open reports failure as true, the same way the candidate loop below reads it.
    if (!file->Open(name)) {
        const std::string extension = CGraphicLoaders::Extension(name);
        if (!extension.empty()) {
            for (auto& loader : loaders_) {
                loader->GetExtensions(claimed);
                // The match is exact, so "Wav" matches no loader and the file goes straight to the
                // content test.
                if (std::find(claimed.begin(), claimed.end(), extension) == claimed.end()) {
                    continue;
                }
                file->Seek(0, 0);
                if (!loader->Load(sound, file)) {
                    return false;
                }
            }
        }
        // Whatever the name says, the content decides.
        return Load(sound, file);
    }
    // No such name: each loader's extensions in order ("bgm" -> "bgm.wav", "bgm.WAV", "bgm.ogg", ...).
    for (auto& loader : loaders_) {
        // GetExtensions replaces `claimed` each time, so reusing it across loaders carries nothing
        // over.
        loader->GetExtensions(claimed);
        for (const std::string& extension : claimed) {
            std::shared_ptr<CFile> candidate = EngineContext::Instance().FileFactory().Create();
            if (candidate->Open(name + "." + extension)) {
                continue;
            }
            if (!loader->Load(sound, std::move(candidate))) {
                return false;
            }
        }
    }
    // Reached when no candidate opened or every opened one was refused.
    return true;
}

std::shared_ptr<CSoundLoaders> MakeSoundLoaders() {
    auto loaders = std::make_shared<CSoundLoaders>();
    loaders->Register(std::make_shared<TSoundLoader<CWave>>(std::vector<std::string>{"wav", "WAV"}));
    loaders->Register(std::make_shared<TSoundLoader<CVorbis>>(std::vector<std::string>{"ogg", "OGG"}));
    return loaders;
}

} // namespace vordane
