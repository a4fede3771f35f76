#include "helpers.h"
#include "mswin/exception.h"
#include "pool/thread_pool.h"
#include "segm/foreign_segments.h"
#include "segm/motion_approx.h"
#include "segm/segment_stats.h"
#include "segm/square_segmentation.h"

#include <gtest/gtest.h>

using namespace segm;
using segm::test::label_text;
using segm::test::mask_image;

namespace {
using Rows = std::vector<std::string>;
NeighbourMap neighbours(const Segmentation& s, std::initializer_list<int> idx)
{
    NeighbourMap m;
    for (int i : idx)
        m[s.segments[std::size_t(i)].key] = i;
    return m;
}
} // namespace

TEST(SquareSegmentation, EmptyMaskGivesNoSegments)
{
    Segmentation s;
    segmentation_step(s, segm::test::rect_mask(9, 7, 0, 0, 0, 0), 4, 0);
    EXPECT_TRUE(s.segments.empty());
}

TEST(SquareSegmentation, SquareOfFourSegments)
{
    Segmentation s;
    segmentation_step(s, segm::test::rect_mask(14, 14, 4, 4, 12, 12), 4, 0);
    ASSERT_EQ(s.segments.size(), 4u);
    const Rows want = {
        "..............", "..............", "..............", "..............",
        "....aaaacccc..", "....aaaacccc..", "....aaaacccc..", "....aaaacccc..",
        "....bbbbdddd..", "....bbbbdddd..", "....bbbbdddd..", "....bbbbdddd..",
        "..............", "..............",
    };
    EXPECT_EQ(label_text(s), want);
    for (const SegmentRecord& r : s.segments)
        EXPECT_EQ(r.area, 16u);
    EXPECT_EQ(s.segments[0].neighbours, neighbours(s, {1, 2}));
    EXPECT_EQ(s.segments[1].neighbours, neighbours(s, {0, 3}));
    EXPECT_EQ(s.segments[2].neighbours, neighbours(s, {0, 3}));
    EXPECT_EQ(s.segments[3].neighbours, neighbours(s, {1, 2}));
    // Keys follow the first pixel of each piece in row order.
    EXPECT_LT(s.segments[0].key, s.segments[2].key);
    EXPECT_LT(s.segments[2].key, s.segments[1].key);
    EXPECT_LT(s.segments[1].key, s.segments[3].key);
    EXPECT_NE(s.segments[0].key.value(), 0u);
    EXPECT_FALSE(s.positions_valid);
}

TEST(SquareSegmentation, UShapeSplitsInsideItsSquare)
{
    // Squares of 4: the arms lie in square (1, 1) and meet only in row 8,
    // which belongs to square (1, 2).
    const Rows mask = {
        "..........", "..........", "..........", "..........",
        "....#..#..", "....#..#..", "....#..#..", "....#..#..",
        "....####..", "..........",
    };
    Segmentation s;
    segmentation_step(s, mask_image(mask), 4, 0);
    const Rows want = {
        "..........", "..........", "..........", "..........",
        "....a..c..", "....a..c..", "....a..c..", "....a..c..",
        "....bbbb..", "..........",
    };
    EXPECT_EQ(label_text(s), want);
    EXPECT_EQ(s.segments[0].neighbours, neighbours(s, {1}));
    EXPECT_EQ(s.segments[1].neighbours, neighbours(s, {0, 2}));
    EXPECT_EQ(s.segments[2].neighbours, neighbours(s, {1}));
}

TEST(SquareSegmentation, PieceAtOriginIsASegment)
{
    // The piece holding pixel (0, 0) used to take the number 0, which means
    // "no segment", and was lost.
    Segmentation s;
    segmentation_step(s, segm::test::rect_mask(8, 8, 0, 0, 8, 4), 4, 0);
    ASSERT_EQ(s.segments.size(), 2u);
    EXPECT_EQ(s.labels[0][0], 0);
    EXPECT_EQ(s.segments[0].area, 16u);
    EXPECT_EQ(s.segments[1].area, 16u);
    EXPECT_EQ(s.labels[4][0], -1);
}

