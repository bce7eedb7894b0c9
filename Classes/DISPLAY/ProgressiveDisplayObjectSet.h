#pragma once

#include "DISPLAY/DisplayObject.h"
#include "DISPLAY/Layer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vordane {

class CProgressiveDisplayObjectSet;

// The property state of one page of a container node: position, scale, alpha and the rest, without
// content of its own. Its passes update or draw the owner's children with the holder's world matrix and
// opacity.
class CPropertyHolder : public CDisplayObject {
public:
    explicit CPropertyHolder(CProgressiveDisplayObjectSet* owner = nullptr) : owner_(owner) {}
    // A holder without owner; the set that takes it points it at itself.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;
    CProgressiveDisplayObjectSet* GetOwner() const { return owner_; }
    void SetOwner(CProgressiveDisplayObjectSet* owner) { owner_ = owner; }

protected:
    void OnUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    void OnDraw(const CMatrix2D& world, float alpha, int32_t flags) override;

private:
    CProgressiveDisplayObjectSet* owner_;
};

// A node of the layer tree with two pages: the fore page (shown) and the back page (edited until it is
// committed). The property state (the holder) and the child map of each page are copy-on-write: the two
// pages share one state until the first edit of the back page.
class CProgressiveDisplayObjectSet : public virtual IDisplayObject {
public:
    // Children by name, in drawing order (the greatest name on top).
    using ChildMap = std::map<std::string, std::shared_ptr<IDisplayObject>, CChildNameLess>;
    enum Kind : int32_t {
        kKindContainer = 0, // the holder is a CPropertyHolder; children are drawn through it
        kKindObject = 1,    // wraps a display object (an animation), which is the holder
        kKindLayer = 2,     // wraps an image layer, which is the holder
    };
    // Ids with more components than this are refused (each component is a level of recursion).
    static constexpr int kMaxPathComponents = 64;

    // A container with a new property holder.
    CProgressiveDisplayObjectSet();
    // Wraps a display object (kind 1).
    explicit CProgressiveDisplayObjectSet(std::shared_ptr<IDisplayObject> object);
    ~CProgressiveDisplayObjectSet() override;
    CProgressiveDisplayObjectSet(const CProgressiveDisplayObjectSet&) = delete;
    CProgressiveDisplayObjectSet& operator=(const CProgressiveDisplayObjectSet&) = delete;

    // IRect and IDisplayObject: getters read the fore holder; setters write the fore holder and, when it
    // is another object, the back holder too, so changes made through this interface (tweens) show at
    // once and survive a commit.
    int32_t GetLeft() const override { return Fore().GetLeft(); }
    int32_t GetTop() const override { return Fore().GetTop(); }
    int32_t GetRight() const override { return Fore().GetRight(); }
    int32_t GetBottom() const override { return Fore().GetBottom(); }
    int32_t GetWidth() const override { return Fore().GetWidth(); }
    int32_t GetHeight() const override { return Fore().GetHeight(); }
    // A new node of the same class; with copyValues, the kind, both pages' holders (cloned, never shared
    // with the source), both child maps (sharing the children) and the page indices.
    std::shared_ptr<IDisplayObject> Clone(bool copyValues) const override;
    void Update(const CMatrix2D& parent, float parentAlpha) override;
    void Draw(const CMatrix2D& parent, float parentAlpha) override;
    int32_t GetAlpha() const override { return Fore().GetAlpha(); }
    int32_t GetAnchorX() const override { return Fore().GetAnchorX(); }
    int32_t GetAnchorY() const override { return Fore().GetAnchorY(); }
    int32_t GetXScale() const override { return Fore().GetXScale(); }
    int32_t GetYScale() const override { return Fore().GetYScale(); }
    int32_t GetRotate() const override { return Fore().GetRotate(); }
    bool GetReverseX() const override { return Fore().GetReverseX(); }
    bool GetReverseY() const override { return Fore().GetReverseY(); }
    CRect GetClip() const override { return Fore().GetClip(); }
    int32_t GetLayerMode() const override { return Fore().GetLayerMode(); }
    bool GetVisible() const override { return Fore().GetVisible(); }
    int32_t GetDirtyFlags() const override { return Fore().GetDirtyFlags(); }
    void SetLeft(int32_t value) override;
    void SetTop(int32_t value) override;
    void SetAlpha(int32_t value) override;
    void SetAnchorX(int32_t value) override;
    void SetAnchorY(int32_t value) override;
    void SetXScale(int32_t value) override;
    void SetYScale(int32_t value) override;
    void SetRotate(int32_t value) override;
    void SetReverseX(bool value) override;
    void SetReverseY(bool value) override;
    void SetClip(const CRect& value) override;
    void SetLayerMode(int32_t value) override;
    void SetVisible(bool value) override;

