/*
 * Makes the characters created while a link is open clickable. CreateChar gives each of them an
 * invisible white hit area whose layer events only set the character's clicked and hovered flags
 * through a weak self pointer, and AddBlock files the block's characters under the last link,
 * which holds them weakly. UpdateLinks polls every link once per call: a click disables all links
 * and runs that link's action, while the pointer entering or leaving a link starts or winds down
 * an alpha tween on its hit areas. ClearPage disables everything and forgets the links.
 */
#include "TEXT/LinkableTextRenderer.h"

#include "DISPLAY/Layer.h"
#include "DISPLAY/Tween.h"

#include <algorithm>

namespace vordane {

// ---- CLinkableOneChar ----

CLinkableTextRenderer::CLinkableOneChar::CLinkableOneChar(int32_t index,
                                                          std::shared_ptr<IDisplayObject> glyph,
                                                          const CPixelRect& image, int32_t advance,
                                                          const CProperty& property, CTweenRegistry& tweens)
    : COneChar(index, std::move(glyph), image, advance, property), tweens_(tweens) {}

// The highlight tween lives in the shared registry rather than in the character, so it is stopped
// here.
CLinkableTextRenderer::CLinkableOneChar::~CLinkableOneChar() {
    if (highlight_ != 0) {
        tweens_.Stop(highlight_);
    }
}

void CLinkableTextRenderer::CLinkableOneChar::Click() {
    // Events only set flags, which COneLink::Update reads, so a disabled character ignores any
    // event that still arrives.
    if (enabled_) {
        clicked_ = 1;
    }
}

void CLinkableTextRenderer::CLinkableOneChar::RollOver() {
    if (enabled_) {
        hovered_ = 1;
    }
}

void CLinkableTextRenderer::CLinkableOneChar::RollOut() {
    if (enabled_) {
        hovered_ = 0;
    }
}

void CLinkableTextRenderer::CLinkableOneChar::SetHitArea(std::shared_ptr<IDisplayObject> hitArea,
                                                         std::weak_ptr<CLinkableOneChar> self) {
    // The previous area's handlers are dropped first, so an old layer never calls back into this
    // character.
    UnregisterEvents();
    hitArea_ = std::move(hitArea);
    // The callbacks hold this weak pointer: the character owns the area, so a strong pointer in
    // the area's callbacks would keep both alive for good.
    self_ = std::move(self);
    if (enabled_) {
        RegisterEvents();
    }
}

void CLinkableTextRenderer::CLinkableOneChar::RegisterEvents() {
    auto* layer = dynamic_cast<ILayer*>(hitArea_.get());
    // A hit area that is not a layer gets no events, so its character can never be clicked or
    // hovered.
    if (!layer) {
        return;
    }
    auto on = [self = self_](void (CLinkableOneChar::*event)()) {
        return [self, event] {
            if (auto c = self.lock()) {
                ((*c).*event)();
            }
        };
    };
    layer->SetOnClick(on(&CLinkableOneChar::Click));
    layer->SetOnRollOver(on(&CLinkableOneChar::RollOver));
    layer->SetOnRollOut(on(&CLinkableOneChar::RollOut));
}

void CLinkableTextRenderer::CLinkableOneChar::UnregisterEvents() {
    if (auto* layer = dynamic_cast<ILayer*>(hitArea_.get())) {
        layer->ClearOnClick();
        layer->ClearOnRollOver();
        layer->ClearOnRollOut();
    }
}

void CLinkableTextRenderer::CLinkableOneChar::Enable() {
    if (!enabled_) {
        enabled_ = true;
        RegisterEvents();
    }
}

void CLinkableTextRenderer::CLinkableOneChar::HighlightOn() {
    if (!hitArea_) {
        return;
    }
    if (highlight_ != 0) {
        tweens_.Stop(highlight_);
    }
    // A running highlight is stopped first so that two tweens never drive the same alpha. The
    // tween reaches the area only through a weak pointer, so it writes nothing once the area is
    // gone.
    auto tween = std::make_unique<TTween<int32_t>>(
        WeakSetter<int32_t>(std::weak_ptr<IDisplayObject>(hitArea_), &IDisplayObject::SetAlpha), 0,
        kHighlightAlpha, kHighlightMs);
    tween->SetYoyo(-1);
    highlight_ = tweens_.Register(std::move(tween));
}

void CLinkableTextRenderer::CLinkableOneChar::HighlightOff() {
    // Only the yoyo count changes and highlight_ keeps its id, so Disable or the destructor can
    // still stop the tween; when no live tween is found, nothing happens.
    if (auto* tween = dynamic_cast<TTween<int32_t>*>(tweens_.Find(highlight_))) {
        tween->SetYoyo(tween->IsReversed() ? 0 : 1);
    }
}

void CLinkableTextRenderer::CLinkableOneChar::Disable() {
    // Flags are cleared even when the character is already disabled, so no stale click or hover
    // survives; the area is then set to alpha 0, whatever value the stopped highlight had reached.
    clicked_ = 0;
    hovered_ = 0;
    if (enabled_) {
        enabled_ = false;
        UnregisterEvents();
    }
    if (highlight_ != 0) {
        tweens_.Stop(highlight_);
        highlight_ = 0;
    }
    if (hitArea_) {
        hitArea_->SetAlpha(0);
    }
}

void CLinkableTextRenderer::CLinkableOneChar::OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) {
    COneChar::OnUpdate(world, alpha, flags);
    if (hitArea_) {
        hitArea_->Update(world, alpha);
    }
}