TEST(SquareSegmentation, MergedNeighboursListTheSegmentItself)
{
    // A 1-pixel piece in the next square (below 16 / 5 = 3 pixels) joins the
    // big one. When the two touched, the merged segment is its own neighbour;
    // a stray pixel that never touched it adds no link.
    struct Case {
        const char* name;
        Rows mask;
        std::uint32_t x, y; // the lone pixel
        bool self;
    };
    const Case cases[] = {
        {"touching", {"#####...", "####....", "####....", "####....", "........"}, 4, 0, true},
        {"apart", {"####....", "####....", "####....", "####..#.", "........"}, 6, 3, false},
    };
    for (const Case& c : cases) {
        Segmentation s;
        segmentation_step(s, mask_image(c.mask), 4, 0);
        ASSERT_EQ(s.segments.size(), 1u) << c.name;
        EXPECT_EQ(s.segments[0].area, 17u) << c.name;
        EXPECT_EQ(s.labels[c.y][c.x], 0) << c.name;
        EXPECT_EQ(s.segments[0].neighbours, c.self ? neighbours(s, {0}) : NeighbourMap{}) << c.name;
    }
}

TEST(SquareSegmentation, CoincidentCentroidsDoNotMerge)
{
    // A ring and the dot at its centre share the centroid (3, 3); both are
    // below 100 / 5 = 20 pixels but neither finds the other.
    const Rows mask = {
        "..........", ".#####....", ".#...#....", ".#.#.#....", ".#...#....", ".#####....",
        "..........", "..........", "..........", "..........",
    };
    Segmentation s;
    segmentation_step(s, mask_image(mask), 10, 0);
    ASSERT_EQ(s.segments.size(), 2u);
    EXPECT_EQ(s.segments[0].area, 16u);
    EXPECT_EQ(s.segments[1].area, 1u);
    EXPECT_EQ(s.labels[3][3], 1);
    // With a large segment in the next square both join it instead.
    Rows wide;
    for (const std::string& row : mask)
        wide.push_back(row + std::string(10, '#'));
    Segmentation t;
    segmentation_step(t, mask_image(wide), 10, 0);
    ASSERT_EQ(t.segments.size(), 1u);
    EXPECT_EQ(t.segments[0].area, 117u);
    EXPECT_EQ(t.labels[3][3], 0);
}

TEST(SquareSegmentation, BoxAroundTheMaskGivesTheWholeFramePass)
{
    // A blob with holes, bays and stray pixels, off the grid, with and
    // without a grid shift; and one that reaches every edge of the frame
    // (its pieces there have no neighbour beyond).
    img::Bitmap blob(41, 37, 4), edges(41, 37, 4);
    blob.Fill(false);
    for (std::uint32_t y = 5; y < 33; ++y)
        for (std::uint32_t x = 7; x < 38; ++x)
            blob.Set(x, y, ((x * 7 + y * 13) % 11) != 0 && !(x > 15 && x < 20 && y > 9));
    blob.Set(39, 34, true); // a stray pixel, merged away
    for (std::uint32_t y = 0; y < 37; ++y)
        for (std::uint32_t x = 0; x < 41; ++x)
            edges.Set(x, y, ((x * 5 + y * 3) % 7) != 0 && (x < 4 || x > 30 || y < 3 || y > 33 || x == y));
    for (const auto& [m, shift] : {std::pair{&blob, 0u}, std::pair{&blob, 3u}, std::pair{&edges, 0u},
                                   std::pair{&edges, 5u}}) {
        Segmentation boxed;
        segmentation_step(boxed, *m, 6, shift);
        // The whole-frame pass, step by step.
        KeyImage keys(m->width, m->height, 4);
        LabelSet set;
        label_square_components(keys, set, SquareGrid{m, 6, 6 - shift});
        compact_labels(keys, set);
        for (std::uint32_t y = 0; y < m->height; ++y)
            for (std::uint32_t x = 0; x < m->width; ++x)
                if (!m->Get(x, y))
                    keys.rows[y][x] = 0;
        Segmentation whole;
        build_from_key_image(whole, keys);
        merge_small_segments(whole, 36 / 5);
        EXPECT_GT(whole.segments.size(), 20u);
        EXPECT_EQ(label_text(boxed), label_text(whole)) << shift;
        EXPECT_TRUE(boxed.keys == whole.keys);
        EXPECT_EQ(boxed.label_box.x0, whole.label_box.x0);
        EXPECT_EQ(boxed.label_box.y0, whole.label_box.y0);
        EXPECT_EQ(boxed.label_box.x1, whole.label_box.x1);
        EXPECT_EQ(boxed.label_box.y1, whole.label_box.y1);
        ASSERT_EQ(boxed.segments.size(), whole.segments.size());
        for (std::size_t i = 0; i < whole.segments.size(); ++i) {
            EXPECT_EQ(boxed.segments[i].area, whole.segments[i].area);
            EXPECT_EQ(boxed.segments[i].key, whole.segments[i].key);
            std::vector<int> a, b;
            for (const auto& [k, j] : boxed.segments[i].neighbours)
                a.push_back(j);
            for (const auto& [k, j] : whole.segments[i].neighbours)
                b.push_back(j);
            EXPECT_EQ(a, b) << i; // same neighbours in the same order
        }
    }
}

