#pragma once
// Small images, masks and settings for the merge tests.

#include "sv/merge/merge_details.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace fx {

using merge::Image;
using merge::Mask;
using merge::Pixel;

inline Pixel Px(int c0, int c1, int c2, int a)
{
    return Pixel{std::uint8_t(c0), std::uint8_t(c1), std::uint8_t(c2), std::uint8_t(a)};
}

// Built by appending: GCC 12 at -O3 warns (-Wrestrict, a false positive)
// inside std::string when a literal is prepended to a temporary.
inline std::string Str(const Pixel& p)
{
    std::string s = "(";
    for (const std::uint8_t c : {p.b, p.g, p.r}) {
        s += std::to_string(c);
        s += ", ";
    }
    s += std::to_string(p.a);
    s += ")";
    return s;
}

// Row layout: alignment of the rows (padding when it exceeds 4 bytes a
// pixel) and orientation of the block.
struct Layout {
    std::uint32_t align = 4;
    bool bottomUp = false;
};

// Image with every byte of the block (padding included) set to fill.
inline Image Blank(std::uint32_t w, std::uint32_t h, Layout l = {}, std::uint8_t fill = 0)
{
    Image im(w, h, l.align);
    if (l.bottomUp)
        im.SetTopDown(false);
    if (im.size)
        std::memset(im.block, fill, im.size);
    return im;
}

inline Image Uniform(std::uint32_t w, std::uint32_t h, Pixel p, Layout l = {})
{
    Image im = Blank(w, h, l);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = p;
    return im;
}

// Bytes drawn mostly from the edge values 0, 1, 127, 128, 254, 255.
inline std::uint8_t EdgeByte(std::mt19937& rng)
{
    static const std::uint8_t edge[] = {0, 1, 127, 128, 254, 255};
    if (rng() % 10 < 7)
        return edge[rng() % 6];
    return std::uint8_t(rng());
}

inline Image Random(std::mt19937& rng, std::uint32_t w, std::uint32_t h, Layout l = {})
{
    Image im = Blank(w, h, l, 0x5A);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            im.rows[y][x] = Pixel{EdgeByte(rng), EdgeByte(rng), EdgeByte(rng), EdgeByte(rng)};
    return im;
}

// Random bits everywhere, padding included.
inline Mask RandomMask(std::mt19937& rng, std::uint32_t w, std::uint32_t h, Layout l = {})
{
    Mask m(w, h, l.align);
    if (l.bottomUp)
        m.SetTopDown(false);
    for (std::size_t i = 0; i < m.size; ++i)
        m.block[i] = std::uint8_t(rng());
    return m;
}

inline Mask MaskFrom(std::uint32_t w, std::uint32_t h, bool (*on)(std::uint32_t, std::uint32_t))
{
    Mask m(w, h, 4);
    m.Fill(false);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            m.Set(x, y, on(x, y));
    return m;
}

} // namespace fx
