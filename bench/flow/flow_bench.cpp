// The optic-flow refiner on a 300 x 300 region of a full-HD frame: preparing
// on the reference frame, one evaluation, and a refinement of 15 iterations
// from a start off by (1.3, -0.7) pixels and 1 degree, on one thread and on
// all cores. The evaluation also runs on frames of whole numbers, as frames
// from 8-bit pictures are (the affine pass then packs the reference values
// as bytes), and on a 480 x 360 region, the tracking benchmark's.

#include "bench/common/render_frame.h"
#include "segm/log.h"
#include "segm/optic_flow.h"
#include "pool/thread_pool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <streambuf>

namespace {

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kRegion = 300;
constexpr double kCx = kWidth / 2.0, kCy = kHeight / 2.0;

void texture(double x, double y, float out[3])
{
    static const double waves[][4] = {
        {0.31, 0.17, 0.3, 40}, {-0.22, 0.41, 1.7, 36}, {0.12, -0.35, 2.9, 32},
        {0.45, 0.28, 4.1, 24}, {-0.38, -0.19, 5.3, 28}, {0.19, 0.52, 0.9, 20},
    };
    for (int c = 0; c < 3; ++c) {
        double v = 128;
        for (int i = 0; i < 6; ++i) {
            const auto& w = waves[(i + 2 * c) % 6];
            v += w[3] * 0.5 * std::sin(w[0] * x + w[1] * y + w[2] + 1.3 * c);
        }
        out[c] = float(v);
    }
}

segm::Frame render(const types::affine& inverse)
{
    return bench::render_frame(texture, inverse, kWidth, kHeight);
}

types::affine rotation(double degrees)
{
    const double t = degrees * std::numbers::pi / 180;
    const types::affine r(0, 0, std::cos(t), -std::sin(t), std::sin(t), std::cos(t));
    return types::affine::translation(kCx, kCy) * r * types::affine::translation(-kCx, -kCy);
}

types::affine truth() { return types::affine::translation(-3, 2) * rotation(2); }
types::affine start() { return types::affine::translation(1.3, -0.7) * rotation(1) * truth(); }

struct NullBuffer : std::streambuf {
    int overflow(int c) override { return c; }
};

// The frame with every value rounded to a whole number.
segm::Frame whole(segm::Frame f)
{
    for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x)
            for (float& c : f.rows[y][x].c)
                c = std::round(c);
    return f;
}

img::Bitmap region(std::uint32_t w, std::uint32_t h)
{
    img::Bitmap mask{kWidth, kHeight, 4};
    mask.Fill(false);
    const std::uint32_t x0 = (kWidth - w) / 2, y0 = (kHeight - h) / 2;
    for (std::uint32_t y = y0; y < y0 + h; ++y)
        for (std::uint32_t x = x0; x < x0 + w; ++x)
            mask.Set(x, y, true);
    return mask;
}

struct Fixture {
    segm::Frame reference = render(types::affine::identity());
    segm::Frame target = render(truth().inverse());
    segm::Frame whole_reference = whole(reference);
    segm::Frame whole_target = whole(target);
    img::Bitmap mask = region(kRegion, kRegion);
    img::Bitmap wide_mask = region(480, 360);
    pool::ThreadPool pool;
    NullBuffer null_buffer;
    std::ostream null_stream{&null_buffer};
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

segm::TransformClass model_of(std::int64_t i)
{
    static const segm::TransformClass models[] = {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine};
    return models[i];
}

// Args: model index (translation, rigid, rigid+scale, affine), threads (0:
// all cores), frames of whole numbers (0/1), region (0: 300 x 300, 1:
// 480 x 360). A fresh refiner each time, as every reference gets.
void BM_Prepare(benchmark::State& state)
{
    Fixture& f = fixture();
    segm::LogRedirect quiet(f.null_stream);
    const segm::Frame& reference = state.range(2) ? f.whole_reference : f.reference;
    const img::Bitmap& mask = state.range(3) ? f.wide_mask : f.mask;
    std::size_t samples = 0;
    for (auto _ : state) {
        segm::optic_flow flow;
        if (state.range(1) == 0)
            flow.use_pool(&f.pool);
        benchmark::DoNotOptimize(flow.prepare(types::affine::identity(), reference, mask, model_of(state.range(0)), false));
        samples = flow.sample_count();
    }
    state.counters["samples"] = double(samples);
}

// Args: model index, threads (0: all cores), frames of whole numbers (0/1),
// region (0: 300 x 300, 1: 480 x 360).
void BM_Discrepancy(benchmark::State& state)
{
    Fixture& f = fixture();
    segm::LogRedirect quiet(f.null_stream);
    segm::optic_flow flow;
    const bool integral = state.range(2) != 0;
    flow.prepare(types::affine::identity(), integral ? f.whole_reference : f.reference,
                 state.range(3) ? f.wide_mask : f.mask, model_of(state.range(0)), false);
    if (state.range(1) == 0)
        flow.use_pool(&f.pool);
    flow.reset(start(), -1);
    for (auto _ : state)
        benchmark::DoNotOptimize(flow.discrepancy(integral ? f.whole_target : f.target));
    state.counters["samples"] = double(flow.sample_count());
}

void BM_Refine(benchmark::State& state)
{
    Fixture& f = fixture();
    segm::LogRedirect quiet(f.null_stream);
    segm::optic_flow flow;
    flow.prepare(types::affine::identity(), f.reference, f.mask, model_of(state.range(0)), state.range(2) != 0);
    if (state.range(1) == 0)
        flow.use_pool(&f.pool);
    double error = 0;
    for (auto _ : state) {
        flow.reset(model_of(state.range(0)) == segm::Translation
                       ? types::affine::translation(1.3, -0.7) * truth()
                       : start(),
                   -1);
        flow.refine(f.target, 15);
        const types::affine& t = flow.record.transform;
        double ex, ey, tx, ty;
        t.apply(kCx, kCy, ex, ey);
        truth().apply(kCx, kCy, tx, ty);
        error = std::hypot(ex - tx, ey - ty);
    }
    state.counters["centre_error_px"] = error;
}

} // namespace

BENCHMARK(BM_Prepare)->ArgsProduct({{0, 3}, {1}, {0}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prepare)->ArgsProduct({{3}, {1, 0}, {1}, {1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Discrepancy)->ArgsProduct({{0, 3}, {1, 0}, {0}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Discrepancy)->ArgsProduct({{3}, {1, 0}, {1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refine)->ArgsProduct({{0, 1, 2, 3}, {1, 0}, {0}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Refine)->ArgsProduct({{3}, {1, 0}, {1}})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
