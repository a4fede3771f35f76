/*
 * Labels a ring of pixels around the segmented area with temporary segments and takes them out
 * again. foreign_segments_entry builds the ring from a mask, and add_foreign_part gives each ring
 * pixel to the segment owning the nearest border pixel, through a new record with the same key.
 * Those records are appended behind the existing ones, and remove_foreign_segments depends on that
 * order, since it cuts the table at the lowest foreign index. No segment may therefore be appended
 * between adding and removing.
 */
#include "segm/foreign_segments.h"

#include "segm/point_tree.h"
#include "segm/square_segmentation.h"

#include <algorithm>
#include <map>
#include <vector>

namespace segm {

ForeignGuard::~ForeignGuard()
{
    // The flag is set by foreign_segments_entry; after a direct add_foreign_segments the caller
    // has to remove the segments itself.
    if (added)
        remove_foreign_segments(segmentation);
}

void AndNotBlit(img::Bitmap& dest, int dx_in, int dy_in, int w_in, int h_in, const img::Bitmap& source, int sx_in,
                int sy_in)
{
    // Clipped in 64 bits, so that negating or adding extreme int arguments can't overflow. For
    // example dx = -3, sx = 0, width = 10 becomes tx = 0, sx = 3, width = 7.
    long long tx = dx_in, ty = dy_in, width = w_in, height = h_in, sx = sx_in, sy = sy_in;
    if (tx < 0) { sx -= tx; width += tx; tx = 0; }
    if (ty < 0) { sy -= ty; height += ty; ty = 0; }
    if (sx < 0) { tx -= sx; width += sx; sx = 0; }
    if (sy < 0) { ty -= sy; height += sy; sy = 0; }
    width = std::min({width, (long long)dest.width - tx, (long long)source.width - sx});
    height = std::min({height, (long long)dest.height - ty, (long long)source.height - sy});
    if (width < 1 || height < 1)
        return;
    for (long long y = 0; y < height; ++y) {
        const std::uint32_t yd = std::uint32_t(ty + y), ys = std::uint32_t(sy + y);
        long long x = 0;
        // Byte-aligned on both sides: whole bytes at once.
        if ((tx % 8) == 0 && (sx % 8) == 0) {
            unsigned char* d = dest.rows[yd] + tx / 8;
            const unsigned char* s = source.rows[ys] + sx / 8;
            for (; x + 8 <= width; x += 8)
                d[x / 8] = static_cast<unsigned char>(d[x / 8] & ~s[x / 8]);
        }
        // Finishes what the byte loop left, or does the whole row when the offsets aren't aligned:
        // 21 aligned pixels go as two bytes and five single bits.
        for (; x < width; ++x)
            if (source.Get(std::uint32_t(sx + x), ys))
                dest.Set(std::uint32_t(tx + x), yd, false);
    }
}

namespace {

// add_foreign_segments for a ring whose pixel (x, y) is pixel (ox + x,
// oy + y) of the frame, every other pixel of the frame clear.
void add_foreign_part(Segmentation& s, const img::Bitmap& ring, std::int64_t ox, std::int64_t oy)
{
    const std::int64_t W = s.width, H = s.height;
    for (SegmentRecord& r : s.segments)
        r.active = r.foreign = false;
    std::vector<TreePoint> border;
    const Segmentation::Box box = scan_box(s);
    for (std::int64_t y = box.y0; y < box.y1; ++y) {
        const std::int32_t* row = s.labels[std::uint32_t(y)];
        for (std::int64_t x = box.x0; x < box.x1; ++x) {
            const std::int32_t l = row[x];
            if (l < 0)
                continue;
            // A border pixel lies on the frame's edge or has an unlabelled pixel beside, above or
            // below it; a boundary between two segments doesn't count. The edge tests come first
            // in each pair, which keeps the neighbour reads inside the frame.
            const bool edge = x == 0 || row[x - 1] < 0 || x + 1 == W || row[x + 1] < 0 || y == 0 ||
                              s.labels[std::uint32_t(y - 1)][x] < 0 || y + 1 == H ||
                              s.labels[std::uint32_t(y + 1)][x] < 0;
            if (!edge)
                continue;
            // The index leads from a search result back to this pixel, and from there to its
            // label.
            border.push_back(TreePoint{double(x), double(y), std::int32_t(border.size())});
            s.segments[std::size_t(l)].active = true;
        }
    }
    PointTree tree;
    if (!border.empty())
        tree.Build(border);
    std::map<std::int32_t, std::int32_t> foreign_of;
    // Row by row over the frame, as a scan of a frame-sized ring.
    const std::int64_t x_end = std::min<std::int64_t>(W, ox + ring.width);
    const std::int64_t y_end = std::min<std::int64_t>(H, oy + ring.height);
    // Without a border the tree was never built, so the search must not run.
    for (std::int64_t y = oy; y < y_end && !border.empty(); ++y) {
        for (std::int64_t x = ox; x < x_end; ++x) {
            if (!ring.Get(std::uint32_t(x - ox), std::uint32_t(y - oy)))
                continue;
            const PointTree::Result r = tree.Nearest(double(x), double(y));
            const TreePoint& b = border[std::size_t(r.best->index)];
            // Read from the labels while they are being changed, so the ring must not cover border
            // pixels: an overwritten one would pass on its foreign index.
            const std::int32_t l = s.labels[std::uint32_t(b.y)][std::size_t(b.x)];
            // The table's size is the index the new record will get. With 5 segments, the first
            // ring pixel nearest to segment 2 creates 5, later ones reuse it, and the first
            // nearest to segment 0 creates 6.
            auto [it, inserted] = foreign_of.try_emplace(l, std::int32_t(s.segments.size()));
            if (inserted) {
                SegmentRecord rec(s.segments[std::size_t(l)].key);
                rec.foreign = true;
                rec.active = false;
                s.segments.push_back(std::move(rec));
            }
            s.labels[std::uint32_t(y)][x] = it->second;
            ++s.segments[std::size_t(it->second)].area;
            grow_box(s.label_box, std::uint32_t(x), std::uint32_t(y));
        }
    }
    invalidate_caches(s);
}

} // namespace

void foreign_segments_entry(ForeignGuard& guard, const img::Bitmap& mask, std::int32_t ring_width)
{
    // The ring lies within ring_width pixels of the mask (each dilation
    // step grows it by one): dilate and scan only the mask's box widened by
    // that much, clipped to the mask, which gives the ring of the whole
    // mask, pixel for pixel, in the same order.
    const auto n = std::uint32_t(std::max(0, ring_width));
    const std::uint32_t w = mask.width, h = mask.height;
    std::uint32_t box[4] = {0, 0, 0, 0};
    img::Bitmap part, ring;
    // If no bit is set, the ring stays as constructed, but the call below still resets the flags
    // and marks the border segments active.
    if (set_bits_box(mask, box)) {
        // Compared before subtracting, since unsigned values would wrap. With n = 5 and a width of
        // 100, columns 3 to 98 (end excluded) widen to 0 to 100.
        box[0] = box[0] > n ? box[0] - n : 0;
        box[1] = box[1] > n ? box[1] - n : 0;
        box[2] = std::uint32_t(std::min<std::uint64_t>(w, std::uint64_t(box[2]) + n));
        box[3] = std::uint32_t(std::min<std::uint64_t>(h, std::uint64_t(box[3]) + n));
        const std::uint32_t bw = box[2] - box[0], bh = box[3] - box[1];
        part.Resize(bw, bh, 4);
        part.Fill(false);
        img::OrBlit(part, 0, 0, int(bw), int(bh), mask, int(box[0]), int(box[1]));
        img::DilateTimes(ring, part, n);
        AndNotBlit(ring, 0, 0, int(ring.width), int(ring.height), part, 0, 0);
    }
    // The box's corner puts the cut-out ring back at its place in the frame.
    add_foreign_part(guard.segmentation, ring, box[0], box[1]);
    guard.added = true;
}

void add_foreign_segments(Segmentation& s, const img::Bitmap& ring) { add_foreign_part(s, ring, 0, 0); }

void remove_foreign_segments(Segmentation& s)
{
    std::size_t first = s.segments.size();
    // This box has to take in all ring pixels: a foreign label left behind would index past the
    // shortened table.
    const Segmentation::Box box = scan_box(s);
    for (std::uint32_t y = box.y0; y < box.y1; ++y) {
        std::int32_t* row = s.labels[y];
        for (std::uint32_t x = box.x0; x < box.x1; ++x) {
            const std::int32_t l = row[x];
            if (l >= 0 && s.segments[std::size_t(l)].foreign) {
                row[x] = -1;
                first = std::min(first, std::size_t(l));
            }
        }
    }
    // Each foreign record was created for a pixel, so the lowest label found is the first of them:
    // 5 own segments and 2 foreign ones give 5. With none found the size stays the same.
    s.segments.resize(first);
    invalidate_caches(s);
}

} // namespace segm
