// Bilinear layers whose positions step by exactly one pixel along a row (a
// translation, or a shear along the columns) share their weights over runs of
// columns, cut where the single-precision walk rounds; a chunk row that starts
// where the last one at its place along the row did keeps that one's runs, and
// their weights where it lies at the same fraction of a source row as the last
// chunk row. These frames put the cuts inside chunks and at their edges (moves
// by fractions of many bits, positions that cross nought and the powers of two)
// and make the rows of one group of four start at other columns (shears, by a
// fraction, by a pixel and by a chunk's width) or at other fractions of a row
// (a scale along the columns); the bytes must be the template's, with the
// settled rows and with the exact ones. The masks are random bits, and regions
// of set and clear bits, where most groups of eight read bits all alike on both
// rows.

#include "compose_compare.h"

#include "sv/merge/samplers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fx::Frame;
using merge::Image;
using types::affine;

// x' = x + xy y + tx, y' = y + ty: the inverse steps (1, 0) along a row.
affine Shear(double tx, double ty, double xy) { return affine(tx, ty, 1, xy, 0, 1); }

struct UnitCase {
    const char* what;
    affine under, mask;
    std::uint32_t width;
    std::uint32_t sourceWidth = 1100;
};

const UnitCase kCases[] = {
    {"a move by a short fraction", affine::translation(0.3, -0.2), affine::translation(-5.5, 7.25), 300},
    // 19 bits of fraction: the walk rounds from 32 on, at each power of two.
    {"moves of many bits, cut at 256 and 512", affine::translation(-0x1.3p-3 - 0x1p-19, 0.25),
     affine::translation(0x1.1p-2 + 0x1p-18, -0.5), 1030},
    // From negative positions through nought, where the walk's spacing
    // changes on both sides.
    {"positions through nought", affine::translation(100.0 + 0x1p-21, 0.75),
     affine::translation(40.0 - 0x1p-17, 1.125), 530},
    // 23 bits: every binade from 2 on cuts a run.
    {"moves of 23 bits", affine::translation(-0x1.fffffcp-2, -0.375), affine::translation(0x1.000002p-1, 0.5),
     530},
    // Rows from just below 2^16 by an odd multiple of 2^-8: the cut at 2^16,
    // where the walk rounds to 2^-7, falls at column 252, between the two
    // steps of a group of eight, whose halves then lie in runs of weights
    // that differ by a step of 2^-8 in the fraction.
    {"a cut between the steps of a group", affine::translation(-(65284 + 0x1p-8), 0.25),
     affine::translation(-(65284 + 0x3p-8), -0.5), 530, 66100},
    // Every row starts at the same column, each at its own fraction of a
    // row: the runs along x are kept, their weights are not.
    {"rows scaled along the columns", affine(0.3, -0.2, 1, 0, 0, 1.25), affine(-5.5, 7.25, 1, 0, 0, 0.75), 300},
    {"rows of a group at other columns", Shear(-0.3, 0.2, 0.37), Shear(2.5, -1.25, -1.0), 530},
    {"rows a chunk's width apart", Shear(0.25, 0.5, -256.0), Shear(-0.125, 0.25, 256.0), 300},
    // Rows of more chunks than the places whose runs are kept: chunks some
    // places apart share one, each at its own x and fractions.
    {"rows of many chunks, moved by many bits", affine::translation(-0x1.3p-3 - 0x1p-19, 0.25),
     affine::translation(0x1.1p-2 + 0x1p-18, -0.5), 4200, 4300},
};

// Blocks of 37 x 3 bits, every third one clear: the rows of a block are alike.
bool Regions(std::uint32_t x, std::uint32_t y) { return (x / 37 + y / 3) % 3 != 0; }

class UnitRuns : public testing::Test {
protected:
    // The frame's bytes by the settled rows and by the exact ones against
    // the template's.
    void ExpectTemplatesBytes(Frame& f, const std::string& what)
    {
        const Image expected = fx::Compose(f, {false}, pool_, 0, {});
        for (const fx::Path path : fx::VectorPaths())
            ASSERT_EQ(fx::Diff(fx::Compose(f, path, pool_, 0, {}), expected), "")
                << what << ", " << fx::Describe(path) << ": " << fx::Describe(f.d);
    }
    merge::ThreadPool pool_{2};
};

