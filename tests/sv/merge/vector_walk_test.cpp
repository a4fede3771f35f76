// The vector rows against the per-pixel template on frames whose layers walk
// their rows in every way: steps of 0 and of 1 (translations, shears along
// either axis), of a turn (some of them tiny but not 0), of a scale, and
// steps too large or not finite, which the chain walks. Widths put the last
// scratch chunk at 1, 255 and 256 columns and bands of 1 to 5 rows leave
// groups of 1 to 4 rows; the bytes must be the same with the settled rows and
// with the exact ones.

#include "compose_compare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using types::affine;

std::vector<affine> Steps()
{
    const double pi = std::numbers::pi, inf = std::numeric_limits<double>::infinity();
    const auto turn = [&](double degrees, double tx, double ty) {
        const double a = degrees * pi / 180, c = std::cos(a), s = std::sin(a);
        return affine(tx, ty, c, -s, s, c);
    };
    return {
        affine::translation(0.3, -0.2),           // x by 1, y by 0
        affine::translation(-5.5, 7.25),          // the same from coarse starts
        affine(2.5, 1.75, 1, 0, 0.3, 1),          // a shear along the columns: y moves too
        affine(-1.25, 0.5, 1, 0.4, 0, 1),         // a shear along the rows: steps (1, 0)
        affine(3.5, -2, 0, 1, 1, 0),              // rows and columns swapped: x by 0, y by 1
        affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98),
        turn(90, 8, -150),                        // a step in x of about 6e-17
        turn(180, 290, 11),                       // mirrored both ways, tiny steps in y
        turn(33, 20, -40),
        affine(-3, 1, 0.37, 0, 0, 2.9),           // a scale: steps of 1 / 0.37
        affine(1, 1, 1e-300, 0, 0, 1e-300),       // steps of 1e300, left to the chain
        affine(inf, 2, 1, 0, 0, 1),               // positions at NaN
        affine(0.25, 0.75, 1.0000001, 1e-7, -1e-7, 0.9999999),
    };
}

} // namespace

TEST(VectorWalks, StepsOfEveryKindGiveTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    merge::ThreadPool pool(2);
    std::mt19937 rng(32);
    const std::vector<affine> steps = Steps();
    const std::size_t n = steps.size();
    for (int alpha = 0; alpha < 4; ++alpha)
        for (std::int32_t interp : {0, 1})
            for (std::uint32_t width : {4u, 255u, 256u, 257u, 513u})
                for (std::size_t i = 0; i < n; ++i) {
                    fx::Frame f = fx::AllLayers(width, 9, alpha, alpha % 2 ? 0.7f : 1.0f);
                    f.d.interpolation = interp;
                    f.d.inverse = alpha == 3;
                    f.under = fx::Random(rng, 300, 12);
                    f.over = fx::Random(rng, 300, 12);
                    f.mask = fx::RandomMask(rng, 300, 12);
                    f.d.underlayAffine = steps[i];
                    f.d.overlayAffine = steps[(5 * i + 3) % n];
                    f.d.maskAffine = steps[(7 * i + 1) % n];
                    const fx::Image expected = fx::Compose(f, {false}, pool, 0, {});
                    for (const fx::Path path : fx::VectorPaths())
                        for (std::uint32_t band = 1; band <= 5; ++band)
                            ASSERT_EQ(fx::Diff(fx::Compose(f, path, pool, band, {}), expected), "")
                                << fx::Describe(path) << ", bands of " << band << ": " << fx::Describe(f.d);
                }
}

// A shear so slight that the first column's position moves by one float
// spacing (2^-12 near 3000) only every few rows: a band's first group of
// four rows starts them all at one position and the next group at the next.
// Each group walks from its own start, though the first group's rows, alike,
// keep their positions for the groups that start where they did.
TEST(VectorWalks, GroupsStartingElsewhereWalkFromTheirOwnStart)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    merge::ThreadPool pool(2);
    std::mt19937 rng(33);
    // 4e-5 a row: rows 0 to 3 round to one float, row 4 to the next.
    const affine slight(-3000.25, 0.5, 1, -4e-5, 0, 1);
    for (int alpha = 0; alpha < 4; ++alpha)
        for (std::int32_t interp : {0, 1}) {
            fx::Frame f = fx::AllLayers(300, 9, alpha, alpha % 2 ? 0.7f : 1.0f);
            f.d.interpolation = interp;
            f.d.inverse = alpha == 3;
            f.under = fx::Random(rng, 3400, 12);
            f.over = fx::Random(rng, 300, 12);
            f.mask = fx::RandomMask(rng, 3400, 12);
            f.d.underlayAffine = f.d.maskAffine = slight;
            f.d.overlayAffine = affine::translation(-3.5, 0.25);
            const fx::Image expected = fx::Compose(f, {false}, pool, 0, {});
            for (const fx::Path path : fx::VectorPaths())
                for (std::uint32_t band = 1; band <= 5; ++band)
                    ASSERT_EQ(fx::Diff(fx::Compose(f, path, pool, band, {}), expected), "")
                        << fx::Describe(path) << ", bands of " << band << ": " << fx::Describe(f.d);
        }
}
