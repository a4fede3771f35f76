// Samplers and the whole-number test.

#include "fixtures.h"

#include "sv/merge/samplers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fx::Px;
using merge::Image;
using types::affine;

// ox and oy count only when integer is true. Rejected rows hold 0 there, which the loop does not
// compare.
struct IntCase {
    const char* what;
    affine f;
    bool integer;
    std::int32_t ox, oy;
};

// Walks a sampler to column x of row y as a kernel does.
template <class S>
void MoveTo(S& s, std::uint32_t x, std::uint32_t y)
{
    // RowStart has to come first, then one Advance per column. The rounding of each step is part
    // of the position, so a direct jump to column x would not reproduce it.
    s.RowStart(y);
    for (std::uint32_t i = 0; i < x; ++i)
        s.Advance();
}

} // namespace

TEST(IsIntegerTranslation, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The rows bracket the tolerance from both sides: 3.0000000000000022 lies 2.2e-15 from 3 and
    // passes, while 1 + 3e-15 in the linear part fails. The 32-bit rows reject -2147483648
    // although it fits, because its negation does not.
    const IntCase table[] = {
        {"identity", affine(), true, 0, 0},
        {"(3, 2)", affine::translation(3, 2), true, 3, 2},
        {"(-3, 0), rounded half away from zero", affine::translation(-3, 0), true, -3, 0},
        {"(-1, -7)", affine::translation(-1, -7), true, -1, -7},
        {"tiny", affine::translation(0.0000000000000005, 0), true, 0, 0},
        {"tiny negative", affine::translation(-1e-16, -2e-15), true, 0, 0},
        {"at the tolerance", affine::translation(3.0000000000000022, 0), true, 3, 0},
        {"past the tolerance", affine::translation(3 + 1e-14, 0), false, 0, 0},
        {"negative past the tolerance", affine::translation(-3 - 1e-14, 0), false, 0, 0},
        {"half", affine::translation(-2.5, 0), false, 0, 0},
        {"(5.25, 3)", affine::translation(5.25, 3), false, 0, 0},
        {"linear part within", affine(5, 3, 1 + 2e-15, 2e-15, -2e-15, 1 - 2e-15), true, 5, 3},
        {"linear part past", affine(5, 3, 1 + 3e-15, 0, 0, 1), false, 0, 0},
        {"scaled", affine(0, 0, 2, 0, 0, 2), false, 0, 0},
        {"rotated, whole translation", affine(4, 0, 0, -1, 1, 0), false, 0, 0},
        {"largest", affine::translation(2147483647, -2147483647), true, 2147483647, -2147483647},
        {"beyond 32 bits", affine::translation(2147483648.0, 0), false, 0, 0},
        {"its negation beyond 32 bits", affine::translation(-2147483648.0, 0), false, 0, 0},
        {"huge", affine::translation(1e12, 0), false, 0, 0},
        {"NaN", affine::translation(nan, 0), false, 0, 0},
        {"infinite", affine::translation(0, -inf), false, 0, 0},
        {"NaN linear part", affine(0, 0, nan, 0, 0, 1), false, 0, 0},
    };
    for (const auto& c : table) {
        // 99 is no offset in the table, so a stray write on a rejected affine shows up.
        std::int32_t ox = 99, oy = 99;
        EXPECT_EQ(merge::IsIntegerTranslation(c.f, &ox, &oy), c.integer) << c.what;
        if (c.integer) {
            EXPECT_EQ(ox, c.ox) << c.what;
            EXPECT_EQ(oy, c.oy) << c.what;
        } else {
            EXPECT_EQ(ox, 99) << c.what << ": nothing written";
        }
        // The call without output pointers must give the same answer.
        EXPECT_EQ(merge::IsIntegerTranslation(c.f), c.integer) << c.what;
    }
}

TEST(Samplers, InverseAffine)
{
    // The affine maps x to 2x + 3 and y to 4y + 2, so the inverse is 0.5x - 1.5 and 0.25y - 0.5.
    // The determinant is 8, a power of two, so these results are exact and can be compared with
    // EXPECT_EQ.
    const merge::InverseAffine inv(affine(3, 2, 2, 0, 0, 4));
    EXPECT_EQ(inv.ia, 0.5);
    EXPECT_EQ(inv.id, 0.25);
    EXPECT_EQ(inv.itx, -1.5);
    EXPECT_EQ(inv.ity, -0.5);
    // -0.0 equals 0.0 in this comparison, so the sign of the zero is not checked.
    EXPECT_EQ(inv.ib, -0.0);
    EXPECT_EQ(inv.ic, -0.0);
}

