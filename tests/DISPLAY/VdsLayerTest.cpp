/*
 * Tests CVdsLayer, a tree node with a fore page and a back page. Edits and SetChild land on the
 * back page and appear on the fore page after Commit. A randomized test drives the implementation
 * and a TreeModel in step, where the model keeps two deep-copied pages per node. After every edit
 * it compares every node reachable through either page. Other tests cover dotted paths, numeric
 * sibling order and draw order, setters reaching both pages, Clone, object nodes, the path-depth
 * limit, subtree collection and tweens registered on nodes; each opens a ScopedContext first.
 */
#include "DISPLAY/VdsLayer.h"

#include "../APPLICATION/FakeInputDevices.h"
#include "APPLICATION/EngineContext.h"
#include "DISPLAY/AnimationLayer.h"
#include "DISPLAY/Tween.h"
#include "LayerSceneFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vordane {
namespace {

using test::CSoftwareLayerScene;
using test::MakeSurface;

// An object-kind node wrapping a fresh CDisplayObject, used as a leaf.
std::shared_ptr<CVdsLayer> Leaf() {
    return std::make_shared<CVdsLayer>(std::shared_ptr<IDisplayObject>(std::make_shared<CDisplayObject>()));
}

// Child names in map order, which is the order CChildNameLess gives.
std::vector<std::string> Names(const CProgressiveDisplayObjectSet::ChildMap& map) {
    std::vector<std::string> names;
    for (const auto& [name, child] : map) {
        names.push_back(name);
    }
    return names;
}

// --- A model of the two pages: every node has two deep-copied pages (no sharing at all). ---

struct ModelProps {
    int32_t left = 0;
    // 255 is the alpha a fresh node reports, so a fresh ModelNode matches a fresh CVdsLayer.
    int32_t alpha = 255;
    bool operator==(const ModelProps&) const = default;
};

// Children map names to model ids, which index TreeModel::nodes_, and use the same ordering as the
// implementation.
struct ModelNode {
    bool container = true;
    ModelProps fore, back;
    std::map<std::string, int, CChildNameLess> foreChildren, backChildren;
};

// nodes_ and impl_ are parallel vectors indexed by model id; id 0 is the root passed to the
// constructor.
class TreeModel {
public:
    explicit TreeModel(std::shared_ptr<CVdsLayer> root) {
        nodes_.push_back(ModelNode{});
        impl_.push_back(std::move(root));
    }

    // Splits on every dot and keeps empty parts: "a.b" gives {"a", "b"}, "a." gives {"a", ""} and
    // "" gives {""}.
    static std::vector<std::string> Split(const std::string& path) {
        std::vector<std::string> parts;
        size_t start = 0;
        for (;;) {
            size_t dot = path.find('.', start);
            parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
            if (dot == std::string::npos) {
                return parts;
            }
            start = dot + 1;
        }
    }

    // The model's SetChild on the back pages; `object` is -1 for removal. Containers made on the way are
    // bound to the implementation's nodes at the same place afterwards.
    void SetChild(const std::string& path, int object) {
        std::vector<std::string> parts = Split(path);
        int node = 0;
        std::vector<std::pair<int, std::string>> created;
        // Walks every part except the last, creating missing containers when inserting.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            auto& children = nodes_[node].backChildren;
            auto it = children.find(parts[i]);
            if (it == children.end()) {
                // A removal through a missing container returns before creating anything, as the
                // implementation does for "none.x".
                if (object < 0) {
                    return;
                }
                nodes_.push_back(ModelNode{});
                // The implementation's node for this container is unknown until BindCreated looks
                // it up by path.
                impl_.push_back(nullptr);
                int id = static_cast<int>(nodes_.size()) - 1;
                nodes_[node].backChildren[parts[i]] = id;
                created.push_back({id, JoinUpTo(parts, i)});
                node = id;
                continue;
            }
            // A non-container in the way makes the whole call a no-op. This branch is only reached
            // before any container is created, so nothing is left half-built.
            if (!nodes_[it->second].container) {
                return;
            }
            node = it->second;
        }
        if (object < 0) {
            nodes_[node].backChildren.erase(parts.back());
        } else {
            nodes_[node].backChildren[parts.back()] = object;
        }
        // Replaces, not appends, so BindCreated must follow each inserting SetChild.
        pendingBindings_ = created;
    }

