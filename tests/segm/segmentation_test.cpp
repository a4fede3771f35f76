#include "helpers.h"
#include "segm/segment_stats.h"
#include "segm/segmentation.h"
#include "segm/square_segmentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

using namespace segm;
using segm::test::key_image;

TEST(Segmentation, AllZeroKeysGiveNoSegments)
{
    Segmentation s;
    build_from_key_image(s, key_image({"...", "..."}));
    EXPECT_TRUE(s.segments.empty());
    EXPECT_EQ(s.width, 3u);
    EXPECT_EQ(s.height, 2u);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(s.labels[y][x], -1);
    EXPECT_EQ(motion_quality(s), 0.0);
}

TEST(Segmentation, OneColourIsOneSegment)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AAAA", "AAAA", "AAAA"}));
    ASSERT_EQ(s.segments.size(), 1u);
    EXPECT_EQ(s.segments[0].area, 12u);
    EXPECT_TRUE(s.segments[0].neighbours.empty());
    EXPECT_EQ(s.keys.at(SegmentKey('A')), 0);
}

TEST(Segmentation, NeighboursAndColumnOrderNumbering)
{
    // Column scan: A (0) first; B is met as the lower neighbour of A in
    // column 0 and numbered 1 before C, which starts further right.
    Segmentation s;
    build_from_key_image(s, key_image({"AAC", "BBC"}));
    ASSERT_EQ(s.segments.size(), 3u);
    EXPECT_EQ(s.segments[0].key, SegmentKey('A'));
    EXPECT_EQ(s.segments[1].key, SegmentKey('B'));
    EXPECT_EQ(s.segments[2].key, SegmentKey('C'));
    EXPECT_EQ(s.segments[0].neighbours, (NeighbourMap{{SegmentKey('B'), 1}, {SegmentKey('C'), 2}}));
    EXPECT_EQ(s.segments[1].neighbours, (NeighbourMap{{SegmentKey('A'), 0}, {SegmentKey('C'), 2}}));
    EXPECT_EQ(s.segments[2].neighbours, (NeighbourMap{{SegmentKey('A'), 0}, {SegmentKey('B'), 1}}));
    EXPECT_EQ(s.segments[0].area, 2u);
    EXPECT_EQ(s.segments[2].area, 2u);
    // Key 0 pixels link nothing.
    Segmentation t;
    build_from_key_image(t, key_image({"A.B"}));
    EXPECT_TRUE(t.segments[0].neighbours.empty());
    EXPECT_TRUE(t.segments[1].neighbours.empty());
}

TEST(Segmentation, RebuildSameSizeResetsLabels)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AB", "AB"}));
    const std::int32_t* before = s.labels.data();
    build_from_key_image(s, key_image({"..", ".C"}));
    EXPECT_EQ(s.labels.data(), before);
    EXPECT_EQ(s.labels[0][0], -1);
    EXPECT_EQ(s.labels[0][1], -1);
    EXPECT_EQ(s.labels[1][0], -1);
    EXPECT_EQ(s.labels[1][1], 0);
    EXPECT_EQ(s.segments.size(), 1u);
}

TEST(Segmentation, ResetProfilesActiveOnly)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AB"}));
    s.segments[1].active = true;
    reset_profiles(s, 3, true);
    EXPECT_EQ(s.segments[0].profile.columns(), 1u);
    EXPECT_EQ(s.segments[0].ox, 0);
    EXPECT_EQ(s.segments[1].profile.columns(), 7u);
    EXPECT_EQ(s.segments[1].profile.rows(), 7u);
    EXPECT_EQ(s.segments[1].ox, 3);
    EXPECT_EQ(s.segments[1].oy, 3);
    EXPECT_EQ(s.segments[1].profile_counts[6][6], 0);
    reset_profiles(s, 3, false);
    EXPECT_EQ(s.segments[0].profile.columns(), 7u);
    s.segments[0].profile[3][4] = -2.5;
    s.segments[0].dx = 1;
    s.segments[1].profile[3][3] = -0.5;
    EXPECT_EQ(motion_quality(s), -3.0);
}

