// The software back end's blend loops on a 1280x720 layer, beside pixman's composite of the same size
// (pixman is premultiplied and not bit-identical: a speed reference only).

#include "GRAPHICS/Software/Blend.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "GRAPHICS/Surface.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

using namespace vordane;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

std::shared_ptr<CSurface> Noise(int format, unsigned seed) {
    auto s = std::make_shared<CSurface>();
    s->Init(kWidth, kHeight, format, 0);
    std::mt19937 random(seed);
    s->Lock();
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = s->GetRow(y);
        for (int x = 0; x < s->GetPitch(); ++x) {
            row[x] = static_cast<uint8_t>(random());
        }
    }
    s->Unlock();
    return s;
}

// Arguments: mode, source format, opacity.
void BM_Blend(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    const int opacity = static_cast<int>(state.range(2));
    auto source = Noise(format, 1);
    auto target = Noise(kFormatRgba, 2);
    for (auto _ : state) {
        BlendSurface(*target, 0, 0, *source, 0, 0, kWidth, kHeight, mode, opacity, 0x123456);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BlendArguments(benchmark::internal::Benchmark* b) {
    for (int mode : {kLayerNormal, kLayerAdd, kLayerMultiply, kLayerScreen}) {
        for (int format : {kFormatRgb, kFormatRgba}) {
            for (int opacity : {255, 128}) {
                b->Args({mode, format, opacity});
            }
        }
    }
    b->Args({kLayerColourKey, kFormatRgba, 255});
    b->Args({kLayerColourKey, kFormatRgba, 128});
    b->Args({kLayerColourKey, kFormatGrey, 255});
    b->ArgNames({"mode", "format", "a"});
}
BENCHMARK(BM_Blend)->Apply(BlendArguments)->Unit(benchmark::kMillisecond);

// Arguments: pixman operator, opacity (255: no mask).
void BM_Pixman(benchmark::State& state) {
    const auto op = static_cast<pixman_op_t>(state.range(0));
    const int opacity = static_cast<int>(state.range(1));
    auto source = Noise(kFormatRgba, 1);
    auto target = Noise(kFormatRgba, 2);
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(source->GetRow(0)), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(target->GetRow(0)), kWidth * 4);
    pixman_image_t* mask = nullptr;
    if (opacity < 255) {
        pixman_color_t c{0, 0, 0, static_cast<uint16_t>(opacity * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    for (auto _ : state) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    if (mask) {
        pixman_image_unref(mask);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Pixman)
    ->Args({PIXMAN_OP_SRC, 255})
    ->Args({PIXMAN_OP_OVER, 255})
    ->Args({PIXMAN_OP_OVER, 128})
    ->Args({PIXMAN_OP_ADD, 255})
    ->Args({PIXMAN_OP_MULTIPLY, 255})
    ->Args({PIXMAN_OP_SCREEN, 255})
    ->ArgNames({"op", "a"})
    ->Unit(benchmark::kMillisecond);

// Rebuilding the transformed image of a rotated and scaled 1280x720 layer (bilinear), against pixman's
// bilinear transform of the same picture.
void BM_TransformedRebuild(benchmark::State& state) {
    auto image = Noise(kFormatRgba, 3);
    auto target = Noise(kFormatRgba, 4);
    const float r = 0.2f, k = std::cos(r), s = std::sin(r), scale = 1.1f;
    CAffine world{k * scale, -s * scale, 60, s * scale, k * scale, -80};
    const float det = world.a * world.d - world.b * world.c;
    CAffine inverse{world.d / det,  -world.b / det, (world.b * world.ty - world.d * world.tx) / det,
                    -world.c / det, world.a / det,  (world.c * world.tx - world.a * world.ty) / det};
    CTransformedImage layer;
    for (auto _ : state) {
        layer.Prepare(image, nullptr, nullptr, world, inverse, true, true);
        layer.Draw(*target, kLayerNormal, 255, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_TransformedRebuild)->Unit(benchmark::kMillisecond);

void BM_PixmanBilinearTransform(benchmark::State& state) {
    auto image = Noise(kFormatRgba, 3);
    auto target = Noise(kFormatRgba, 4);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(image->GetRow(0)), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(target->GetRow(0)), kWidth * 4);
    const double r = 0.2, k = std::cos(r), s = std::sin(r), scale = 1.1;
    pixman_f_transform_t f;
    pixman_f_transform_init_identity(&f);
    pixman_f_transform_scale(&f, nullptr, 1 / scale, 1 / scale);
    pixman_f_transform_rotate(&f, nullptr, k, -s);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_PixmanBilinearTransform)->Unit(benchmark::kMillisecond);

} // namespace