    // Joins parts[0] through parts[last] with dots, e.g. {"a","b","c"} with last 1 gives "a.b".
    static std::string JoinUpTo(const std::vector<std::string>& parts, size_t last) {
        std::string id;
        for (size_t i = 0; i <= last; ++i) {
            id += (i ? "." : "") + parts[i];
        }
        return id;
    }

    // Binds each container created by the last SetChild to the node the implementation created at
    // the same dotted path.
    void BindCreated(CVdsLayer& root) {
        for (auto& [id, path] : pendingBindings_) {
            impl_[id] = root.GetNode(path);
        }
        pendingBindings_.clear();
    }

    // Registers a node before it is inserted and returns its id, so SetChild can then place it.
    int Add(bool container, std::shared_ptr<CVdsLayer> impl) {
        ModelNode node;
        node.container = container;
        nodes_.push_back(node);
        impl_.push_back(std::move(impl));
        return static_cast<int>(nodes_.size()) - 1;
    }

    // The model node at a path of back pages, or -1.
    int Find(const std::string& path) const {
        int node = 0;
        for (const std::string& part : Split(path)) {
            if (!nodes_[node].container) {
                return -1;
            }
            auto it = nodes_[node].backChildren.find(part);
            if (it == nodes_[node].backChildren.end()) {
                return -1;
            }
            node = it->second;
        }
        return node;
    }

    // Copies back to fore for every node reachable through back pages, children first. A node
    // removed from every back page keeps its pages unchanged.
    void Commit(int node) {
        for (auto& [name, child] : nodes_[node].backChildren) {
            Commit(child);
        }
        nodes_[node].fore = nodes_[node].back;
        nodes_[node].foreChildren = nodes_[node].backChildren;
    }

    ModelNode& Node(int id) { return nodes_[id]; }

    // Compares every node reachable through either page with the implementation.
    void Check(int id, const std::string& where) {
        const ModelNode& m = nodes_[id];
        const CVdsLayer& impl = *impl_[id];
        ASSERT_EQ(impl.GetLeft(), m.fore.left) << where;
        ASSERT_EQ(impl.GetAlpha(), m.fore.alpha) << where;
        ASSERT_EQ(impl.GetBackHolder()->GetLeft(), m.back.left) << where;
        ASSERT_EQ(impl.GetBackHolder()->GetAlpha(), m.back.alpha) << where;
        ASSERT_EQ(impl.GetKind() == CProgressiveDisplayObjectSet::kKindContainer, m.container) << where;
        CheckMap(impl.GetForeChildren(), m.foreChildren, where + " fore");
        CheckMap(impl.GetBackChildren(), m.backChildren, where + " back");
    }

    void CheckMap(const CProgressiveDisplayObjectSet::ChildMap& impl,
                  const std::map<std::string, int, CChildNameLess>& model, const std::string& where) {
        ASSERT_EQ(impl.size(), model.size()) << where;
        auto it = impl.begin();
        for (const auto& [name, id] : model) {
            // Names must be equivalent under CompareChildNames, not just equal strings.
            ASSERT_FALSE(CompareChildNames(it->first, name) || CompareChildNames(name, it->first)) << where;
            // The same child object must sit at that name, not a copy.
            ASSERT_EQ(it->second.get(), impl_[id].get()) << where << "." << name;
            Check(id, where + "." + name);
            ++it;
        }
    }

private:
    std::vector<ModelNode> nodes_;
    std::vector<std::shared_ptr<CVdsLayer>> impl_;
    std::vector<std::pair<int, std::string>> pendingBindings_;
};

