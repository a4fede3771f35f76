// One merged 1920x1080 frame for each kernel class (shifted, nearest and
// bilinear underlay; without overlay, with overlay, with overlay and mask) and
// each family with an overlay, on one thread and on all, next to a plain copy
// of the same frame: BM_Memcpy, and for every merge the counter x_copy, its
// time over that of one copy measured at the start of the same run. --scalar
// on the command line composes by the per-pixel template alone, --exact by
// the vector rows without their settled single-precision groups.
// BM_MergeTies composes the shifted layers with overlay and mask at the
// settings where many channels fall on half-integers (opacity and mask
// opacity 0.5, an overlay opaque on half its blobs and transparent on the
// others), where the settled groups mostly give way to the exact ones;
// BM_MergeHalfPixel the same with bilinear layers moved by halves of a pixel.

#include "sv/merge/merge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <string_view>

namespace {

constexpr std::uint32_t kW = 1920, kH = 1080;

struct Frames {
    merge::Image under{kW, kH, 4}, over{kW, kH, 4}, out{kW, kH, 4};
    merge::Mask mask{kW, kH, 4};
    merge::Image tied{kW, kH, 4};
    Frames()
    {
        std::mt19937 rng(1);
        for (auto* im : {&under, &over})
            for (std::size_t i = 0; i < im->size; ++i)
                im->block[i] = static_cast<unsigned char>(rng());
        // A mask of large blobs, so both sides of its edge occur.
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x)
                mask.Set(x, y, ((x / 97) + (y / 61)) % 3 != 0);
        std::memcpy(tied.block, over.block, tied.size);
        for (std::uint32_t y = 0; y < kH; ++y)
            for (std::uint32_t x = 0; x < kW; ++x)
                tied.rows[y][x].a = ((x / 53) + (y / 41)) % 2 ? 255 : 0;
    }
};

Frames& Shared()
{
    static Frames f;
    return f;
}

bool g_scalar = false;
bool g_exact = false;

