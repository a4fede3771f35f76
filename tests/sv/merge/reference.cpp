/*
 * Merges an underlay, an overlay and a mask into a copy of the output image, working out each
 * pixel without help from its neighbours. Choose picks a read rule per layer from its affine and
 * the interpolation setting; ComposeWith then maps each output pixel back into the layers, blends
 * overlay over underlay, mixes in the mask colour and rounds to bytes. The readers return false
 * outside a layer, and ComposeWith decides what that means for the layer concerned. Arithmetic
 * runs in double with roundings to float at fixed places, so the order of operations is part of
 * the result.
 */
#include "reference.h"

#include <cmath>

namespace ref {

namespace {

constexpr float kQ = 0.003921568859368563f; // nearest float to 1/255
constexpr double kEps = 2.220446049250313e-15;

// The colour product is exact in int (at most 65025) and is scaled once in double: 50 at alpha 128
// gives 6400 * kQ = 25.09804. Alpha itself stays on the 0 to 255 scale.
void StraightExpand(const std::uint8_t p[4], double v[4])
{
    for (int c = 0; c < 3; ++c)
        v[c] = double(int(p[c]) * int(p[3])) * double(kQ);
    v[3] = p[3];
}

void PlainExpand(const std::uint8_t p[4], double v[4])
{
    for (int c = 0; c < 4; ++c)
        v[c] = p[c];
}

const std::uint8_t* PixelBytes(const Image& im, std::int64_t x, std::int64_t y)
{
    return reinterpret_cast<const std::uint8_t*>(&im.rows[std::size_t(y)][std::size_t(x)]);
}

bool Bit(const Mask& m, std::int64_t x, std::int64_t y)
{
    // The leftmost pixel sits in the highest bit: x = 9 reads byte 1 and shifts by 6.
    const unsigned char byte = m.rows[std::size_t(y)][std::size_t(x / 8)];
    return (byte >> (7 - x % 8)) & 1;
}

// Round half away from zero to an integer, or false for a value that is not
// a finite number of sensible size (such a position lies outside every image).
bool RoundIndex(double v, std::int64_t& i)
{
    if (!std::isfinite(v) || std::fabs(v) > 4.0e9)
        return false;
    // -0.5 gives -1 but -0.4 gives 0, so a position slightly left of a layer still belongs to
    // column 0.
    i = std::int64_t(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
    return true;
}

// The source position of output pixel (x, y): the row start in double,
// rounded to float, then one float step per column.
void Position(const types::affine& f, double offset, std::uint32_t x, std::uint32_t y, float& px, float& py)
{
    const double det = f.xx * f.yy - f.xy * f.yx;
    // A singular affine is not caught here. With det 0, k is infinite and ia * 0.0 below becomes
    // NaN, so RoundIndex rejects the position and the pixel counts as outside.
    const double k = 1.0 / det;
    const double itx = (f.xy * f.y - f.yy * f.x) * k, ity = (f.yx * f.x - f.xx * f.y) * k;
    const double ia = f.yy * k, ib = -f.xy * k, ic = -f.yx * k, id = f.xx * k;
    px = float(((ia * 0.0 + itx) + ib * double(y)) + offset);
    py = float(((ic * 0.0 + ity) + id * double(y)) + offset);
    // Each step rounds to float, so the error builds up along the row and is part of the result.
    // With ia = 0.1, column 25 lands on 2.4999998 and not on 2.5, so a product x * ia cannot
    // replace the loop.
    for (std::uint32_t i = 0; i < x; ++i) {
        px = float(double(px) + ia);
        py = float(double(py) + ic);
    }
}

struct Quad {
    std::int64_t x[4], y[4];
    float w[4];
};

bool BilinearQuad(float px, float py, std::uint32_t w, std::uint32_t h, Quad& q);

// The bilinear footprint of output pixel (x, y) in a layer of w x h.
bool BilinearAt(const types::affine& f, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Quad& q)
{
    float px, py;
    Position(f, 0.5, x, y, px, py);
    return BilinearQuad(px, py, w, h, q);
}

bool BilinearQuad(float px, float py, std::uint32_t w, std::uint32_t h, Quad& q)
{
    std::int64_t ix, iy;
    // px already includes half a pixel, so ix is the right-hand column of the pair and ix - 1 the
    // left. Both must exist, hence 1 to w - 1; w is widened before the subtraction, so a width of
    // 0 accepts nothing instead of wrapping.
    if (!RoundIndex(px, ix) || ix < 1 || ix > std::int64_t(w) - 1)
        return false;
    if (!RoundIndex(py, iy) || iy < 1 || iy > std::int64_t(h) - 1)
        return false;
    // fx is the share of the right-hand column. Source x 2.25 arrives as px = 2.75, so ix is 3, fx
    // is 0.25, and columns 2 and 3 weigh 0.75 and 0.25.
    const double fx = double(px) + 0.5 - double(ix);
    const double fy = double(py) + 0.5 - double(iy);
    const std::int64_t xs[4] = {ix - 1, ix, ix - 1, ix}, ys[4] = {iy - 1, iy - 1, iy, iy};
    for (int i = 0; i < 4; ++i) {
        q.x[i] = xs[i];
        q.y[i] = ys[i];
    }
    q.w[0] = float((1 - fx) * (1 - fy));
    q.w[1] = float(fx * (1 - fy));
    q.w[2] = float((1 - fx) * fy);
    q.w[3] = float(fx * fy);
    return true;
}

// The source pixel that a nearest or shift read of (x, y) takes.
bool PointSource(Kind kind, const types::affine& f, std::uint32_t w, std::uint32_t h, std::uint32_t x,
                 std::uint32_t y, std::int64_t& sx, std::int64_t& sy)
{
    // Shift works in integers, free of the float error that Position builds up. It presumes an
    // affine that IntegerTranslation accepts, as ox and oy are written only then.
    if (kind == Kind::Shift) {
        std::int32_t ox, oy;
        IntegerTranslation(f, ox, oy);
        sx = std::int64_t(x) - ox;
        sy = std::int64_t(y) - oy;
    } else {
        float px, py;
        Position(f, 0.0, x, y, px, py);
        if (!RoundIndex(px, sx) || !RoundIndex(py, sy))
            return false;
    }
    return sx >= 0 && sx < std::int64_t(w) && sy >= 0 && sy < std::int64_t(h);
}

// A float read of a 32-bit layer by a read rule, rounded to float.
bool ReadFloat(Kind kind, const Image& im, const types::affine& f, void (*expand)(const std::uint8_t*, double*),
               std::uint32_t x, std::uint32_t y, float out[4])
{
    if (kind == Kind::Bilinear) {
        Quad q;
        if (!BilinearAt(f, x, y, im.width, im.height, q))
            return false;
        double v[4][4];
        for (int i = 0; i < 4; ++i)
            expand(PixelBytes(im, q.x[i], q.y[i]), v[i]);
        // The sum runs in double in this fixed order and is rounded to float once per channel;
        // regrouping it can change the last bit.
        for (int c = 0; c < 4; ++c)
            out[c] = float(((v[0][c] * q.w[0] + v[1][c] * q.w[1]) + v[2][c] * q.w[2]) + v[3][c] * q.w[3]);
        return true;
    }
    std::int64_t sx, sy;
    if (!PointSource(kind, f, im.width, im.height, x, y, sx, sy))
        return false;
    double v[4];
    expand(PixelBytes(im, sx, sy), v);
    for (int c = 0; c < 4; ++c)
        out[c] = float(v[c]);
    return true;
}

bool ReadPacked(Kind kind, const Image& im, const types::affine& f, std::uint32_t x, std::uint32_t y,
                std::uint8_t out[4])
{
    if (kind == Kind::Bilinear) {
        Quad q;
        if (!BilinearAt(f, x, y, im.width, im.height, q))
            return false;
        // Averages the stored bytes as they are and rounds to a byte here, so a later tint starts
        // from a whole number, unlike a value from ReadFloat.
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int i = 0; i < 4; ++i)
                s = s + double(PixelBytes(im, q.x[i], q.y[i])[c]) * double(q.w[i]);
            out[c] = RoundHalfAway(s);
        }
        return true;
    }
    std::int64_t sx, sy;
    if (!PointSource(kind, f, im.width, im.height, x, y, sx, sy))
        return false;
    for (int c = 0; c < 4; ++c)
        out[c] = PixelBytes(im, sx, sy)[c];
    return true;
}

bool ReadMask(Kind kind, const Mask& m, const types::affine& f, std::uint32_t x, std::uint32_t y, float& v)
{
    if (kind == Kind::Bilinear) {
        Quad q;
        if (!BilinearAt(f, x, y, m.width, m.height, q))
            return false;
        // The value is the summed weight of the set neighbours, so a footprint half over a set
        // column gives 0.5.
        double s = 0;
        for (int i = 0; i < 4; ++i)
            s = s + (Bit(m, q.x[i], q.y[i]) ? 1.0 : 0.0) * double(q.w[i]);
        v = float(s);
        return true;
    }
    std::int64_t sx, sy;
    if (!PointSource(kind, f, m.width, m.height, x, y, sx, sy))
        return false;
    v = Bit(m, sx, sy) ? 1.0f : 0.0f;
    return true;
}

// NaN is tested first because it would fail both comparisons and come back unchanged.
float Clamp01(float v) { return std::isnan(v) ? 0.0f : v < 0 ? 0.0f : v > 1 ? 1.0f : v; }

} // namespace

