#include "segm/square_segmentation.h"

#include "mswin/exception.h"
#include "segm/motion_approx.h"
#include "segm/union_find.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace segm {

std::int32_t labelset_find(LabelSet& set, std::int32_t label)
{
    if (set[std::size_t(label)].parent < 0) // the common case, kept cheap
        return label;
    return find_root(set, label);
}

int labelset_union(LabelSet& set, std::int32_t a, std::int32_t b)
{
    LabelEntry& ea = set[std::size_t(a)];
    LabelEntry& eb = set[std::size_t(b)];
    if (ea.rank > eb.rank) {
        eb.parent = a;
        return 1;
    }
    ea.parent = b;
    if (ea.rank == eb.rank)
        ++eb.rank;
    return 0;
}

void label_square_components(KeyImage& L, LabelSet& set, const SquareGrid& grid)
{
    const img::Bitmap& mask = *grid.mask;
    const std::uint32_t s = grid.size, phase = grid.phase;
    auto bit = [](const unsigned char* row, std::uint32_t x) { return ((row[x >> 3] >> (7u - (x & 7u))) & 1u) != 0; };
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        const unsigned char* mrow = mask.rows[y];
        const unsigned char* mup = y > 0 ? mask.rows[y - 1] : nullptr;
        // Rows y - 1 and y in one square row.
        const bool same_square_row = y > 0 && (y - 1 + phase) / s == (y + phase) / s;
        for (std::uint32_t x = 0; x < mask.width; ++x) {
            const bool m = bit(mrow, x);
            bool up_ok = false, left_ok = false;
            if (mup && bit(mup, x) == m)
                up_ok = !m || same_square_row;
            if (x > 0 && bit(mrow, x - 1) == m)
                left_ok = !m || (x - 1 + phase) / s == (x + phase) / s;
            std::int32_t up = -1, cur = -1;
            if (up_ok) {
                up = std::int32_t(L.rows[y - 1][x]);
                cur = up;
            }
            if (left_ok)
                cur = std::int32_t(L.rows[y][x - 1]);
            const bool fresh = !up_ok && !left_ok;
            if (fresh) {
                cur = std::int32_t(set.size());
                set.push_back(LabelEntry{});
            }
            if (up_ok && left_ok && up != cur) {
                const std::int32_t rc = labelset_find(set, cur);
                const std::int32_t ru = labelset_find(set, up);
                if (rc != ru)
                    labelset_union(set, rc, ru);
            }
            if (!fresh)
                cur = labelset_find(set, cur);
            L.rows[y][x] = std::uint32_t(cur);
        }
    }
}

std::uint32_t compact_labels(KeyImage& L, LabelSet& set, std::uint32_t max_pieces)
{
    std::int64_t next = 1;
    for (std::uint32_t y = 0; y < L.height; ++y) {
        for (std::uint32_t x = 0; x < L.width; ++x) {
            std::int32_t l = std::int32_t(L.rows[y][x]);
            if (set[std::size_t(l)].parent >= 0)
                l = labelset_find(set, l);
            LabelEntry& e = set[std::size_t(l)];
            if (e.dense < 0) {
                if (next > std::int64_t(max_pieces))
                    throw xtd::exception("The mask splits into more pieces than segment keys exist (" +
                                         std::to_string(max_pieces) + "); choose a larger tracker size.");
                e.dense = std::int32_t(next++);
            }
            L.rows[y][x] = std::uint32_t(e.dense);
        }
    }
    return std::uint32_t(next - 1);
}

void colour_labels_by_mean(const img::ImageBuffer<img::Bgra>& C, const KeyImage& L, KeyImage& O,
                           std::uint32_t spread_in, bool keep_black)
{
    const std::size_t nl = std::size_t(L.width) * L.height;
    if (std::size_t(C.width) * C.height < nl || std::size_t(O.width) * O.height < nl)
        throw xtd::exception("The colour image for the segment colours is smaller than the label image.");
    struct Sum {
        std::uint64_t b[4] = {0, 0, 0, 0};
        std::uint64_t count = 0;
    };
    std::map<std::uint32_t, Sum> sums;
    for (std::size_t k = 0; k < nl; ++k) {
        const std::uint32_t l = L.rows[k / L.width][k % L.width];
        const img::Bgra& p = C.rows[k / C.width][k % C.width];
        Sum& s = sums[l];
        s.b[0] += p.b;
        s.b[1] += p.g;
        s.b[2] += p.r;
        s.b[3] += p.a;
        ++s.count;
    }
    std::map<std::uint32_t, std::uint32_t> colour_of;
    std::set<std::uint32_t> used;
    std::uint32_t state = 0;
    std::int64_t spread = spread_in;
    for (const auto& [label, s] : sums) {
        int c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = int(s.b[i] / s.count);
        auto pack = [&] { return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
                                 std::uint32_t(c[3]) << 24; };
        while ((c[0] == 0 && c[1] == 0 && c[2] == 0) || used.count(pack())) {
            for (int i = 0; i < 3; ++i) {
                state = state * 1103515245u + 12345u;
                const double u = double(state & 0x7fffffffu) * (1.0 / 2147483648.0);
                std::int64_t k = std::int64_t(u * double(spread));
                if (k == spread)
                    k = spread - 1;
                c[i] = int(std::clamp<std::int64_t>(c[i] + k - spread / 2, 0, 255));
            }
            ++spread;
        }
        used.insert(pack());
        colour_of[label] = pack();
    }
    for (std::size_t k = 0; k < nl; ++k) {
        const std::uint32_t l = L.rows[k / L.width][k % L.width];
        std::uint32_t& o = O.rows[k / O.width][k % O.width];
        if (keep_black && (o & 0xFFFFFFu) == 0)
            continue;
        o = colour_of[l];
    }
}

void segmentation_step(Segmentation& s, const img::Bitmap& mask, std::uint32_t size, std::uint32_t shift,
                       const img::ImageBuffer<img::Bgra>* colour)
{
    if (size == 0)
        throw xtd::exception("The tracker size must be at least 1 pixel.");
    KeyImage keys(mask.width, mask.height, 4);
    {
        LabelSet set;
        label_square_components(keys, set, SquareGrid{&mask, size, size - shift});
        compact_labels(keys, set);
    }
    if (colour)
        colour_labels_by_mean(*colour, keys, keys, 50, false);
    for (std::uint32_t y = 0; y < mask.height; ++y)
        for (std::uint32_t x = 0; x < mask.width; ++x)
            if (!mask.Get(x, y))
                keys.rows[y][x] = 0;
    build_from_key_image(s, keys);
    merge_small_segments(s, std::uint32_t(std::uint64_t(size) * size / 5));
}

} // namespace segm
