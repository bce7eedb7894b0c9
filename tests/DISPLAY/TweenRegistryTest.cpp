#include "DISPLAY/TweenRegistry.h"

#include "APPLICATION/EngineContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

using Key = CTweenRegistry::Key;
using Lines = std::vector<std::string>;

// A tween that records each call and can run a hook inside Advance.
class ProbeTween : public ITween {
public:
    ProbeTween(std::string name, Lines& lines, int endAfter)
        : name_(std::move(name)), lines_(lines), left_(endAfter) {}
    ~ProbeTween() override { lines_.push_back(name_ + " deleted"); }
    bool Advance(int64_t now) override {
        lines_.push_back(name_ + "@" + std::to_string(now));
        if (onAdvance) {
            auto hook = std::move(onAdvance);
            onAdvance = nullptr;
            hook();
        }
        return ended_ || (left_ > 0 && --left_ == 0);
    }
    void Stop() override {
        ended_ = true;
        lines_.push_back(name_ + " stop");
    }
    void Complete() override {
        ended_ = true;
        lines_.push_back(name_ + " complete");
    }
    bool IsEnded() const override { return ended_; }
    std::function<void()> onAdvance;

private:
    std::string name_;
    Lines& lines_;
    int left_; // ends on this many-th Advance; 0 never
    bool ended_ = false;
};

ProbeTween* Add(CTweenRegistry& registry, Key& key, const std::string& name, Lines& lines, int endAfter = 0) {
    auto tween = std::make_unique<ProbeTween>(name, lines, endAfter);
    ProbeTween* raw = tween.get();
    key = registry.Register(std::move(tween));
    return raw;
}

TEST(TweenRegistryTest, AdvancesInKeyOrderAndDeletesEndedTweensAfterThePass) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    Key a, b, c;
    Add(registry, a, "a", lines, 1);
    Add(registry, b, "b", lines);
    Add(registry, c, "c", lines, 2);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    registry.AdvanceAll(1000);
    EXPECT_EQ(lines, (Lines{"a@1000", "b@1000", "c@1000", "a deleted"}));
    EXPECT_FALSE(registry.IsRunning(a));
    EXPECT_TRUE(registry.IsRunning(b));
    lines.clear();
    registry.AdvanceAll(1016);
    EXPECT_EQ(lines, (Lines{"b@1016", "c@1016", "c deleted"}));
    EXPECT_EQ(registry.RunningCount(), 1u);
    Key d;
    Add(registry, d, "d", lines);
    EXPECT_GT(d, c); // keys are never reused
}

// Two tweens on one property: the later key writes last in each frame and so wins.
TEST(TweenRegistryTest, LaterKeyWinsEachFrame) {
    CTweenRegistry registry;
    int left = 0;
    auto set = [&left](int v) {
        left = v;
        return true;
    };
    registry.Register(std::make_unique<TTween<int>>(set, 0, 100, 1000));
    registry.Register(std::make_unique<TTween<int>>(set, 500, 400, 1000));
    registry.AdvanceAll(0);
    EXPECT_EQ(left, 500);
    registry.AdvanceAll(500);
    EXPECT_EQ(left, 450);
}

TEST(TweenRegistryTest, TweenRegisteredDuringAPassStartsInTheNextPass) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    Key a;
    ProbeTween* first = Add(registry, a, "a", lines, 1);
    Key late = 0;
    first->onAdvance = [&] { Add(registry, late, "late", lines); };
    registry.AdvanceAll(100);
    EXPECT_EQ(lines, (Lines{"a@100", "a deleted"}));
    EXPECT_TRUE(registry.IsRunning(late));
    lines.clear();
    registry.AdvanceAll(116);
    EXPECT_EQ(lines, (Lines{"late@116"}));
}

// A tag tween made in frame N shows its start value in N+1; with msec 0 it ends in N+2.
TEST(TweenRegistryTest, ZeroLengthTweenEndsInTheSecondPass) {
    CTweenRegistry registry;
    std::vector<int> values;
    registry.Register(std::make_unique<TTween<int>>(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        1, 2, 0));
    registry.AdvanceAll(16);
    EXPECT_EQ(registry.RunningCount(), 1u);
    registry.AdvanceAll(33);
    EXPECT_EQ(registry.RunningCount(), 0u);
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
}

TEST(TweenRegistryTest, TweenStopsItsOwnKeyInsideItsAdvance) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    Key a;
    ProbeTween* probe = Add(registry, a, "a", lines);
    probe->onAdvance = [&] { registry.Stop(a); };
    registry.AdvanceAll(5);
    EXPECT_EQ(lines, (Lines{"a@5", "a stop", "a deleted"}));
    EXPECT_FALSE(registry.IsRunning(a));
}

TEST(TweenRegistryTest, CompletionCompletesALaterTweenWhichIsThenNotAdvanced) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    Key a, b;
    ProbeTween* first = Add(registry, a, "a", lines);
    Add(registry, b, "b", lines);
    first->onAdvance = [&] {
        registry.Complete(b);
        registry.Complete(b);
        EXPECT_FALSE(registry.IsRunning(b));
        EXPECT_EQ(registry.Find(b), nullptr);
    };
    registry.AdvanceAll(7);
    EXPECT_EQ(lines, (Lines{"a@7", "b complete", "b deleted"}));
}

struct Node {
    CTweenRegistry* registry = nullptr;
    std::vector<Key> keys;
    int left = 0;
    void SetLeft(int v) { left = v; }
    ~Node() {
        for (Key key : keys) {
            registry->Stop(key);
        }
    }
};