// A segmentation restarted with its label image kept (the box it had
// cleared, foreign ring pixels outside the mask included) builds exactly
// what a new one builds, in the same storage; with and without a pool
// (which fills a new label image beside the labelling).
TEST(SquareSegmentation, KeptLabelImageBuildsAsANewOne)
{
    pool::ThreadPool two(2), many(5);
    for (pool::ThreadPool* pool : {static_cast<pool::ThreadPool*>(nullptr), &two, &many}) {
        img::Bitmap first(40, 30, 4), second(40, 30, 4);
        first.Fill(false);
        second.Fill(false);
        for (std::uint32_t y = 8; y < 26; ++y)
            for (std::uint32_t x = 10; x < 34; ++x)
                first.Set(x, y, (x + y) % 9 != 0);
        for (std::uint32_t y = 1; y < 12; ++y)
            for (std::uint32_t x = 2; x < 17; ++x)
                second.Set(x, y, true);
        Segmentation kept;
        segmentation_step(kept, first, 6, 0, nullptr, pool);
        ForeignGuard guard(kept);
        foreign_segments_entry(guard, first, 4);
        guard.added = false; // the ring stays in the labels
        const std::int32_t* storage = kept.labels.data();
        restart_keeping_storage(kept);
        EXPECT_EQ(kept.labels.data(), storage);
        segmentation_step(kept, second, 6, 0, nullptr, pool);
        Segmentation fresh;
        segmentation_step(fresh, second, 6, 0, nullptr, pool);
        Segmentation alone;
        segmentation_step(alone, second, 6, 0);
        EXPECT_TRUE(fresh.labels == alone.labels);
        EXPECT_TRUE(fresh.keys == alone.keys);
        EXPECT_GT(fresh.segments.size(), 3u);
        EXPECT_TRUE(kept.labels == fresh.labels);
        EXPECT_TRUE(kept.keys == fresh.keys);
        ASSERT_EQ(kept.segments.size(), fresh.segments.size());
        for (std::size_t i = 0; i < fresh.segments.size(); ++i) {
            EXPECT_EQ(kept.segments[i].area, fresh.segments[i].area);
            EXPECT_TRUE(kept.segments[i].neighbours == fresh.segments[i].neighbours) << i;
        }
    }
}

// The box of the set bits against a pixel-by-pixel search, with stray bits
// after the width in the last byte of a row (and in the row's padding),
// which are no pixels.
TEST(SquareSegmentation, SetBitsBoxIgnoresTheBitsAfterTheWidth)
{
    struct Case {
        std::uint32_t width, height;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> set;
    };
    const std::vector<Case> cases = {
        {13, 5, {}},
        {13, 5, {{0, 0}}},
        {13, 5, {{12, 4}}},
        {13, 5, {{7, 2}, {8, 3}}},
        {16, 3, {{15, 0}, {0, 2}}},
        {1, 1, {{0, 0}}},
        {70, 9, {{9, 8}, {63, 1}, {64, 4}, {33, 0}}},
    };
    for (const Case& c : cases) {
        img::Bitmap mask(c.width, c.height, 4);
        mask.Fill(false);
        // Every bit after the width, up to the row's end, set.
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::size_t b = c.width / 8; b < mask.RowBytes(); ++b)
                for (std::uint32_t bit = 0; bit < 8; ++bit)
                    if (b * 8 + bit >= c.width)
                        mask.rows[y][b] = static_cast<unsigned char>(mask.rows[y][b] | (0x80u >> bit));
        for (const auto& [x, y] : c.set)
            mask.Set(x, y, true);
        std::uint32_t want[4] = {c.width, c.height, 0, 0};
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::uint32_t x = 0; x < c.width; ++x)
                if (mask.Get(x, y)) {
                    want[0] = std::min(want[0], x);
                    want[1] = std::min(want[1], y);
                    want[2] = std::max(want[2], x + 1);
                    want[3] = std::max(want[3], y + 1);
                }
        std::uint32_t got[4] = {7, 7, 7, 7};
        const bool found = set_bits_box(mask, got);
        EXPECT_EQ(found, !c.set.empty()) << c.width;
        if (!found) {
            EXPECT_EQ(got[0], 7u); // unchanged
            continue;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], want[i]) << c.width << " " << i;
    }
}

