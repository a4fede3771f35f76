// Reading and writing full-HD frames through the default image reader and
// writer, one format per benchmark.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include <malloc.h>
#include <unistd.h>

#include "imglib/image_file.h"

namespace {

constexpr std::uint32_t width = 1920;
constexpr std::uint32_t height = 1080;

// A frame with smooth areas and some noise, as camera frames have.
const img::ImageBuffer<img::Bgra>& Frame()
{
    static const img::ImageBuffer<img::Bgra> frame = [] {
        img::ImageBuffer<img::Bgra> im(width, height, 4);
        std::mt19937 rng(7);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const unsigned n = rng() & 7u;
                im.rows[y][x] = img::Bgra{std::uint8_t((x / 8 + n) & 0xFF), std::uint8_t((y / 5 + n) & 0xFF),
                                          std::uint8_t(((x + y) / 12) & 0xFF), 255};
            }
        return im;
    }();
    return frame;
}

std::string Path(const char* format)
{
    const auto dir = std::filesystem::temp_directory_path() / ("sv_imglib_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / (std::string("frame.") + format)).string();
}

void BM_Write(benchmark::State& state, const char* format)
{
    const std::string file = Path(format);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        img::DefaultWriter writer;
        bytes = writer.Write(file, format, Frame(), false);
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(file);
}

void BM_Read(benchmark::State& state, const char* format)
{
    const std::string file = Path(format);
    img::DefaultWriter().Write(file, format, Frame(), false);
    img::ImageBuffer<img::Bgra> image;
    for (auto _ : state) {
        img::DefaultReader reader;
        reader.Read(file, image);
        benchmark::DoNotOptimize(image.block);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(file);
}

// As the image cache reads frames: into new memory each time (the cache keeps
// the images it read), so that its page faults count too. Blocks this large
// are then always mapped anew, for the rest of the run: registered last.
void BM_ReadFresh(benchmark::State& state, const char* format)
{
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    const std::string file = Path(format);
    img::DefaultWriter().Write(file, format, Frame(), false);
    for (auto _ : state) {
        img::ImageBuffer<img::Bgra> image(0, 0, 4);
        img::DefaultReader reader;
        reader.Read(file, image);
        benchmark::DoNotOptimize(image.block);
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(file);
}

} // namespace

BENCHMARK_CAPTURE(BM_Write, PNG, "PNG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, PNG, "PNG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, JPEG, "JPEG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, JPEG, "JPEG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, TIFF, "TIFF")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, TIFF, "TIFF")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, BMP, "BMP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, BMP, "BMP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, TGA, "TGA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, TGA, "TGA")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ReadFresh, BMP, "BMP")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