void CLinkableTextRenderer::CLinkableOneChar::OnDraw(const CMatrix2D& world, float alpha, int32_t flags) {
    // The hit area is drawn after the glyph with the same matrix, so it lies on top of it.
    COneChar::OnDraw(world, alpha, flags);
    if (hitArea_) {
        hitArea_->Draw(world, alpha);
    }
}

// ---- COneLink ----

void CLinkableTextRenderer::COneLink::Update() {
    bool clicked = false;
    bool hovered = false;
    std::vector<std::shared_ptr<CLinkableOneChar>> live;
    for (const auto& weak : chars_) {
        if (auto c = weak.lock()) {
            // The click flag of every live character is cleared, so a click is acted on once, even
            // when several characters reported it.
            clicked = clicked || c->IsClicked();
            hovered = hovered || c->IsHovered();
            c->ClearClicked();
            live.push_back(std::move(c));
        }
    }
    // A click wins over hover. DisableLinks disables every link of the renderer, this one
    // included, and stops their highlights, so hovered_ is reset without calling HighlightOff. The
    // action runs last because it may clear the page.
    if (clicked) {
        owner_.DisableLinks();
        hovered_ = false;
        if (action_) {
            action_();
        }
    } else if (!hovered_ && hovered) {
        for (const auto& c : live) {
            c->HighlightOn();
        }
        hovered_ = true;
    } else if (hovered_ && !hovered) {
        for (const auto& c : live) {
            c->HighlightOff();
        }
        hovered_ = false;
    }
}

// ---- CLinkableTextRenderer ----

CLinkableTextRenderer::CLinkableTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer,
                                             GlyphFactory glyphFactory, IRandom& random,
                                             CTweenRegistry& tweens, ISurfaceFactory& surfaces)
    : CTextRenderer(std::move(fontRenderer), std::move(glyphFactory), random, tweens), tweens_(tweens),
      surfaces_(surfaces) {}

CLinkableTextRenderer::~CLinkableTextRenderer() = default;

void CLinkableTextRenderer::BeginLink(std::function<void()> action) {
    // An open link is closed before a new one starts, so links never nest.
    if (linkOpen_) {
        EndLink();
    }
    links_.push_back(std::make_shared<COneLink>(*this, std::move(action)));
    linkOpen_ = true;
}

