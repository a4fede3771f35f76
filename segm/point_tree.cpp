/*
 * Builds a balanced tree over copied points and answers nearest-point queries by pruned descent.
 * Nodes lie in one vector in depth-first order and refer to their children by index, with -1 for
 * none. A query carries its best point and distance through the whole descent, so each improvement
 * narrows what is still visited. The returned pointer refers into that vector and must not be used
 * after the tree is rebuilt or cleared.
 */
#include "segm/point_tree.h"

#include <cmath>

namespace segm {

void PointTree::Clear()
{
    nodes_.clear();
    root_ = -1;
}

void PointTree::Build(const std::vector<TreePoint>& points)
{
    Clear();
    nodes_.reserve(points.size());
    std::vector<TreePoint> pts(points);
    root_ = BuildRange(pts, 0, pts.size(), -1);
}

std::int32_t PointTree::BuildRange(std::vector<TreePoint>& pts, std::size_t begin, std::size_t n, int parent_axis)
{
    if (n == 0)
        return -1;
    const int axis = parent_axis < 0 ? 0 : (parent_axis + 1) % 2;
    // Shell sort by the axis; elements move only when strictly out of order.
    TreePoint* a = pts.data() + begin;
    for (std::size_t gap = n / 2; gap > 0; gap /= 2) {
        for (std::size_t i = gap; i < n; ++i) {
            const TreePoint t = a[i];
            std::size_t j = i;
            while (j >= gap && a[j - gap].coord(axis) > t.coord(axis)) {
                a[j] = a[j - gap];
                j -= gap;
            }
            a[j] = t;
        }
    }
    // The median becomes the node and is left out of both halves: n = 5 leaves 2 and 2, n = 2
    // leaves 1 and 0. Points with the same coordinate as the median can fall on either side.
    const std::size_t m = n / 2;
    const std::int32_t id = std::int32_t(nodes_.size());
    // Pushed before its children, so the child links are filled in by index once both subtrees
    // exist.
    nodes_.push_back(Node{-1, -1, a[m], axis});
    const std::int32_t left = BuildRange(pts, begin, m, axis);
    const std::int32_t right = BuildRange(pts, begin + m + 1, n - m - 1, axis);
    nodes_[std::size_t(id)].left = left;
    nodes_[std::size_t(id)].right = right;
    return id;
}

void PointTree::Search(std::int32_t node, const double q[2], Result& r, bool skip_zero,
                       const TreePoint* also_skip) const
{
    while (node >= 0) {
        const Node& nd = nodes_[std::size_t(node)];
        const int a = nd.axis;
        const double na = nd.point.coord(a);
        // The gap along one axis never exceeds the true distance, so a node failing this test
        // cannot improve the result and needs no square root.
        if (std::fabs(q[a] - na) < r.distance) {
            const double dx = q[0] - nd.point.x, dy = q[1] - nd.point.y;
            const double d = std::sqrt(dx * dx + dy * dy);
            bool pass = d < r.distance;
            // A skipped point leaves the distance unchanged, and its subtrees are still searched.
            if (pass && skip_zero && d == 0.0)
                pass = false;
            if (pass && also_skip) {
                const double ex = also_skip->x - nd.point.x, ey = also_skip->y - nd.point.y;
                if (std::sqrt(ex * ex + ey * ey) == 0.0)
                    pass = false;
            }
            if (pass) {
                r.distance = d;
                r.best = &nd.point;
            }
        }
        // Left coordinates are at most na, so that side is at least q[a] - na away. With q[a] = 5,
        // na = 2 and a best distance of 2.5, 5 < 4.5 fails and the side is dropped.
        if (nd.left >= 0 && q[a] < na + r.distance)
            Search(nd.left, q, r, skip_zero, also_skip);
        // Tested after the left search, so a distance shortened there also prunes the right side;
        // the loop replaces a second recursive call.
        if (nd.right >= 0 && na < q[a] + r.distance)
            node = nd.right;
        else
            break;
    }
}

PointTree::Result PointTree::Nearest(double qx, double qy, bool skip_zero, const TreePoint* also_skip) const
{
    Result r;
    const double q[2] = {qx, qy};
    Search(root_, q, r, skip_zero, also_skip);
    return r;
}

} // namespace segm