// The fastest of a few copies of one frame, in seconds.
double CopySeconds()
{
    static const double seconds = [] {
        Frames& f = Shared();
        double best = 1e9;
        for (int i = 0; i < 50; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            std::memcpy(f.out.block, f.under.block, f.out.size);
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

// The timed loop of one merge, its x_copy counter and bytes.
void RunMerge(benchmark::State& state, const merge::MergeDetails& d, const merge::MergeSources& s, bool allCores)
{
    Frames& f = Shared();
    static merge::ThreadPool single(1);
    merge::MergeOptions options{allCores ? &pool::Shared() : &single, 0};
    options.vector = !g_scalar;
    options.settle = !g_exact;
    const double copy = CopySeconds();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        merge::Merge(s, d, options);
        benchmark::DoNotOptimize(f.out.block);
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["x_copy"] = seconds / double(state.iterations()) / copy;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
}

enum Underlay { kShift, kNearest, kBilinear };
enum Layers { kUnderlayOnly, kOverlay, kOverlayMask };

void BM_Merge(benchmark::State& state)
{
    Frames& f = Shared();
    const auto underlay = static_cast<Underlay>(state.range(0));
    const auto layers = static_cast<Layers>(state.range(1));
    const bool allCores = state.range(2) != 0;
    const auto alpha = static_cast<AlphaInterpretation>(state.range(3));

    merge::MergeDetails d;
    d.width = kW;
    d.height = kH;
    d.underlayVisible = true;
    d.overlayVisible = layers != kUnderlayOnly;
    d.maskVisible = layers == kOverlayMask;
    d.alpha = alpha;
    d.interpolation = underlay == kBilinear ? 1 : 0;
    d.background = merge::Pixel{10, 20, 30, 255};
    d.overlayOpacity = 0.7f;
    d.maskColour = merge::Pixel{0, 0, 255, 255};
    d.maskOpacity = 0.4f;
    if (underlay == kShift) {
        d.underlayAffine = types::affine::translation(3, -2);
        d.overlayAffine = types::affine::translation(40, 30);
        d.maskAffine = types::affine::translation(-5, 7);
    } else {
        d.underlayAffine = types::affine::translation(0.3, -0.2);
        d.overlayAffine = types::affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98);
        d.maskAffine = types::affine::translation(-5.5, 7.25);
    }
    RunMerge(state, d, merge::MakeMergeSources(d, f.out, &f.under, &f.over, &f.mask), allCores);
    static const char* const kFamily[] = {"straight ", "premultiplied ", "inverted straight ",
                                          "inverted premultiplied "};
    state.SetLabel(std::string(layers == kUnderlayOnly ? "" : kFamily[alpha]) +
                   (underlay == kShift ? "shift" : underlay == kNearest ? "nearest" : "bilinear") +
                   (layers == kUnderlayOnly ? " underlay" : layers == kOverlay ? " +overlay" : " +overlay+mask") +
                   (allCores ? ", all cores" : ", 1 thread"));
}

// The settings where many channels fall on half-integers: opacity and mask
// opacity 0.5, over the overlay of opaque and transparent blobs (f.tied).
merge::MergeDetails TieDetails(const benchmark::State& state)
{
    merge::MergeDetails d;
    d.width = kW;
    d.height = kH;
    d.underlayVisible = d.overlayVisible = d.maskVisible = true;
    d.alpha = static_cast<AlphaInterpretation>(state.range(1));
    d.background = merge::Pixel{10, 20, 30, 255};
    d.overlayOpacity = 0.5f;
    d.maskColour = merge::Pixel{0, 0, 255, 255};
    d.maskOpacity = 0.5f;
    return d;
}

// The near-tie settings with the layers moved by the given affines.
void RunTies(benchmark::State& state, std::int32_t interpolation, const types::affine& under,
             const types::affine& over, const types::affine& mask)
{
    Frames& f = Shared();
    merge::MergeDetails d = TieDetails(state);
    d.interpolation = interpolation;
    d.underlayAffine = under;
    d.overlayAffine = over;
    d.maskAffine = mask;
    RunMerge(state, d, merge::MakeMergeSources(d, f.out, &f.under, &f.tied, &f.mask), state.range(0) != 0);
}

void BM_MergeTies(benchmark::State& state)
{
    RunTies(state, 0, types::affine::translation(3, -2), types::affine::translation(40, 30),
            types::affine::translation(-5, 7));
}

// The same with bilinear layers moved by exact halves of a pixel (every
// weight a quarter or a half).
void BM_MergeHalfPixel(benchmark::State& state)
{
    RunTies(state, 1, types::affine::translation(0.5, -0.5), types::affine::translation(40.5, 30.5),
            types::affine::translation(-5.5, 7.5));
}

void BM_Memcpy(benchmark::State& state)
{
    Frames& f = Shared();
    for (auto _ : state) {
        std::memcpy(f.out.block, f.under.block, f.out.size);
        benchmark::DoNotOptimize(f.out.block);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Underlay, layers, all cores, family; the underlay alone once, under no family.
static void MergeArgs(benchmark::internal::Benchmark* b)
{
    for (int alpha : {AI_Straight, AI_Premul, AI_InvStraight, AI_InvPremul})
        for (int underlay : {kShift, kNearest, kBilinear})
            for (int layers : {kUnderlayOnly, kOverlay, kOverlayMask})
                for (int cores : {0, 1})
                    if (layers != kUnderlayOnly || alpha == AI_Straight)
                        b->Args({underlay, layers, cores, alpha});
}

BENCHMARK(BM_Merge)
    ->Apply(MergeArgs)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Cores, family.
BENCHMARK(BM_MergeTies)
    ->ArgsProduct({{0, 1}, {AI_Straight, AI_Premul, AI_InvStraight, AI_InvPremul}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Cores, family.
BENCHMARK(BM_MergeHalfPixel)
    ->ArgsProduct({{0, 1}, {AI_Straight, AI_Premul, AI_InvStraight, AI_InvPremul}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    for (int i = 1; i < argc;) {
        const std::string_view a(argv[i]);
        if (a == "--scalar" || a == "--exact") {
            (a == "--scalar" ? g_scalar : g_exact) = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
        } else {
            ++i;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