TEST(Samplers, NearestRoundsHalfAwayFromZero)
{
    Image im = fx::Blank(4, 2);
    // Each pixel stores its own column in b, so the byte read back names the source column.
    for (std::uint32_t x = 0; x < 4; ++x)
        im.rows[0][x] = im.rows[1][x] = Px(int(x), 0, 0, 255);
    struct Row {
        double tx;     // the layer's translation
        std::uint32_t column;
        int expected; // source column read, -1 outside
    };
    const Row table[] = {
        {0.4, 0, 0},   // position -0.4
        {0.5, 0, -1},  // position -0.5 rounds to -1
        {0.5, 1, 1},   // 0.5 rounds up
        {-2.5, 0, 3},  // 2.5 rounds to 3
        {-3.5, 0, -1}, // 3.5 = w - 0.5 rounds to w
        {-3.4, 0, 3},
        {0.25, 2, 2},
        {-3.0, 1, -1}, // a negative whole move read at positions: column 4
        {-3.0, 0, 3},
    };
    for (const auto& r : table) {
        // The source position is column minus tx: 0.25 at column 2 gives 1.75 and reads column 2.
        merge::NearestSampler<merge::PlainRule> s(im, affine(r.tx, 0, 1, 0, 0, 1));
        MoveTo(s, r.column, 0);
        merge::Pixel p;
        const bool inside = s.ReadPacked(r.column, 0, p);
        EXPECT_EQ(inside, r.expected >= 0) << r.tx << " at " << r.column;
        // p holds a pixel only after a successful read, and -1 must not be compared with a byte.
        if (inside && r.expected >= 0) {
            EXPECT_EQ(p.b, r.expected) << r.tx << " at " << r.column;
        }
    }
}

TEST(Samplers, PositionsAccumulateInSinglePrecisionAlongARow)
{
    // Enlarged ten times about the origin: the running source x is 0.5 at
    // column 5, 1.5000002 at column 15 and 2.4999998 at column 25, so these
    // read columns 1, 2 and 2; every row starts again from the affine.
    Image im = fx::Blank(8, 8);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            im.rows[y][x] = Px(int(x), int(y), 0, 255);
    merge::NearestSampler<merge::PlainRule> s(im, affine(0, 0, 10, 0, 0, 10));
    const struct {
        std::uint32_t column;
        float position;
        int read;
    } table[] = {{5, 0.5f, 1}, {15, 1.5000002f, 2}, {25, 2.4999998f, 2}};
    // The same sampler goes on from column 25 of row 0 to row 3, so RowStart has to drop the error
    // gathered before. Source y is 0.3 there, which still reads row 0.
    for (std::uint32_t y : {0u, 3u}) {
        for (const auto& t : table) {
            MoveTo(s, t.column, y);
            EXPECT_EQ(s.X(), t.position) << t.column;
            merge::Pixel p;
            ASSERT_TRUE(s.ReadPacked(t.column, y, p));
            EXPECT_EQ(p.b, t.read) << t.column;
        }
    }
}

TEST(Samplers, NonFinitePositionsAreOutside)
{
    const Image im = fx::Uniform(3, 3, Px(1, 2, 3, 4));
    std::mt19937 rng(1);
    const merge::Mask m = fx::RandomMask(rng, 3, 3);
    // The first affine is singular, and the determinant of the second, 1e-600, underflows to 0.
    // The two translations give finite positions, -1e12 and 3e9, that do not fit in 32 bits, so a
    // narrowing conversion before the bounds test would be caught. The last puts NaN into the
    // position.
    for (const affine& f : {affine(0, 0, 0, 0, 0, 0), affine(1, 1, 1e-300, 0, 0, 1e-300),
                            affine::translation(1e12, 0), affine::translation(-3e9, 0),
                            affine(std::numeric_limits<double>::quiet_NaN(), 0, 1, 0, 0, 1)}) {
        merge::NearestSampler<merge::PlainRule> n(im, f);
        merge::BilinearSampler<merge::PlainRule> b(im, f);
        merge::MaskNearestSampler mn(m, f);
        merge::MaskBilinearSampler mb(m, f);
        for (std::uint32_t y = 0; y < 3; ++y) {
            // The four samplers move in step: one RowStart per row, and Advance only after the
            // reads of a column.
            n.RowStart(y), b.RowStart(y), mn.RowStart(y), mb.RowStart(y);
            for (std::uint32_t x = 0; x < 3; ++x) {
                float v[4], mv;
                merge::Pixel p;
                EXPECT_FALSE(n.Read(x, y, v));
                EXPECT_FALSE(n.ReadPacked(x, y, p));
                EXPECT_FALSE(b.Read(x, y, v));
                EXPECT_FALSE(b.ReadPacked(x, y, p));
                EXPECT_FALSE(mn.Read(x, y, mv));
                EXPECT_FALSE(mb.Read(x, y, mv));
                n.Advance(), b.Advance(), mn.Advance(), mb.Advance();
            }
        }
    }
}

