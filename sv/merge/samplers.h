#pragma once
// Pixel samplers: cursors that walk the output raster of a merge in step with
// its pixel loop and say, for each output pixel, what one source layer holds
// there, or that the position lies outside the layer.
//
// The kernels own the raster cursor (column and row); a sampler keeps only
// what its kind needs between pixels: the single-precision source position of
// the nearest and bilinear kinds, which a row start sets from the inverse
// affine and each advance moves by (ia, ic). Because every row starts afresh
// from the affine, any row can be the first one a sampler sees, which is what
// lets a frame be split into bands of rows with byte-identical results.
//
// Every kind is a plain value that owns nothing; the kind is a compile-time
// parameter of each kernel, so no pixel loop tests it.

#include "connect/affine.h"
#include "imglib/image.h"

#include <cstdint>

namespace merge {

using Pixel = img::Bgra;
using Image = img::ImageBuffer<img::Bgra>;
using Mask = img::Bitmap;

// The single-precision float nearest to 1/255; divisions by 255 are
// multiplications by it.
inline constexpr float kInv255 = 0.003921568859368563f;

// Tolerance of the whole-number test: ten times the double machine epsilon.
inline constexpr double kIntegerEpsilon = 2.220446049250313e-15;

inline const std::uint8_t* Bytes(const Pixel& p) { return reinterpret_cast<const std::uint8_t*>(&p); }
inline std::uint8_t* Bytes(Pixel& p) { return reinterpret_cast<std::uint8_t*>(&p); }

// Half away from zero, then the low eight bits, without clamping. Callers
// only pass values well inside the 64-bit range.
inline std::uint8_t RoundByte(double v)
{
    const double half = v >= 0 ? 0.5 : -0.5; // a select, not a branch
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(v + half) & 0xff);
}

// True when the affine is a whole-number translation (identity linear part
// within the tolerance, each translation within the tolerance of its nearest
// integer, rounded half away from zero for either sign, and that integer
// within the 32-bit range, its negation included); then writes the integers
// when asked for. Anything non-finite is not a translation.
bool IsIntegerTranslation(const types::affine& f, std::int32_t* ox = nullptr, std::int32_t* oy = nullptr);

enum class SamplerKind : std::uint8_t { None, Background, Nearest, Bilinear, Shift };
const char* SamplerKindName(SamplerKind kind);

// Inverse of a layer's affine, with one reciprocal of the determinant. A
// singular affine is not refused: its coefficients become infinite or NaN and
// every read through them is outside.
struct InverseAffine {
    double itx, ity, ia, ib, ic, id;
    explicit InverseAffine(const types::affine& f);
};

// Read rules: how the four bytes of one source pixel become the four values a
// float read yields (before any bilinear weighting). The values are exact in
// double; a read rounds each to single precision once, after weighting.
// Each rule also names what its Expand does, for the vector rows: whether the
// alpha byte is turned round (255 - A) and whether the colour is multiplied
// by that alpha times 1/255.
struct PlainRule {
    static constexpr bool kInvertAlpha = false;
    static constexpr bool kPremultiply = false;
    static void Expand(const Pixel& p, double v[4])
    {
        const std::uint8_t* b = Bytes(p);
        v[0] = b[0];
        v[1] = b[1];
        v[2] = b[2];
        v[3] = b[3];
    }
};

// Straight alpha: colour premultiplied as it is read, c * a as an integer
// times 1/255; alpha as stored.
struct StraightRule {
    static constexpr bool kInvertAlpha = false;
    static constexpr bool kPremultiply = true;
    static void Expand(const Pixel& p, double v[4])
    {
        const std::uint8_t* b = Bytes(p);
        const int a = b[3];
        v[0] = static_cast<double>(b[0] * a) * static_cast<double>(kInv255);
        v[1] = static_cast<double>(b[1] * a) * static_cast<double>(kInv255);
        v[2] = static_cast<double>(b[2] * a) * static_cast<double>(kInv255);
        v[3] = a;
    }
};

