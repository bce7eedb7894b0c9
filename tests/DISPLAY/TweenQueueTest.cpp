#include "DISPLAY/TweenQueue.h"

#include "DISPLAY/TweenRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

// Values set by the tweens of a test, in order, named by tween.
struct Log {
    std::vector<std::string> lines;
    std::unique_ptr<TTween<int>> Make(const std::string& name, double from, double to, int32_t msec) {
        auto tween = std::make_unique<TTween<int>>(
            [this, name](int v) {
                lines.push_back(name + "=" + std::to_string(v));
                return true;
            },
            from, to, msec);
        tween->SetCompletionAction([this, name] { lines.push_back(name + " done"); });
        tween->SetStopAction([this, name] { lines.push_back(name + " stopped"); });
        return tween;
    }
};

using Lines = std::vector<std::string>;

TEST(TweenQueueTest, MembersRunOneAfterAnotherAndTheNextStartsOnTheSameFrame) {
    Log log;
    CTweenQueue queue;
    queue.Append(log.Make("a", 0, 10, 100));
    queue.Append(log.Make("b", 50, 60, 100));
    EXPECT_EQ(queue.PendingCount(), 2u);
    EXPECT_FALSE(queue.Advance(0));
    EXPECT_FALSE(queue.Advance(50));
    EXPECT_EQ(log.lines, (Lines{"a=0", "a=5"})); // b does not show its start value before its turn
    EXPECT_FALSE(queue.Advance(100));
    EXPECT_EQ(queue.PendingCount(), 1u);
    EXPECT_FALSE(queue.Advance(150));
    EXPECT_TRUE(queue.Advance(200));
    EXPECT_TRUE(queue.IsEnded());
    EXPECT_TRUE(queue.Advance(250));
    EXPECT_EQ(log.lines, (Lines{"a=0", "a=5", "a=10", "a done", "b=50", "b=55", "b=60", "b done"}));
}

TEST(TweenQueueTest, EmptyQueueEndsAtOnce) {
    CTweenQueue queue;
    queue.Append(nullptr);
    EXPECT_TRUE(queue.Advance(0));
}

TEST(TweenQueueTest, ZeroLengthMembersChainWithinOneFrameEach) {
    Log log;
    CTweenQueue queue;
    queue.Append(log.Make("a", 1, 2, 0));
    queue.Append(log.Make("b", 3, 3, 0));
    queue.Append(log.Make("c", 4, 5, 0));
    EXPECT_FALSE(queue.Advance(0));
    EXPECT_FALSE(queue.Advance(16));
    EXPECT_TRUE(queue.Advance(33));
    EXPECT_EQ(log.lines, (Lines{"a=1", "a=2", "a done", "b=3", "b done", "c=4", "c=5", "c done"}));
}

TEST(TweenQueueTest, CompleteAndStopReachEveryMemberInOrder) {
    for (bool complete : {true, false}) {
        Log log;
        CTweenQueue queue;
        queue.Append(log.Make("a", 0, 10, 100));
        queue.Append(log.Make("b", 50, 60, 100));
        queue.Advance(0);
        queue.Advance(30);
        if (complete) {
            queue.Complete();
            EXPECT_EQ(log.lines, (Lines{"a=0", "a=3", "a=10", "a done", "b=60", "b done"}));
        } else {
            queue.Stop();
            EXPECT_EQ(log.lines, (Lines{"a=0", "a=3", "a stopped", "b stopped"}));
        }
        EXPECT_TRUE(queue.IsEnded());
        EXPECT_EQ(queue.PendingCount(), 0u);
        queue.Complete();
        queue.Stop();
        EXPECT_TRUE(queue.Advance(1000));
        EXPECT_EQ(log.lines.size(), complete ? 6u : 4u);
    }
}

// A member's completion action stops the queue while the queue is inside that member's Advance (a
// `delete` tween whose layer, on deletion, stops the tweens it recorded).
TEST(TweenQueueTest, MemberActionStopsItsOwnQueue) {
    Log log;
    auto queue = std::make_unique<CTweenQueue>();
    CTweenQueue* raw = queue.get();
    auto first = log.Make("a", 0, 10, 100);
    first->SetCompletionAction([&log, raw] {
        log.lines.push_back("a done");
        raw->Stop();
    });
    queue->Append(std::move(first));
    queue->Append(log.Make("b", 50, 60, 100));
    queue->Append(log.Make("c", 70, 80, 100));
    EXPECT_FALSE(queue->Advance(0));
    EXPECT_TRUE(queue->Advance(100));
    EXPECT_EQ(log.lines, (Lines{"a=0", "a=10", "a done", "b stopped", "c stopped"}));
    EXPECT_EQ(queue->PendingCount(), 0u);
}

// A member's action completes the queue: the later members jump to their ends, each action runs once.
TEST(TweenQueueTest, MemberActionCompletesItsOwnQueue) {
    Log log;
    CTweenQueue queue;
    auto first = log.Make("a", 0, 10, 100);
    first->SetCompletionAction([&log, &queue] {
        log.lines.push_back("a done");
        queue.Complete();
    });
    queue.Append(std::move(first));
    queue.Append(log.Make("b", 50, 60, 100));
    queue.Advance(0);
    EXPECT_TRUE(queue.Advance(100));
    EXPECT_EQ(log.lines, (Lines{"a=0", "a=10", "a done", "b=60", "b done"}));
}

struct Node {
    std::vector<CTweenRegistry::Key> keys;
    CTweenRegistry* registry = nullptr;
    int left = 0;
    void SetLeft(int v) { left = v; }
    // A layer stops the tweens it recorded when it is destroyed.
    ~Node() {
        for (CTweenRegistry::Key key : keys) {
            registry->Stop(key);
        }
    }
};

// A group of two tweens registered as one; the first deletes its layer when it ends, as a `delete`
// tween does, which stops the group under its own pass.
TEST(TweenQueueTest, DeleteTweenInsideARegisteredGroup) {
    CTweenRegistry registry;
    auto node = std::make_shared<Node>();
    node->registry = &registry;
    auto first =
        std::make_unique<TTween<int>>(WeakSetter<int>(std::weak_ptr<Node>(node), &Node::SetLeft), 0, 10, 100);
    first->SetCompletionAction([&node] { node.reset(); });
    int secondStops = 0;
    auto second = std::make_unique<TTween<int>>(WeakSetter<int>(std::weak_ptr<Node>(node), &Node::SetLeft),
                                                10, 20, 100);
    second->SetStopAction([&secondStops] { ++secondStops; });
    auto group = std::make_unique<CTweenQueue>();
    group->Append(std::move(first));
    group->Append(std::move(second));
    const CTweenRegistry::Key key = registry.Register(std::move(group));
    node->keys.push_back(key);
    registry.AdvanceAll(0);
    registry.AdvanceAll(50);
    EXPECT_EQ(node->left, 5);
    registry.AdvanceAll(100);
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(secondStops, 1);
    EXPECT_FALSE(registry.IsRunning(key));
    EXPECT_EQ(registry.RunningCount(), 0u);
    registry.AdvanceAll(150);
}

} // namespace
} // namespace vordane