TEST(Samplers, BilinearFootprint)
{
    // Read through the identity: the position X is inside for 0 <= X < w - 1,
    // so the last column and row are outside, and so is anything left of 0.
    std::mt19937 rng(5);
    const Image im = fx::Random(rng, 5, 4);
    merge::BilinearSampler<merge::PlainRule> s(im, affine());
    for (std::uint32_t y = 0; y < 4; ++y) {
        s.RowStart(y);
        for (std::uint32_t x = 0; x < 5; ++x) {
            merge::Pixel p;
            float v[4];
            const bool inside = s.ReadPacked(x, y, p);
            // The image is 5 x 4 and a read needs a right-hand and a lower neighbour, which leaves
            // columns 0 to 3 and rows 0 to 2.
            EXPECT_EQ(inside, x < 4 && y < 3) << x << ", " << y;
            EXPECT_EQ(s.Read(x, y, v), inside);
            if (inside) {
                // On a pixel centre: that pixel, all four bytes.
                EXPECT_EQ(fx::Str(p), fx::Str(im.rows[y][x]));
                EXPECT_EQ(v[0], im.rows[y][x].b);
                EXPECT_EQ(v[3], im.rows[y][x].a);
            }
            s.Advance();
        }
    }
    // A hair left of the first column is outside, a hair right of it inside.
    merge::BilinearSampler<merge::PlainRule> left(im, affine::translation(1e-4, 0));
    merge::BilinearSampler<merge::PlainRule> right(im, affine::translation(-1e-4, 0));
    left.RowStart(0);
    right.RowStart(0);
    merge::Pixel p;
    EXPECT_FALSE(left.ReadPacked(0, 0, p));
    EXPECT_TRUE(right.ReadPacked(0, 0, p));
}

TEST(Samplers, BilinearPackedReadRoundsAndKeeps255)
{
    const Image white = fx::Uniform(6, 6, Px(255, 255, 255, 255));
    for (double t : {0.1, 0.3, 0.37, 0.5, 0.77, 0.9}) {
        // Column 2, row 2 reads at (2 + t, 2 + t / 3), between pixels in both directions and well
        // inside the 6 x 6 image. The rounded weights may sum to slightly less than 1, and cutting
        // off the fraction instead of rounding would then turn 255 into 254.
        merge::BilinearSampler<merge::PlainRule> s(white, affine(-t, -t / 3, 1, 0, 0, 1));
        MoveTo(s, 2, 2);
        merge::Pixel p;
        ASSERT_TRUE(s.ReadPacked(2, 2, p));
        EXPECT_EQ(fx::Str(p), fx::Str(Px(255, 255, 255, 255))) << t;
    }
}

TEST(Samplers, StraightReads)
{
    Image im = fx::Blank(2, 2);
    im.rows[0][0] = Px(50, 60, 70, 128);
    im.rows[0][1] = Px(255, 255, 255, 0);
    // Row 1 is filler: the shift reads below use row 0 only.
    im.rows[1][0] = Px(9, 9, 9, 9);
    im.rows[1][1] = Px(9, 9, 9, 9);
    float v[4];
    merge::ShiftSampler<merge::StraightRule> s(im, 0, 0);
    ASSERT_TRUE(s.Read(0, 0, v));
    // 50 * 128 / 255 is 25.0980392, but scaling by the float nearest to 1/255, which is a little
    // too large, gives 25.0980407 and so the next float up. The expected value tells the two
    // apart.
    EXPECT_EQ(v[0], 25.098041534423828f);
    EXPECT_EQ(v[1], 30.11764907836914f);
    EXPECT_EQ(v[2], 35.13725662231445f);
    EXPECT_EQ(v[3], 128.0f);
    ASSERT_TRUE(s.Read(1, 0, v)); // transparent: nothing of its colour
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 0.0f);
    // Half-way between (255, 0, 0, 255) and (0, 0, 255, 0): the transparent
    // neighbour's colour does not enter.
    Image pair = fx::Blank(2, 2);
    pair.rows[0][0] = Px(255, 0, 0, 255);
    pair.rows[0][1] = Px(0, 0, 255, 0);
    pair.rows[1][0] = pair.rows[1][1] = Px(7, 7, 7, 7);
    // Row 0 falls exactly on a pixel row, so the lower neighbours weigh 0 and their 7s must not
    // show.
    merge::BilinearSampler<merge::StraightRule> b(pair, affine(-0.5, 0, 1, 0, 0, 1));
    b.RowStart(0);
    ASSERT_TRUE(b.Read(0, 0, v));
    // The colour is 65025 times the float factor, halved, which ends just above 127.5. Alpha is
    // not scaled by that factor, so v[3] is exactly 127.5.
    EXPECT_EQ(v[0], 127.50000762939453f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(v[3], 127.5f);
}

