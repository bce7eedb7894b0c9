#include "Vordane.h"

#include "APPLICATION/EngineContext.h"
#include "APPLICATION/Headless/AudioDump.h"
#include "APPLICATION/Headless/HeadlessClock.h"
#include "APPLICATION/Headless/ScriptedKeySource.h"
#include "APPLICATION/Headless/TextDump.h"
#include "APPLICATION/Input.h"
#include "APPLICATION/Json.h"
#include "APPLICATION/Log.h"
#include "APPLICATION/Posix/PhysicalMemory.h"
#include "APPLICATION/Sdl/SdlKeySource.h"
#include "APPLICATION/Sdl/SdlWindow.h"
#include "DISPLAY/GlyphLayers.h"
#include "DISPLAY/Layer.h"
#include "DISPLAY/LayerTagLog.h"
#include "DISPLAY/LayerTags.h"
#include "DISPLAY/LayerTreeInfo.h"
#include "DISPLAY/MotionTags.h"
#include "DISPLAY/Transitions.h"
#include "DISPLAY/TweenRegistry.h"
#include "GRAPHICS/BackEndChoice.h"
#include "GRAPHICS/GraphicSystem.h"
#include "GRAPHICS/Png.h"
#include "GRAPHICS/ScreenRevision.h"
#include "GRAPHICS/Sdl/SdlPresenter.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "GRAPHICS/Software/TransformedImageBudget.h"
#include "GRAPHICS/SurfaceManager.h"
#include "RESOURCE/CodePage.h"
#include "RESOURCE/File.h"
#include "RESOURCE/Posix/AtomicWriter.h"
#include "SCRIPT/DynamicVariables.h"
#include "SCRIPT/MainScript.h"
#include "SOUND/FFmpeg/SwrResampler.h"
#include "SOUND/MixSound.h"
#include "SOUND/Mixer.h"
#include "SOUND/MixerClock.h"
#include "SOUND/Sdl/SdlAudioDevice.h"
#include "SOUND/SoundLoaders.h"
#include "SOUND/SoundTags.h"
#include "TEXT/FreeType/FontConfigCatalog.h"
#include "TEXT/FreeType/FreeTypeGlyphSource.h"
#include "TEXT/GlyphCache.h"
#include "TEXT/MessageLayers.h"
#include "TEXT/MessageWindows.h"

#include <SDL.h>

#include <algorithm>
#include <fstream>
#include <map>

