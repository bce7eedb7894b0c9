#pragma once

#include "GameApplication.h"
#include "TEXT/TextRenderer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vordane {

class CGraphicSystem;
class CGlyphLayers;
class CLayerTagLog;
class CMessageLayers;
class CTextDump;
class IGlyphSource;
class IMessageWindows;
class ISurfaceFactory;
class CLayerTreeInfo;
class CAudioDump;
class CMixer;
class CMixerClock;
class CSdlAudioDevice;
class CSoundTags;
class CMainScript;
class CMotionTags;
class CSdlWindow;
class CTransitions;
class CSdlKeySource;
class CScriptedKeySource;
class CHeadlessClock;
class IFontCatalog;
class IFramePresenter;
class IKeyState;
class IWindow;

// How a headless run goes: no window, a virtual clock, input from a file.
struct HeadlessOptions {
    uint64_t frames = 0;       // stop after this many frames; 0: when the script ends
    std::string inputFile;     // frame-numbered input events
    std::string dumpVariables; // write every variable here as JSON at the end
    std::string dumpText;      // write the message layers' text here at every wait
    std::string audioOut;      // write the mixer's output here as a WAVE file
    size_t maxBlocksPerFrame = 0;
    std::vector<std::pair<uint64_t, std::string>> captures; // frame, PNG file
    // Where the frames go (benchmarks); by default they stay in memory.
    std::function<std::unique_ptr<IFramePresenter>()> presenter;
};

// The application object: the window (none when headless), the input and the interpreter.
class CVordane : public CGameApplication {
public:
    // `headless` is null for a windowed run.
    explicit CVordane(const HeadlessOptions* headless);
    ~CVordane() override;

    // Creates the window and the engine and loads the boot script named by ini.Boot.
    // Returns true on failure, with the cause in `error`.
    bool Create(std::string& error);

    CSdlWindow* Window() const { return window_.get(); }
    // Whether Create failed because the logical screen does not fit the desktop.
    bool DesktopTooSmall() const { return desktopTooSmall_; }
    CMainScript& Script() { return *script_; }

    // Writes every variable as JSON (texts in UTF-8). Returns false when the file cannot be written.
    bool DumpVariables(const std::string& path) const;
    // When the program started: the log tells how long after it the first frame reached the window.
    void SetLaunchTime(std::chrono::steady_clock::time_point launched) { launched_ = launched; }
    // True when every --capture picture was written.
    bool CapturesWritten() const { return capturesFailed_ == 0 && nextCapture_ == capturesSorted_.size(); }

protected:
    bool PumpEvents() override;
    void Update() override;
    void Render() override;

private:
    bool CreateGraphics(std::string& error);
    void CreateMessageLayers();
    // Opens the audio device (none when headless) and makes the mixer and the sound tags' state.
    bool CreateSound(std::string& error);
    void WriteCaptures();

    std::unique_ptr<HeadlessOptions> headless_;
    CHeadlessClock* headlessClock_ = nullptr;    // the engine's timer in a headless run
    CScriptedKeySource* scriptedKeys_ = nullptr; // owned by the input object
    CSdlKeySource* sdlKeys_ = nullptr;           // owned by the input object
    std::unique_ptr<CSdlWindow> window_;
    std::unique_ptr<IKeyState> keyState_;
    std::unique_ptr<CGraphicSystem> graphics_;
    std::unique_ptr<CTransitions> transitions_;
    std::unique_ptr<CLayerTagLog> layerLog_;
    std::unique_ptr<CLayerTreeInfo> layerTree_;
    std::unique_ptr<IWindow> screen_;
    std::unique_ptr<IFontCatalog> fontCatalog_;
    std::shared_ptr<CMotionTags> motionTags_;
    // Text: the glyph source, the surfaces of the glyph atlases and the glyph layers are shared by every
    // message layer's renderer.
    std::shared_ptr<IGlyphSource> glyphSource_;
    std::shared_ptr<ISurfaceFactory> atlasSurfaces_;
    CTextRenderer::GlyphFactory glyphFactory_;
    std::unique_ptr<CGlyphLayers> glyphLayers_; // the click glyphs, in the layer tree
    std::unique_ptr<CMessageLayers> messageLayers_;
    std::unique_ptr<IMessageWindows> messageWindows_;
    std::unique_ptr<CTextDump> textDump_;
    // Sound: the mixer, pulled by the device's callback or, without a device, by the frame clock (whose
    // output a headless run may write to a file); the sound tags' players play through it.
    std::unique_ptr<CMixer> mixer_;
    std::unique_ptr<CSdlAudioDevice> audioDevice_;
    std::unique_ptr<CAudioDump> audioDump_;
    std::unique_ptr<CMixerClock> mixerClock_;
    std::shared_ptr<CSoundTags> soundTags_;
    std::unique_ptr<CMainScript> script_;
    uint64_t frame_ = 0;
    std::vector<std::pair<uint64_t, std::string>> capturesSorted_;
    size_t nextCapture_ = 0;
    int capturesFailed_ = 0;
    bool desktopTooSmall_ = false;
    std::optional<std::chrono::steady_clock::time_point> launched_;
};

} // namespace vordane