TEST(SegmentStats, PositionsAndOnePixelSegment)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AAB", "AA.", "..."}));
    compute_positions(s);
    const SegmentRecord& a = s.segments[0];
    EXPECT_EQ(a.cx, 0.5);
    EXPECT_EQ(a.cy, 0.5);
    EXPECT_EQ(std::vector<int>({a.x0, a.y0, a.x1, a.y1}), std::vector<int>({0, 0, 2, 2}));
    const SegmentRecord& b = s.segments[1];
    EXPECT_EQ(b.cx, 2.0);
    EXPECT_EQ(b.cy, 0.0);
    EXPECT_EQ(std::vector<int>({b.x0, b.y0, b.x1, b.y1}), std::vector<int>({2, 0, 3, 1}));

    Frame f = segm::test::flat_frame(3, 3, 10);
    f.rows[0][0].c[0] = 14; // A: channel 0 is 14, 10, 10, 10
    s.reference = &f;
    compute_statistics(s, false, 1.0f);
    EXPECT_FLOAT_EQ(a.mean[0], 11.0f);
    EXPECT_FLOAT_EQ(a.mean[1], 10.0f);
    EXPECT_DOUBLE_EQ(a.variance, (9.0 + 1 + 1 + 1) / 3); // sample variance
    EXPECT_EQ(b.variance, 0.0);
    // Same flag, other factor: the cached values stay.
    compute_statistics(s, false, 5.0f);
    EXPECT_DOUBLE_EQ(a.variance, 4.0);
    compute_statistics(s, true, 2.0f);
    EXPECT_DOUBLE_EQ(a.variance, 8.0);
    EXPECT_EQ(b.variance, 1e-5);
    compute_statistics(s, true, 7.0f);
    EXPECT_DOUBLE_EQ(a.variance, 8.0);
    compute_statistics(s, false, 2.0f);
    EXPECT_DOUBLE_EQ(a.variance, 4.0);
}

TEST(SegmentStats, PositionsByRunsAreThoseOfAPassPixelByPixel)
{
    // Square segmentations of random masks (pieces, merged pieces with
    // holes, one-pixel segments): centroids to the bit and boxes as a pass
    // that adds every pixel's coordinates one by one gives them.
    std::mt19937 rng(21);
    for (int i = 0; i < 12; ++i) {
        const std::uint32_t w = 20 + rng() % 60, h = 10 + rng() % 40;
        img::Bitmap mask(w, h, 4);
        mask.Fill(false);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                mask.Set(x, y, rng() % 5 != 0);
        Segmentation s;
        segmentation_step(s, mask, 2 + rng() % 7, 0);
        ASSERT_FALSE(s.segments.empty());
        s.positions_valid = false;
        compute_positions(s);
        const std::size_t n = s.segments.size();
        std::vector<double> sx(n, 0.0), sy(n, 0.0);
        std::vector<int> x0(n, int(w)), y0(n, int(h)), x1(n, -1), y1(n, -1);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                if (const std::int32_t l = s.labels[y][x]; l >= 0) {
                    sx[std::size_t(l)] += x;
                    sy[std::size_t(l)] += y;
                    x0[std::size_t(l)] = std::min(x0[std::size_t(l)], int(x));
                    y0[std::size_t(l)] = std::min(y0[std::size_t(l)], int(y));
                    x1[std::size_t(l)] = std::max(x1[std::size_t(l)], int(x) + 1);
                    y1[std::size_t(l)] = std::max(y1[std::size_t(l)], int(y) + 1);
                }
        for (std::size_t l = 0; l < n; ++l) {
            const SegmentRecord& r = s.segments[l];
            EXPECT_EQ(r.cx, sx[l] * (1.0 / double(r.area))) << i << " " << l;
            EXPECT_EQ(r.cy, sy[l] / double(r.area)) << i << " " << l;
            EXPECT_EQ(std::vector<int>({r.x0, r.y0, r.x1, r.y1}), std::vector<int>({x0[l], y0[l], x1[l], y1[l]}));
        }
    }
}