namespace vordane {
namespace {

// The interpreter reads keys through the engine's input object.
class CInputKeyState : public IKeyState {
public:
    bool IsDownEdge(int code) override { return EngineContext::Instance().Input().IsDownEdge(code); }
    bool IsDown(int code) override { return EngineContext::Instance().Input().IsDown(code); }
};

// The screen as the scripts ask about it: the logical screen, never turned (the screen direction does
// not change on this platform), full screen as the window says (a headless run has no window).
class CScreenWindow : public IWindow {
public:
    CScreenWindow(const CGraphicSystem& graphics, const CSdlWindow* window)
        : graphics_(graphics), window_(window) {}
    int32_t ScreenWidth() override { return graphics_.GetScreenWidth(); }
    int32_t ScreenHeight() override { return graphics_.GetScreenHeight(); }
    bool IsTurned() override { return false; }
    bool IsFullScreen() override { return window_ && window_->IsFullScreen(); }

private:
    const CGraphicSystem& graphics_;
    const CSdlWindow* window_;
};

// The process-wide timer, made virtual for a headless run: one frame period per frame, no sleeping.
ITimer& InstallTimer(const HeadlessOptions* headless) {
    EngineContext& context = EngineContext::Instance();
    if (headless && !dynamic_cast<CHeadlessClock*>(&context.Timer())) {
        context.SetTimer(std::make_unique<CHeadlessClock>());
    }
    return context.Timer();
}

// Writes a file named on the command line, replacing it.
bool WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

} // namespace

CVordane::CVordane(const HeadlessOptions* headless)
    : CGameApplication(InstallTimer(headless), InstallTimer(headless)) {
    if (headless) {
        headless_ = std::make_unique<HeadlessOptions>(*headless);
        headlessClock_ = dynamic_cast<CHeadlessClock*>(&EngineContext::Instance().Timer());
    }
}

CVordane::~CVordane() {
    // The interpreter goes first; the input object keeps no pointer to the window past this. Tweens
    // point into the screen, so they go before it.
    script_.reset();
    // The players go with the sound tags; then nothing pulls the mixer any more once the device is closed.
    soundTags_.reset();
    audioDevice_.reset();
    mixerClock_.reset();
    if (audioDump_ && !audioDump_->Close()) {
        CLog::Instance().Line("--audio-out: cannot write " + headless_->audioOut);
    }
    mixer_.reset();
    if (graphics_) {
        graphics_->SetMessageLayers(nullptr);
    }
    messageWindows_.reset();
    messageLayers_.reset();
    glyphLayers_.reset();
    motionTags_.reset();
    transitions_.reset();
    EngineContext::Instance().TweenRegistry().Clear();
    graphics_.reset();
    EngineContext::Instance().Input().SetSource(nullptr);
}

bool CVordane::Create(std::string& error) {
    const CDynamicVariables& values = CDynamicVariables::Instance();
    const int width = values.Integer("ini.Width");
    const int height = values.Integer("ini.Height");
    CInput& input = EngineContext::Instance().Input();
    if (!headless_) {
        CSdlWindow::Style style;
        style.frameless = values.Bool("ini.Frameless");
        style.resizable = !style.frameless && values.Bool("ini.Resizable");
        window_ = std::make_unique<CSdlWindow>();
        if (window_->Create(width, height, style, error)) {
            return true;
        }
        CLog::Instance().Line("window created " + std::to_string(window_->ClientWidth()) + "x" +
                              std::to_string(window_->ClientHeight()));
        auto source = std::make_unique<CSdlKeySource>(window_->Handle());
        sdlKeys_ = source.get();
        input.SetSource(std::move(source));
    } else {
        InputScript events;
        if (!headless_->inputFile.empty()) {
            events = LoadInputScript(headless_->inputFile);
            if (!events.ok()) {
                error = events.error;
                return true;
            }
        }
        auto source =
            std::make_unique<CScriptedKeySource>(std::move(events.events), ClientSize{width, height});
        scriptedKeys_ = source.get();
        input.SetSource(std::move(source));
    }
    if (CreateGraphics(error)) {
        return true;
    }
    keyState_ = std::make_unique<CInputKeyState>();
    layerTree_ = std::make_unique<CLayerTreeInfo>(*graphics_);
    screen_ = std::make_unique<CScreenWindow>(*graphics_, window_.get());
    CMainScript::Services services;
    services.keys = keyState_.get();
    services.transitions = transitions_.get();
    services.layerTree = layerTree_.get();
    services.window = screen_.get();
    fontCatalog_ = std::make_unique<CFontConfigCatalog>(ScriptCharset());
    services.fontCatalog = fontCatalog_.get();
    CreateMessageLayers();
    if (CreateSound(error)) {
        return true;
    }
    services.soundSystem = soundTags_.get();
    services.messagePage = messageLayers_.get();
    services.messageLayers = messageLayers_.get();
    services.messageWindows = messageWindows_.get();
    script_ = std::make_unique<CMainScript>(services);
    layerLog_ = std::make_unique<CLayerTagLog>();
    RegisterLayerTags(*script_, *graphics_, *layerLog_);
    motionTags_ = RegisterMotionTags(*script_, *graphics_, *layerLog_);
    RegisterTransitionTags(*script_, *transitions_, *graphics_);
    // Every subsystem that keeps state for the scripts is reset by each initialisation (start-up, [reset],
    // before a save is loaded), in this order: the tween wait and an open tween group are forgotten first,
    // so the tweens that stop with the old layers end nothing; the music stops and the effect channels
    // go, with their fades; a running transition ends uncommitted; the message layers are emptied down to
    // "backlog" and ""; the root is replaced (layers, animations and their tweens go); the layer tag log
    // is emptied.
    script_->AddScriptState(*motionTags_);
    RegisterSoundTags(*script_, soundTags_);
    script_->AddScriptState(*soundTags_);
    script_->AddScriptState(*transitions_);
    RegisterMessageTags(*script_, *messageLayers_);
    graphics_->SetMessageLayers(messageLayers_.get());
    script_->AddScriptState(*graphics_);
    script_->AddScriptState(*layerLog_);
    if (headless_) {
        script_->SetBlockBudget(headless_->maxBlocksPerFrame);
        if (!headless_->dumpText.empty()) {
            textDump_ = std::make_unique<CTextDump>();
            if (!textDump_->Open(headless_->dumpText)) {
                error = "cannot write " + headless_->dumpText;
                return true;
            }
            script_->SetWaitListener([this](int32_t state) {
                // frame_ counts the frames begun; the one running is frame_ - 1, as --input counts it.
                if (!textDump_->Write(*messageLayers_, state, frame_ - 1, script_->Charset())) {
                    CLog::Instance().Line("--dump-text: cannot write " + headless_->dumpText);
                }
            });
        }
    }
    if (script_->Initialize()) {
        error = "cannot read the boot script '" + values.String("ini.Boot") + "'";
        return true;
    }
    return false;
}

void CVordane::CreateMessageLayers() {
    glyphSource_ = std::make_shared<CFreeTypeGlyphSource>();
    atlasSurfaces_ = std::make_shared<CSurfaceFactory>();
    glyphFactory_ = MakeLayerGlyphFactory(graphics_->LayerFactory());
    glyphLayers_ = std::make_unique<CGlyphLayers>(*graphics_);
    // Each layer gets a font renderer of its own (its selected face), over the shared source and cache.
    // Renderers are made from Initialize on, when the interpreter exists.
    messageLayers_ = std::make_unique<CMessageLayers>(
        [this] {
            EngineContext& context = EngineContext::Instance();
            auto font = std::make_shared<CFontRenderer>(glyphSource_, atlasSurfaces_, context.GlyphCache());
            return std::make_shared<CLinkableTextRenderer>(font, glyphFactory_, script_->Random(),
                                                           context.TweenRegistry(), *atlasSurfaces_);
        },
        glyphLayers_.get());
    messageWindows_ = std::make_unique<CMessageWindows>(
        *messageLayers_, [](bool on) { EngineContext::Instance().SetLayerInteraction(on); });
}

bool CVordane::CreateSound(std::string& error) {
    int32_t rate = 48000;
    if (!headless_) {
        auto device = std::make_unique<CSdlAudioDevice>();
        std::string why;
        if (device->Open(why)) {
            CLog::Instance().Line("no audio device (" + why + "): sounds play silently, in time");
        } else {
            rate = device->Rate();
            audioDevice_ = std::move(device);
        }
    }
    mixer_ = std::make_unique<CMixer>(rate, &CSwrResampler::Make);
    auto pull = [mixer = mixer_.get()](float* out, size_t frames) { mixer->Pull(out, frames); };
    if (audioDevice_) {
        audioDevice_->Start(pull);
        CLog::Instance().Line("audio device: " + audioDevice_->DriverName() + ", " + std::to_string(rate) +
                              " Hz, " + std::to_string(audioDevice_->PeriodFrames()) + " frames a period");
    } else {
        CMixerClock::Sink sink;
        if (headless_ && !headless_->audioOut.empty()) {
            audioDump_ = std::make_unique<CAudioDump>();
            if (!audioDump_->Open(headless_->audioOut, rate)) {
                error = "cannot write " + headless_->audioOut;
                return true;
            }
            sink = [dump = audioDump_.get()](const float* samples, size_t frames) {
                dump->Write(samples, frames);
            };
        }
        mixerClock_ = std::make_unique<CMixerClock>(rate, pull, sink);
    }
    soundTags_ =
        std::make_shared<CSoundTags>(MakeSoundLoaders(), std::make_shared<CMixSoundFactory>(*mixer_));
    return false;
}

bool CVordane::CreateGraphics(std::string& error) {
    const CDynamicVariables& values = CDynamicVariables::Instance();
    CGraphicSystem::Settings settings;
    settings.width = values.Integer("ini.Width");
    settings.height = values.Integer("ini.Height");
    settings.sideCut = values.Bool("ini.SideCut");
    settings.cacheLimit = ImageCacheLimit(PhysicalMemoryBytes(), CgroupMemoryLimitText(), 0);
    // A headless run draws into memory at the logical size; a window shows frames of its client size.
    int32_t outputWidth = settings.width;
    int32_t outputHeight = settings.height;
    std::unique_ptr<IFramePresenter> presenter;
    if (window_) {
        // The software back end, the only one, draws at one size: the whole logical screen must fit the
        // desktop, and the window is not resized afterwards.
        if (!window_->FitsDesktop(settings.width, settings.height)) {
            desktopTooSmall_ = true;
            error = "the logical screen " + std::to_string(settings.width) + "x" +
                    std::to_string(settings.height) + " does not fit the desktop";
            return true;
        }
        window_->FixSize();
        outputWidth = window_->ClientWidth();
        outputHeight = window_->ClientHeight();
        auto sdl = std::make_unique<CSdlPresenter>();
        if (sdl->Create(window_->Handle(), error)) {
            return true;
        }
        presenter = std::move(sdl);
    } else if (headless_->presenter) {
        presenter = headless_->presenter();
    }
    CBackEndRequest request;
    request.forceSoftware = values.Bool("ini.ForceSoftwareRender");
    request.headless = headless_ != nullptr;
    auto renderer = std::make_shared<CGraphicRenderer>();
    // Only the software back end is built so far; the others are not available.
    AddBackEnds(*renderer, BackEndCandidates(request), [&](EBackEnd kind) {
        CBackEndParts parts;
        if (kind == EBackEnd::Software) {
            auto software =
                std::make_shared<CSoftwareRenderer>(outputWidth, outputHeight, std::move(presenter));
            parts.layerFactory = std::make_unique<CLayerFactory>(
                software, MakeTransformedImages(std::make_shared<CTransformedImageBudget>(
                              TransformedImageLimit(settings.cacheLimit))));
            parts.surfaceFactory = std::make_unique<CSurfaceFactory>();
            parts.renderer = std::move(software);
        }
        return parts;
    });
    graphics_ = std::make_unique<CGraphicSystem>();
    if (graphics_->Create(renderer, window_ ? window_->Handle() : nullptr, settings,
                          &EngineContext::Instance().Input(), error)) {
        return true;
    }
    transitions_ = std::make_unique<CTransitions>(*graphics_);
    if (headless_) {
        capturesSorted_ = headless_->captures;
        std::stable_sort(capturesSorted_.begin(), capturesSorted_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    return false;
}

bool CVordane::PumpEvents() {
    if (headless_) {
        if (headless_->frames != 0 && frame_ >= headless_->frames) {
            return false;
        }
        if (frame_ > 0) {
            headlessClock_->AdvanceFrame();
        }
        scriptedKeys_->SetFrame(frame_);
        ++frame_;
        return true;
    }
    // Every pending event is handled before the next frame.
    SDL_PumpEvents();
    SDL_Event events[64];
    const Uint32 windowId = SDL_GetWindowID(window_->Handle());
    for (;;) {
        int n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) {
            break;
        }
        for (int i = 0; i < n; ++i) {
            const SDL_Event& e = events[i];
            if (e.type == SDL_QUIT) {
                return false;
            }
            if (e.type == SDL_WINDOWEVENT && e.window.windowID == windowId &&
                e.window.event == SDL_WINDOWEVENT_CLOSE) {
                return false;
            }
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // The window system may have lost the picture: draw the next frame even if nothing changed.
                MarkScreenChanged();
            }
            sdlKeys_->HandleEvent(e);
        }
    }
    ++frame_;
    return true;
}

void CVordane::Update() {
    const uint32_t now = fps_.Now();
    if (mixerClock_) {
        // Without a device the mixer plays up to now before this frame starts or stops anything.
        mixerClock_->Advance(now);
    }
    EngineContext::Instance().TweenRegistry().AdvanceAll(now);
    CInput& input = EngineContext::Instance().Input();
    input.Update(now);
    fps_.FollowFastForwardKey(input.IsDownEdge(17), input.IsDown(17));
    graphics_->Update();
    script_->OnFrame(now);
    if (!script_->BudgetExceeded().empty()) {
        CLog::Instance().Line(ToUtf8(script_->BudgetExceeded(), script_->Charset()) +
                              " (--max-blocks-per-frame); stopping");
        EndLoop(1);
        return;
    }
    if (script_->GetState() == kStateEnded) {
        EndLoop(0);
    }
}

void CVordane::Render() {
    graphics_->Render();
    if (launched_ && window_) {
        const auto shown = std::chrono::steady_clock::now() - *launched_;
        CLog::Instance().Line(
            "first frame shown " +
            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()) +
            " ms after start");
        launched_.reset();
    }
    WriteCaptures();
}