// 12 seeds of 250 steps each, on paths of one to three parts. Op 0–1 inserts a leaf, 2 a
// container, 3 removes, 4–5 edit a back page, 6 sets alpha, 7 edits the root's back page, and 8–9
// commit. The names "1", "01" and "10" exercise the numeric ordering.
TEST(VdsLayerModelTest, RandomEditsMatchTwoDeepCopiedPages) {
    const char* names[] = {"1", "2", "10", "a", "01", "b"};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        ScopedContext context;
        auto root = std::make_shared<CVdsLayer>();
        TreeModel model(root);
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        for (int step = 0; step < 250; ++step) {
            std::string path = names[pick(6)];
            for (int depth = pick(3); depth > 0; --depth) {
                path += std::string(".") + names[pick(6)];
            }
            const int op = pick(10);
            const std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step) +
                                      " op " + std::to_string(op) + " " + path;
            if (op <= 2) { // insert a leaf or a container
                const bool container = op == 2;
                auto node = container ? std::make_shared<CVdsLayer>() : Leaf();
                int id = model.Add(container, node);
                root->SetChild(path, node);
                // The model follows the implementation so BindCreated can find the containers it
                // just created.
                model.SetChild(path, id);
                model.BindCreated(*root);
            } else if (op == 3) { // remove
                root->SetChild(path, nullptr);
                model.SetChild(path, -1);
            } else if (op <= 5) { // edit the back page
                int id = model.Find(path);
                auto node = root->GetNode(path);
                // The model and the implementation must agree on whether the path names a node.
                ASSERT_EQ(id >= 0, node != nullptr) << where;
                if (node) {
                    const int32_t left = pick(1000);
                    node->EditBack()->SetLeft(left);
                    model.Node(id).back.left = left;
                }
            } else if (op == 6) { // a setter through the node's interface reaches both pages
                int id = model.Find(path);
                if (auto node = root->GetNode(path)) {
                    const int32_t alpha = pick(256);
                    // SetAlpha on the node itself changes both pages, so the model updates fore
                    // and back.
                    node->SetAlpha(alpha);
                    model.Node(id).fore.alpha = alpha;
                    model.Node(id).back.alpha = alpha;
                }
            } else if (op == 7) { // the root's own back page
                const int32_t left = pick(1000);
                root->ApplyProperties({{"left", std::to_string(left)}});
                model.Node(0).back.left = left;
            } else { // flip
                root->Commit();
                model.Commit(0);
            }
            model.Check(0, where);
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
    }
}

// The intermediate "a" is created as a container on the back page only; the fore page stays empty
// until Commit.
TEST(VdsLayerTest, DottedPathCreatesContainersOnTheBackPage) {
    ScopedContext context;
    CVdsLayer root;
    auto leaf = Leaf();
    root.SetChild("a.b", leaf);
    auto a = root.GetNode("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetKind(), CProgressiveDisplayObjectSet::kKindContainer);
    EXPECT_EQ(root.GetChild("a.b"), leaf);
    EXPECT_TRUE(root.GetForeChildren().empty());
    root.Commit();
    EXPECT_EQ(Names(root.GetForeChildren()), std::vector<std::string>{"a"});
    EXPECT_EQ(Names(a->GetForeChildren()), std::vector<std::string>{"b"});
}

// "img" is a layer node, not a container, so "img.x" is not stored and "img" keeps no back
// children. As the expectations show, FindChild returns true for a path that names nothing and
// false for one that does.
TEST(VdsLayerTest, PathThroughANodeThatIsNoContainerDoesNothing) {
    ScopedContext context;
    CSoftwareLayerScene scene(4, 4);
    CVdsLayer& root = scene.Root();
    root.SetChild("img", std::make_shared<CVdsLayer>(scene.LayerFactory().CreateLayer()));
    root.SetChild("img.x", Leaf());
    EXPECT_EQ(root.GetChild("img.x"), nullptr);
    std::shared_ptr<IDisplayObject> found;
    EXPECT_TRUE(root.FindChild("img.x", found));
    EXPECT_FALSE(root.FindChild("img", found));
    EXPECT_EQ(root.GetNode("img")->GetBackChildren().size(), 0u);
    // Removing below a missing head creates nothing.
    root.SetChild("none.x", nullptr);
    EXPECT_EQ(root.GetChild("none"), nullptr);
}

// Inserted as "10", "2", "1", then ordered numerically. Each layer is one pixel at (0,0), so the
// last drawn wins: blue from "10", then green from "2" once "10" is removed.
TEST(VdsLayerTest, SiblingsAreOrderedNumericallyAndDrawnInThatOrder) {
    ScopedContext context;
    CSoftwareLayerScene scene(4, 4);
    const std::pair<const char*, uint32_t> layers[] = {{"10", 0x0000FF}, {"2", 0x00FF00}, {"1", 0xFF0000}};
    for (const auto& [name, colour] : layers) {
        auto layer = scene.LayerFactory().CreateLayer();
        layer->SetSurface(MakeSurface(1, 1, kFormatRgb, [colour](int32_t, int32_t) { return colour; }));
        scene.Root().SetChild(name, std::make_shared<CVdsLayer>(layer));
    }
    scene.Root().Commit();
    EXPECT_EQ(Names(scene.Root().GetForeChildren()), (std::vector<std::string>{"1", "2", "10"}));
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0xFF0000FFu); // "10" is drawn last, on top
    scene.Root().SetChild("10", nullptr);
    scene.Root().Commit();
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0xFF00FF00u);
}

