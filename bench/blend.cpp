// The software back end's blend loops on a 1280x720 layer, beside pixman's composite of the same size
// (pixman is premultiplied and not bit-identical: a speed reference only).

#include "GRAPHICS/Software/Blend.h"
#include "GRAPHICS/Software/TransformedImage.h"
#include "GRAPHICS/Surface.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <random>
#include <utility>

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

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each blend loop beside the pixman composite that does the comparable work, timed in turns within one
// benchmark so that both see the same machine load. Counters: kernel_ms and pixman_ms per 1280x720 blit
// (thread CPU time), ratio = kernel / pixman (below 1: the kernel is faster).
// Arguments: mode, source format, opacity, pixman operator.
void BM_BlendVersusPixman(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const int format = static_cast<int>(state.range(1));
    const int opacity = static_cast<int>(state.range(2));
    const auto op = static_cast<pixman_op_t>(state.range(3));
    auto source = Noise(format, 1);
    auto target = Noise(kFormatRgba, 2);
    auto pixmanSource = Noise(kFormatRgba, 1);
    auto pixmanTarget = Noise(kFormatRgba, 2);
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(pixmanSource->GetRow(0)), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_x8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(pixmanTarget->GetRow(0)), kWidth * 4);
    pixman_image_t* mask = nullptr;
    if (opacity < 255) {
        pixman_color_t c{0, 0, 0, static_cast<uint16_t>(opacity * 257)};
        mask = pixman_image_create_solid_fill(&c);
    }
    double kernelSeconds = 0, pixmanSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        BlendSurface(*target, 0, 0, *source, 0, 0, kWidth, kHeight, mode, opacity, 0x123456);
        benchmark::ClobberMemory();
        const double t1 = ThreadSeconds();
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
        kernelSeconds += t1 - t0;
        pixmanSeconds += ThreadSeconds() - t1;
    }
    if (mask) {
        pixman_image_unref(mask);
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    const auto n = static_cast<double>(state.iterations());
    state.counters["kernel_ms"] = kernelSeconds * 1e3 / n;
    state.counters["pixman_ms"] = pixmanSeconds * 1e3 / n;
    state.counters["ratio"] = kernelSeconds / pixmanSeconds;
}

void VersusArguments(benchmark::internal::Benchmark* b) {
    // Normal mode is pixman's OVER (SRC for the opaque copy), the other modes their namesakes; a partial
    // opacity is a solid mask. Colour key has no pixman operator: it is held against OVER.
    const std::pair<int, pixman_op_t> modes[] = {{kLayerNormal, PIXMAN_OP_OVER},
                                                 {kLayerAdd, PIXMAN_OP_ADD},
                                                 {kLayerMultiply, PIXMAN_OP_MULTIPLY},
                                                 {kLayerScreen, PIXMAN_OP_SCREEN},
                                                 {kLayerColourKey, PIXMAN_OP_OVER}};
    for (auto [mode, op] : modes) {
        for (int format : {kFormatRgb, kFormatRgba}) {
            for (int opacity : {255, 128}) {
                const bool copy = mode == kLayerNormal && format == kFormatRgb && opacity == 255;
                b->Args({mode, format, opacity, copy ? PIXMAN_OP_SRC : op});
            }
        }
    }
    b->Args({kLayerColourKey, kFormatGrey, 255, PIXMAN_OP_OVER});
    b->Args({kLayerColourKey, kFormatGrey, 128, PIXMAN_OP_OVER});
    b->ArgNames({"mode", "format", "a", "op"});
}
BENCHMARK(BM_BlendVersusPixman)->Apply(VersusArguments)->Unit(benchmark::kMillisecond);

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