namespace detail {

// Nearest index of a position (half away from zero) when it lies inside
// [0, n); the range test runs in floating point, so NaN, infinities and huge
// values are outside before anything is converted.
inline bool NearestIndex(float pos, std::uint32_t n, std::uint32_t& i)
{
    const double d = pos;
    if (!(d > -0.5 && d < static_cast<double>(n) - 0.5))
        return false;
    i = d < 0 ? 0u : static_cast<std::uint32_t>(d + 0.5);
    return true;
}

// Bilinear footprint: the rounded index i must satisfy 1 <= i <= n - 1, so
// that pixels i - 1 and i both exist; f = pos + 0.5 - i.
inline bool BilinearIndex(float pos, std::uint32_t n, std::uint32_t& i, double& f)
{
    const double d = pos;
    if (!(d >= 0.5 && d < static_cast<double>(n) - 0.5))
        return false;
    i = static_cast<std::uint32_t>(d + 0.5);
    f = (d + 0.5) - static_cast<double>(i);
    return true;
}

inline bool ShiftIndex(std::uint32_t c, std::int32_t off, std::uint32_t n, std::uint32_t& i)
{
    const std::int64_t s = static_cast<std::int64_t>(c) + off;
    if (s < 0 || s >= static_cast<std::int64_t>(n))
        return false;
    i = static_cast<std::uint32_t>(s);
    return true;
}

// The four weights of a bilinear footprint, each rounded to single precision.
inline void BilinearWeights(double fx, double fy, float w[4])
{
    w[0] = static_cast<float>((1.0 - fx) * (1.0 - fy));
    w[1] = static_cast<float>(fx * (1.0 - fy));
    w[2] = static_cast<float>((1.0 - fx) * fy);
    w[3] = static_cast<float>(fx * fy);
}

} // namespace detail

// The single-precision source position of the nearest and bilinear kinds.
class SourcePosition {
public:
    SourcePosition(const types::affine& f, double offset) : inv_(f), offset_(offset) {}

    // Position of column 0 of row y: evaluated in double, rounded to float.
    void RowStart(std::uint32_t y)
    {
        const double x = 0.0, r = y;
        px_ = static_cast<float>(((inv_.ia * x + inv_.itx) + inv_.ib * r) + offset_);
        py_ = static_cast<float>(((inv_.ic * x + inv_.ity) + inv_.id * r) + offset_);
    }
    // One output column on: the float position plus the double step, rounded
    // back to float, so the position accumulates in single precision.
    void Advance()
    {
        px_ = static_cast<float>(static_cast<double>(px_) + inv_.ia);
        py_ = static_cast<float>(static_cast<double>(py_) + inv_.ic);
    }
    float X() const { return px_; }
    float Y() const { return py_; }
    // Puts the position where the walk along a row would have brought it
    // (for code that computes the row's positions ahead of its pixels).
    void Place(float x, float y)
    {
        px_ = x;
        py_ = y;
    }
    const InverseAffine& Inverse() const { return inv_; }

private:
    InverseAffine inv_;
    double offset_;
    float px_ = 0, py_ = 0;
};

// --- 32-bit layers -------------------------------------------------------------

// The reads of the kinds that take one source pixel (Derived::Find gives it,
// or null outside): the float read by the rule, and the packed pixel as stored.
template <class Derived, class Rule>
class PointReads {
public:
    bool Read(std::uint32_t x, std::uint32_t y, float out[4]) const
    {
        const Pixel* p = static_cast<const Derived&>(*this).Find(x, y);
        if (!p)
            return false;
        double v[4];
        Rule::Expand(*p, v);
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<float>(v[c]);
        return true;
    }
    bool ReadPacked(std::uint32_t x, std::uint32_t y, Pixel& out) const
    {
        const Pixel* p = static_cast<const Derived&>(*this).Find(x, y);
        if (!p)
            return false;
        out = *p;
        return true;
    }
};

template <class Rule>
class NearestSampler : public SourcePosition, public PointReads<NearestSampler<Rule>, Rule> {
public:
    static constexpr SamplerKind kind = SamplerKind::Nearest;
    using ReadRule = Rule;

    NearestSampler(const Image& src, const types::affine& f)
        : SourcePosition(f, 0.0), rows_(src.rows.data()), w_(src.width), h_(src.height) {}

    const Pixel* Find(std::uint32_t, std::uint32_t) const
    {
        std::uint32_t ix, iy;
        if (!detail::NearestIndex(X(), w_, ix) || !detail::NearestIndex(Y(), h_, iy))
            return nullptr;
        return rows_[iy] + ix;
    }

    Pixel* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    Pixel* const* rows_;
    std::uint32_t w_, h_;
};

template <class Rule>
class BilinearSampler : public SourcePosition {
public:
    static constexpr SamplerKind kind = SamplerKind::Bilinear;
    using ReadRule = Rule;

    BilinearSampler(const Image& src, const types::affine& f)
        : SourcePosition(f, 0.5), rows_(src.rows.data()), w_(src.width), h_(src.height) {}

