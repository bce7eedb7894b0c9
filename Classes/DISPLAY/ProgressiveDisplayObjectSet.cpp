/*
 * Implements two-page display nodes, where edits go to a back page and Commit makes it the shown
 * fore page. Each node has two holder slots and two child maps, each chosen by an index. A page's
 * holder and map are copied into the other slot only on the first edit, through EditBack and
 * CopyChildrenOnWrite, and Commit turns the back slot into the fore and empties the old one.
 * Drawing the back page sets drawingBack_, so a container holder's pass calls back into
 * UpdateChildren or DrawChildren, which pick the back map and descend through UpdateBack and
 * DrawBack. CProgressiveLayerSet keeps an ILayer pointer per slot, updated through HolderChanged.
 */
#include "DISPLAY/ProgressiveDisplayObjectSet.h"

#include "GRAPHICS/ScreenRevision.h"

#include <utility>

namespace vordane {

// The copy is built without an owner, so its passes reach no children until a set adopts it
// through AdoptHolder or SetOwner.
std::shared_ptr<IDisplayObject> CPropertyHolder::Clone(bool copyValues) const {
    auto copy = std::make_shared<CPropertyHolder>();
    if (copyValues) {
        copy->CopyDisplayValues(*this);
    }
    return copy;
}

// world and alpha are this holder's own combined matrix and opacity, so children are placed
// relative to it. A holder without an owner updates nothing, and flags are ignored.
void CPropertyHolder::OnUpdate(const CMatrix2D& world, float alpha, int32_t) {
    if (owner_) {
        owner_->UpdateChildren(world, alpha);
    }
}

void CPropertyHolder::OnDraw(const CMatrix2D& world, float alpha, int32_t) {
    if (owner_) {
        owner_->DrawChildren(world, alpha);
    }
}

// Both page indices start at 0, so the fore and back pages share this one holder until the first
// EditBack.
CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet() {
    holder_[0] = std::make_shared<CPropertyHolder>(this);
}

// A null object turns this into an empty container, in SetInitialHolder.
CProgressiveDisplayObjectSet::CProgressiveDisplayObjectSet(std::shared_ptr<IDisplayObject> object) {
    SetInitialHolder(kKindObject, std::move(object));
}

CProgressiveDisplayObjectSet::~CProgressiveDisplayObjectSet() {
    // A holder that someone else still holds must not call back into a destroyed set.
    for (auto& holder : holder_) {
        // Only holders that still point here are detached; a holder already adopted by another set
        // keeps its owner.
        if (auto* property = dynamic_cast<CPropertyHolder*>(holder.get());
            property && property->GetOwner() == this) {
            property->SetOwner(nullptr);
        }
    }
}

// Both pages are reset to slot 0 and slot 1 is dropped. HolderChanged runs for both slots so a
// derived cache also loses any slot 1 value. Called from a base constructor, these calls reach the
// base hook, as C++ dispatches there during construction.
void CProgressiveDisplayObjectSet::SetInitialHolder(int32_t kind, std::shared_ptr<IDisplayObject> object) {
    if (!object) {
        // Nothing to wrap: an empty container keeps every operation well defined.
        object = std::make_shared<CPropertyHolder>(this);
        kind = kKindContainer;
    }
    kind_ = kind;
    holder_[0] = std::move(object);
    holder_[1].reset();
    foreHolder_ = backHolder_ = 0;
    HolderChanged(0);
    HolderChanged(1);
}

// Only a container's holder is a CPropertyHolder that must point back at its set; for object and
// layer kinds the holder is the wrapped object and is left alone.
void CProgressiveDisplayObjectSet::AdoptHolder(int index) {
    if (kind_ != kKindContainer) {
        return;
    }
    if (auto* property = dynamic_cast<CPropertyHolder*>(holder_[index].get())) {
        property->SetOwner(this);
    }
}

void CProgressiveDisplayObjectSet::HolderChanged(int) {}

// Derived classes override this so Clone and SetChild create nodes of their own class.
std::shared_ptr<CProgressiveDisplayObjectSet> CProgressiveDisplayObjectSet::NewContainer() const {
    return std::make_shared<CProgressiveDisplayObjectSet>();
}

// Without copyValues the result is an empty container with a fresh holder of its own, whatever
// kind this node is.
std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::Clone(bool copyValues) const {
    std::shared_ptr<CProgressiveDisplayObjectSet> copy = NewContainer();
    if (copyValues) {
        copy->CopyPagesFrom(*this);
    }
    return copy;
}

// The indices are copied as they stand, so the copy shares or splits its pages exactly as the
// source does; a slot that is empty in the source stays empty.
void CProgressiveDisplayObjectSet::CopyPagesFrom(const CProgressiveDisplayObjectSet& other) {
    kind_ = other.kind_;
    for (int i = 0; i < 2; ++i) {
        // Holders are cloned, never shared: a holder points back at exactly one set.
        holder_[i] = other.holder_[i] ? other.holder_[i]->Clone(true) : nullptr;
        AdoptHolder(i);
        HolderChanged(i);
        // The maps are copied but the child objects are shared, so a nested set reached through
        // the copy is the same node as in the source.
        children_[i] = other.children_[i];
    }
    foreHolder_ = other.foreHolder_;
    backHolder_ = other.backHolder_;
    foreChildren_ = other.foreChildren_;
    backChildren_ = other.backChildren_;
}

// Normal passes show only the fore page; the back page is shown only through UpdateBack and
// DrawBack.
void CProgressiveDisplayObjectSet::Update(const CMatrix2D& parent, float parentAlpha) {
    Fore().Update(parent, parentAlpha);
}

void CProgressiveDisplayObjectSet::Draw(const CMatrix2D& parent, float parentAlpha) {
    Fore().Draw(parent, parentAlpha);
}

// The fore page is always written. The back page is written only when it is a separate object,
// since a shared holder is already written by the fore write.
#define VORDANE_SET_BOTH_PAGES(Setter)                                                                       \
    Fore().Setter(value);                                                                                    \
    if (IDisplayObject* back = SeparateBack()) {                                                             \
        back->Setter(value);                                                                                 \
    }

void CProgressiveDisplayObjectSet::SetLeft(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetLeft)
}
void CProgressiveDisplayObjectSet::SetTop(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetTop)
}
void CProgressiveDisplayObjectSet::SetAlpha(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetAlpha)
}
void CProgressiveDisplayObjectSet::SetAnchorX(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetAnchorX)
}
void CProgressiveDisplayObjectSet::SetAnchorY(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetAnchorY)
}
void CProgressiveDisplayObjectSet::SetXScale(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetXScale)
}
void CProgressiveDisplayObjectSet::SetYScale(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetYScale)
}
void CProgressiveDisplayObjectSet::SetRotate(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetRotate)
}
void CProgressiveDisplayObjectSet::SetReverseX(bool value) {
    VORDANE_SET_BOTH_PAGES(SetReverseX)
}
void CProgressiveDisplayObjectSet::SetReverseY(bool value) {
    VORDANE_SET_BOTH_PAGES(SetReverseY)
}
void CProgressiveDisplayObjectSet::SetClip(const CRect& value) {
    VORDANE_SET_BOTH_PAGES(SetClip)
}
void CProgressiveDisplayObjectSet::SetLayerMode(int32_t value) {
    VORDANE_SET_BOTH_PAGES(SetLayerMode)
}
void CProgressiveDisplayObjectSet::SetVisible(bool value) {
    VORDANE_SET_BOTH_PAGES(SetVisible)
}

