#pragma once
// What the rendering tests share: frames that tell where each pixel came
// from, and a fresh folder with underlay frames in it.

#include "imglib/image_file.h"
#include "sv/track/image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace render_test {

namespace fs = std::filesystem;
using SV::ImageBuffer;

// Pixel (x, y) of rendered frame f carries f in blue, y in green, x in red.
inline ImageBuffer Frame(std::uint8_t f, std::uint32_t w = 5, std::uint32_t h = 6)
{
    ImageBuffer image(w, h, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            image.At(x, y) = img::Bgra{f, std::uint8_t(y), std::uint8_t(x), 255};
    return image;
}

class Folder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sv_writers_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Dir(const std::string& sub)
    {
        fs::create_directories(dir_ / sub);
        return (dir_ / sub).string() + "/";
    }
    static std::vector<std::string> Names(const std::string& dir)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Underlay frames shot0000.tga ... in folder "in", written for real.
    // Only the names when real is false.
    std::vector<std::string> Underlay(int count, const std::string& stem = "shot", bool real = true)
    {
        const std::string in = Dir("in");
        std::vector<std::string> frames;
        img::DefaultWriter writer;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%04d.tga", stem.c_str(), i);
            frames.push_back(in + name);
            if (real)
                writer.Write(frames.back(), "tga", Frame(200), false);
        }
        return frames;
    }

    fs::path dir_;
};

} // namespace render_test