    // The four neighbours (ix-1, iy-1), (ix, iy-1), (ix-1, iy), (ix, iy) and
    // their weights, or false outside the footprint.
    bool Quad(const Pixel* p[4], float w[4]) const
    {
        std::uint32_t ix, iy;
        double fx, fy;
        if (!detail::BilinearIndex(X(), w_, ix, fx) || !detail::BilinearIndex(Y(), h_, iy, fy))
            return false;
        const Pixel* r0 = rows_[iy - 1];
        const Pixel* r1 = rows_[iy];
        p[0] = r0 + (ix - 1);
        p[1] = r0 + ix;
        p[2] = r1 + (ix - 1);
        p[3] = r1 + ix;
        detail::BilinearWeights(fx, fy, w);
        return true;
    }
    // Channel = (((v0 w0 + v1 w1) + v2 w2) + v3 w3) of the rule's values, in
    // double, rounded once to float.
    bool Read(std::uint32_t, std::uint32_t, float out[4]) const
    {
        const Pixel* p[4];
        float w[4];
        if (!Quad(p, w))
            return false;
        double v[4][4];
        for (int i = 0; i < 4; ++i)
            Rule::Expand(*p[i], v[i]);
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<float>(((v[0][c] * w[0] + v[1][c] * w[1]) + v[2][c] * w[2]) + v[3][c] * w[3]);
        return true;
    }
    // The same sum of the stored bytes, rounded half away from zero (so a
    // uniform 255 stays 255 although the float weights may sum below 1).
    bool ReadPacked(std::uint32_t, std::uint32_t, Pixel& out) const
    {
        const Pixel* p[4];
        float w[4];
        if (!Quad(p, w))
            return false;
        std::uint8_t* o = Bytes(out);
        for (int c = 0; c < 4; ++c) {
            const double s = ((Bytes(*p[0])[c] * static_cast<double>(w[0]) + Bytes(*p[1])[c] * static_cast<double>(w[1])) +
                              Bytes(*p[2])[c] * static_cast<double>(w[2])) +
                             Bytes(*p[3])[c] * static_cast<double>(w[3]);
            o[c] = RoundByte(s);
        }
        return true;
    }

    Pixel* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    Pixel* const* rows_;
    std::uint32_t w_, h_;
};

// A layer moved by whole pixels: output (x, y) reads source (x + dx, y + dy).
template <class Rule>
class ShiftSampler : public PointReads<ShiftSampler<Rule>, Rule> {
public:
    static constexpr SamplerKind kind = SamplerKind::Shift;
    using ReadRule = Rule;

    ShiftSampler(const Image& src, std::int32_t dx, std::int32_t dy)
        : rows_(src.rows.data()), w_(src.width), h_(src.height), dx_(dx), dy_(dy) {}

    void RowStart(std::uint32_t) {}
    void Advance() {}

    const Pixel* Find(std::uint32_t x, std::uint32_t y) const
    {
        std::uint32_t sx, sy;
        if (!detail::ShiftIndex(x, dx_, w_, sx) || !detail::ShiftIndex(y, dy_, h_, sy))
            return nullptr;
        return rows_[sy] + sx;
    }
    std::int32_t Dx() const { return dx_; }
    std::int32_t Dy() const { return dy_; }

    Pixel* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    Pixel* const* rows_;
    std::uint32_t w_, h_;
    std::int32_t dx_, dy_;
};

// The background colour presented as a layer of the output's size: every read
// inside the output is inside.
class BackgroundSampler {
public:
    static constexpr SamplerKind kind = SamplerKind::Background;

    BackgroundSampler(std::uint32_t width, std::uint32_t height, Pixel colour)
        : w_(width), h_(height), colour_(colour)
    {
        const std::uint8_t* b = Bytes(colour);
        for (int c = 0; c < 4; ++c)
            f_[c] = b[c];
    }
    void RowStart(std::uint32_t) {}
    void Advance() {}
    bool Read(std::uint32_t x, std::uint32_t y, float out[4]) const
    {
        if (x >= w_ || y >= h_)
            return false;
        for (int c = 0; c < 4; ++c)
            out[c] = f_[c];
        return true;
    }
    bool ReadPacked(std::uint32_t x, std::uint32_t y, Pixel& out) const
    {
        if (x >= w_ || y >= h_)
            return false;
        out = colour_;
        return true;
    }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }
    Pixel Colour() const { return colour_; }