void CVordane::WriteCaptures() {
    // frame_ counts the frames begun; the one just drawn is frame_ - 1.
    while (nextCapture_ < capturesSorted_.size() && capturesSorted_[nextCapture_].first < frame_) {
        const auto& [frame, path] = capturesSorted_[nextCapture_++];
        if (frame + 1 != frame_) {
            CLog::Instance().Line("--capture: frame " + std::to_string(frame) + " was not drawn; " + path +
                                  " is not written");
            ++capturesFailed_;
            continue;
        }
        CSurface picture;
        graphics_->Capture(picture);
        std::string png;
        CPng writer;
        if (writer.SavePng(picture, png, 6, {}) || !WriteBytes(path, png)) {
            CLog::Instance().Line("--capture: cannot write " + path);
            ++capturesFailed_;
        }
    }
}

bool CVordane::DumpVariables(const std::string& path) const {
    const int charset = script_->Charset();
    std::map<std::string, const CVariant*> sorted;
    for (const auto& [name, value] : script_->Variables().Entries()) {
        sorted[name] = &value;
    }
    std::string json = "{";
    bool first = true;
    for (const auto& [name, value] : sorted) {
        if (!first) {
            json += ',';
        }
        first = false;
        AppendJsonString(json, ToUtf8(name, charset, "\xEF\xBF\xBD"));
        CVariant copy = *value;
        if (copy.IsString()) {
            json += ":{\"type\":\"text\",\"value\":";
            AppendJsonString(json, ToUtf8(copy.GetString(), charset, "\xEF\xBF\xBD"));
            json += '}';
        } else {
            json += ":{\"type\":\"int\",\"value\":" + std::to_string(copy.GetInteger()) + "}";
        }
    }
    json += "}\n";
    return WriteBytes(path, json);
}

} // namespace vordane