#undef VORDANE_SET_BOTH_PAGES

// The flag is saved and restored rather than cleared, so a nested call leaves an outer back pass
// still in back mode. Only a container holder reads it, through UpdateChildren.
void CProgressiveDisplayObjectSet::UpdateBack(const CMatrix2D& parent, float parentAlpha) {
    const bool previous = drawingBack_;
    drawingBack_ = true;
    holder_[backHolder_]->Update(parent, parentAlpha);
    drawingBack_ = previous;
}

void CProgressiveDisplayObjectSet::DrawBack(const CMatrix2D& parent, float parentAlpha) {
    const bool previous = drawingBack_;
    drawingBack_ = true;
    holder_[backHolder_]->Draw(parent, parentAlpha);
    drawingBack_ = previous;
}

// In back mode each nested set is entered through UpdateBack so the whole subtree shows its back
// pages; other children have one page and update normally.
void CProgressiveDisplayObjectSet::UpdateChildren(const CMatrix2D& world, float alpha) {
    if (drawingBack_) {
        for (const auto& [name, child] : children_[backChildren_]) {
            if (auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(child.get())) {
                set->UpdateBack(world, alpha);
            } else {
                child->Update(world, alpha);
            }
        }
        return;
    }
    // Fore mode calls the plain Update, which shows the fore page of any nested set.
    for (const auto& [name, child] : children_[foreChildren_]) {
        child->Update(world, alpha);
    }
}

