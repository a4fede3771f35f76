#pragma once
// A two-dimensional search tree over points for nearest-neighbour queries:
// median split, axes alternating from x.

#include <cstdint>
#include <vector>

namespace segm {

struct TreePoint {
    double x = 0, y = 0;
    std::int32_t index = -1;
    double coord(int axis) const { return axis == 0 ? x : y; }
};

class PointTree {
public:
    struct Result {
        const TreePoint* best = nullptr;
        double distance = 1.7976931348623157e308;
    };

    // Builds over copies of the points; any former tree is dropped.
    void Build(const std::vector<TreePoint>& points);
    void Clear();
    std::size_t size() const { return nodes_.size(); }

    // The point nearest to q; on equal distances the first met (a node before
    // its left subtree, the left subtree before the right) stays. With
    // skip_zero, points at distance exactly 0 from q are skipped; with a
    // second point given, so are points at distance exactly 0 from it.
    Result Nearest(double qx, double qy, bool skip_zero = false, const TreePoint* also_skip = nullptr) const;

private:
    struct Node {
        std::int32_t left = -1, right = -1;
        TreePoint point;
        int axis = 0;
    };
    std::int32_t BuildRange(std::vector<TreePoint>& pts, std::size_t begin, std::size_t n, int parent_axis);
    void Search(std::int32_t node, const double q[2], Result& r, bool skip_zero, const TreePoint* also_skip) const;

    std::vector<Node> nodes_;
    std::int32_t root_ = -1;
};

} // namespace segm
