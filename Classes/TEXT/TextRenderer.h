#pragma once

#include "DISPLAY/DisplayObject.h"
#include "DISPLAY/TweenRegistry.h"
#include "TEXT/FontRenderer.h"
#include "TEXT/TextProperty.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vordane {

class IRandom;

// The text of one message layer (or backlog page): receives text a unit at a time, measures it with the
// font renderer, breaks lines with kinsoku, hanging and pull-back, places ruby over its base text, aligns
// the lines and keeps a tree of display objects renderer -> lines -> blocks -> glyphs. Glyphs appear
// through reveal tweens and a page goes away at once or through clear tweens. Layout is deferred to the
// next update or draw, so any number of units per frame costs one layout.
class CTextRenderer : public CDisplayObject {
public:
    using CProperty = CTextProperty;
    using CTweenInfo = CTextTweenInfo;
    // Turns a glyph image into the display object that shows it.
    using GlyphFactory =
        std::function<std::shared_ptr<IDisplayObject>(const CFontRenderer::CClippedSurface&)>;

    // Kinsoku classes of a block.
    static constexpr int32_t kKinsokuNone = 0;
    static constexpr int32_t kKinsokuNoLineStart = 1;
    static constexpr int32_t kKinsokuNoLineEnd = 2;

    // Why the last AddUnit returned -1.
    enum class Reject { kNone, kTooWide, kTooTall, kPageFull };

    class COneLine : public CDisplayObject {
    public:
        class COneBlock : public CDisplayObject {
        public:
            class COneChar : public CDisplayObject {
            public:
                // `glyph` may be null (a character without an image, advance 0). The anchor is the centre
                // of the glyph image; alpha, scales and rotation are copied from `property`.
                COneChar(int32_t index, std::shared_ptr<IDisplayObject> glyph, const CPixelRect& image,
                         int32_t advance, const CProperty& property);

                int32_t GetIndex() const { return index_; }
                // The resting position within the block (where Layout puts the glyph; tweens move it).
                int32_t GetRestX() const { return x_; }
                int32_t GetRestY() const { return y_; }
                const std::shared_ptr<IDisplayObject>& GetGlyph() const { return glyph_; }
                int32_t GetAdvance() const { return advance_; }
                void SetPosition(int32_t x, int32_t y);
                // Puts the glyph at rest: its position and its copied alpha, scales and rotation.
                void ApplyRest();

            protected:
                void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
                void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

            private:
                friend class CTextRenderer;
                int32_t index_;
                int32_t x_ = 0;
                int32_t y_ = 0;
                std::shared_ptr<IDisplayObject> glyph_;
                int32_t advance_;
                int32_t alpha_;
                int32_t xscale_;
                int32_t yscale_;
                int32_t rotate_;
            };
            using CharPtr = std::shared_ptr<COneChar>;

            // Copies the renderer's entire* values and style.
            explicit COneBlock(const CProperty& property);

            int32_t GetWidth() const override { return width_; }
            int32_t GetHeight() const override { return height_; }
            // The resting position within the line.
            int32_t GetRestX() const { return x_; }
            int32_t GetRestY() const { return y_; }
            int32_t GetKinsokuClass() const { return kinsokuClass_; }
            // The style bits the block was built with.
            int32_t GetStyle() const { return style_; }
            // The base text of the block (script-charset bytes; ruby not included).
            const std::string& GetText() const { return text_; }
            const std::vector<CharPtr>& GetChars() const { return chars_; }
            const std::vector<CharPtr>& GetRubyChars() const { return rubyChars_; }
            // The index of the first base glyph; 0 without base glyphs.
            int32_t GetFirstIndex() const { return chars_.empty() ? 0 : chars_.front()->GetIndex(); }
            const std::shared_ptr<IDisplayObject>& GetEndIcon() const { return endIcon_; }
            // The icon is drawn as a child of the block, translated by (x, y).
            void SetEndIcon(std::shared_ptr<IDisplayObject> icon, int32_t x, int32_t y);
            // Puts the block and its glyphs at rest.
            void ApplyRest();

        protected:
            void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
            void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

