// Layer tree costs: EditBack + Commit on a 1000-node tree with one edited leaf (Commit walks the whole
// back page), GetChild on three-level ids, and a flip of 200 image layers that all changed. Compare with
// the 16.6 ms frame.

#include "DISPLAY/Layer.h"
#include "DISPLAY/VdsLayer.h"
#include "GRAPHICS/Software/SoftwareRenderer.h"
#include "GRAPHICS/Software/TransformedImage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace vordane {
namespace {

// 10 containers of 10 containers of 10 leaves, plus the 110 containers: 1110 nodes.
std::shared_ptr<CVdsLayer> BuildTree(std::vector<std::string>& leafIds) {
    auto root = std::make_shared<CVdsLayer>();
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 10; ++c) {
                std::string id = std::to_string(a) + ".c" + std::to_string(b) + "." + std::to_string(c);
                root->SetChild(id, std::make_shared<CVdsLayer>(
                                       std::shared_ptr<IDisplayObject>(std::make_shared<CDisplayObject>())));
                leafIds.push_back(id);
            }
        }
    }
    root->Commit();
    return root;
}

void BM_EditOneLeafAndCommit(benchmark::State& state) {
    std::vector<std::string> ids;
    auto root = BuildTree(ids);
    int32_t left = 0;
    size_t i = 0;
    for (auto _ : state) {
        root->GetNode(ids[i++ % ids.size()])->EditBack()->SetLeft(++left);
        root->Commit();
    }
}
BENCHMARK(BM_EditOneLeafAndCommit);

void BM_GetChildThreeLevels(benchmark::State& state) {
    std::vector<std::string> ids;
    auto root = BuildTree(ids);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(root->GetChild(ids[i++ % ids.size()]));
    }
}
BENCHMARK(BM_GetChildThreeLevels);

// 200 image layers, each with its back page edited, then one flip.
void BM_FlipTwoHundredLayers(benchmark::State& state) {
    auto renderer = std::make_shared<CSoftwareRenderer>(64, 64);
    renderer->Init(nullptr);
    CLayerFactory factory(renderer, MakeTransformedImages());
    auto image = std::make_shared<CSurface>();
    image->Init(32, 32, kFormatRgba, 0);
    CVdsLayer root;
    std::vector<std::shared_ptr<CVdsLayer>> nodes;
    for (int i = 0; i < 200; ++i) {
        auto layer = factory.CreateLayer();
        layer->SetSurface(image);
        nodes.push_back(std::make_shared<CVdsLayer>(layer));
        root.SetChild(std::to_string(i), nodes.back());
    }
    root.Commit();
    int32_t left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++left;
        for (auto& node : nodes) {
            node->ApplyProperties({{"left", std::to_string(left)}});
        }
        state.ResumeTiming();
        root.Commit();
    }
}
BENCHMARK(BM_FlipTwoHundredLayers);

} // namespace
} // namespace vordane
