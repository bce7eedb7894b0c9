/*
 * Checks how CAnimationLayer picks the frame to draw from the context's timer: A at 0, B at 100, C
 * at 200 ms, with an optional end marker at 300 ms that loops the cycle. The fixture puts a
 * FakeTimer into the scoped context and keeps a raw pointer to it, so tests move time by setting
 * now. Frames are CRecordingFrame objects that push each draw into draws_ and count updates, so
 * DrawnAt can return the one frame drawn. Further tests cover matrix and alpha composition, the
 * absence of an update pass and Clone.
 */
#include "DISPLAY/AnimationLayer.h"

#include "../APPLICATION/FakeInputDevices.h"
#include "APPLICATION/EngineContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

struct DrawRecord {
    std::string name;
    // The translation of the world matrix passed to OnDraw, so layer and frame offsets can be
    // checked as a sum.
    float x; // world translation
    float y;
    float alpha;
};

// A frame that records its draws and updates instead of drawing pixels.
class CRecordingFrame : public CDisplayObject {
public:
    // draws and updates point into the fixture, which owns them; a frame must not be used after
    // the fixture is gone.
    CRecordingFrame(std::string name, std::vector<DrawRecord>* draws, int* updates)
        : name_(std::move(name)), draws_(draws), updates_(updates) {}
    void OnDraw(const CMatrix2D& world, float alpha, int32_t) override {
        draws_->push_back({name_, world.tx, world.ty, alpha});
    }
    // Counts calls only; FramesGetNoUpdatePass expects this to stay 0.
    void OnUpdate(const CMatrix2D&, float, int32_t) override { ++*updates_; }

private:
    std::string name_;
    std::vector<DrawRecord>* draws_;
    int* updates_;
};

class AnimationLayerTest : public testing::Test {
protected:
    // The timer starts at kStart before any layer exists, so Init in Abc starts the cycle at
    // kStart unless a test moves the time first. timer_ stays valid while context_ owns the timer.
    AnimationLayerTest() {
        auto timer = std::make_unique<test::FakeTimer>(kStart);
        timer_ = timer.get();
        context_.Context().SetTimer(std::move(timer));
    }

    std::shared_ptr<CRecordingFrame> Frame(const char* name) {
        return std::make_shared<CRecordingFrame>(name, &draws_, &updates_);
    }

    // The frame drawn at `elapsed` ms after the start, "" when nothing is drawn.
    std::string DrawnAt(CAnimationLayer& animation, uint32_t elapsed) {
        // The time is absolute: elapsed is measured from kStart, not from the layer's own start.
        timer_->now = kStart + elapsed;
        draws_.clear();
        animation.Draw(CMatrix2D(), 1.0f);
        if (draws_.empty()) {
            return "";
        }
        // At most one frame may be drawn per call.
        EXPECT_EQ(draws_.size(), 1u);
        return draws_.front().name;
    }

    std::shared_ptr<CAnimationLayer> Abc(bool withEnd) {
        auto animation = std::make_shared<CAnimationLayer>();
        animation->Init(Frame("A"));
        animation->AddFrame(Frame("B"), 100);
        animation->AddFrame(Frame("C"), 200);
        if (withEnd) {
            animation->AddFrame(nullptr, 300);
        }
        return animation;
    }

    static constexpr uint32_t kStart = 70000;
    ScopedContext context_;
    test::FakeTimer* timer_ = nullptr;
    std::vector<DrawRecord> draws_;
    int updates_ = 0;
};

TEST_F(AnimationLayerTest, ShowsEachFrameForItsTimeAndLoopsAtTheMarker) {
    auto animation = Abc(true);
    const struct {
        uint32_t elapsed;
        const char* shown;
    } rows[] = {{0, "A"},   {99, "A"},  {100, "B"}, {199, "B"}, {200, "C"},
                {299, "C"}, {300, "A"}, {301, "A"}, {450, "B"}, {3600250, "C"}};
    for (const auto& row : rows) {
        EXPECT_EQ(DrawnAt(*animation, row.elapsed), row.shown) << row.elapsed;
    }
}

TEST_F(AnimationLayerTest, WithoutEndNothingShowsAfterTheLastKey) {
    // Without the end marker C is the last key, and from 200 ms on nothing is drawn.
    auto animation = Abc(false);
    EXPECT_EQ(DrawnAt(*animation, 199), "B");
    EXPECT_EQ(DrawnAt(*animation, 200), "");
    EXPECT_EQ(DrawnAt(*animation, 5000), "");
}

