// One reference-to-target motion estimation at full HD with a 300 x 300 mask
// and the default tracking parameters, on one thread and on all cores.

#include "bench/common/render_frame.h"
#include "segm/estimate.h"
#include "segm/log.h"
#include "segm/profiles.h"
#include "segm/segmentation.h"
#include "pool/thread_pool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <ostream>
#include <streambuf>
#include <thread>

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kMask = 300;

void texture(double x, double y, float out[3])
{
    static const double waves[][4] = {
        {0.91, 0.37, 0.3, 30}, {-0.45, 0.83, 1.7, 28}, {0.19, -0.71, 2.9, 25}, {0.63, 0.55, 4.1, 22},
        {-0.27, -0.33, 5.3, 20}, {0.15, 0.12, 0.9, 35}, {-0.08, 0.21, 2.2, 30}, {0.52, -0.18, 3.6, 18},
    };
    for (int c = 0; c < 3; ++c) {
        double v = 128;
        for (int i = 0; i < 8; ++i) {
            const auto& w = waves[(i + 3 * c) % 8];
            v += w[3] * 0.5 * std::sin(w[0] * x + w[1] * y + w[2] + c);
        }
        out[c] = float(v);
    }
}

segm::Frame render(const types::affine& inverse)
{
    return bench::render_frame(texture, inverse, kWidth, kHeight);
}

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

// 1 degree about the mask centre and a few pixels of shift.
types::affine truth()
{
    const double t = 1.0 * 3.14159265358979 / 180, cx = kWidth / 2.0, cy = kHeight / 2.0;
    return types::affine::translation(cx - 3, cy + 2) *
           types::affine(0, 0, std::cos(t), -std::sin(t), std::sin(t), std::cos(t)) *
           types::affine::translation(-cx, -cy);
}

struct Fixture {
    segm::Frame reference, target;
    img::Bitmap mask;
    Fixture()
        : reference(render(types::affine::identity())),
          target(render(truth().inverse())),
          mask(kWidth, kHeight, 4)
    {
        mask.Fill(false);
        const std::uint32_t x0 = (kWidth - kMask) / 2, y0 = (kHeight - kMask) / 2;
        for (std::uint32_t y = y0; y < y0 + kMask; ++y)
            for (std::uint32_t x = x0; x < x0 + kMask; ++x)
                mask.Set(x, y, true);
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void run(benchmark::State& state, pool::ThreadPool* pool)
{
    Fixture& f = fixture();
    NullBuffer null_buffer;
    std::ostream null_stream(&null_buffer);
    segm::LogRedirect quiet(null_stream);
    const segm::TrackingParams p;
    const std::int32_t radius = segm::search_radius(p, false);
    std::size_t segments = 0;
    for (auto _ : state) {
        const segm::Estimate e = segm::estimate_motion(f.reference, f.target, f.mask, p, types::affine::identity(),
                                                       radius, pool);
        segments = e.segments;
        benchmark::DoNotOptimize(e.transform);
    }
    state.counters["segments"] = double(segments);
    state.counters["threads"] = pool ? pool->size() : 1;
}

void BM_EstimateSingleThread(benchmark::State& state) { run(state, nullptr); }

void BM_EstimateAllCores(benchmark::State& state)
{
    static pool::ThreadPool pool(0);
    run(state, &pool);
}

// The profile building alone (the bulk of the work), on a prepared
// segmentation.
void BM_ProfilesOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    NullBuffer null_buffer;
    std::ostream null_stream(&null_buffer);
    segm::LogRedirect quiet(null_stream);
    const segm::TrackingParams p;
    segm::Segmentation s;
    segm::prepare_reference(s, f.mask, f.reference, p);
    static pool::ThreadPool pool(0);
    pool::ThreadPool* use = state.range(0) ? &pool : nullptr;
    for (auto _ : state)
        segm::build_profiles_entry(s, f.target, segm::profile_params(p, 15), false, use);
    state.counters["threads"] = use ? use->size() : 1;
}

} // namespace

BENCHMARK(BM_EstimateSingleThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EstimateAllCores)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilesOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
