#pragma once
// Composing one frame through Merge by the vector rows and by the per-pixel
// template, and comparing the two outputs byte for byte (padding included),
// for the tests that hold the vector rows to the template's bytes.

#include "fixtures.h"

#include "sv/merge/merge.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace fx {

// The kernels the merges choose while a log lives (the merge's hook, called
// on the merging thread).
class KernelLog {
public:
    KernelLog()
    {
        Seen().clear();
        merge::SetKernelHook(Record);
    }
    ~KernelLog() { merge::SetKernelHook(nullptr); }
    KernelLog(const KernelLog&) = delete;
    KernelLog& operator=(const KernelLog&) = delete;

    static std::vector<merge::KernelChoice>& Seen()
    {
        static std::vector<merge::KernelChoice> seen;
        return seen;
    }

private:
    static void Record(const merge::KernelChoice& c) { Seen().push_back(c); }
};

// One frame's request with the images it names.
struct Frame {
    merge::MergeDetails d;
    Image under, over;
    Mask mask;
};

// A w x h frame showing all three layers in family alpha at overlay opacity
// opacity, tinted by a blue mask at 0.4 over a dark background: the settings
// the vector row tests share. Interpolation, inverse, images and affines are
// the caller's.
inline Frame AllLayers(std::uint32_t w, std::uint32_t h, int alpha, float opacity)
{
    Frame f;
    f.d.width = w;
    f.d.height = h;
    f.d.underlayVisible = f.d.overlayVisible = f.d.maskVisible = true;
    f.d.alpha = static_cast<AlphaInterpretation>(alpha);
    f.d.background = Px(10, 20, 30, 255);
    f.d.overlayOpacity = opacity;
    f.d.maskColour = Px(0, 0, 255, 255);
    f.d.maskOpacity = 0.4f;
    return f;
}

inline std::string Describe(const merge::MergeDetails& d)
{
    std::ostringstream s;
    auto aff = [&](const types::affine& f) {
        s << "(" << f.x << ", " << f.y << ", " << f.xx << ", " << f.xy << ", " << f.yx << ", " << f.yy << ")";
    };
    s.precision(17);
    s << "out " << d.width << "x" << d.height << " alpha " << int(d.alpha) << " interp " << d.interpolation
      << " background " << Str(d.background);
    if (d.underlayVisible) {
        s << " underlay ";
        aff(d.underlayAffine);
    }
    if (d.overlayVisible) {
        s << " overlay opacity " << d.overlayOpacity << " ";
        aff(d.overlayAffine);
    }
    if (d.maskVisible) {
        s << " mask inverse " << d.inverse << " opacity " << d.maskOpacity << " colour " << Str(d.maskColour) << " ";
        aff(d.maskAffine);
    }
    return s.str();
}

// Which rows compose a frame: the per-pixel template (vector false), or the
// vector rows, with the settled single-precision rows or only the exact
// double ones (settle).
struct Path {
    bool vector = true;
    bool settle = true;
};

inline std::string Describe(const Path& p)
{
    if (!p.vector)
        return "template";
    return p.settle ? "vector rows, settled" : "vector rows, exact";
}

// The paths held to the template's bytes: the vector rows with the settled
// rows and with the exact double rows alone.
inline std::vector<Path> VectorPaths() { return {Path{true, true}, Path{true, false}}; }

// Composes the frame into an output filled with 0xCD, on the pool in bands of
// bandRows (0: the merge's own choice).
inline Image Compose(Frame& f, Path path, merge::ThreadPool& pool, std::uint32_t bandRows, Layout layout)
{
    Image out = Blank(f.d.width, f.d.height, layout, 0xCD);
    merge::MergeOptions options;
    options.pool = &pool;
    options.bandRows = bandRows;
    options.vector = path.vector;
    options.settle = path.settle;
    merge::Merge(merge::MakeMergeSources(f.d, out, &f.under, &f.over, &f.mask), f.d, options);
    return out;
}

// Empty where the outputs agree; else the first pixel that differs (or the
// padding written), in words.
inline std::string Diff(const Image& a, const Image& b)
{
    for (std::uint32_t y = 0; y < a.height; ++y) {
        if (std::memcmp(a.rows[y], b.rows[y], a.RowBytes()) != 0)
            for (std::uint32_t x = 0; x < a.width; ++x)
                if (!(a.rows[y][x] == b.rows[y][x]))
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + Str(a.rows[y][x]) +
                           " where the template gives " + Str(b.rows[y][x]);
        const auto* row = reinterpret_cast<const std::uint8_t*>(a.rows[y]);
        for (std::size_t i = a.RowBytes(); i < a.stride; ++i)
            if (row[i] != 0xCD)
                return "padding of row " + std::to_string(y) + " written";
    }
    return "";
}

} // namespace fx