void CProgressiveDisplayObjectSet::DrawChildren(const CMatrix2D& world, float alpha) {
    if (drawingBack_) {
        for (const auto& [name, child] : children_[backChildren_]) {
            if (auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(child.get())) {
                set->DrawBack(world, alpha);
            } else {
                child->Draw(world, alpha);
            }
        }
        return;
    }
    for (const auto& [name, child] : children_[foreChildren_]) {
        child->Draw(world, alpha);
    }
}

// The count is the number of dots plus one: "a.b.c" gives 3, "" gives 1 and "a..b" gives 3, since
// empty components count.
size_t CProgressiveDisplayObjectSet::CountPathComponents(const std::string& path) {
    size_t count = 1;
    for (char c : path) {
        count += c == '.' ? 1 : 0;
    }
    return count;
}

bool CProgressiveDisplayObjectSet::FindChild(const std::string& path,
                                             std::shared_ptr<IDisplayObject>& out) const {
    // Deep paths are refused before any walking, which bounds the loop to kMaxPathComponents
    // steps.
    if (CountPathComponents(path) > kMaxPathComponents) {
        return true;
    }
    const CProgressiveDisplayObjectSet* node = this;
    size_t start = 0;
    for (;;) {
        const size_t dot = path.find('.', start);
        // For "a.b", the first step takes "a" from this node's back map, which must be a container
        // set, and the second takes "b" from that set's back map.
        const std::string head =
            path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        const ChildMap& children = node->GetBackChildren();
        auto it = children.find(head);
        if (it == children.end()) {
            return true;
        }
        if (dot == std::string::npos) {
            out = it->second;
            return false;
        }
        auto* set = dynamic_cast<const CProgressiveDisplayObjectSet*>(it->second.get());
        if (!set || set->GetKind() != kKindContainer) {
            return true;
        }
        node = set;
        start = dot + 1;
    }
}

std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::GetChild(const std::string& path) const {
    std::shared_ptr<IDisplayObject> found;
    if (FindChild(path, found)) {
        return nullptr;
    }
    return found;
}

// When the pages share a holder, the fore holder is cloned with its values into the other slot.
// For example, with fore 0 the back becomes slot 1. Later calls return that private holder as it
// is.
std::shared_ptr<IDisplayObject> CProgressiveDisplayObjectSet::EditBack() {
    if (foreHolder_ == backHolder_) {
        const int32_t back = 1 - foreHolder_;
        holder_[back] = holder_[foreHolder_]->Clone(true);
        backHolder_ = back;
        AdoptHolder(back);
        HolderChanged(back);
    }
    return holder_[backHolder_];
}

// The copy shares the child objects; only the map itself is private, so inserting or erasing on
// the back page leaves the fore map untouched.
void CProgressiveDisplayObjectSet::CopyChildrenOnWrite() {
    if (foreChildren_ == backChildren_) {
        const int32_t back = 1 - foreChildren_;
        children_[back] = children_[foreChildren_];
        backChildren_ = back;
    }
}

void CProgressiveDisplayObjectSet::SetChild(const std::string& path, std::shared_ptr<IDisplayObject> object) {
    if (CountPathComponents(path) > kMaxPathComponents) {
        return;
    }
    const size_t dot = path.find('.');
    // A single-component path is edited in this node's back map, split from the fore map first.
    if (dot == std::string::npos) {
        CopyChildrenOnWrite();
        if (!object) {
            children_[backChildren_].erase(path);
        } else {
            children_[backChildren_][path] = std::move(object);
        }
        return;
    }
    const std::string head = path.substr(0, dot);
    std::shared_ptr<IDisplayObject> child;
    auto it = children_[backChildren_].find(head);
    if (it == children_[backChildren_].end()) {
        // Removing below a missing container has nothing to remove, so no container is created.
        if (!object) {
            return;
        }
        // The new container goes into the back map only; the fore page sees it after Commit. Its
        // own two pages start shared.
        child = NewContainer();
        CopyChildrenOnWrite();
        children_[backChildren_][head] = child;
    } else {
        // An existing nested set is the same object the fore map holds, so the recursive call
        // edits that set's own back page.
        child = it->second;
    }
    auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(child.get());
    if (!set || set->GetKind() != kKindContainer) {
        return;
    }
    set->SetChild(path.substr(dot + 1), std::move(object));
}

