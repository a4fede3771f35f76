#pragma once
// The affine transformation that carries a point of one frame into another.

namespace types {

// Maps (px, py) to (xx*px + xy*py + x, yx*px + yy*py + y); integer positions
// are pixel centres. The fields are in the order of the stored forms: the
// translation, then the linear part row by row.
template <class T>
struct basic_affine {
    T x = 0, y = 0;
    T xx = 1, xy = 0;
    T yx = 0, yy = 1;

    constexpr basic_affine() = default;
    constexpr basic_affine(T tx, T ty, T a, T b, T c, T d)
        : x(tx), y(ty), xx(a), xy(b), yx(c), yy(d) {}

    static constexpr basic_affine identity() { return basic_affine(); }
    static constexpr basic_affine translation(T tx, T ty) { return basic_affine(tx, ty, 1, 0, 0, 1); }

    constexpr T apply_x(T px, T py) const { return xx * px + xy * py + x; }
    constexpr T apply_y(T px, T py) const { return yx * px + yy * py + y; }
    constexpr void apply(T px, T py, T& ox, T& oy) const
    {
        ox = apply_x(px, py);
        oy = apply_y(px, py);
    }

    constexpr T determinant() const { return xx * yy - xy * yx; }

    // (*this)(other(p)): this after other.
    constexpr basic_affine operator*(const basic_affine& o) const
    {
        return basic_affine(xx * o.x + xy * o.y + x, yx * o.x + yy * o.y + y,
                            xx * o.xx + xy * o.yx, xx * o.xy + xy * o.yy,
                            yx * o.xx + yy * o.yx, yx * o.xy + yy * o.yy);
    }
    constexpr basic_affine& operator*=(const basic_affine& o) { return *this = *this * o; }

    // The inverse; callers check the determinant first, a singular matrix
    // gives non-finite fields.
    constexpr basic_affine inverse() const
    {
        const T det = determinant();
        const T a = yy / det, b = -xy / det, c = -yx / det, d = xx / det;
        return basic_affine(-(a * x + b * y), -(c * x + d * y), a, b, c, d);
    }

    friend constexpr bool operator==(const basic_affine&, const basic_affine&) = default;
};

using affine = basic_affine<double>;

} // namespace types