TEST(SegmentStats, UniformColourVariance)
{
    Segmentation s;
    build_from_key_image(s, key_image({"AA", "AA"}));
    Frame f = segm::test::flat_frame(2, 2, 50);
    s.reference = &f;
    compute_statistics(s, false, 3.0f);
    EXPECT_EQ(s.segments[0].variance, 0.0);
    invalidate_caches(s);
    compute_statistics(s, true, 3.0f);
    EXPECT_EQ(s.segments[0].variance, 1e-5);
}

// Every grid's cells start a cache line and no other grid's cells share one
// of its lines, whatever its size; copies and resizes keep that.
TEST(Grid, CellsOnLinesOfTheirOwn)
{
    std::vector<DoubleGrid> grids;
    for (std::uint32_t n : {1u, 3u, 5u, 11u, 15u, 35u})
        grids.emplace_back(n, n, -1.0);
    grids.push_back(grids[2]);
    grids[3].Resize(7, 2, 0.0);
    IntGrid counts(5, 5, 0);
    const auto line = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p) / 64; };
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> spans;
    for (const DoubleGrid& g : grids) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(g.data()) % 64, 0u);
        spans.push_back({line(g.data()), line(g.data() + g.count() - 1)});
    }
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(counts.data()) % 64, 0u);
    spans.push_back({line(counts.data()), line(counts.data() + counts.count() - 1)});
    for (std::size_t i = 0; i < spans.size(); ++i)
        for (std::size_t j = i + 1; j < spans.size(); ++j)
            EXPECT_TRUE(spans[i].second < spans[j].first || spans[j].second < spans[i].first) << i << " " << j;
    EXPECT_EQ(grids.back(), grids[2]);

    // A frame's labels (allocated otherwise, from 4 MB on): aligned as well,
    // every cell held, copied, resized across the size and freed.
    IntGrid labels(1920, 1080, -1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(labels.data()) % 64, 0u);
    labels[1079][1919] = 7;
    IntGrid copy = labels;
    EXPECT_EQ(copy[1079][1919], 7);
    EXPECT_EQ(copy[0][0], -1);
    copy.Resize(1024, 1023, 2); // just under 4 MB
    copy.Resize(1024, 1024, 3); // exactly 4 MB
    EXPECT_EQ(copy[1023][1023], 3);
    labels.Clear();
    EXPECT_TRUE(labels.empty());
}

// A grid keeps its storage when it shrinks and makes it anew only to grow
// past it; a grid in a block's slot writes only there, and a copy of it has
// storage of its own. The block lives as long as a grid in it (a sanitizer
// build reads freed memory otherwise).
TEST(Grid, StorageKeptAndSlotsOfABlock)
{
    DoubleGrid g(31, 31, 1.0);
    const double* wide = g.data();
    g.Resize(11, 11, 2.0);
    EXPECT_EQ(g.data(), wide);
    EXPECT_EQ(g.count(), 121u);
    EXPECT_EQ(g[10][10], 2.0);
    g.Reshape(31, 31);
    EXPECT_EQ(g.data(), wide);
    g.Resize(32, 31, 3.0);
    EXPECT_NE(g.capacity(), 31u * 31u);
    EXPECT_EQ(g[30][31], 3.0);

    std::vector<DoubleGrid> grids(3);
    {
        const auto block = GridBlock::Make<double>(3, 25);
        for (std::size_t i = 0; i < grids.size(); ++i) {
            grids[i].Reshape(5, 5, block, i);
            EXPECT_EQ(static_cast<void*>(grids[i].data()), block->slot(i));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(grids[i].data()) % 64, 0u);
            grids[i].Fill(double(i));
        }
        // Cells the slot cannot hold: storage of the grid's own.
        DoubleGrid big;
        big.Reshape(6, 5, block, 0);
        EXPECT_NE(static_cast<void*>(big.data()), block->slot(0));
    }
    for (std::size_t i = 0; i < grids.size(); ++i)
        for (std::uint32_t k = 0; k < 25; ++k)
            EXPECT_EQ(grids[i].data()[k], double(i));
    DoubleGrid copy = grids[1];
    EXPECT_NE(copy.data(), grids[1].data());
    EXPECT_EQ(copy, grids[1]);
    copy.Fill(7.0);
    EXPECT_EQ(grids[1][4][4], 1.0);
    EXPECT_EQ(grids[2][0][0], 2.0);
    DoubleGrid moved = std::move(grids[2]);
    EXPECT_TRUE(grids[2].empty());
    grids.clear();
    EXPECT_EQ(moved[4][4], 2.0);
    moved.Resize(3, 3, 4.0); // shrinks in its slot
    EXPECT_EQ(moved[2][2], 4.0);
}