TEST(SquareSegmentation, TooManyPiecesIsAnError)
{
    // A checkerboard with squares of 1: every pixel is a piece of its own.
    img::Bitmap m(6, 6, 4);
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 6; ++x)
            m.Set(x, y, (x + y) % 2 == 0);
    KeyImage keys(6, 6, 4);
    LabelSet set;
    label_square_components(keys, set, SquareGrid{&m, 1, 1});
    LabelSet copy = set;
    KeyImage again = keys;
    EXPECT_EQ(compact_labels(keys, set), 36u);
    EXPECT_THROW(compact_labels(again, copy, 35), xtd::exception);
}

TEST(SquareSegmentation, ColourLabelsAreDistinctAndNotBlack)
{
    KeyImage labels(4, 2, 4);
    const std::uint32_t ls[8] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (int i = 0; i < 8; ++i)
        labels.rows[i / 4][i % 4] = ls[i];
    img::ImageBuffer<img::Bgra> black(4, 2, 4);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            black.rows[y][x] = img::Bgra{0, 0, 0, 0};
    KeyImage out(4, 2, 4);
    colour_labels_by_mean(black, labels, out, 50, false);
    std::set<std::uint32_t> seen;
    for (int i = 0; i < 8; i += 2) {
        const std::uint32_t c = out.rows[i / 4][i % 4];
        EXPECT_NE(c & 0xFFFFFFu, 0u);
        EXPECT_EQ(c, out.rows[i / 4][i % 4 + 1]);
        seen.insert(c);
    }
    EXPECT_EQ(seen.size(), 4u);
    // The sequence is fixed: the same input gives the same colours.
    KeyImage out2(4, 2, 4);
    colour_labels_by_mean(black, labels, out2, 50, false);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(out.rows[y][x], out2.rows[y][x]);
}

TEST(ForeignSegments, RingOwnershipByNearestBorder)
{
    Segmentation s;
    build_from_key_image(s, segm::test::key_image({".....", ".A.B.", "....."}));
    const img::Bitmap mask = mask_image({".....", ".#.#.", "....."});
    {
        ForeignGuard guard(s);
        foreign_segments_entry(guard, mask, 1);
        // (2, 1) is 1 from both border points; the tree root (3, 1) is met
        // before its left subtree (1, 1), so B owns it.
        const Rows want = {".c.d.", "cadbd", ".c.d."};
        EXPECT_EQ(label_text(s), want);
        ASSERT_EQ(s.segments.size(), 4u);
        EXPECT_TRUE(s.segments[2].foreign);
        EXPECT_EQ(s.segments[2].key, SegmentKey('A'));
        EXPECT_EQ(s.segments[2].area, 3u);
        EXPECT_EQ(s.segments[3].key, SegmentKey('B'));
        EXPECT_EQ(s.segments[3].area, 4u);
        EXPECT_TRUE(s.segments[0].active && s.segments[1].active);
        EXPECT_FALSE(s.segments[2].active);
        EXPECT_EQ(s.keys.size(), 2u);
    }
    // The guard removed them again.
    EXPECT_EQ(label_text(s), (Rows{".....", ".a.b.", "....."}));
    EXPECT_EQ(s.segments.size(), 2u);
    EXPECT_TRUE(s.segments[0].active);
}