        private:
            friend class CTextRenderer;
            int32_t width_ = 0;
            int32_t height_ = 0;
            int32_t x_ = 0;
            int32_t y_ = 0;
            int32_t kinsokuClass_ = kKinsokuNone;
            std::string text_;
            std::vector<CharPtr> chars_;
            std::vector<CharPtr> rubyChars_;
            int32_t entirealpha_;
            int32_t entirexscale_;
            int32_t entireyscale_;
            int32_t entirerotate_;
            int32_t style_;
            std::shared_ptr<IDisplayObject> endIcon_;
            CPoint endIconPosition_;
        };
        using BlockPtr = std::shared_ptr<COneBlock>;

        // The sum of the blocks' widths, kept in 64 bits so that no script value can overflow it.
        int64_t GetLineWidth() const { return width_; }
        int32_t GetWidth() const override;
        int32_t GetHeight() const override { return height_; }
        const std::vector<BlockPtr>& GetBlocks() const { return blocks_; }
        bool IsEmpty() const { return blocks_.empty(); }
        void Append(BlockPtr block);
        BlockPtr RemoveLast();
        // Places the blocks by the alignment, stands them on the bottom of the line, gives an empty line
        // the height of an empty text row and turns the line for vertical writing.
        void Align(const CProperty& property);
        const std::shared_ptr<IDisplayObject>& GetEndIcon() const { return endIcon_; }
        void SetEndIcon(std::shared_ptr<IDisplayObject> icon) { endIcon_ = std::move(icon); }

        // Where the line's base glyphs rest once laid out, in the renderer's coordinates (vertical lines
        // turned): the origin of the first glyph, and the distance from there to the end of the last
        // glyph's advance. None for a line without base glyphs.
        struct CExtent {
            float x = 0;
            float y = 0;
            float length = 0;
        };
        std::optional<CExtent> GetRestExtent() const;

    protected:
        void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
        void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

    private:
        friend class CTextRenderer;
        int64_t width_ = 0;
        int32_t height_ = 0;
        std::vector<BlockPtr> blocks_;
        std::shared_ptr<IDisplayObject> endIcon_;
    };
    using COneBlock = COneLine::COneBlock;
    using COneChar = COneBlock::COneChar;
    using LinePtr = std::unique_ptr<COneLine>;
    using BlockPtr = COneLine::BlockPtr;
    using CharPtr = COneBlock::CharPtr;

    // `random` draws the random delays (the interpreter's seeded generator); `tweens` runs the reveal and
    // clear tweens. Both must outlive the renderer's reveals and clears (the destructor touches neither:
    // tweens reach glyphs through weak pointers and end when the glyphs are gone).
    CTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer, GlyphFactory glyphFactory, IRandom& random,
                  CTweenRegistry& tweens);
    CTextRenderer(std::shared_ptr<CFontRenderer> fontRenderer, GlyphFactory glyphFactory, IRandom& random);
    ~CTextRenderer() override;
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    const CProperty& GetProperty() const { return property_; }
    // The new values apply to blocks created afterwards and to the next layout.
    void SetProperty(const CProperty& property) { property_ = property; }

    virtual int GetCharset() const { return charset_; }
    // Also sets the font renderer's charset and rebuilds the kinsoku tables.
    virtual void SetCharset(int charset);
    // Line breaking of one block (ownership passes). True when the page is full: the block is discarded.
    virtual bool AddBlock(BlockPtr block);
    // Splits the text into units and places them; returns the glyph count of the page. When a unit cannot
    // be placed, stops there and stores its byte offset in `restOffset` (untouched when all was placed).
    virtual int AddText(const std::string& text, size_t* restOffset);
    virtual int AddTextOnly(const std::string& text);
    // Places one unit (one block); the glyph count of the page, or -1 when it cannot be placed.
    virtual int AddUnit(const std::string& text, const std::string& ruby);
    // A forced line break.
    virtual void NewLine();
    // Clears the page; with tweens, the old lines stay drawn while the tweens animate them.
    virtual void ClearPage(const std::vector<CTweenInfo>& infos);
    virtual void ClearPageNow();
    // Starts reveal tweens; `continueReveal` tweens only the blocks added since the previous reveal.
    virtual void StartReveal(const std::vector<CTweenInfo>& infos, bool continueReveal);
    virtual void FinishReveal();
    virtual void FinishRevealAndRelayout();
    virtual int GetLineIndex() const { return lineIndex_; }
    virtual int GetLineBlockCount() const;
    // Shows `icon` after the last glyph of the current line, or at the start of the next line when it
    // does not fit; a null icon only removes the current one.
    virtual void AttachEndIcon(std::shared_ptr<IDisplayObject> icon);
    virtual bool IsRevealDone() const;
    virtual bool IsClearDone() const;
    virtual LinePtr CreateLine();
    virtual BlockPtr CreateBlock(const std::string& text, const std::string& ruby);
    virtual CharPtr CreateChar(uint16_t code, bool isRuby);
    virtual void Layout();
    virtual void BuildKinsokuTables();

    // Why the last AddUnit returned -1 (kNone after a success).
    Reject GetLastReject() const { return lastReject_; }
    bool IsLaidOut() const { return laidOut_; }
    int GetCharCount() const { return charCount_; }
    int GetRevealedCount() const { return revealedCount_; }
    int64_t GetUsedHeight() const { return usedHeight_; }
    const std::vector<LinePtr>& GetLines() const { return lines_; }
    const std::vector<LinePtr>& GetFadingLines() const { return fadingLines_; }
    const std::vector<std::string>& GetLineStartForbidden() const { return lineStartForbidden_; }
    const std::vector<std::string>& GetLineEndForbidden() const { return lineEndForbidden_; }

protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

    // A glyph image shown through the glyph factory, with its advance (0 without an image).
    struct CGlyph {
        std::shared_ptr<IDisplayObject> object;
        CPixelRect image;
        int32_t advance = 0;
    };
    // Renders `code` in the font selected for the block being built and counts it in the page's glyphs:
    // what CreateChar (and an override of it) builds a glyph from. `index` receives the glyph's index.
    CGlyph MakeGlyph(uint16_t code, bool isRuby, int32_t& index);
    CFontRenderer& FontRenderer() { return *fontRenderer_; }
    const GlyphFactory& GetGlyphFactory() const { return glyphFactory_; }
    COneLine& CurrentLine() { return *lines_[static_cast<size_t>(lineIndex_)]; }

private:
    struct CSnapshot;
    void Invalidate();
    // Aligns the current line, counts its height and moves to the next line, opening one only when none
    // is left over from a hang.
    void BreakLine();
    CSnapshot TakeSnapshot() const;
    void Rollback(CSnapshot& snapshot);
    // Selects the block's font in the font renderer when it differs from what is selected.
    void SelectFont(const std::string& face, uint8_t size);
    // Lays the glyphs of one row out for a block: codes, glyphs and the sum of their advances.
    int64_t BuildRow(const std::string& text, bool isRuby, std::vector<CharPtr>& row);
    void ScheduleBlock(const BlockPtr& block, const CTweenInfo& info, int64_t& time,
                       std::vector<uint64_t>& keys);
    void StartTween(const std::shared_ptr<IDisplayObject>& target, const CTweenInfo& info, int64_t delay,
                    std::vector<uint64_t>& keys);
    int64_t RandomDelay(int32_t delay);
    void CompleteAll(std::vector<uint64_t>& keys);
    bool AnyRunning(const std::vector<uint64_t>& keys) const;

    std::shared_ptr<CFontRenderer> fontRenderer_;
    GlyphFactory glyphFactory_;
    IRandom& random_;
    CTweenRegistry& tweens_;
    CProperty property_;
    int charset_ = 0;
    bool laidOut_ = false;
    bool skipKinsokuOnce_ = false;
    bool noHang_ = false;
    int lineIndex_ = 0;
    int64_t usedHeight_ = 0;
    int charCount_ = 0;
    int revealedCount_ = 0;
    Reject lastReject_ = Reject::kNone;
    std::vector<LinePtr> lines_;
    std::vector<uint64_t> revealTweens_;
    std::vector<LinePtr> fadingLines_;
    std::vector<uint64_t> clearTweens_;
    std::vector<std::string> lineStartForbidden_;
    std::vector<std::string> lineEndForbidden_;
};

// A glyph factory over the back end's image layers: each glyph is a layer showing its atlas surface
// through a clip rectangle, so text draws through whatever back end made the layers. The factory must
// outlive the renderers that use it.
CTextRenderer::GlyphFactory MakeLayerGlyphFactory(ILayerFactory& layers);

} // namespace vordane