    // Update or draw the back page (its holder, and for containers the back children).
    virtual void UpdateBack(const CMatrix2D& parent, float parentAlpha);
    virtual void DrawBack(const CMatrix2D& parent, float parentAlpha);
    virtual int32_t GetKind() const { return kind_; }
    // Looks a dotted path up in the back child maps. Returns true when it is not found (or passes through
    // a node that is not a container); otherwise stores the object and returns false.
    virtual bool FindChild(const std::string& path, std::shared_ptr<IDisplayObject>& out) const;
    // The object at the path, or null.
    virtual std::shared_ptr<IDisplayObject> GetChild(const std::string& path) const;
    virtual const ChildMap& GetForeChildren() const { return children_[foreChildren_]; }
    virtual const ChildMap& GetBackChildren() const { return children_[backChildren_]; }
    virtual std::shared_ptr<IDisplayObject> GetForeHolder() const { return holder_[foreHolder_]; }
    // The back holder as it is (it may still be shared with the fore page).
    virtual std::shared_ptr<IDisplayObject> GetBackHolder() const { return holder_[backHolder_]; }
    // The back holder, made private to the back page first.
    virtual std::shared_ptr<IDisplayObject> EditBack();
    // Inserts, replaces or (object empty) removes the node at a dotted path on the back page. Missing
    // containers on the way are created; a path through a node that is not a container does nothing, as
    // does a path with more than kMaxPathComponents components.
    virtual void SetChild(const std::string& path, std::shared_ptr<IDisplayObject> object);
    // Makes the back page the fore page, children first.
    virtual void Commit();
    // Replaces the object at a dotted path on the fore page alone, only when the fore page holds
    // `expected` there (null: the name is free); an empty object removes it. Containers on the way are
    // walked on the fore page and never created; the back page keeps what it holds. True when replaced.
    bool ReplaceForeChild(const std::string& path, const IDisplayObject* expected,
                          std::shared_ptr<IDisplayObject> object);
    // Called by a container's holder with its world matrix and opacity.
    virtual void UpdateChildren(const CMatrix2D& world, float alpha);
    virtual void DrawChildren(const CMatrix2D& world, float alpha);
    bool IsDrawingBack() const { return drawingBack_; }
    // True when the two pages share their property state / their child map.
    bool SharesHolder() const { return foreHolder_ == backHolder_; }
    bool SharesChildren() const { return foreChildren_ == backChildren_; }

    // Number of components of a dotted path ("" has one).
    static size_t CountPathComponents(const std::string& path);

protected:
    // A new empty container of the most derived class (what Clone(false) returns).
    virtual std::shared_ptr<CProgressiveDisplayObjectSet> NewContainer() const;
    // Copies kind, holders (cloned), child maps and indices from `other`.
    void CopyPagesFrom(const CProgressiveDisplayObjectSet& other);
    // Told when holder[index] was replaced (by EditBack or a copy), so derived classes can follow.
    virtual void HolderChanged(int index);
    const IDisplayObject& Fore() const { return *holder_[foreHolder_]; }
    IDisplayObject& Fore() { return *holder_[foreHolder_]; }
    // The back holder when it is another object than the fore holder, else null.
    IDisplayObject* SeparateBack() {
        return backHolder_ != foreHolder_ ? holder_[backHolder_].get() : nullptr;
    }
    // Stores an object as holder[0] for the wrapping constructors of derived classes.
    void SetInitialHolder(int32_t kind, std::shared_ptr<IDisplayObject> object);
    void CopyChildrenOnWrite();
    const std::shared_ptr<IDisplayObject>& Holder(int index) const { return holder_[index]; }
    int32_t ForeHolderIndex() const { return foreHolder_; }
    int32_t BackHolderIndex() const { return backHolder_; }

private:
    void AdoptHolder(int index);

    int32_t kind_ = kKindContainer;
    std::shared_ptr<IDisplayObject> holder_[2];
    ChildMap children_[2];
    int32_t foreHolder_ = 0;
    int32_t backHolder_ = 0;
    int32_t foreChildren_ = 0;
    int32_t backChildren_ = 0;
    bool drawingBack_ = false;
};

// A two-page node that is also an image layer: for kind 2 the ILayer operations reach the layer of the
// fore page (getters) or of both pages (setters); for other kinds getters give empty values and setters
// do nothing.
class CProgressiveLayerSet : public CProgressiveDisplayObjectSet, public virtual ILayer {
public:
    CProgressiveLayerSet() = default;
    explicit CProgressiveLayerSet(std::shared_ptr<IDisplayObject> object)
        : CProgressiveDisplayObjectSet(std::move(object)) {}
    // Wraps an image layer (kind 2).
    explicit CProgressiveLayerSet(std::shared_ptr<ILayer> layer);

    std::shared_ptr<ISurface> GetSurface() const override;
    std::shared_ptr<ISurface> GetMask() const override;
    CImageRef GetSurfaceRef() const override;
    CImageRef GetMaskRef() const override;
    int32_t GetClickableThreshold() const override;
    bool GetDraggable() const override;
    Handler GetOnClick() const override;
    Handler GetOnRollOver() const override;
    Handler GetOnRollOut() const override;
    Handler GetOnDragIn() const override;
    Handler GetOnDrag() const override;
    Handler GetOnDragOut() const override;
    void SetSurface(CImageRef image) override;
    void SetMask(CImageRef mask) override;
    void SetClickableThreshold(int32_t threshold) override;
    void SetDraggable(bool draggable) override;
    void SetOnClick(Handler handler) override;
    void ClearOnClick() override;
    void SetOnRollOver(Handler handler) override;
    void ClearOnRollOver() override;
    void SetOnRollOut(Handler handler) override;
    void ClearOnRollOut() override;
    void SetOnDragIn(Handler handler) override;
    void ClearOnDragIn() override;
    void SetOnDrag(Handler handler) override;
    void ClearOnDrag() override;
    void SetOnDragOut(Handler handler) override;
    void ClearOnDragOut() override;

    // The image layer of the fore or back page (null unless kind 2).
    std::shared_ptr<ILayer> GetForeLayer() const;
    std::shared_ptr<ILayer> GetBackLayer() const;

protected:
    std::shared_ptr<CProgressiveDisplayObjectSet> NewContainer() const override;
    void HolderChanged(int index) override;

private:
    template <class F> void ForEachPageLayer(F&& f);

    std::shared_ptr<ILayer> layer_[2];
};

} // namespace vordane
