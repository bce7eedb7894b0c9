#pragma once

#include <memory>
#include <vector>

namespace vordane {

class CDynamicVariables;
class CFileFactory;
class CGlyphCache;
class CInput;
class CLog;
class ITimer;
class CPackRegistry;
class CTweenRegistry;
class ISerializerExtension;

// Holds every process-wide object of the engine (the dynamic value table, the input object, the timer,
// the pack registry, the serialiser extensions, the tween registry, the log sink, the glyph cache). Each is
// created on first use and destroyed in the fixed shut-down order by the program entry. Tests install a fresh
// context with ScopedContext, so no state leaks from one test to the next.
class EngineContext {
public:
    EngineContext();
    ~EngineContext();
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    // The installed context; a process default is created on first use when none is installed.
    static EngineContext& Instance();

    CDynamicVariables& DynamicVariables();
    void DestroyDynamicVariables();

    // The factory every resource read goes through (loose files, and packs once they are mounted).
    CFileFactory& FileFactory();
    void SetFileFactory(std::unique_ptr<CFileFactory> factory);

    CLog& Log();
    // The registry of mounted pack archives, with the root pack chosen at start-up.
    CPackRegistry& PackRegistry();
    void DestroyPackRegistry();

    // The ordered list of serialiser extensions asked, in order, to write and read dynamic values.
    std::vector<std::shared_ptr<ISerializerExtension>>& SerializerExtensions() {
        return serializerExtensions_;
    }

    // The millisecond timer (clock and sleeper); SDL's timer unless another one was installed.
    ITimer& Timer();
    void SetTimer(std::unique_ptr<ITimer> timer);
    void DestroyTimer();

    // The running tweens, advanced first in every frame.
    CTweenRegistry& TweenRegistry();
    // Deletes every tween still registered, without running its actions.
    void DestroyTweenRegistry();

    // The glyph images and atlases shared by every font renderer.
    const std::shared_ptr<CGlyphCache>& GlyphCache();

    // The polled keyboard and mouse state; it reads nothing until the window gives it a key source.
    CInput& Input();
    void SetInput(std::unique_ptr<CInput> input);
    void DestroyInput();

    // Whether the image layers answer the mouse (off while the message windows are hidden or the
    // backlog is open).
    bool LayerInteraction() const { return layerInteraction_; }
    void SetLayerInteraction(bool on) { layerInteraction_ = on; }

private:
    friend class ScopedContext;
    // Declared first so that it is destroyed last, after everything a tween's target may belong to.
    std::unique_ptr<CTweenRegistry> tweenRegistry_;
    std::unique_ptr<CDynamicVariables> dynamicVariables_;
    std::unique_ptr<CFileFactory> fileFactory_;
    std::unique_ptr<CLog> log_;
    std::unique_ptr<ITimer> timer_;
    std::unique_ptr<CInput> input_;
    std::unique_ptr<CPackRegistry> packRegistry_;
    std::vector<std::shared_ptr<ISerializerExtension>> serializerExtensions_;
    std::shared_ptr<CGlyphCache> glyphCache_;
    bool layerInteraction_ = true;
};

// Installs a fresh context for its lifetime and restores the previous one afterwards.
class ScopedContext {
public:
    ScopedContext();
    ~ScopedContext();
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

    EngineContext& Context() { return *context_; }

private:
    std::unique_ptr<EngineContext> context_;
    EngineContext* previous_;
};

} // namespace vordane