bool CProgressiveDisplayObjectSet::ReplaceForeChild(const std::string& path, const IDisplayObject* expected,
                                                    std::shared_ptr<IDisplayObject> object) {
    if (CountPathComponents(path) > kMaxPathComponents) {
        return false;
    }
    const size_t dot = path.find('.');
    const ChildMap& fore = children_[foreChildren_];
    // Each step reads the fore map, so a container present only on the back page is not found.
    auto it = fore.find(dot == std::string::npos ? path : path.substr(0, dot));
    if (dot != std::string::npos) {
        auto* set =
            it == fore.end() ? nullptr : dynamic_cast<CProgressiveDisplayObjectSet*>(it->second.get());
        if (!set || set->GetKind() != kKindContainer) {
            return false;
        }
        return set->ReplaceForeChild(path.substr(dot + 1), expected, std::move(object));
    }
    const IDisplayObject* current = it == fore.end() ? nullptr : it->second.get();
    // Identity is compared by pointer. A null expected requires the name to be free, and replacing
    // nothing with nothing is refused so no false change is reported.
    if (current != expected || (!current && !object)) {
        return false;
    }
    // Splitting before the write keeps the back map as it was. A later Commit therefore shows the
    // back page's entry, not this replacement.
    CopyChildrenOnWrite(); // the back page keeps its own map
    if (object) {
        children_[foreChildren_][path] = std::move(object);
    } else {
        children_[foreChildren_].erase(path);
    }
    // MarkScreenChanged is called because the shown page changed outside a Commit.
    MarkScreenChanged();
    return true;
}

void CProgressiveDisplayObjectSet::Commit() {
    // Nested sets are committed first, but only those in the back map; a set present only in the
    // old fore map is dropped uncommitted.
    for (const auto& [name, child] : children_[backChildren_]) {
        if (auto* set = dynamic_cast<CProgressiveDisplayObjectSet*>(child.get())) {
            set->Commit();
        }
    }
    // What the old fore page held is dropped only after the indices are consistent again, so destructors
    // that run (tweens stopped, images released) see a settled node.
    std::shared_ptr<IDisplayObject> oldHolder;
    ChildMap oldChildren;
    // For example, with fore 0 and back 1, slot 0 is emptied and both indices become 1, so the
    // next EditBack clones into slot 0.
    const int32_t oldFore = foreHolder_;
    if (foreHolder_ != backHolder_) {
        oldHolder = std::move(holder_[foreHolder_]);
        holder_[foreHolder_].reset();
    }
    if (foreChildren_ != backChildren_) {
        oldChildren.swap(children_[foreChildren_]);
    }
    if (foreHolder_ != backHolder_ || foreChildren_ != backChildren_) {
        MarkScreenChanged(); // the fore page now shows other properties or other children
    }
    foreHolder_ = backHolder_;
    foreChildren_ = backChildren_;
    if (oldHolder) {
        // The old fore slot is now empty, so a derived cache for that slot must follow.
        HolderChanged(oldFore);
    }
}

// CProgressiveLayerSet

CProgressiveLayerSet::CProgressiveLayerSet(std::shared_ptr<ILayer> layer) {
    SetInitialHolder(kKindLayer, std::move(layer));
}

// Each slot gets its own cast; an empty slot or a non-layer kind gives null.
void CProgressiveLayerSet::HolderChanged(int index) {
    layer_[index] = GetKind() == kKindLayer ? std::dynamic_pointer_cast<ILayer>(Holder(index)) : nullptr;
}

