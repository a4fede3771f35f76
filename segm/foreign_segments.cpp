#include "segm/foreign_segments.h"

#include "segm/point_tree.h"

#include <algorithm>
#include <map>
#include <vector>

namespace segm {

ForeignGuard::~ForeignGuard()
{
    if (added)
        remove_foreign_segments(segmentation);
}

void AndNotBlit(img::Bitmap& dest, int dx_in, int dy_in, int w_in, int h_in, const img::Bitmap& source, int sx_in,
                int sy_in)
{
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
        for (; x < width; ++x)
            if (source.Get(std::uint32_t(sx + x), ys))
                dest.Set(std::uint32_t(tx + x), yd, false);
    }
}

void foreign_segments_entry(ForeignGuard& guard, const img::Bitmap& mask, std::int32_t ring_width)
{
    img::Bitmap ring;
    img::DilateTimes(ring, mask, unsigned(std::max(0, ring_width)));
    AndNotBlit(ring, 0, 0, int(ring.width), int(ring.height), mask, 0, 0);
    add_foreign_segments(guard.segmentation, ring);
    guard.added = true;
}

void add_foreign_segments(Segmentation& s, const img::Bitmap& ring)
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
            const bool edge = x == 0 || row[x - 1] < 0 || x + 1 == W || row[x + 1] < 0 || y == 0 ||
                              s.labels[std::uint32_t(y - 1)][x] < 0 || y + 1 == H ||
                              s.labels[std::uint32_t(y + 1)][x] < 0;
            if (!edge)
                continue;
            border.push_back(TreePoint{double(x), double(y), std::int32_t(border.size())});
            s.segments[std::size_t(l)].active = true;
        }
    }
    PointTree tree;
    if (!border.empty())
        tree.Build(border);
    std::map<std::int32_t, std::int32_t> foreign_of;
    const std::int64_t rw = std::min<std::int64_t>(W, ring.width), rh = std::min<std::int64_t>(H, ring.height);
    for (std::int64_t y = 0; y < rh && !border.empty(); ++y) {
        for (std::int64_t x = 0; x < rw; ++x) {
            if (!ring.Get(std::uint32_t(x), std::uint32_t(y)))
                continue;
            const PointTree::Result r = tree.Nearest(double(x), double(y));
            const TreePoint& b = border[std::size_t(r.best->index)];
            const std::int32_t l = s.labels[std::uint32_t(b.y)][std::size_t(b.x)];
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

void remove_foreign_segments(Segmentation& s)
{
    std::size_t first = s.segments.size();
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
    s.segments.resize(first);
    invalidate_caches(s);
}

} // namespace segm