// Before Commit only the back page draws the layer. ApplyProperties on a committed node splits it:
// the back layer becomes a separate copy at left 3 while the fore one stays at 0. Commit makes
// both pages share one holder again.
TEST(VdsLayerTest, BackPageEditsShowOnlyAfterCommit) {
    ScopedContext context;
    CSoftwareLayerScene scene(8, 8);
    auto layer = scene.LayerFactory().CreateLayer();
    layer->SetSurface(MakeSurface(1, 1, kFormatRgb, [](int32_t, int32_t) { return 0xABCDEFu; }));
    auto node = std::make_shared<CVdsLayer>(layer);
    scene.Root().SetChild("a", node);
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0u);
    scene.DrawBack();
    EXPECT_EQ(scene.Pixel(0, 0), 0xFFABCDEFu);
    scene.Root().Commit();
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0xFFABCDEFu);

    node->ApplyProperties({{"left", "3"}});
    EXPECT_FALSE(node->SharesHolder());
    EXPECT_EQ(node->GetLeft(), 0);
    EXPECT_EQ(node->GetBackLayer()->GetLeft(), 3);
    EXPECT_NE(node->GetBackLayer(), node->GetForeLayer());
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(0, 0), 0xFFABCDEFu);
    scene.DrawBack();
    EXPECT_EQ(scene.Pixel(0, 0), 0u);
    EXPECT_EQ(scene.Pixel(3, 0), 0xFFABCDEFu);
    scene.Root().Commit();
    EXPECT_TRUE(node->SharesHolder());
    EXPECT_EQ(node->GetLeft(), 3);
    scene.DrawFore();
    EXPECT_EQ(scene.Pixel(3, 0), 0xFFABCDEFu);
}

// EditBack first gives the node a separate back layer, so the setters must write to both layers.
// Calling each layer's click handler counts 2.
TEST(VdsLayerTest, LayerSettersReachBothPages) {
    ScopedContext context;
    CSoftwareLayerScene scene(4, 4);
    auto node = std::make_shared<CVdsLayer>(scene.LayerFactory().CreateLayer());
    node->EditBack();
    node->SetClickableThreshold(12);
    node->SetDraggable(true);
    node->SetTop(5);
    int clicks = 0;
    node->SetOnClick([&clicks] { ++clicks; });
    for (const auto& layer : {node->GetForeLayer(), node->GetBackLayer()}) {
        EXPECT_EQ(layer->GetClickableThreshold(), 12);
        EXPECT_TRUE(layer->GetDraggable());
        EXPECT_EQ(layer->GetTop(), 5);
        layer->GetOnClick()();
    }
    EXPECT_EQ(clicks, 2);
    node->ClearOnClick();
    EXPECT_FALSE(node->GetOnClick());
    EXPECT_FALSE(node->GetBackLayer()->GetOnClick());
    // A container ignores layer operations and answers empty values.
    CVdsLayer container;
    container.SetClickableThreshold(3);
    EXPECT_EQ(container.GetClickableThreshold(), 0);
    EXPECT_EQ(container.GetSurface(), nullptr);
}