// Containers created by SetChild below a layer set are layer sets too.
std::shared_ptr<CProgressiveDisplayObjectSet> CProgressiveLayerSet::NewContainer() const {
    return std::make_shared<CProgressiveLayerSet>();
}

std::shared_ptr<ILayer> CProgressiveLayerSet::GetForeLayer() const {
    return GetKind() == kKindLayer ? layer_[ForeHolderIndex()] : nullptr;
}

std::shared_ptr<ILayer> CProgressiveLayerSet::GetBackLayer() const {
    return GetKind() == kKindLayer ? layer_[BackHolderIndex()] : nullptr;
}

// The fore layer is applied first, then the back layer only when it is a different object, so a
// shared page gets one call. Non-layer kinds get none.
template <class F> void CProgressiveLayerSet::ForEachPageLayer(F&& f) {
    if (GetKind() != kKindLayer) {
        return;
    }
    ILayer* fore = layer_[ForeHolderIndex()].get();
    ILayer* back = layer_[BackHolderIndex()].get();
    if (fore) {
        f(*fore);
    }
    if (back && back != fore) {
        f(*back);
    }
}

// Getters read only the fore layer and return the given empty value when there is none.
#define VORDANE_LAYER_GET(Type, Getter, Empty)                                                               \
    Type CProgressiveLayerSet::Getter() const {                                                              \
        std::shared_ptr<ILayer> layer = GetForeLayer();                                                      \
        return layer ? layer->Getter() : Empty;                                                              \
    }

VORDANE_LAYER_GET(std::shared_ptr<ISurface>, GetSurface, nullptr)
VORDANE_LAYER_GET(std::shared_ptr<ISurface>, GetMask, nullptr)
VORDANE_LAYER_GET(CImageRef, GetSurfaceRef, CImageRef())
VORDANE_LAYER_GET(CImageRef, GetMaskRef, CImageRef())
VORDANE_LAYER_GET(int32_t, GetClickableThreshold, 0)
VORDANE_LAYER_GET(bool, GetDraggable, false)
VORDANE_LAYER_GET(ILayer::Handler, GetOnClick, nullptr)
VORDANE_LAYER_GET(ILayer::Handler, GetOnRollOver, nullptr)
VORDANE_LAYER_GET(ILayer::Handler, GetOnRollOut, nullptr)
VORDANE_LAYER_GET(ILayer::Handler, GetOnDragIn, nullptr)
VORDANE_LAYER_GET(ILayer::Handler, GetOnDrag, nullptr)
VORDANE_LAYER_GET(ILayer::Handler, GetOnDragOut, nullptr)

#undef VORDANE_LAYER_GET

void CProgressiveLayerSet::SetSurface(CImageRef image) {
    // Writing both pages makes the image show now and stay after a Commit.
    ForEachPageLayer([&](ILayer& layer) { layer.SetSurface(image); });
}
void CProgressiveLayerSet::SetMask(CImageRef mask) {
    ForEachPageLayer([&](ILayer& layer) { layer.SetMask(mask); });
}
void CProgressiveLayerSet::SetClickableThreshold(int32_t threshold) {
    ForEachPageLayer([&](ILayer& layer) { layer.SetClickableThreshold(threshold); });
}
void CProgressiveLayerSet::SetDraggable(bool draggable) {
    ForEachPageLayer([&](ILayer& layer) { layer.SetDraggable(draggable); });
}

// Handlers are set or cleared on both page layers, like the other layer setters.
#define VORDANE_LAYER_HANDLER(Name)                                                                          \
    void CProgressiveLayerSet::SetOn##Name(Handler handler) {                                                \
        ForEachPageLayer([&](ILayer& layer) { layer.SetOn##Name(handler); });                                \
    }                                                                                                        \
    void CProgressiveLayerSet::ClearOn##Name() {                                                             \
        ForEachPageLayer([](ILayer& layer) { layer.ClearOn##Name(); });                                      \
    }

VORDANE_LAYER_HANDLER(Click)
VORDANE_LAYER_HANDLER(RollOver)
VORDANE_LAYER_HANDLER(RollOut)
VORDANE_LAYER_HANDLER(DragIn)
VORDANE_LAYER_HANDLER(Drag)
VORDANE_LAYER_HANDLER(DragOut)

#undef VORDANE_LAYER_HANDLER

} // namespace vordane