void CLinkableTextRenderer::EnableLinks() {
    for (const auto& link : links_) {
        for (const auto& weak : link->GetChars()) {
            if (auto c = weak.lock()) {
                c->Enable();
            }
        }
    }
}

void CLinkableTextRenderer::DisableLinks() {
    for (const auto& link : links_) {
        for (const auto& weak : link->GetChars()) {
            if (auto c = weak.lock()) {
                c->Disable();
            }
        }
    }
}

void CLinkableTextRenderer::UpdateLinks() {
    // A copy: an action may clear the page (and with it `links_`) while the loop runs.
    const std::vector<std::shared_ptr<COneLink>> links = links_;
    for (const auto& link : links) {
        link->Update();
    }
}

bool CLinkableTextRenderer::AddBlock(BlockPtr block) {
    // Characters of both the main row and the ruby row join the last link; characters that are not
    // CLinkableOneChar are skipped.
    if (linkOpen_ && !links_.empty() && block) {
        COneLink& link = *links_.back();
        for (const auto* row : {&block->GetChars(), &block->GetRubyChars()}) {
            for (const CharPtr& c : *row) {
                if (auto linkable = std::dynamic_pointer_cast<CLinkableOneChar>(c)) {
                    link.AddChar(linkable);
                }
            }
        }
    }
    return CTextRenderer::AddBlock(std::move(block));
}

void CLinkableTextRenderer::ClearPage(const std::vector<CTweenInfo>& infos) {
    // Highlights stop here: the cleared glyphs may stay drawn while the clear tweens run.
    DisableLinks();
    CTextRenderer::ClearPage(infos);
    links_.clear();
    linkOpen_ = false;
}

CTextRenderer::CharPtr CLinkableTextRenderer::CreateChar(uint16_t code, bool isRuby) {
    int32_t index = 0;
    CGlyph glyph = MakeGlyph(code, isRuby, index);
    const CProperty& p = GetProperty();
    auto c = std::make_shared<CLinkableOneChar>(index, std::move(glyph.object), glyph.image, glyph.advance, p,
                                                tweens_);
    if (linkOpen_) {
        // Computed in 64 bits and capped in MakeHitArea. A main character of size 24 with
        // spacemiddle 4 and spacebottom 6 gets a 34-pixel area starting 4 pixels above it; a ruby
        // area covers rubysize plus spacetop.
        const int64_t height =
            isRuby ? int64_t{p.rubysize} + p.spacetop : int64_t{p.size} + p.spacemiddle + p.spacebottom;
        if (auto area = MakeHitArea(glyph.advance, height)) {
            area->SetTop(isRuby ? -p.spacetop : -p.spacemiddle);
            // c converts to the weak self pointer that the event callbacks use.
            c->SetHitArea(std::move(area), c);
        }
    }
    return c;
}

void CLinkableTextRenderer::Layout() {
    EndLink();
    CTextRenderer::Layout();
}

std::shared_ptr<IDisplayObject> CLinkableTextRenderer::MakeHitArea(int64_t width, int64_t height) {
    // A side of zero or less gives no hit area (the glyph is not clickable); script numbers are capped.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    width = std::min(width, kMaxHitAreaSide);
    height = std::min(height, kMaxHitAreaSide);
    std::shared_ptr<ISurface> surface = surfaces_.CreateSurface();
    if (!surface ||
        surface->Init(static_cast<int32_t>(width), static_cast<int32_t>(height), kFormatRgba, 0)) {
        return nullptr;
    }
    surface->Lock();
    // The area is opaque white; only its alpha, 0 here and raised by the highlight tween, makes it
    // visible.
    surface->Fill(0xFFFFFFFF);
    surface->Unlock();
    CFontRenderer::CClippedSurface image{
        surface, CPixelRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}};
    std::shared_ptr<IDisplayObject> area = GetGlyphFactory()(image);
    if (!area) {
        return nullptr;
    }
    area->SetLayerMode(1);
    area->SetAlpha(0);
    area->SetLeft(0);
    return area;
}

} // namespace vordane