TEST_F(AnimationLayerTest, AddWithAnExistingTimeReplacesTheFrame) {
    auto animation = Abc(true);
    animation->AddFrame(Frame("D"), 100);
    EXPECT_EQ(DrawnAt(*animation, 150), "D");
    // A frame added at 0 replaces the frame given to Init.
    animation->AddFrame(Frame("E"), 0);
    EXPECT_EQ(DrawnAt(*animation, 50), "E");
}

TEST_F(AnimationLayerTest, LoopMarkerAtZeroDrawsNothingAndReturns) {
    auto animation = Abc(true);
    // A loop marker at 0 replaces frame A, so no time ever shows a frame.
    animation->AddFrame(nullptr, 0);
    EXPECT_EQ(DrawnAt(*animation, 0), "");
    EXPECT_EQ(DrawnAt(*animation, 150), "");
}

TEST_F(AnimationLayerTest, InitRestartsAtTheCurrentTime) {
    // The layer starts at kStart + 1000, so 1120 is 120 ms in, which is B.
    timer_->now = kStart + 1000;
    auto animation = Abc(true);
    EXPECT_EQ(DrawnAt(*animation, 1000 + 120), "B");
    timer_->now = kStart + 5050;
    animation->Init(Frame("Z"));
    EXPECT_EQ(animation->Frames().Frames().size(), 1u);
    // A lone first frame is past its start at once: like any last key without an end, it never shows.
    EXPECT_EQ(DrawnAt(*animation, 5050), "");
    // With a cycle of 100 ms, Z shows at 5050 and again at 5300, 250 mod 100 being 50.
    animation->AddFrame(nullptr, 100);
    EXPECT_EQ(DrawnAt(*animation, 5050), "Z");
    EXPECT_EQ(DrawnAt(*animation, 5050 + 250), "Z");
}

TEST_F(AnimationLayerTest, FramesAreComposedUnderTheAnimationMatrixAndAlpha) {
    auto animation = Abc(true);
    animation->SetLeft(10);
    animation->SetTop(20);
    animation->SetAlpha(128);
    auto frame = Frame("F");
    frame->SetLeft(5);
    frame->SetTop(-3);
    frame->SetAlpha(51);
    // Adding at 0 replaces A, so F is drawn at the start. Its world offset is (10 + 5, 20 − 3),
    // which is (15, 17).
    animation->AddFrame(frame, 0);
    timer_->now = kStart;
    draws_.clear();
    animation->Draw(CMatrix2D(), 1.0f);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].name, "F");
    EXPECT_FLOAT_EQ(draws_[0].x, 15.0f);
    EXPECT_FLOAT_EQ(draws_[0].y, 17.0f);
    // 51 * (128 * 1 / 255) / 255
    EXPECT_FLOAT_EQ(draws_[0].alpha, 51.0f * (128.0f / 255.0f) / 255.0f);
}

TEST_F(AnimationLayerTest, FramesGetNoUpdatePass) {
    auto animation = Abc(true);
    // The layer's update does not reach its frames, and drawing still works after it.
    animation->Update(CMatrix2D(), 1.0f);
    EXPECT_EQ(updates_, 0);
    EXPECT_EQ(DrawnAt(*animation, 0), "A");
}

TEST_F(AnimationLayerTest, CloneWithValuesKeepsFramesAndPhase) {
    auto animation = Abc(true);
    animation->SetLeft(7);
    timer_->now = kStart + 150;
    // Clone(true) copies the position and the cycle start. The frame objects are shared, but the
    // map is separate.
    auto copy = std::dynamic_pointer_cast<CAnimationLayer>(animation->Clone(true));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetLeft(), 7);
    EXPECT_EQ(copy->Frames().StartMs(), animation->Frames().StartMs());
    EXPECT_EQ(DrawnAt(*copy, 150), "B");
    // The frames are shared, the maps are not: editing the copy leaves the original as it was.
    EXPECT_EQ(copy->Frames().Frames().at(100).get(), animation->Frames().Frames().at(100).get());
    copy->AddFrame(Frame("X"), 100);
    EXPECT_EQ(DrawnAt(*copy, 150), "X");
    EXPECT_EQ(DrawnAt(*animation, 150), "B");

    // Clone(false) keeps neither the position nor the frames, so nothing is drawn.
    auto empty = std::dynamic_pointer_cast<CAnimationLayer>(animation->Clone(false));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetLeft(), 0);
    EXPECT_EQ(DrawnAt(*empty, 0), "");
}

} // namespace
} // namespace vordane
