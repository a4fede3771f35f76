#pragma once
// Closed-form weighted least-squares fits of a motion model to point pairs
// p -> q from running sums, and the text form of a transformation used in the
// diagnostic log.

#include "connect/affine.h"

#include <iosfwd>

namespace segm {

// Σw qx, Σw qy, Σw px, Σw py, Σw px², Σw px py, Σw py², Σw qx px, Σw qx py,
// Σw qy px, Σw qy py, Σw.
struct affine_moments {
    double s[12] = {};
};

// Σw qx, Σw qy, Σw px, Σw py, Σw (px qx + py qy), Σw (py qx − px qy), Σw,
// Σw (px² + py²). The rigid fit reads only the first seven.
struct similarity_moments {
    double s[8] = {};
};

void add_affine_pair(affine_moments& m, const double p[2], const double q[2], double w);
// Adds one pair's eight similarity sums.
void add_similarity_pair(similarity_moments& m, const double p[2], const double q[2], double w);

// Each fit returns false and writes nothing for a total weight <= 0, points
// without spread, or (rigid) vanishing cross terms.
// out: a, b, c, d, tx, ty of (a px + b py + tx, c px + d py + ty).
bool fit_affine(const affine_moments& m, float out[6]);
// out: s, r, tx, ty of (s px − r py + tx, r px + s py + ty).
bool fit_similarity(const similarity_moments& m, float out[4]);
// out: θ, cos θ, sin θ, tx, ty.
bool fit_rigid(const similarity_moments& m, float out[5]);

} // namespace segm

namespace types {
// xx xy yx yy x y, as the stream writes doubles, single blanks between, no
// line end.
std::ostream& operator<<(std::ostream& os, const basic_affine<double>& t);
} // namespace types