TEST_F(UnitRuns, RunsCutInsideChunksAndRowsStartingAlikeGiveTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    std::mt19937 rng(3101);
    const affine overlays[] = {affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98), affine::translation(-0.6, 0.4)};
    for (const UnitCase& c : kCases) {
        // The frames must keep what they are for: unit steps along the row.
        const Image probe = fx::Blank(4, 4);
        for (const affine& a : {c.under, c.mask}) {
            const merge::BilinearSampler<merge::PlainRule> s(probe, a);
            ASSERT_EQ(s.Inverse().ia, 1.0) << c.what;
            ASSERT_EQ(s.Inverse().ic, 0.0) << c.what;
        }
        for (int alpha = 0; alpha < 4; ++alpha)
            for (int regions = 0; regions < 2; ++regions)
                for (const affine& over : overlays) {
                    Frame f = fx::AllLayers(c.width, 9, alpha, alpha % 2 ? 1.0f : 0.7f);
                    f.d.interpolation = 1;
                    f.d.inverse = alpha >= 2;
                    const std::uint32_t sw = c.sourceWidth;
                    f.under = fx::Random(rng, sw, 12);
                    f.over = fx::Random(rng, sw, 12);
                    f.mask = regions ? fx::MaskFrom(sw, 12, Regions) : fx::RandomMask(rng, sw, 12);
                    f.d.underlayAffine = c.under;
                    f.d.overlayAffine = over;
                    f.d.maskAffine = c.mask;
                    ExpectTemplatesBytes(f, std::string(c.what) + (regions ? ", mask of regions" : ", random mask"));
                    if (HasFatalFailure())
                        return;
                }
    }
}

// Small sources whose rows hold no padding (the mask's last row ends its
// block), placed so that runs reach their right edge and their last row in
// memory (the bottom one, or the top one of a block laid bottom-up) inside a
// chunk row: there a group's four-byte reads of the mask's bits would run
// past the block, and must give way to the scalar rule exactly from the
// first group whose reads would (a sanitized build sees a read too far).
// The widths end the rows at several bits of a byte; masks of random bits,
// and of set bits, whose groups read bits all alike.
struct EdgeCase {
    const char* what;
    std::uint32_t width, height;
    affine under, mask;
};

const EdgeCase kEdges[] = {
    {"rows of eight whole bytes", 64, 3, affine::translation(100.25, 1.5), affine::translation(120.375, 2.25)},
    {"rows ending on the first bit of a byte", 57, 5, affine::translation(30.5, 0.75), affine::translation(20.125, 0.5)},
    {"rows ending inside a byte", 70, 4, affine::translation(190.75, 3.25), affine::translation(183.5, 4.125)},
    {"a run across a chunk's edge", 93, 5, affine::translation(200.125, 1.25), affine::translation(180.625, 1.75)},
};

TEST_F(UnitRuns, RunsReachingTheLastBytesOfTheirSourcesGiveTheTemplatesBytes)
{
    if (!merge::VectorKernelsAvailable())
        GTEST_SKIP() << "this processor has no AVX2: the template composes every frame";
    std::mt19937 rng(3307);
    const affine over = affine(40.25, 30.5, 0.98, 0.05, -0.05, 0.98);
    for (const EdgeCase& c : kEdges)
        for (const bool bottomUp : {false, true})
            for (const bool set : {false, true})
                for (int alpha = 0; alpha < 4; ++alpha) {
                    const fx::Layout tight{1, bottomUp};
                    Frame f = fx::AllLayers(300, 9, alpha, 0.7f);
                    f.d.interpolation = 1;
                    f.d.inverse = alpha % 2 != 0;
                    f.under = fx::Random(rng, c.width, c.height, tight);
                    f.over = fx::Random(rng, 600, 12);
                    f.mask = fx::RandomMask(rng, c.width, c.height, tight);
                    if (set)
                        f.mask.Fill(true);
                    f.d.underlayAffine = c.under;
                    f.d.overlayAffine = over;
                    f.d.maskAffine = c.mask;
                    ExpectTemplatesBytes(f, std::string(c.what) + (bottomUp ? ", laid bottom-up" : "") +
                                                (set ? ", bits set" : ", random bits"));
                    if (HasFatalFailure())
                        return;
                }
}

} // namespace