const Family kStraight{0, StraightExpand, RoundHalfAway};

const char* KindName(Kind k)
{
    switch (k) {
    case Kind::None: return "none";
    case Kind::Background: return "background";
    case Kind::Nearest: return "nearest";
    case Kind::Bilinear: return "bilinear";
    case Kind::Shift: return "shift";
    }
    return "?";
}

std::uint8_t RoundHalfAway(double v)
{
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    // Keeps the low eight bits without clamping: 254.5 gives 255, while 255.5 rounds to 256 and
    // becomes 0.
    return std::uint8_t(std::int64_t(r) & 0xff);
}

bool IntegerTranslation(const types::affine& f, std::int32_t& ox, std::int32_t& oy)
{
    // Written as a negated <= so that a NaN coefficient fails the test.
    if (!(std::fabs(f.xx - 1) <= kEps && std::fabs(f.xy) <= kEps && std::fabs(f.yx) <= kEps &&
          std::fabs(f.yy - 1) <= kEps))
        return false;
    std::int64_t ix, iy;
    if (!RoundIndex(f.x, ix) || !RoundIndex(f.y, iy))
        return false;
    // The lower bound leaves out -2147483648, so both offsets can be negated within 32 bits.
    if (ix > INT32_MAX || ix < -INT32_MAX || iy > INT32_MAX || iy < -INT32_MAX)
        return false;
    // The tolerance is absolute and inclusive. Above 16, neighbouring doubles lie further apart
    // than kEps, so only exact whole numbers pass there.
    if (!(std::fabs(f.x - double(ix)) <= kEps && std::fabs(f.y - double(iy)) <= kEps))
        return false;
    ox = std::int32_t(ix);
    oy = std::int32_t(iy);
    return true;
}