TEST(Samplers, ShiftBounds)
{
    std::mt19937 rng(9);
    const Image im = fx::Random(rng, 6, 4);
    // A layer moved by (5, 3) is read at column - 5, row - 3.
    merge::ShiftSampler<merge::PlainRule> s(im, -5, -3);
    merge::Pixel p;
    // The loops run one column and one row past the layer's far edges at 11 and 7, so all four
    // sides are tested.
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) {
            const bool inside = x >= 5 && x < 11 && y >= 3 && y < 7;
            ASSERT_EQ(s.ReadPacked(x, y, p), inside) << x << ", " << y;
            if (inside) {
                EXPECT_EQ(fx::Str(p), fx::Str(im.rows[y - 3][x - 5]));
            }
        }
    // The largest offsets and columns do not overflow.
    merge::ShiftSampler<merge::PlainRule> far(im, 2147483647, -2147483647);
    // The sum is 4294967295 + 2147483647 = 6442450942, which needs more than 32 bits. The row in
    // the next read comes to 2147483648, one past the signed 32-bit range.
    EXPECT_FALSE(far.ReadPacked(4294967295u, 0, p));
    EXPECT_FALSE(far.ReadPacked(0, 4294967295u, p));
    const merge::Mask mask = fx::RandomMask(rng, 3, 3);
    merge::MaskShiftSampler ms(mask, -2147483647, 2147483647);
    float m;
    EXPECT_FALSE(ms.Read(4294967295u, 0, m));
    // The background is inside everywhere on the output and nowhere else.
    merge::BackgroundSampler bg(3, 2, Px(1, 2, 3, 4));
    // (2, 1) is the last pixel of the 3 x 2 background and (3, 0) the first column beyond it.
    EXPECT_TRUE(bg.ReadPacked(2, 1, p));
    EXPECT_EQ(fx::Str(p), fx::Str(Px(1, 2, 3, 4)));
    EXPECT_FALSE(bg.ReadPacked(3, 0, p));
}

TEST(Samplers, MaskReads)
{
    const merge::Mask full = fx::MaskFrom(4, 4, [](std::uint32_t, std::uint32_t) { return true; });
    const merge::Mask cols = fx::MaskFrom(4, 4, [](std::uint32_t x, std::uint32_t) { return x % 2 == 0; });
    float m;
    // Four set neighbours: exactly 1.
    for (double t : {0.13, 0.5, 0.71}) {
        // The weights must add up to exactly 1.0f, not nearly 1, so that a fully covered pixel
        // takes the whole mask opacity.
        merge::MaskBilinearSampler s(full, affine(-t, -t, 1, 0, 0, 1));
        MoveTo(s, 1, 1);
        ASSERT_TRUE(s.Read(1, 1, m));
        EXPECT_EQ(m, 1.0f) << t;
    }
    // Half-way between a set and a clear column: 0.5.
    merge::MaskBilinearSampler half(cols, affine(-0.5, 0, 1, 0, 0, 1));
    // Column 1 reads at x = 1.5, between clear column 1 and set column 2; y falls on a pixel row
    // and adds no blending.
    MoveTo(half, 1, 1);
    ASSERT_TRUE(half.Read(1, 1, m));
    EXPECT_EQ(m, 0.5f);
    merge::MaskNearestSampler near(cols, affine(-0.4, 0, 1, 0, 0, 1));
    // The position is 2.4, which rounds to column 2, a set one. ReadBit and Read must agree on it.
    MoveTo(near, 2, 0);
    // Starts as false, so the true checked below can only come from ReadBit.
    bool bit = false;
    ASSERT_TRUE(near.ReadBit(2, 0, bit));
    EXPECT_TRUE(bit);
    ASSERT_TRUE(near.Read(2, 0, m));
    EXPECT_EQ(m, 1.0f);
}
