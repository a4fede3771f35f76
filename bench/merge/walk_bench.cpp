// The position walks of the vector rows alone, over one 1920x1080 frame, as
// the rows take them: four rows a group, chunk by chunk, the rows kept
// through the band where they are alike. BM_Walk/0 walks the three layers
// of bench_merge's bilinear frames (the translated underlay and mask, whose
// rows are alike, and the turned overlay, whose four rows each walk runs of
// their own and cross 0 and many binades), BM_Walk/1 the turned overlay
// alone. The positions are the same whatever the family, so one bench
// stands for all of them.

#include "sv/merge/merge_vector.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

// The bilinear layers' positions (their sampling offset of half a pixel).
merge::SourcePosition Layer(const types::affine& f) { return merge::SourcePosition(f, 0.5); }

__attribute__((target("avx2"))) float WalkFrame(const merge::SourcePosition* layers, int count)
{
    using namespace merge::vec;
    alignas(32) static float pos[3][2][4][kStride];
    KeptRows kept;
    float seen = 0;
    for (std::uint32_t yg = 0; yg < kH; yg += 4) {
        Coordinate coords[6];
        for (int i = 0; i < count; ++i)
            StartRows(layers[i], yg, 4, &pos[i][0][0][0], &pos[i][1][0][0], coords + 2 * i);
        kept.Start(coords, 2 * count, kW);
        for (std::uint32_t cx = 0; cx < kW; cx += kChunk) {
            const std::uint32_t cw = std::min(kChunk, kW - cx);
            ChunkPositions(coords, 2 * count, cx, cw);
            kept.Chunk(coords, 2 * count, cx, cw);
            for (int i = 0; i < 2 * count; ++i)
                seen += ScratchRow(coords[i], 3)[cw - 1];
        }
        kept.Finish(2 * count);
    }
    return seen;
}

void BM_Walk(benchmark::State& state)
{
    const merge::SourcePosition turned = Layer(types::affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98));
    const merge::SourcePosition frame[3] = {Layer(types::affine::translation(0.3, -0.2)), turned,
                                            Layer(types::affine::translation(-5.5, 7.25))};
    const bool all = state.range(0) == 0;
    if (!merge::VectorKernelsAvailable()) {
        state.SkipWithError("no AVX2");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(all ? WalkFrame(frame, 3) : WalkFrame(&turned, 1));
    state.SetLabel(all ? "bilinear frame's layers" : "turned overlay");
}

} // namespace

BENCHMARK(BM_Walk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
