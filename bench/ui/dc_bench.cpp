// The device context's per-paint work: a preview frame stretched onto the view (the copy at
// zoom 1, the halftone and colour-on-colour reductions at zoom 1/2, an enlargement at zoom
// 3), a glyph blended, a client area filled, a label drawn. Run with
// QT_QPA_PLATFORM=offscreen.
#include "platform/ui/dc.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int kFrameW = 1920, kFrameH = 1080;

std::vector<ui::Pixel> frame() {
    std::vector<ui::Pixel> bits(std::size_t(kFrameW) * kFrameH);
    std::uint32_t v = 12345;
    for (ui::Pixel& p : bits) {
        v = v * 1664525u + 1013904223u;
        p = v >> 8;
    }
    return bits;
}

ui::BitmapInfoHeader header() {
    ui::BitmapInfoHeader h;
    h.width = kFrameW;
    h.height = kFrameH;  // bottom-up
    return h;
}

void stretchFrame(benchmark::State& state, int mode, int destW, int destH, int srcW, int srcH) {
    const std::vector<ui::Pixel> bits = frame();
    const ui::BitmapInfoHeader h = header();
    ui::Bitmap surface(destW, destH);
    ui::DC dc(surface);
    dc.setStretchBltMode(mode);
    for (auto _ : state) {
        dc.stretchDIBits(0, 0, destW, destH, 0, 0, srcW, srcH, bits.data(), h, 0, ui::rop::SrcCopy);
        benchmark::DoNotOptimize(surface.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(destW) * destH);
}

void BM_StretchCopyZoom1(benchmark::State& s) { stretchFrame(s, ui::Halftone, kFrameW, kFrameH, kFrameW, kFrameH); }
void BM_StretchHalftoneHalf(benchmark::State& s) { stretchFrame(s, ui::Halftone, kFrameW / 2, kFrameH / 2, kFrameW, kFrameH); }
void BM_StretchColorOnColorHalf(benchmark::State& s) { stretchFrame(s, ui::ColorOnColor, kFrameW / 2, kFrameH / 2, kFrameW, kFrameH); }
void BM_StretchEnlargeZoom3(benchmark::State& s) { stretchFrame(s, ui::ColorOnColor, 1600, 1000, 1600 / 3, 1000 / 3); }

void BM_AlphaBlendGlyph(benchmark::State& state) {
    ui::Bitmap glyph(16, 16, 0x80402010u);
    ui::Bitmap surface(200, 100, 0x00C0C0C0u);
    ui::DC memory, dc(surface);
    memory.selectBitmap(&glyph);
    for (auto _ : state) {
        dc.alphaBlend(10, 10, 16, 16, memory, 0, 0, 16, 16, {});
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_FillClient(benchmark::State& state) {
    ui::Bitmap surface(1280, 800);
    ui::DC dc(surface);
    for (auto _ : state) {
        dc.fillRect({0, 0, 1280, 800}, ui::Brush::solid(ui::sysColor(ui::ColorBtnFace)));
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_DrawLabel(benchmark::State& state) {
    ui::Bitmap surface(200, 20);
    ui::DC dc(surface);
    dc.selectFont(ui::Font::create(-8, ui::fw::Normal, "TinyFont"));
    dc.setBkMode(ui::Transparent);
    for (auto _ : state) {
        ui::Rect r{0, 0, 120, 14};
        dc.drawText("Overlay Opacity", r, ui::dt::SingleLine | ui::dt::VCenter | ui::dt::EndEllipsis);
        benchmark::DoNotOptimize(surface.data());
    }
}

BENCHMARK(BM_StretchCopyZoom1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchHalftoneHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchColorOnColorHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StretchEnlargeZoom3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlphaBlendGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillClient)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawLabel)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