// A large block freed is kept and given to the next one that fits in it,
// once.
TEST(Grid, LargeBlockKeptForTheNext)
{
    auto a = GridBlock::Make<double>(1024, 1024);
    a.reset();
    auto b = GridBlock::Make<double>(512, 1024);
    EXPECT_TRUE(b->reused());
    auto c = GridBlock::Make<double>(512, 1024);
    EXPECT_FALSE(c->reused());
    static_cast<double*>(b->slot(511))[1023] = 1.0;
    EXPECT_FALSE(GridBlock::Make<double>(1, 25)->reused()); // small blocks are not kept
}

TEST(Segmentation, KeyPartPlacedInTheFrameBuildsAsTheWholeKeyImage)
{
    // The part at the top left, inside, and at the bottom right corner
    // (its pieces there have no neighbour beyond the frame).
    const std::vector<std::string> part = {"AAB.", "CAB.", "CCBD"};
    const std::uint32_t W = 9, H = 6;
    for (const auto& [x0, y0] : {std::pair{0u, 0u}, std::pair{3u, 2u}, std::pair{5u, 3u}}) {
        std::vector<std::string> whole(H, std::string(W, '.'));
        for (std::uint32_t y = 0; y < part.size(); ++y)
            for (std::uint32_t x = 0; x < part[y].size(); ++x)
                whole[y0 + y][x0 + x] = part[y][x];
        Segmentation want, got;
        build_from_key_image(want, key_image(whole));
        build_from_key_part(got, key_image(part), x0, y0, W, H);
        EXPECT_EQ(got.width, W);
        EXPECT_EQ(got.height, H);
        EXPECT_TRUE(got.labels == want.labels) << x0 << "," << y0;
        EXPECT_TRUE(got.keys == want.keys);
        EXPECT_EQ(got.label_box.x0, want.label_box.x0);
        EXPECT_EQ(got.label_box.y0, want.label_box.y0);
        EXPECT_EQ(got.label_box.x1, want.label_box.x1);
        EXPECT_EQ(got.label_box.y1, want.label_box.y1);
        ASSERT_EQ(got.segments.size(), want.segments.size());
        for (std::size_t i = 0; i < want.segments.size(); ++i) {
            EXPECT_EQ(got.segments[i].key, want.segments[i].key);
            EXPECT_EQ(got.segments[i].area, want.segments[i].area);
            EXPECT_EQ(got.segments[i].neighbours, want.segments[i].neighbours);
        }
    }
}

TEST(Segmentation, LargeKeysNumberAndLinkAsSmallOnes)
{
    // The same picture with small keys and with keys near the top of the
    // key range: the same indices, areas, neighbours and labels.
    const std::vector<std::string> pic = {"AAB.CC", "ADBBC.", "DDD.CE", "..EEEE"};
    img::ImageBuffer<std::uint32_t> small = key_image(pic), large = key_image(pic);
    for (std::uint32_t y = 0; y < large.height; ++y)
        for (std::uint32_t x = 0; x < large.width; ++x)
            if (large.rows[y][x] != 0)
                large.rows[y][x] = SegmentKey::kMax - 100 + large.rows[y][x];
    Segmentation a, b;
    build_from_key_image(a, small);
    build_from_key_image(b, large);
    EXPECT_TRUE(a.labels == b.labels);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    ASSERT_EQ(a.segments.size(), 5u);
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_EQ(b.segments[i].key.value(), SegmentKey::kMax - 100 + a.segments[i].key.value());
        EXPECT_EQ(a.segments[i].area, b.segments[i].area);
        std::vector<std::int32_t> na, nb;
        for (const auto& [k, j] : a.segments[i].neighbours)
            na.push_back(j);
        for (const auto& [k, j] : b.segments[i].neighbours)
            nb.push_back(j);
        EXPECT_EQ(na, nb) << i;
    }
}