Kind ChooseKind(const types::affine& f, std::int32_t interpolation)
{
    std::int32_t ox, oy;
    // A whole-number move wins over the interpolation setting; only other affines look at it, with
    // 1 for bilinear and the rest nearest.
    if (IntegerTranslation(f, ox, oy))
        return Kind::Shift;
    return interpolation == 1 ? Kind::Bilinear : Kind::Nearest;
}

Kinds Choose(const MergeSources& s, const MergeDetails& d)
{
    Kinds k;
    k.underlay = d.underlayVisible ? ChooseKind(s.underlayAffine, d.interpolation) : Kind::Background;
    if (d.overlayVisible) {
        k.overlay = ChooseKind(s.overlayAffine, d.interpolation);
        // Clamped before the test, so an opacity of 1.5 counts as opaque, while NaN becomes 0 and
        // does not.
        k.opaque = Clamp01(d.overlayOpacity) == 1.0f;
    }
    if (d.maskVisible)
        k.mask = ChooseKind(s.maskAffine, d.interpolation);
    return k;
}

Image Compose(const MergeSources& s, const MergeDetails& d, const Family& family)
{
    return ComposeWith(s, d, family, Choose(s, d));
}

Image ComposeWith(const MergeSources& s, const MergeDetails& d, const Family& family, const Kinds& k)
{
    Image out(s.output->width, s.output->height, 4);
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x)
            out.rows[y][x] = s.output->rows[y][x];
    const float op = Clamp01(d.overlayOpacity);
    const float mo = Clamp01(d.maskOpacity);
    const std::uint8_t* bg = reinterpret_cast<const std::uint8_t*>(&d.background);
    const std::uint8_t* mc = reinterpret_cast<const std::uint8_t*>(&d.maskColour);

    for (std::uint32_t y = 0; y < out.height; ++y) {
        for (std::uint32_t x = 0; x < out.width; ++x) {
            // Tint decision.
            bool tint = false;
            float t = 0;
            if (k.mask != Kind::None) {
                float v = 0;
                const bool inside = ReadMask(k.mask, *s.mask, s.maskAffine, x, y, v);
                // Outside the mask counts as clear: inverse tints there at full mask opacity, the
                // normal mode not at all. With v = 0.25 and mo = 0.5, t is 0.375 inverted and
                // 0.125 otherwise.
                if (d.inverse) {
                    if (!inside) {
                        tint = true;
                        t = mo;
                    } else if (!(double(v) >= 0.99)) {
                        tint = true;
                        t = float((1.0 - double(v)) * double(mo));
                    }
                } else if (inside && double(v) > 0.01) {
                    tint = true;
                    t = float(double(v) * double(mo));
                }
            }
            // Where the underlay does not reach, the background's four bytes stand in, alpha
            // included. The underlay is read plain, so its colour is not multiplied by its alpha.
            auto underFloat = [&](float u[4]) {
                if (k.underlay == Kind::Background ||
                    !ReadFloat(k.underlay, *s.underlay, s.underlayAffine, PlainExpand, x, y, u))
                    for (int c = 0; c < 4; ++c)
                        u[c] = float(bg[c]);
            };
            auto underPacked = [&](std::uint8_t q[4]) {
                if (k.underlay == Kind::Background || !ReadPacked(k.underlay, *s.underlay, s.underlayAffine, x, y, q))
                    for (int c = 0; c < 4; ++c)
                        q[c] = bg[c];
            };
            std::uint8_t* px = reinterpret_cast<std::uint8_t*>(&out.rows[y][x]);
            float o[4];
            const bool overlayInside =
                k.overlay != Kind::None && ReadFloat(k.overlay, *s.overlay, s.overlayAffine, family.expand, x, y, o);

            // With a mask, a pixel the overlay misses takes this byte path; without one it goes
            // through the float path below. A bilinear underlay can differ by one between them,
            // since here it is rounded straight from double.
            if (k.overlay == Kind::None || (k.mask != Kind::None && !overlayInside)) {
                // The packed pixel, copied or tinted.
                std::uint8_t q[4];
                underPacked(q);
                for (int c = 0; c < 4; ++c)
                    px[c] = tint ? family.toByte(double(q[c]) * (1.0 - double(t)) + double(mc[c]) * double(t)) : q[c];
                continue;
            }
            float u[4];
            underFloat(u);
            double r[4];
            if (!overlayInside) {
                for (int c = 0; c < 4; ++c)
                    r[c] = u[c];
            } else if (k.opaque) {
                // k.opaque decides here, not op, so a caller of ComposeWith that sets it gets full
                // opacity whatever d says. Underlay 100 with overlay colour 50 at alpha 128 gives
                // 100 * 0.498 + 25.098 = 74.9, stored as 75.
                const double kk = (255.0 - double(o[3])) * double(kQ);
                for (int c = 0; c < 3; ++c)
                    r[c] = double(u[c]) * kk + double(o[c]);
                r[3] = double(u[3]) * kk + double(o[3]);
            } else {
                // Opacity scales the overlay's alpha and its premultiplied colour alike. At op =
                // 0.5 the same pixel has a = 64 and gives 74.9 + 12.55 = 87.45, stored as 87.
                const double a = double(o[3]) * double(op);
                const double kk = (255.0 - a) * double(kQ);
                for (int c = 0; c < 3; ++c)
                    r[c] = double(u[c]) * kk + double(o[c]) * double(op);
                r[3] = double(u[3]) * kk + a;
            }
            // The tint covers the finished blend, alpha too, and comes before the single rounding
            // to bytes.
            if (tint)
                for (int c = 0; c < 4; ++c)
                    r[c] = r[c] * (1.0 - double(t)) + double(mc[c]) * double(t);
            for (int c = 0; c < 4; ++c)
                px[c] = family.toByte(r[c]);
        }
    }
    return out;
}

} // namespace ref