TEST(ForeignSegments, WideRingAndZeroWidth)
{
    Segmentation s;
    build_from_key_image(s, segm::test::key_image({"......", ".AABB.", "......"}));
    const img::Bitmap mask = mask_image({"......", ".####.", "......"});
    {
        ForeignGuard guard(s);
        foreign_segments_entry(guard, mask, 0);
        EXPECT_EQ(s.segments.size(), 2u);
        EXPECT_TRUE(s.segments[0].active && s.segments[1].active);
    }
    ForeignGuard guard(s);
    foreign_segments_entry(guard, mask, 1);
    EXPECT_EQ(label_text(s), (Rows{".ccdd.", "caabbd", ".ccdd."}));
    EXPECT_EQ(s.segments[2].area, 5u);
    EXPECT_EQ(s.segments[3].area, 5u);
}

TEST(ForeignSegments, RingOfTheMaskBoxIsTheRingOfTheWholeFrame)
{
    // A mask away from the edges, one at the top left corner and one along
    // the right and bottom edges; rings narrower and wider than the margin
    // left to the frame's edge.
    img::Bitmap inside(40, 30, 4), corner(40, 30, 4), far_edges(40, 30, 4);
    for (img::Bitmap* m : {&inside, &corner, &far_edges})
        m->Fill(false);
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            const bool texture = ((x * 7 + y * 5) % 9) != 0;
            inside.Set(x, y, texture && x >= 12 && x < 29 && y >= 9 && y < 22);
            corner.Set(x, y, texture && x < 17 && y < 13);
            far_edges.Set(x, y, texture && (x >= 31 || y >= 24) && x + y > 30);
        }
    for (const img::Bitmap* m : {&inside, &corner, &far_edges})
        for (std::int32_t width : {0, 1, 3, 10, 50}) {
            Segmentation boxed, whole;
            segmentation_step(boxed, *m, 4, 0);
            segmentation_step(whole, *m, 4, 0);
            ForeignGuard guard(boxed);
            foreign_segments_entry(guard, *m, width);
            img::Bitmap ring;
            img::DilateTimes(ring, *m, unsigned(width));
            AndNotBlit(ring, 0, 0, int(ring.width), int(ring.height), *m, 0, 0);
            add_foreign_segments(whole, ring);
            EXPECT_EQ(label_text(boxed), label_text(whole)) << width;
            EXPECT_EQ(boxed.label_box.x0, whole.label_box.x0);
            EXPECT_EQ(boxed.label_box.y0, whole.label_box.y0);
            EXPECT_EQ(boxed.label_box.x1, whole.label_box.x1);
            EXPECT_EQ(boxed.label_box.y1, whole.label_box.y1);
            ASSERT_EQ(boxed.segments.size(), whole.segments.size()) << width;
            for (std::size_t i = 0; i < whole.segments.size(); ++i) {
                EXPECT_EQ(boxed.segments[i].key, whole.segments[i].key);
                EXPECT_EQ(boxed.segments[i].area, whole.segments[i].area);
                EXPECT_EQ(boxed.segments[i].foreign, whole.segments[i].foreign);
                EXPECT_EQ(boxed.segments[i].active, whole.segments[i].active);
            }
        }
}

TEST(ForeignSegments, EdgeSegmentsAreActive)
{
    Segmentation s;
    build_from_key_image(s, segm::test::key_image({"AAA", "ABA", "AAA"}));
    add_foreign_segments(s, mask_image({"...", "...", "..."}));
    EXPECT_TRUE(s.segments[0].active);
    EXPECT_FALSE(s.segments[1].active); // surrounded by labels, away from the edge
    remove_foreign_segments(s);
    EXPECT_EQ(s.segments.size(), 2u);
}

TEST(ForeignSegments, AndNotBlitClipsLikeOrBlit)
{
    img::Bitmap d(20, 2, 4), src(20, 2, 4);
    d.Fill(true);
    src.Fill(false);
    src.Set(0, 0, true);
    src.Set(9, 1, true);
    AndNotBlit(d, 3, 0, 20, 2, src, 0, 0);
    for (std::uint32_t x = 0; x < 20; ++x) {
        EXPECT_EQ(d.Get(x, 0), x != 3) << x;
        EXPECT_EQ(d.Get(x, 1), x != 12) << x;
    }
    AndNotBlit(d, -5, 0, 100, 2, src, 0, 0); // (9, 1) lands on (4, 1)
    EXPECT_FALSE(d.Get(4, 1));
}