private:
    std::uint32_t w_, h_;
    Pixel colour_;
    float f_[4];
};

// --- 1-bit masks ---------------------------------------------------------------

namespace detail {
inline bool MaskBit(unsigned char* const* rows, std::uint32_t x, std::uint32_t y)
{
    return (rows[y][x >> 3] >> (7u - (x & 7u))) & 1u;
}
} // namespace detail

// The mask value of the kinds that read one bit (Derived::ReadBit): 1.0 for
// a set bit, 0.0 for a clear one.
template <class Derived>
class BitReads {
public:
    bool Read(std::uint32_t x, std::uint32_t y, float& m) const
    {
        bool b;
        if (!static_cast<const Derived&>(*this).ReadBit(x, y, b))
            return false;
        m = b ? 1.0f : 0.0f;
        return true;
    }
};

class MaskNearestSampler : public SourcePosition, public BitReads<MaskNearestSampler> {
public:
    static constexpr SamplerKind kind = SamplerKind::Nearest;

    MaskNearestSampler(const Mask& src, const types::affine& f)
        : SourcePosition(f, 0.0), rows_(src.rows.data()), w_(src.width), h_(src.height) {}

    bool ReadBit(std::uint32_t, std::uint32_t, bool& bit) const
    {
        std::uint32_t ix, iy;
        if (!detail::NearestIndex(X(), w_, ix) || !detail::NearestIndex(Y(), h_, iy))
            return false;
        bit = detail::MaskBit(rows_, ix, iy);
        return true;
    }

    unsigned char* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    unsigned char* const* rows_;
    std::uint32_t w_, h_;
};

class MaskBilinearSampler : public SourcePosition {
public:
    static constexpr SamplerKind kind = SamplerKind::Bilinear;

    MaskBilinearSampler(const Mask& src, const types::affine& f)
        : SourcePosition(f, 0.5), rows_(src.rows.data()), w_(src.width), h_(src.height) {}

    bool Quad(bool bits[4], float w[4]) const
    {
        std::uint32_t ix, iy;
        double fx, fy;
        if (!detail::BilinearIndex(X(), w_, ix, fx) || !detail::BilinearIndex(Y(), h_, iy, fy))
            return false;
        bits[0] = detail::MaskBit(rows_, ix - 1, iy - 1);
        bits[1] = detail::MaskBit(rows_, ix, iy - 1);
        bits[2] = detail::MaskBit(rows_, ix - 1, iy);
        bits[3] = detail::MaskBit(rows_, ix, iy);
        detail::BilinearWeights(fx, fy, w);
        return true;
    }
    // Coverage (((b0 w0 + b1 w1) + b2 w2) + b3 w3), summed in double and
    // rounded once to float.
    bool Read(std::uint32_t, std::uint32_t, float& m) const
    {
        bool b[4];
        float w[4];
        if (!Quad(b, w))
            return false;
        m = Coverage(b, w);
        return true;
    }
    static float Coverage(const bool b[4], const float w[4])
    {
        const auto bit = [](bool s) { return s ? 1.0 : 0.0; };
        return static_cast<float>(((bit(b[0]) * w[0] + bit(b[1]) * w[1]) + bit(b[2]) * w[2]) + bit(b[3]) * w[3]);
    }

    unsigned char* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    unsigned char* const* rows_;
    std::uint32_t w_, h_;
};

class MaskShiftSampler : public BitReads<MaskShiftSampler> {
public:
    static constexpr SamplerKind kind = SamplerKind::Shift;

    MaskShiftSampler(const Mask& src, std::int32_t dx, std::int32_t dy)
        : rows_(src.rows.data()), w_(src.width), h_(src.height), dx_(dx), dy_(dy) {}

    void RowStart(std::uint32_t) {}
    void Advance() {}
    bool ReadBit(std::uint32_t x, std::uint32_t y, bool& bit) const
    {
        std::uint32_t sx, sy;
        if (!detail::ShiftIndex(x, dx_, w_, sx) || !detail::ShiftIndex(y, dy_, h_, sy))
            return false;
        bit = detail::MaskBit(rows_, sx, sy);
        return true;
    }

    std::int32_t Dx() const { return dx_; }
    std::int32_t Dy() const { return dy_; }
    unsigned char* const* Rows() const { return rows_; }
    std::uint32_t Width() const { return w_; }
    std::uint32_t Height() const { return h_; }

private:
    unsigned char* const* rows_;
    std::uint32_t w_, h_;
    std::int32_t dx_, dy_;
};

} // namespace merge
