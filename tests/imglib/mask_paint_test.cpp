// The mask editor's brush dab and paint bucket on 1-bit masks.

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "imglib/mask_paint.h"

namespace {

using img::Bitmap;

Bitmap Pic(const std::vector<std::string>& rows)
{
    Bitmap m(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()));
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
            m.Set(x, y, rows[y][x] == '#');
    return m;
}

std::vector<std::string> Rows(const Bitmap& m)
{
    std::vector<std::string> rows(m.height, std::string(m.width, '.'));
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x)
            if (m.Get(x, y))
                rows[y][x] = '#';
    return rows;
}

// The region by its definition, breadth first: the 4-connected pixels
// around the seed that lack the value.
std::uint64_t ReferenceFill(Bitmap& m, int sx, int sy, bool v)
{
    if (sx < 0 || sy < 0 || sx >= int(m.width) || sy >= int(m.height) || m.Get(sx, sy) == v)
        return 0;
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    m.Set(sx, sy, v);
    std::uint64_t n = 1;
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
        for (const auto& p : nb)
            if (p[0] >= 0 && p[1] >= 0 && p[0] < int(m.width) && p[1] < int(m.height) && m.Get(p[0], p[1]) != v) {
                m.Set(p[0], p[1], v);
                ++n;
                queue.push_back({p[0], p[1]});
            }
    }
    return n;
}

TEST(FloodFill, FillsOnlyTheRegionAroundTheSeed)
{
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int x, y;
        bool value;
        std::vector<std::string> after;
    };
    // An inner arch inside a box: the inside of the arch is reached from
    // below only by going down, round the box and up again.
    const std::vector<std::string> u = {
        "#########.",
        "#.......#.",
        "#.#####.#.",
        "#.#...#.#.",
        "#.#.#.#.#.",
        "#...#...#.",
        "#########.",
    };
    const std::vector<std::string> full(7, "#########.");
    const Case cases[] = {
        {"inside the arch, reached down, round and up again", u, 5, 4, true, full},
        {"between the walls", u, 1, 1, true, full},
        {"outside the box", u, 9, 3, true,
         {"##########", "#.......##", "#.#####.##", "#.#...#.##", "#.#.#.#.##", "#...#...##", "##########"}},
        {"a set pixel left by a left click", u, 0, 0, true, u},
        {"right click clears the set region", u, 0, 0, false,
         {"..........", "..........", "..#####...", "..#...#...", "..#...#...", "..........", ".........."}},
        {"right click on a clear pixel", u, 1, 1, false, u},
        {"a thick closed outline bounds the inside",
         {"######", "##..##", "##..##", "######", "......"}, 2, 1, true,
         {"######", "######", "######", "######", "......"}},
        {"outside the mask", u, -1, 0, true, u},
        {"below the mask", u, 0, 7, true, u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap m = Pic(c.before);
        Bitmap ref = m;
        const std::uint64_t changed = img::FloodFill(m, c.x, c.y, c.value);
        EXPECT_EQ(Rows(m), c.after);
        EXPECT_EQ(changed, ReferenceFill(ref, c.x, c.y, c.value));
    }
}

// A serpentine corridor one pixel wide through a large mask chains one span
// after another; a full clear frame is one region of every pixel. Neither
// needs a deep call stack, and both give the region by its definition.
TEST(FloodFill, WindingAndFullFrameRegionsWithoutDeepRecursion)
{
    const std::uint32_t w = 1201, h = 1201;
    Bitmap snake(w, h);
    snake.Fill(false);
    for (std::uint32_t y = 1; y < h; y += 2)
        for (std::uint32_t x = 0; x < w; ++x)
            // Walls on odd rows with a gap alternately at the right and the left end.
            snake.Set(x, y, !((y / 2) % 2 == 0 ? x == w - 1 : x == 0));
    Bitmap ref = snake;
    const std::uint64_t n = img::FloodFill(snake, 0, 0, true);
    EXPECT_EQ(n, ReferenceFill(ref, 0, 0, true));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(snake.Get(x, y), ref.Get(x, y)) << x << "," << y;

    Bitmap full(3000, 2000);
    full.Fill(false);
    EXPECT_EQ(img::FloodFill(full, 1500, 1000, true), 3000ull * 2000ull);
    EXPECT_EQ(full.CountSet(), 3000ull * 2000ull);
}

TEST(PaintDisc, PaintsPixelsWhoseCentresLieInsideTheRadius)
{
    struct Case {
        double cx, cy, radius;
    };
    const Case cases[] = {{20.0, 20.0, 20.0}, {12.3, 17.8, 7.0}, {5.0, 5.0, 1.0}, {5.5, 5.5, 1.0}, {0.2, 39.9, 6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy) + " r " + std::to_string(c.radius));
        Bitmap m(40, 40);
        m.Fill(false);
        const int r = int(c.radius);
        ASSERT_TRUE(img::PaintDisc(m, int(c.cx) - r, int(c.cy) - r, int(c.cx) + r + 1, int(c.cy) + r + 1, c.cx,
                                   c.cy, c.radius, true));
        std::size_t inside = 0;
        for (std::uint32_t y = 0; y < 40; ++y)
            for (std::uint32_t x = 0; x < 40; ++x) {
                const bool in = std::hypot(x + 0.5 - c.cx, y + 0.5 - c.cy) < c.radius;
                inside += in;
                ASSERT_EQ(m.Get(x, y), in) << x << "," << y;
            }
        if (c.radius == 1.0) {
            EXPECT_LE(inside, 4u);
        }
        // Erasing with the same dab clears exactly those pixels again.
        img::PaintDisc(m, 0, 0, 40, 40, c.cx, c.cy, c.radius, false);
        EXPECT_EQ(m.CountSet(), 0u);
    }
    // A dab wholly outside the mask looks at nothing.
    Bitmap m(10, 10);
    m.Fill(false);
    EXPECT_FALSE(img::PaintDisc(m, -30, -30, -5, -5, -17.0, -17.0, 12.0, true));
    EXPECT_FALSE(img::PaintDisc(m, 10, 0, 20, 10, 15.0, 5.0, 5.0, true));
    EXPECT_EQ(m.CountSet(), 0u);
}

} // namespace
