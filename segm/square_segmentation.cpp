#include "segm/square_segmentation.h"

#include "mswin/exception.h"
#include "pool/thread_pool.h"
#include "segm/motion_approx.h"
#include "segm/union_find.h"

#include <algorithm>
#include <bit>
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
    // Columns x - 1 and x in one square column, worked out once for every
    // row (a division per pixel is slow).
    std::vector<unsigned char> same_square_column(mask.width, 0);
    for (std::uint32_t x = 1; x < mask.width; ++x)
        same_square_column[x] = (x - 1 + phase) / s == (x + phase) / s;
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
                left_ok = !m || same_square_column[x] != 0;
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

bool set_bits_box(const img::Bitmap& mask, std::uint32_t box[4])
{
    std::uint32_t x0 = mask.width, y0 = mask.height, x1 = 0, y1 = 0;
    // The bytes holding pixels; in the last one, only the bits of pixels.
    const std::size_t bytes = (std::size_t(mask.width) + 7u) / 8u;
    const unsigned tail = mask.width % 8u;
    const auto last_bits = static_cast<unsigned char>(tail == 0 ? 0xFFu : 0xFFu << (8u - tail));
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        const unsigned char* row = mask.rows[y];
        const auto at = [&](std::size_t b) {
            return static_cast<unsigned char>(b + 1 == bytes ? row[b] & last_bits : row[b]);
        };
        std::size_t b = 0;
        while (b < bytes && at(b) == 0)
            ++b;
        if (b == bytes)
            continue;
        std::size_t e = bytes - 1;
        while (at(e) == 0)
            --e;
        // Pixel 8 b is the byte's highest bit.
        x0 = std::min(x0, std::uint32_t(b * 8u) + std::uint32_t(std::countl_zero(at(b))));
        x1 = std::max(x1, std::uint32_t(e * 8u + 8u) - std::uint32_t(std::countr_zero(at(e))));
        y0 = std::min(y0, y);
        y1 = y + 1;
    }
    if (x0 >= x1)
        return false;
    box[0] = x0;
    box[1] = y0;
    box[2] = x1;
    box[3] = y1;
    return true;
}

namespace {

// Smallest box holding the set bits, origin rounded down to the square grid
// so that the squares of the box are those of the frame; false when empty.
bool mask_box(const img::Bitmap& mask, std::uint32_t size, std::uint32_t phase, std::uint32_t box[4])
{
    if (!set_bits_box(mask, box))
        return false;
    const std::uint32_t x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
    // (x + phase) / size must cut the box where it cuts the frame.
    auto align = [&](std::uint32_t v) {
        const std::uint64_t q = (std::uint64_t(v) + phase) / size * size;
        return q >= phase ? std::uint32_t(q - phase) : 0u;
    };
    box[0] = align(x0);
    box[1] = align(y0);
    box[2] = x1;
    box[3] = y1;
    return (std::uint64_t(box[0]) + phase) % size == 0 && (std::uint64_t(box[1]) + phase) % size == 0;
}

// part's bits are the mask's from (x0, y0) on, a byte at a time; the bits
// after part's width stay clear.
void copy_bits(const img::Bitmap& mask, std::uint32_t x0, std::uint32_t y0, img::Bitmap& part)
{
    const std::size_t bytes = part.RowBytes(), src_bytes = mask.RowBytes();
    const unsigned shift = x0 % 8u;
    const unsigned tail = part.width % 8u;
    const auto last_mask = static_cast<unsigned char>(tail == 0 ? 0xFFu : 0xFFu << (8u - tail));
    for (std::uint32_t y = 0; y < part.height; ++y) {
        const unsigned char* src = mask.rows[y0 + y] + x0 / 8u;
        const std::size_t left = src_bytes - x0 / 8u; // source bytes from src on
        unsigned char* dst = part.rows[y];
        for (std::size_t b = 0; b < bytes; ++b) {
            unsigned v = unsigned(src[b]) << shift;
            if (shift != 0 && b + 1 < left)
                v |= unsigned(src[b + 1]) >> (8u - shift);
            dst[b] = static_cast<unsigned char>(b + 1 == bytes ? v & last_mask : v);
        }
    }
}

} // namespace

void segmentation_step(Segmentation& s, const img::Bitmap& mask, std::uint32_t size, std::uint32_t shift,
                       const img::ImageBuffer<img::Bgra>* colour, ThreadPool* pool)
{
    if (size == 0)
        throw xtd::exception("The tracker size must be at least 1 pixel.");
    const std::uint32_t phase = size - shift;
    std::uint32_t box[4];
    if (!colour && mask_box(mask, size, phase, box)) {
        // Without a colour image only the pieces inside the mask matter:
        // label the box around it. Pieces keep their order, so segment
        // numbers and the order of keys are those of a whole-frame pass;
        // the keys outside the box are 0, so no frame-sized key image is
        // made.
        const std::uint32_t bw = box[2] - box[0], bh = box[3] - box[1];
        img::Bitmap part(bw, bh, 4);
        KeyImage part_keys(bw, bh, 4);
        const auto label_part = [&] {
            part.Fill(false);
            copy_bits(mask, box[0], box[1], part);
            LabelSet set;
            // The box starts on a square edge: its squares start at 0.
            label_square_components(part_keys, set, SquareGrid{&part, size, size});
            compact_labels(part_keys, set);
        };
        // The label image the build needs, all -1: a new one's first writes
        // are slow (fresh pages), so with a pool it is filled meanwhile.
        const bool fill = !s.labels_clear || s.labels.columns() != mask.width || s.labels.rows() != mask.height;
        if (pool && fill) {
            pool->ForEach(2, [&](std::size_t task) {
                if (task == 0) {
                    label_part();
                    return;
                }
                s.labels.Resize(mask.width, mask.height, -1);
                s.labels_clear = true;
            });
        } else {
            label_part();
        }
        for (std::uint32_t y = 0; y < bh; ++y) {
            const unsigned char* bits = part.rows[y];
            std::uint32_t* keys = part_keys.rows[y];
            for (std::uint32_t x = 0; x < bw; x += 8) {
                const unsigned byte = bits[x / 8u];
                if (byte == 0xFFu)
                    continue;
                const std::uint32_t end = std::min(bw, x + 8u);
                for (std::uint32_t p = x; p < end; ++p)
                    if (((byte >> (7u - (p - x))) & 1u) == 0)
                        keys[p] = 0u;
            }
        }
        build_from_key_part(s, part_keys, box[0], box[1], mask.width, mask.height);
    } else {
        KeyImage keys(mask.width, mask.height, 4);
        {
            LabelSet set;
            label_square_components(keys, set, SquareGrid{&mask, size, phase});
            compact_labels(keys, set);
        }
        if (colour)
            colour_labels_by_mean(*colour, keys, keys, 50, false);
        for (std::uint32_t y = 0; y < mask.height; ++y)
            for (std::uint32_t x = 0; x < mask.width; ++x)
                if (!mask.Get(x, y))
                    keys.rows[y][x] = 0;
        build_from_key_image(s, keys);
    }
    merge_small_segments(s, std::uint32_t(std::uint64_t(size) * size / 5));
}

} // namespace segm
