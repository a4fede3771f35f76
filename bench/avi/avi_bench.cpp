// Writing 100 full-HD frames to an AVI file through the lossless compressors:
// the time of the whole file (open, 100 frames, drain, index, sync, rename).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "imglib/avi.h"

namespace {

namespace avi = img::avi;
constexpr int width = 1920, height = 1080, frames = 100;

const std::vector<avi::compressor_info>& Compressors()
{
    static const std::vector<avi::compressor_info> list = [] {
        std::vector<avi::compressor_info> l;
        avi::enumerate_compressors(l, width, height);
        return l;
    }();
    return list;
}

// A rendered-looking frame: smooth gradients with a little noise, moving
// from frame to frame.
std::vector<img::ImageBuffer<img::Bgra>> Frames()
{
    std::vector<img::ImageBuffer<img::Bgra>> out;
    std::mt19937 rng(7);
    for (int k = 0; k < 4; ++k) {
        img::ImageBuffer<img::Bgra> im(width, height, 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned n = rng() & 7u;
                im.rows[y][x] = img::Bgra{std::uint8_t((x + 8 * k) / 8 + n), std::uint8_t(y / 5 + n),
                                          std::uint8_t((x + y) / 12), 255};
            }
        out.push_back(std::move(im));
    }
    return out;
}

void WriteFile(benchmark::State& state, const std::string& code, bool alpha)
{
    const avi::compressor_info* info = nullptr;
    for (const auto& c : Compressors())
        if (c.code == code)
            info = &c;
    if (!info) {
        state.SkipWithError((code + " not installed").c_str());
        return;
    }
    static const auto images = Frames();
    avi::compressor c;
    c.open(*info);
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string file = dir + "/sv_bench_avi_" + std::to_string(::getpid()) + ".avi";
    std::int64_t bytes = 0;
    for (auto _ : state) {
        avi::writer w(c, file, avi::frame_format{width, height, 25, 1, alpha});
        for (int k = 0; k < frames; ++k)
            w.write(images[std::size_t(k) % images.size()]);
        w.close();
        struct stat st {};
        ::stat(file.c_str(), &st);
        bytes = st.st_size;
    }
    std::filesystem::remove(file);
    state.counters["fps"] = benchmark::Counter(double(frames) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["MB_per_file"] = double(bytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * frames * std::int64_t(width) * height * 4);
}

BENCHMARK_CAPTURE(WriteFile, uncompressed_24, std::string(avi::uncompressed_code), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, uncompressed_32, std::string(avi::uncompressed_code), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, ffv1_24, std::string("ffv1"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, ffv1_32, std::string("ffv1"), true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, utvideo_24, std::string("utvideo"), false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WriteFile, ffvhuff_32, std::string("ffvhuff"), true)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