// Clone(true) gets its own holder but shares the child node "x". After the source is destroyed the
// clone still draws, with the child shifted by the clone's left of 1 to pixel (1,0). Clone(false)
// copies neither children nor left.
TEST(VdsLayerTest, CloneNeverSharesAHolderWithItsSource) {
    ScopedContext context;
    CSoftwareLayerScene scene(4, 4);
    auto source = std::make_shared<CVdsLayer>();
    auto layer = scene.LayerFactory().CreateLayer();
    layer->SetSurface(MakeSurface(1, 1, kFormatRgb, [](int32_t, int32_t) { return 0x010203u; }));
    source->SetChild("x", std::make_shared<CVdsLayer>(layer));
    source->EditBack()->SetLeft(1);
    source->Commit();
    auto clone = std::dynamic_pointer_cast<CVdsLayer>(source->Clone(true));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->GetForeHolder(), source->GetForeHolder());
    EXPECT_EQ(clone->GetLeft(), 1);
    EXPECT_EQ(clone->GetForeChildren().at("x"), source->GetForeChildren().at("x"));
    source.reset(); // the clone's holder must not call back into the destroyed source
    scene.Renderer().Clear();
    clone->Update(CMatrix2D(), 255.0f);
    clone->Draw(CMatrix2D(), 255.0f);
    EXPECT_EQ(scene.Pixel(1, 0), 0xFF010203u);
    auto empty = std::dynamic_pointer_cast<CVdsLayer>(clone->Clone(false));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->GetForeChildren().empty());
    EXPECT_EQ(empty->GetLeft(), 0);
}

// For an object node the wrapped object is the fore holder itself, so SetLeft reaches it. EditBack
// returns a separate object for the back page.
TEST(VdsLayerTest, ObjectNodeWrapsTheObjectAsItsHolder) {
    ScopedContext context;
    auto object = std::make_shared<CDisplayObject>();
    CVdsLayer node{std::shared_ptr<IDisplayObject>(object)};
    EXPECT_EQ(node.GetKind(), CProgressiveDisplayObjectSet::kKindObject);
    EXPECT_EQ(node.GetForeHolder(), object);
    node.SetLeft(7);
    EXPECT_EQ(object->GetLeft(), 7);
    EXPECT_EQ(node.GetForeLayer(), nullptr);
    node.SetChild("x", Leaf()); // an object node has no children to draw, but the call is harmless
    EXPECT_NE(node.EditBack(), object);
}

// A path of exactly kMaxPathComponents parts is stored; one more part is refused. A 10001-part
// path creates not even its first container, and Commit must still run afterwards.
TEST(VdsLayerTest, PathsDeeperThanTheLimitAreRefused) {
    ScopedContext context;
    CVdsLayer root;
    std::string deep = "n";
    for (int i = 1; i < CProgressiveDisplayObjectSet::kMaxPathComponents; ++i) {
        deep += ".n";
    }
    root.SetChild(deep, Leaf());
    EXPECT_NE(root.GetChild(deep), nullptr);
    root.SetChild(deep + ".n", Leaf());
    EXPECT_EQ(root.GetChild(deep + ".n"), nullptr);
    std::string huge = "m";
    for (int i = 0; i < 10000; ++i) {
        huge += ".m";
    }
    root.SetChild(huge, Leaf());
    EXPECT_EQ(root.GetChild("m"), nullptr);
    root.Commit();
}

// Ids are full dotted paths in map order. The third argument prefixes the collected ids, so
// collecting "c" from "a" with prefix "a" yields "a.c" and its descendant "a.c.d". From the root,
// "c.d" names nothing and collects nothing. FindLayer returns false for an existing path and true
// for a missing one.
TEST(VdsLayerTest, CollectSubtreeNamesEveryDescendant) {
    ScopedContext context;
    CVdsLayer root;
    root.SetChild("a.b", Leaf());
    root.SetChild("a.c.d", Leaf());
    root.SetChild("e", Leaf());
    CVdsLayer::NodeMap all;
    root.CollectSubtree("", all);
    std::vector<std::string> ids;
    for (const auto& [id, node] : all) {
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "a.b", "a.c", "a.c.d", "e"}));
    CVdsLayer::NodeMap some;
    root.CollectSubtree("c.d", some, "a");
    EXPECT_EQ(some.size(), 0u);
    root.GetNode("a")->CollectSubtree("c", some, "a");
    EXPECT_EQ(some.size(), 2u);
    EXPECT_EQ(some.count("a.c.d"), 1u);
    std::shared_ptr<ILayer> layer;
    EXPECT_FALSE(root.FindLayer("a.b", layer));
    EXPECT_TRUE(root.FindLayer("zz", layer));
}

// A tween of a node property through the registry, with counters for its actions.
struct TweenProbe {
    int completed = 0;
    int stopped = 0;
};

