#include "GRAPHICS/GraphicLoaders.h"

#include "APPLICATION/EngineContext.h"
#include "RESOURCE/CharSet.h"
#include "RESOURCE/File.h"

#include <algorithm>

namespace vordane {

CGraphicLoaders::~CGraphicLoaders() = default;

bool CGraphicLoaders::AddLoader(std::unique_ptr<IGraphicLoader> loader) {
    if (!loader) {
        return true;
    }
    // Ownership is unique, so a loader cannot be registered twice.
    loaders_.push_back(std::move(loader));
    return false;
}

bool CGraphicLoaders::LoadFromFile(ISurface* surface, CFile& file) {
    for (auto& loader : loaders_) {
        file.Seek(0, 0);
        if (!loader->LoadFromFile(surface, file)) {
            return false;
        }
    }
    return true;
}

std::string CGraphicLoaders::Extension(const std::string& name) {
    // Find the last separator with the lead-byte-aware step, so a Shift_JIS trail byte 0x5C is not one.
    const int charset = ScriptCharset();
    const char* p = name.data();
    const char* end = p + name.size();
    size_t componentStart = 0;
    while (p < end) {
        size_t len = CharLen(p, end, charset);
        if (len == 1 && (*p == '\\' || *p == '/')) {
            componentStart = static_cast<size_t>(p - name.data()) + 1;
        }
        p += len == 0 ? 1 : len;
    }
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot < componentStart) {
        return {};
    }
    return name.substr(dot + 1);
}

bool CGraphicLoaders::Load(ISurface& surface, const std::string& name) {
    std::unique_ptr<CFile> file = EngineContext::Instance().FileFactory().Create();
    if (!file->Open(name)) {
        const std::string extension = Extension(name);
        std::vector<std::string> claimed;
        if (!extension.empty()) {
            for (auto& loader : loaders_) {
                loader->GetExtensions(claimed);
                if (std::find(claimed.begin(), claimed.end(), extension) == claimed.end()) {
                    continue;
                }
                file->Seek(0, 0);
                if (!loader->LoadFromFile(&surface, *file)) {
                    return false;
                }
            }
        }
        // Whatever the name says, the content decides: a PNG named ".jpg" still loads.
        return LoadFromFile(&surface, *file);
    }
    // No such name: try each loader's extensions in order ("bg" -> "bg.png", "bg.PNG", "bg.jpg", ...).
    std::vector<std::string> claimed;
    for (auto& loader : loaders_) {
        loader->GetExtensions(claimed);
        for (const std::string& extension : claimed) {
            if (file->Open(name + "." + extension)) {
                continue;
            }
            if (!loader->LoadFromFile(&surface, *file)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace vordane
