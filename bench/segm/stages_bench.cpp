// The two stages of one tracking step that follow the optic flow, alone and
// on a given number of the shared pool's threads, as the tracking runs them:
// a 1920 x 1080 frame of whole numbers (as read from 8-bit images), a
// 480 x 360 mask cut into the default blocks, the default parameters, base
// displacements from the true motion.
//
//   BM_Profiles/threads/radius   the profile building ("profiles building")
//   BM_ProfilesFirst/threads/radius  the same as the first build against a
//                                reference (with what is kept for the next)
//   BM_Layouts/threads           the integer path's layouts of the segments
//   BM_Coherent/threads/radius   the coherent motion and the model fit
//                                ("coherent motion") on the profiles built
//   BM_Empty/threads             one empty loop on the pool: its overhead
//
// Radius 5 is the search radius around a prediction, 15 the first one.

#include "bench/common/render_frame.h"
#include "pool/thread_pool.h"
#include "segm/estimate.h"
#include "segm/log.h"
#include "segm/motion_approx.h"
#include "segm/motion_fit.h"
#include "segm/profile_exact.h"
#include "segm/profiles.h"
#include "segm/segmentation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kMaskW = 480, kMaskH = 360;

// Fine detail in every channel, rounded to whole numbers.
void texture(double x, double y, float out[3])
{
    for (int c = 0; c < 3; ++c) {
        const double v = 128 + 40 * std::sin(0.31 * x + 0.17 * y + c) + 30 * std::sin(0.07 * x - 0.23 * y + 2 * c) +
                         20 * std::sin(0.53 * x * (c + 1) / 3 + 0.41 * y);
        out[c] = float(std::lround(v));
    }
}

types::affine truth()
{
    const double t = 0.3 * 3.14159265358979 / 180, cx = kWidth / 2.0, cy = kHeight / 2.0;
    return types::affine::translation(cx - 2, cy + 3) *
           types::affine(0, 0, std::cos(t), -std::sin(t), std::sin(t), std::cos(t)) *
           types::affine::translation(-cx, -cy);
}

// The estimation's log, swallowed while it lives.
struct Quiet {
    struct NullBuffer : std::streambuf {
        int overflow(int c) override { return c; }
    } buffer;
    std::ostream stream{&buffer};
    segm::LogRedirect redirect{stream};
};

struct Fixture {
    segm::Frame reference, target;
    img::Bitmap mask;
    segm::TrackingParams params;
    Fixture()
        : reference(bench::render_frame(texture, types::affine::identity(), kWidth, kHeight)),
          target(bench::render_frame(texture, truth().inverse(), kWidth, kHeight)), mask(kWidth, kHeight, 4)
    {
        mask.Fill(false);
        const std::uint32_t x0 = (kWidth - kMaskW) / 2, y0 = (kHeight - kMaskH) / 2;
        for (std::uint32_t y = y0; y < y0 + kMaskH; ++y)
            for (std::uint32_t x = x0; x < x0 + kMaskW; ++x)
                mask.Set(x, y, true);
    }
    // A prepared context with its bases set from the true motion.
    std::unique_ptr<segm::Segmentation> context()
    {
        auto s = std::make_unique<segm::Segmentation>();
        segm::prepare_reference(*s, mask, reference, params);
        segm::set_base_from_transform(*s, truth());
        return s;
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// A view of the shared pool with the given threads, or none for 1.
std::unique_ptr<pool::ThreadPool> view(benchmark::State& state)
{
    const auto threads = unsigned(state.range(0));
    state.counters["threads"] = threads;
    return threads > 1 ? std::make_unique<pool::ThreadPool>(pool::Shared(), threads) : nullptr;
}

void BM_Profiles(benchmark::State& state)
{
    Fixture& f = fixture();
    const Quiet quiet;
    const auto pool = view(state);
    auto s = f.context();
    const segm::ProfileParams pp = segm::profile_params(f.params, std::int32_t(state.range(1)));
    for (auto _ : state)
        segm::build_profiles_entry(*s, f.target, pp, false, pool.get());
    state.counters["segments"] = double(s->segments.size());
}

// The first build against a reference: the self-pattern profiles of the
// reference and its segments' layouts for the integer path come with it.
void BM_ProfilesFirst(benchmark::State& state)
{
    Fixture& f = fixture();
    const Quiet quiet;
    const auto pool = view(state);
    const segm::ProfileParams pp = segm::profile_params(f.params, std::int32_t(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto s = f.context();
        state.ResumeTiming();
        segm::build_profiles_entry(*s, f.target, pp, false, pool.get());
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// The integer path's layouts of every segment against the reference alone.
void BM_Layouts(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto pool = view(state);
    auto s = f.context();
    const segm::SegmentRuns& runs = segm::segment_runs(*s);
    for (auto _ : state)
        benchmark::DoNotOptimize(segm::make_exact_segments(*s, runs, f.reference, pool.get()));
}

void BM_Coherent(benchmark::State& state)
{
    Fixture& f = fixture();
    const Quiet quiet;
    const auto pool = view(state);
    auto built = f.context();
    segm::build_profiles_entry(*built, f.target, segm::profile_params(f.params, std::int32_t(state.range(1))),
                               false, pool.get());
    const segm::MotionParams mp = segm::motion_params(f.params);
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<segm::Segmentation>(*built);
        state.ResumeTiming();
        types::affine t = types::affine::identity();
        benchmark::DoNotOptimize(segm::functional_maximization(*s, t, mp, pool.get()));
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void BM_Empty(benchmark::State& state)
{
    const auto pool = view(state);
    if (!pool)
        return state.SkipWithError("needs a pool");
    for (auto _ : state)
        pool->ForRanges(pool->size(), 1, [](std::size_t, std::size_t) {});
}

void Threads(benchmark::internal::Benchmark* b, bool radii)
{
    for (int t : {1, 2, 4, 8, 15})
        for (int r : {5, 15})
            if (radii || r == 5)
                b->Args({t, r});
}

} // namespace

BENCHMARK(BM_Profiles)->Apply([](auto* b) { Threads(b, true); })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProfilesFirst)->Apply([](auto* b) { Threads(b, true); })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Layouts)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Coherent)->Apply([](auto* b) { Threads(b, true); })->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Empty)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
