#pragma once

#include "GRAPHICS/SurfaceFactory.h"
#include "TEXT/TextRenderer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vordane {

// A text renderer with clickable runs of text ("links"). While a link is open every glyph placed gets a
// hit area (an opaque white surface drawn in add mode at opacity 0) that is highlighted while the pointer
// is over it; a click on any glyph of a link disables every link of the renderer and runs the link's
// action. Links live until the page is cleared.
class CLinkableTextRenderer : public CTextRenderer {
public:
    // The largest side of a hit area, in pixels.
    static constexpr int64_t kMaxHitAreaSide = 4096;
    // Highlight: opacity of the hit area from 0 to this and back, over kHighlightMs each way.
    static constexpr int32_t kHighlightAlpha = 128;
    static constexpr int32_t kHighlightMs = 500;

    class CLinkableOneChar : public COneChar {
    public:
        CLinkableOneChar(int32_t index, std::shared_ptr<IDisplayObject> glyph, const CPixelRect& image,
                         int32_t advance, const CProperty& property, CTweenRegistry& tweens);
        // Stops the highlight, which would otherwise run forever.
        ~CLinkableOneChar() override;

        // Pointer events of the hit area; ignored while the glyph is disabled.
        void Click();
        void RollOver();
        void RollOut();

        bool IsClicked() const { return clicked_ != 0; }
        bool IsHovered() const { return hovered_ != 0; }
        bool IsEnabled() const { return enabled_; }
        void ClearClicked() { clicked_ = 0; }
        const std::shared_ptr<IDisplayObject>& GetHitArea() const { return hitArea_; }
        // Gives the glyph its hit area; when that is an image layer, its click, roll-over and roll-out
        // events reach the glyph (through `self`, so a late event after the glyph is gone does nothing).
        void SetHitArea(std::shared_ptr<IDisplayObject> hitArea, std::weak_ptr<CLinkableOneChar> self);
        uint64_t GetHighlightTween() const { return highlight_; }

        void HighlightOn();
        // Lets the running highlight end at opacity 0.
        void HighlightOff();
        void Disable();
        void Enable();

    protected:
        void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
        void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

    private:
        void RegisterEvents();
        void UnregisterEvents();

        CTweenRegistry& tweens_;
        std::weak_ptr<CLinkableOneChar> self_;
        uint8_t clicked_ = 0;
        uint8_t hovered_ = 0;
        bool enabled_ = true;
        std::shared_ptr<IDisplayObject> hitArea_;
        uint64_t highlight_ = 0;
    };

    // One link: its glyphs (held weakly: a glyph discarded with a full page simply drops out), the
    // renderer that owns it and the action a click runs.
    class COneLink {
    public:
        COneLink(CLinkableTextRenderer& owner, std::function<void()> action)
            : owner_(owner), action_(std::move(action)) {}
        virtual ~COneLink() = default;
        // Collects the glyphs' clicks and hovers: a click disables the owner's links and runs the action;
        // a change of hover turns the highlight on or off.
        virtual void Update();

        void AddChar(const std::shared_ptr<CLinkableOneChar>& c) { chars_.push_back(c); }
        const std::vector<std::weak_ptr<CLinkableOneChar>>& GetChars() const { return chars_; }
        bool IsHovered() const { return hovered_; }

    private:
        CLinkableTextRenderer& owner_;
        std::function<void()> action_;
        std::vector<std::weak_ptr<CLinkableOneChar>> chars_;
        bool hovered_ = false;
    };

    // `surfaces` makes the hit areas; it and `tweens` must outlive the renderer.
    CLinkableTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer, GlyphFactory glyphFactory,
                          IRandom& random, CTweenRegistry& tweens, ISurfaceFactory& surfaces);
    ~CLinkableTextRenderer() override;

    virtual bool GetFlag() const { return flag_; }
    virtual void SetFlag(bool flag) { flag_ = flag; }
    // Opens a link (ending an open one first): glyphs placed from now on belong to it.
    virtual void BeginLink(std::function<void()> action);
    virtual void EndLink() { linkOpen_ = false; }
    virtual void EnableLinks();
    virtual void DisableLinks();
    // The per-frame update of every link, in order. Runs once per frame whether or not the frame is
    // drawn, so a late frame never loses a click.
    void UpdateLinks();

    bool AddBlock(BlockPtr block) override;
    void ClearPage(const std::vector<CTweenInfo>& infos) override;
    CharPtr CreateChar(uint16_t code, bool isRuby) override;
    void Layout() override;

    const std::vector<std::shared_ptr<COneLink>>& GetLinks() const { return links_; }
    bool IsLinkOpen() const { return linkOpen_; }

private:
    std::shared_ptr<IDisplayObject> MakeHitArea(int64_t width, int64_t height);

    CTweenRegistry& tweens_;
    ISurfaceFactory& surfaces_;
    bool flag_ = true;
    std::vector<std::shared_ptr<COneLink>> links_;
    bool linkOpen_ = false;
};

} // namespace vordane