// A completion deletes a layer that owns an already-ended tween and one not yet advanced in this pass.
TEST(TweenRegistryTest, CompletionDeletesANodeThatOwnsOtherTweens) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    auto node = std::make_shared<Node>();
    node->registry = &registry;
    Key ended, deleter, later;
    Add(registry, ended, "ended", lines, 1);
    ProbeTween* killer = Add(registry, deleter, "deleter", lines, 1);
    Add(registry, later, "later", lines);
    node->keys = {ended, later};
    killer->onAdvance = [&node] { node.reset(); };
    registry.AdvanceAll(40);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(lines, (Lines{"ended@40", "deleter@40", "later stop", "ended deleted", "deleter deleted",
                            "later deleted"}));
    EXPECT_EQ(registry.RunningCount(), 0u);
}

// The same with a real tween whose completion action deletes its own target.
TEST(TweenRegistryTest, CompletionDeletesItsOwnTarget) {
    CTweenRegistry registry;
    auto node = std::make_shared<Node>();
    node->registry = &registry;
    auto tween =
        std::make_unique<TTween<int>>(WeakSetter<int>(std::weak_ptr<Node>(node), &Node::SetLeft), 0, 8, 32);
    tween->SetCompletionAction([&node] { node.reset(); });
    node->keys.push_back(registry.Register(std::move(tween)));
    registry.AdvanceAll(0);
    registry.AdvanceAll(16);
    EXPECT_EQ(node->left, 4);
    registry.AdvanceAll(32);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(registry.RunningCount(), 0u);
}

// A wait owned by a tween ends when the tween is stopped from outside, not only when it completes.
TEST(TweenRegistryTest, StopRunsTheStopActionOnce) {
    CTweenRegistry registry;
    int waits = 1;
    auto tween = std::make_unique<TTween<int>>([](int) { return true; }, 0, 1, 1000);
    tween->SetRepeat(-1);
    tween->SetStopAction([&waits] { --waits; });
    const Key key = registry.Register(std::move(tween));
    registry.AdvanceAll(0);
    registry.Stop(key);
    registry.Stop(key);
    registry.Complete(key);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(registry.RunningCount(), 0u);
}

// The clock wraps at 2^32 ms; the registry's time does not.
TEST(TweenRegistryTest, TweenAcrossTheClockWrap) {
    CTweenRegistry registry;
    std::vector<int> values;
    registry.Register(std::make_unique<TTween<int>>(
        [&values](int v) {
            values.push_back(v);
            return true;
        },
        0, 100, 100));
    const uint32_t start = 0xFFFFFFF6u; // 10 ms before the wrap
    registry.AdvanceAll(start);
    registry.AdvanceAll(start + 9);
    registry.AdvanceAll(start + 50);
    const int64_t wideAt50 = registry.Now();
    registry.AdvanceAll(start + 99);
    EXPECT_EQ(registry.RunningCount(), 1u);
    registry.AdvanceAll(start + 100);
    EXPECT_EQ(values, (std::vector<int>{0, 9, 50, 99, 100}));
    EXPECT_EQ(registry.RunningCount(), 0u);
    EXPECT_EQ(wideAt50, int64_t{0xFFFFFFF6} + 50);
}

TEST(TweenRegistryTest, ClockSteppingBackHoldsTime) {
    CTweenRegistry registry;
    registry.AdvanceAll(1000);
    registry.AdvanceAll(990);
    EXPECT_EQ(registry.Now(), 1000);
    registry.AdvanceAll(1000);
    EXPECT_EQ(registry.Now(), 1010);
}

TEST(TweenRegistryTest, DestructionRunsNoAction) {
    Lines lines;
    int actions = 0;
    {
        CTweenRegistry registry;
        Key a;
        Add(registry, a, "a", lines);
        auto tween = std::make_unique<TTween<int>>([](int) { return true; }, 0, 1, 1000);
        tween->SetCompletionAction([&actions] { ++actions; });
        tween->SetStopAction([&actions] { ++actions; });
        registry.Register(std::move(tween));
        registry.AdvanceAll(0);
    }
    EXPECT_EQ(lines, (Lines{"a@0", "a deleted"}));
    EXPECT_EQ(actions, 0);
}

// Deleting the tweens may delete what their actions hold, and that may reach back into the registry.
TEST(TweenRegistryTest, ClearSurvivesDestructorsThatStopOtherTweens) {
    Lines lines; // declared first: the registry's tweens write to it when they are deleted
    CTweenRegistry registry;
    auto node = std::make_shared<Node>();
    node->registry = &registry;
    Key a, b;
    Add(registry, a, "a", lines);
    auto holder = std::make_unique<TTween<int>>([](int) { return true; }, 0, 1, 1000);
    holder->SetCompletionAction([node] { node->left = 1; });
    b = registry.Register(std::move(holder));
    node->keys = {a, b};
    node.reset();
    registry.Clear();
    EXPECT_EQ(registry.RunningCount(), 0u);
    EXPECT_EQ(lines, (Lines{"a deleted"}));
}

TEST(TweenRegistryTest, EngineContextOwnsOneRegistry) {
    ScopedContext scope;
    EngineContext& context = EngineContext::Instance();
    CTweenRegistry& registry = context.TweenRegistry();
    EXPECT_EQ(&registry, &context.TweenRegistry());
    int actions = 0;
    auto tween = std::make_unique<TTween<int>>([](int) { return true; }, 0, 1, 1000);
    tween->SetCompletionAction([&actions] { ++actions; });
    registry.Register(std::move(tween));
    context.DestroyTweenRegistry();
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(context.TweenRegistry().RunningCount(), 0u);
}

} // namespace
} // namespace vordane
