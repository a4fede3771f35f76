#pragma once
// Helpers shared by the image library's tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "imglib/image.h"

namespace imgtest {

// A fresh folder under the test binary's folder, removed afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& name)
        // The process id keeps tests that ctest runs side by side apart.
        : path_(std::filesystem::path(SV_TEST_BINARY_DIR) /
                ("tmp_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A picture whose every pixel differs from its neighbours, alpha included.
inline img::ImageBuffer<img::Bgra> Pattern(std::uint32_t w, std::uint32_t h, std::uint32_t alignment = 4,
                                           bool topdown = true, unsigned seed = 1)
{
    img::ImageBuffer<img::Bgra> im;
    im.SetTopDown(topdown);
    im.Resize(w, h, alignment);
    std::mt19937 rng(seed);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t v = rng();
            im.rows[y][x] = img::Bgra{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                      std::uint8_t(v >> 24)};
        }
    return im;
}

// A smooth picture (what lossy codecs keep well).
inline img::ImageBuffer<img::Bgra> Smooth(std::uint32_t w, std::uint32_t h)
{
    img::ImageBuffer<img::Bgra> im(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = img::Bgra{std::uint8_t(x * 255 / (w ? w : 1)), std::uint8_t(y * 255 / (h ? h : 1)),
                                      std::uint8_t((x + y) * 127 / (w + h)), 255};
    return im;
}

inline void WriteBytes(const std::string& file, const std::string& bytes)
{
    std::ofstream f(file, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& file)
{
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Count of pixels whose channels differ by more than tolerance; with
// alpha_rule 0 alpha is compared, 1 ignored.
inline std::size_t Mismatches(const img::ImageBuffer<img::Bgra>& a, const img::ImageBuffer<img::Bgra>& b,
                              int tolerance = 0, bool compare_alpha = true)
{
    if (a.width != b.width || a.height != b.height)
        return std::size_t(-1);
    std::size_t n = 0;
    auto far = [&](int u, int v) { return (u > v ? u - v : v - u) > tolerance; };
    for (std::uint32_t y = 0; y < a.height; ++y)
        for (std::uint32_t x = 0; x < a.width; ++x) {
            const img::Bgra p = a.rows[y][x], q = b.rows[y][x];
            if (far(p.b, q.b) || far(p.g, q.g) || far(p.r, q.r) || (compare_alpha && far(p.a, q.a)))
                ++n;
        }
    return n;
}

} // namespace imgtest