// Tweens the node's left from 0 to 100 over 1000 ms through a weak pointer, registers it, and
// records the key on the node. extra runs after the completion is counted.
CTweenRegistry::Key StartTween(const std::shared_ptr<CVdsLayer>& node, TweenProbe& probe,
                               std::function<void()> extra = nullptr) {
    auto tween = std::make_unique<TTween<int32_t>>(
        WeakSetter<int32_t>(std::weak_ptr<IDisplayObject>(node), &IDisplayObject::SetLeft), 0, 100, 1000);
    tween->SetCompletionAction([&probe, extra] {
        ++probe.completed;
        if (extra) {
            extra();
        }
    });
    tween->SetStopAction([&probe] { ++probe.stopped; });
    CTweenRegistry::Key key = EngineContext::Instance().TweenRegistry().Register(std::move(tween));
    node->AddTween(key);
    return key;
}

// Releasing the last reference destroys the node, which stops its tweens: the stop action runs
// once and no completion runs.
TEST(VdsLayerTest, DestroyingANodeStopsItsTweens) {
    ScopedContext context;
    CTweenRegistry& registry = context.Context().TweenRegistry();
    TweenProbe probe;
    auto node = std::make_shared<CVdsLayer>();
    CTweenRegistry::Key key = StartTween(node, probe);
    EXPECT_TRUE(registry.IsRunning(key));
    node.reset();
    EXPECT_FALSE(registry.IsRunning(key));
    EXPECT_EQ(probe.stopped, 1);
    EXPECT_EQ(probe.completed, 0);
}

// The first completion removes "x" from both pages, dropping the root's references mid-call. The
// local shared_ptr keeps the node alive until every tween completes. Once it is released the node
// is freed, so registered tweens hold no strong reference to it.
TEST(VdsLayerTest, CompletionThatDeletesItsOwnNodeIsSafe) {
    ScopedContext context;
    CTweenRegistry& registry = context.Context().TweenRegistry();
    CVdsLayer root;
    root.SetChild("x", std::make_shared<CVdsLayer>());
    root.Commit();
    TweenProbe first, second;
    std::shared_ptr<CVdsLayer> node = root.GetNode("x");
    StartTween(node, first, [&root] {
        root.SetChild("x", nullptr);
        root.Commit();
    });
    CTweenRegistry::Key other = StartTween(node, second);
    std::weak_ptr<CVdsLayer> watch = node;
    node->CompleteTweens(); // the caller holds the node across the call
    EXPECT_EQ(first.completed, 1);
    EXPECT_EQ(second.completed, 1);
    EXPECT_FALSE(registry.IsRunning(other));
    EXPECT_EQ(node->GetLeft(), 100);
    node.reset();
    EXPECT_TRUE(watch.expired());
}

// IsBackChanged stays false while no running tween targets a node on the back page. It is also
// false while the root's back page is hidden, and again after the tween is stopped.
TEST(VdsLayerTest, BackChangeCountsRunningTweensOnly) {
    ScopedContext context;
    CVdsLayer root;
    // Gives the registry a fixed clock at 5000 ms.
    context.Context().SetTimer(std::make_unique<test::FakeTimer>(5000));
    // Kept: an animation on the back page changes every frame, but without a tween it reports nothing.
    auto frames = std::make_shared<CAnimationLayer>();
    frames->Init(std::make_shared<CDisplayObject>());
    frames->AddFrame(std::make_shared<CDisplayObject>(), 16);
    frames->AddFrame(nullptr, 32);
    auto animation = std::make_shared<CVdsLayer>(std::shared_ptr<IDisplayObject>(frames));
    EXPECT_EQ(animation->GetKind(), CProgressiveDisplayObjectSet::kKindObject);
    root.SetChild("anim", animation);
    EXPECT_FALSE(root.IsBackChanged());
    TweenProbe probe;
    CTweenRegistry::Key key = StartTween(animation, probe);
    EXPECT_TRUE(animation->IsBackChanged());
    EXPECT_TRUE(root.IsBackChanged());
    root.EditBack()->SetVisible(false);
    EXPECT_FALSE(root.IsBackChanged());
    root.EditBack()->SetVisible(true);
    context.Context().TweenRegistry().Stop(key);
    EXPECT_FALSE(root.IsBackChanged());
    // A node that is only on the fore page does not count.
    root.SetChild("anim", nullptr);
    StartTween(animation, probe);
    EXPECT_FALSE(root.IsBackChanged());
}

} // namespace
} // namespace vordane
