/*
 * Fits a translation, rigid, rigid-with-scale or affine transformation to gradient entries by
 * weighted least squares, solving the normal equations in double precision. The entries are set
 * first; start_matrix then clears the sums, add_to_matrix gathers the matrix side from the
 * entries, accumulate replaces the right-hand side from a target, and solve eliminates the
 * translation through its 2 x 2 block T and hands back the result. The matrix depends on neither
 * target nor outliers, so accumulate and solve can be repeated on one matrix. The affine solver
 * also keeps table indices, packed rows and past passes, of which the last two hold until the next
 * start_matrix.
 */
#include "segm/flow_normal.h"

#include "segm/flow_affine_pass.h"
#include "segm/flow_solver_pass.h"
#include "segm/poly_roots.h"
#include "pool/thread_pool.h"

#include <algorithm>
#include <cmath>

namespace segm {

namespace {

// v := T⁻¹ a for the symmetric 2 x 2 block T = (T0, T1; T1, T2) of
// determinant det.
void tinv(const double T[3], double det, double a0, double a1, double out[2])
{
    // Cramer's rule; the caller has checked det. For T = (4, 1, 2), det = 7 and a = (9, 4): (2·9 −
    // 1·4)/7 = 2 and (4·4 − 1·9)/7 = 1.
    out[0] = (T[2] * a0 - T[1] * a1) / det;
    out[1] = (T[0] * a1 - T[1] * a0) / det;
}

// Zero, up to rounding, when every gradient summed into T is parallel: (1, 0) and (2, 0) with
// weight 1 give T = (5, 0, 0) and determinant 0, as nothing then fixes the motion across them.
double tdet(const double T[3]) { return T[0] * T[2] - T[1] * T[1]; }

// aᵀ T⁻¹ b.
double tform(const double T[3], double det, double a0, double a1, double b0, double b1)
{
    double v[2];
    tinv(T, det, b0, b1, v);
    return a0 * v[0] + a1 * v[1];
}

// The right-hand-side value of an entry: u · P − δ · inv (δ = 0 for an
// outlier), in single precision.
inline float rhs_value(const gradient_entry& e, float q0, float delta, bool outlier)
{
    // An outlier keeps the plain q0, the value that the identity transformation satisfies exactly.
    // Its matrix terms stay as they are, so the matrix need not be rebuilt when the set of
    // outliers changes. With q0 = 5, delta = 2 and inv = 0.5 an inlier gives 4, an outlier 5.
    return q0 - (outlier ? 0.0f : delta) * e.inv;
}

// Place of element (i, j) in the packed upper triangle, stored row by row; both (1, 3) and (3, 1)
// are at 6.
constexpr int kSym4[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

// The full 4 x 4 matrix of an upper triangle.
void sym4_full(const double s[10], double m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = s[kSym4[i][j]];
}

// The 2 x 2 minors of the upper and the lower two rows, shared by the
// determinant and the cofactors.
struct minors {
    // Both arrays run over the column pairs 01, 02, 03, 12, 13, 23: s from rows 0 and 1, c from
    // rows 2 and 3. The complement of pair i is therefore pair 5 − i.
    double s[6], c[6];
    explicit minors(const double m[4][4])
    {
        s[0] = m[0][0] * m[1][1] - m[1][0] * m[0][1];
        s[1] = m[0][0] * m[1][2] - m[1][0] * m[0][2];
        s[2] = m[0][0] * m[1][3] - m[1][0] * m[0][3];
        s[3] = m[0][1] * m[1][2] - m[1][1] * m[0][2];
        s[4] = m[0][1] * m[1][3] - m[1][1] * m[0][3];
        s[5] = m[0][2] * m[1][3] - m[1][2] * m[0][3];
        c[5] = m[2][2] * m[3][3] - m[3][2] * m[2][3];
        c[4] = m[2][1] * m[3][3] - m[3][1] * m[2][3];
        c[3] = m[2][1] * m[3][2] - m[3][1] * m[2][2];
        c[2] = m[2][0] * m[3][3] - m[3][0] * m[2][3];
        c[1] = m[2][0] * m[3][2] - m[3][0] * m[2][2];
        c[0] = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    }
    double det() const
    {
        // Laplace expansion along the upper two rows: each s[i] times its complement c[5 − i],
        // with the sign of the column permutation.
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }
};

} // namespace

// The packed form is expanded first because the minors index whole rows, including the lower
// triangle.
double sym4_determinant(const double s[10])
{
    double m[4][4];
    sym4_full(s, m);
    return minors(m).det();
}

// det must be the non-zero determinant of s; it is passed in because the caller has already
// computed it for its own test, and it is not tested again here.
void sym4_inverse(const double s[10], double det, double out[10])
{
    double m[4][4];
    sym4_full(s, m);
    const minors k(m);
    // The upper triangle of the adjugate (the matrix is symmetric, so is its
    // inverse).
    out[0] = (m[1][1] * k.c[5] - m[1][2] * k.c[4] + m[1][3] * k.c[3]) / det;
    out[1] = (-m[0][1] * k.c[5] + m[0][2] * k.c[4] - m[0][3] * k.c[3]) / det;
    out[2] = (m[3][1] * k.s[5] - m[3][2] * k.s[4] + m[3][3] * k.s[3]) / det;
    out[3] = (-m[2][1] * k.s[5] + m[2][2] * k.s[4] - m[2][3] * k.s[3]) / det;
    out[4] = (m[0][0] * k.c[5] - m[0][2] * k.c[2] + m[0][3] * k.c[1]) / det;
    out[5] = (-m[3][0] * k.s[5] + m[3][2] * k.s[2] - m[3][3] * k.s[1]) / det;
    out[6] = (m[2][0] * k.s[5] - m[2][2] * k.s[2] + m[2][3] * k.s[1]) / det;
    out[7] = (m[3][0] * k.s[4] - m[3][1] * k.s[2] + m[3][3] * k.s[0]) / det;
    out[8] = (-m[2][0] * k.s[4] + m[2][1] * k.s[2] - m[2][3] * k.s[0]) / det;
    out[9] = (m[2][0] * k.s[3] - m[2][1] * k.s[1] + m[2][2] * k.s[0]) / det;
}

// out must not overlap v, since all of v is read again for each element of out.
void sym4_multiply(const double s[10], const double v[4], double out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = s[kSym4[i][0]] * v[0] + s[kSym4[i][1]] * v[1] + s[kSym4[i][2]] * v[2] + s[kSym4[i][3]] * v[3];
}

// Adds one entry's equation ux·x' + uy·y' = v, of weight w, for x' = s·x − r·y + tx and y' = r·x +
// s·y + ty. Calling it with v = 0 leaves the right-hand sides at zero and gathers the matrix
// alone.
void accumulate_similarity_normal(similarity_normal_sums& m, float x, float y, float v, float ux, float uy,
                                  float w)
{
    // The coefficients of s and r in that equation; the minus in q1 comes from the −r·y of x'.
    const float q0 = ux * x + uy * y, q1 = uy * x - ux * y;
    // w·v is rounded to single precision before it is widened, as in the passes that compute the
    // right-hand side separately.
    const double r = double(w * v), dw = w;
    m.t_rhs[0] += r * ux;
    m.t_rhs[1] += r * uy;
    m.q_rhs[0] += r * q0;
    m.q_rhs[1] += r * q1;
    m.T[0] += dw * ux * ux;
    m.T[1] += dw * ux * uy;
    m.T[2] += dw * uy * uy;
    // K is stored by gradient component first: K[0] and K[1] go with ux, K[2] and K[3] with uy.
    // The column of q0 is therefore (K[0], K[2]), unlike the layout of C in the affine sums.
    m.K[0] += dw * q0 * ux;
    m.K[1] += dw * q1 * ux;
    m.K[2] += dw * q0 * uy;
    m.K[3] += dw * q1 * uy;
    m.L[0] += dw * q0 * q0;
    m.L[1] += dw * q0 * q1;
    m.L[2] += dw * q1 * q1;
}

// The affine counterpart, with the matrix elements as four free unknowns beside the translation.
void accumulate_affine_normal(affine_normal_sums& m, float x, float y, float v, float ux, float uy, float w)
{
    // Coefficients of the matrix elements in row order; this order carries through m_rhs, C, L and
    // the solution.
    const float q[4] = {ux * x, ux * y, uy * x, uy * y};
    const double r = double(w * v), dw = w;
    m.t_rhs[0] += r * ux;
    m.t_rhs[1] += r * uy;
    for (int i = 0; i < 4; ++i)
        m.m_rhs[i] += r * q[i];
    m.T[0] += dw * ux * ux;
    m.T[1] += dw * ux * uy;
    m.T[2] += dw * uy * uy;
    for (int i = 0; i < 4; ++i) {
        // Row i of C pairs q[i] with ux and then uy, so uy·y with uy lands in C[7].
        m.C[2 * i] += dw * q[i] * ux;
        m.C[2 * i + 1] += dw * q[i] * uy;
    }
    // The upper triangle suffices, as L is symmetric: ten products instead of sixteen.
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j)
            m.L[kSym4[i][j]] += dw * q[i] * q[j];
}

namespace {

// Steps 1 to 3 of the similarity solutions: the Schur complement S of T and
// the reduced right-hand side g; false when a determinant test fails.
bool similarity_reduce(const similarity_normal_sums& m, double& det, double S[3], double g[2])
{
    det = tdet(m.T);
    // Written as a negated comparison so that NaN fails as well as zero and negative values.
    if (!(det > 0))
        return false;
    const double k0x = m.K[0], k0y = m.K[2], k1x = m.K[1], k1y = m.K[3];
    // Subtracting the part of each product that the translation can explain leaves a 2 x 2 system
    // in s and r alone.
    S[0] = m.L[0] - tform(m.T, det, k0x, k0y, k0x, k0y);
    S[2] = m.L[2] - tform(m.T, det, k1x, k1y, k1x, k1y);
    // The two forms are equal in exact arithmetic but may round differently; their mean treats
    // both columns alike.
    S[1] = m.L[1] - 0.5 * (tform(m.T, det, k0x, k0y, k1x, k1y) + tform(m.T, det, k1x, k1y, k0x, k0y));
    const double detS = S[0] * S[2] - S[1] * S[1];
    if (!(detS > 0))
        return false;
    // The right-hand side loses its translation part in the same way, so that S · (s, r) = g.
    g[0] = m.q_rhs[0] - tform(m.T, det, k0x, k0y, m.t_rhs[0], m.t_rhs[1]);
    g[1] = m.q_rhs[1] - tform(m.T, det, k1x, k1y, m.t_rhs[0], m.t_rhs[1]);
    return true;
}

// (tx, ty) := T⁻¹ (t-rhs − s·k0 − r·k1).
void similarity_translation(const similarity_normal_sums& m, double det, double s, double r, double out[2])
{
    // Back substitution into the first two equations once s and r are known. K[0] and K[2]
    // multiply s, K[1] and K[3] multiply r.
    tinv(m.T, det, m.t_rhs[0] - s * m.K[0] - r * m.K[1], m.t_rhs[1] - s * m.K[2] - r * m.K[3], out);
}

} // namespace

// Writes s, r, tx, ty. On false, out is untouched.
bool solve_similarity_normal(const similarity_normal_sums& m, float out[4])
{
    double det, S[3], g[2];
    if (!similarity_reduce(m, det, S, g))
        return false;
    const double detS = S[0] * S[2] - S[1] * S[1];
    // Cramer's rule on the reduced system; similarity_reduce has already made sure that detS,
    // computed from the same S, is positive.
    const double s = (S[2] * g[0] - S[1] * g[1]) / detS;
    const double r = (S[0] * g[1] - S[1] * g[0]) / detS;
    double t[2];
    similarity_translation(m, det, s, r, t);
    out[0] = float(s);
    out[1] = float(r);
    out[2] = float(t[0]);
    out[3] = float(t[1]);
    return true;
}

// Uses the same sums as the solution with scale, but holds (s, r) to the unit circle, so the
// reduced system becomes a constrained minimum instead of a linear solve. Writes angle, cosine,
// sine, tx, ty, and nothing on false.
bool solve_rigid_normal(const similarity_normal_sums& m, float out[5])
{
    double det, S[3], g[2];
    if (!similarity_reduce(m, det, S, g))
        return false;
    // The linear term of the squared error has the opposite sign to the right-hand side of the
    // normal equations.
    const double b[2] = {-g[0], -g[1]};
    double v[2] = {0, 0};
    const double angle = min_on_unit_circle(S[0], S[1], S[2], b, v);
    // Without a real root the minimiser writes nothing; a rotation is a unit
    // vector, so scale away what the root finding left of its length.
    const double n = std::hypot(v[0], v[1]);
    // The zero start value of v fails this test when no root was found, and so does a NaN length.
    if (!(n > 0.5) || !std::isfinite(n))
        return false;
    const double c = v[0] / n, s = v[1] / n;
    double t[2];
    // The translation is solved after the scaling, so that it fits the very cosine and sine
    // returned.
    similarity_translation(m, det, c, s, t);
    out[0] = float(angle);
    out[1] = float(c);
    out[2] = float(s);
    out[3] = float(t[0]);
    out[4] = float(t[1]);
    return true;
}

// Eliminates the translation, solves the remaining 4 x 4 system for the matrix elements, then
// substitutes back. Writes the matrix row by row, then tx and ty; on false, out is untouched.
bool solve_affine_normal(const affine_normal_sums& m, float out[6])
{
    const double det = tdet(m.T);
    if (!(det > 0))
        return false;
    // S := L − C T⁻¹ Cᵀ, row i of C being (C[2i], C[2i + 1]).
    double S[10];
    for (int i = 0; i < 4; ++i)
        for (int j = i; j < 4; ++j)
            S[kSym4[i][j]] = m.L[kSym4[i][j]] - tform(m.T, det, m.C[2 * i], m.C[2 * i + 1], m.C[2 * j], m.C[2 * j + 1]);
    const double detS = sym4_determinant(S);
    // Fails where the samples do not fix all four elements, for instance when they all lie on one
    // line; NaN fails too.
    if (!(detS > 0))
        return false;
    double g[4];
    // The reduced right-hand side, m_rhs − C T⁻¹ t_rhs.
    for (int i = 0; i < 4; ++i)
        g[i] = m.m_rhs[i] - tform(m.T, det, m.C[2 * i], m.C[2 * i + 1], m.t_rhs[0], m.t_rhs[1]);
    double Sinv[10], th[4];
    sym4_inverse(S, detS, Sinv);
    sym4_multiply(Sinv, g, th);
    // What is left for the translation, t_rhs − Cᵀ·th, kept in double precision; th is narrowed
    // only for the output.
    double rx = m.t_rhs[0], ry = m.t_rhs[1];
    for (int i = 0; i < 4; ++i) {
        rx -= m.C[2 * i] * th[i];
        ry -= m.C[2 * i + 1] * th[i];
    }
    double t[2];
    tinv(m.T, det, rx, ry, t);
    for (int i = 0; i < 4; ++i)
        out[i] = float(th[i]);
    out[4] = float(t[0]);
    out[5] = float(t[1]);
    return true;
}

// --- translation ---------------------------------------------------------------

namespace {
// Right-hand sums of a translation pass: Σ r ux and Σ r uy.
struct rhs2 {
    double s[2];
};
// Right-hand sums of a similarity pass: the two of the translation, then those with q0 and q1.
struct rhs4 {
    double s[4];
};
} // namespace

// Has to come before the first add_to_matrix, which adds to whatever the sums hold.
void translation_solver::start_matrix() { T[0] = T[1] = T[2] = m[0] = m[1] = b[0] = b[1] = 0; }

// With the matrix part fixed to the identity, only t is unknown. The known term u·P of each
// equation goes into m, to be taken from the right-hand side in solve.
void translation_solver::add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        const float x = float(samples[i].x), y = float(samples[i].y);
        for (std::size_t k = 0; k < 3; ++k) {
            const gradient_entry& e = entries_[3 * i + k];
            // Skips entries without weight, and a NaN weight, which would spoil every sum.
            if (!(e.w > 0))
                continue;
            const double dw = e.w;
            const float up = e.ux * x + e.uy * y;
            T[0] += dw * e.ux * e.ux;
            T[1] += dw * e.ux * e.uy;
            T[2] += dw * e.uy * e.uy;
            m[0] += dw * up * e.ux;
            m[1] += dw * up * e.uy;
        }
    }
}

// Replaces b and leaves T and m alone, so it can run again for another target on the same matrix.
// Returns the value of the robust pass.
double translation_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                      ThreadPool* pool)
{
    rhs2 total{};
    const double sum = robust_pass(samples, targets, pool, total,
                                   [](rhs2& s, const gradient_entry& e, float x, float y, float delta, bool outlier) {
                                       // The product is taken in single precision and only then
                                       // widened for the sums.
                                       const float r = e.w * rhs_value(e, e.ux * x + e.uy * y, delta, outlier);
                                       s.s[0] += double(r) * e.ux;
                                       s.s[1] += double(r) * e.uy;
                                   });
    b[0] = total.s[0];
    b[1] = total.s[1];
    return sum;
}

bool translation_solver::solve(mswin::timing_tree*)
{
    const double det = tdet(T);
    if (!(det > 0))
        return not_found();
    double t[2];
    // b holds Σ w (u·P − δ·inv) u and m holds Σ w (u·P) u, so the difference leaves the measured
    // part; an outlier's terms cancel up to rounding.
    tinv(T, det, b[0] - m[0], b[1] - m[1], t);
    return found(float(t[0]), float(t[1]), 1, 0, 0, 1);
}

// --- rigid and rigid with scale ---------------------------------------------------

void similarity_normal_solver::start_matrix() { sums = similarity_normal_sums{}; }

// Gathers the matrix for both the rigid and the scaled solver; they differ only in how they solve
// it.
void similarity_normal_solver::add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        const float x = float(samples[i].x), y = float(samples[i].y);
        for (std::size_t k = 0; k < 3; ++k) {
            const gradient_entry& e = entries_[3 * i + k];
            // The value 0 keeps the right-hand sides out of this step; accumulate fills them in
            // later.
            if (e.w > 0)
                accumulate_similarity_normal(sums, x, y, 0.0f, e.ux, e.uy, e.w);
        }
    }
}

double similarity_normal_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                            ThreadPool* pool)
{
    rhs4 total{};
    const double sum = robust_pass(samples, targets, pool, total,
                                   [](rhs4& s, const gradient_entry& e, float x, float y, float delta, bool outlier) {
                                       const float q0 = e.ux * x + e.uy * y, q1 = e.uy * x - e.ux * y;
                                       const double r = e.w * rhs_value(e, q0, delta, outlier);
                                       s.s[0] += r * e.ux;
                                       s.s[1] += r * e.uy;
                                       s.s[2] += r * q0;
                                       s.s[3] += r * q1;
                                   });
    // Assigned, not added: the right-hand side of an earlier pass must not leak into this one.
    sums.t_rhs[0] = total.s[0];
    sums.t_rhs[1] = total.s[1];
    sums.q_rhs[0] = total.s[2];
    sums.q_rhs[1] = total.s[3];
    return sum;
}

bool rigid_scale_solver::solve(mswin::timing_tree*)
{
    float v[4];
    if (!solve_similarity_normal(sums, v))
        return not_found();
    // found takes the translation first, then the matrix by rows, here (s, −r; r, s).
    return found(v[2], v[3], v[0], -v[1], v[1], v[0]);
}

bool rigid_solver::solve(mswin::timing_tree*)
{
    float v[5];
    if (!solve_rigid_normal(sums, v))
        return not_found();
    // v[0] is the angle, which is not needed here; the matrix is built from cosine and sine.
    return found(v[3], v[4], v[1], -v[2], v[2], v[1]);
}

// --- affine ------------------------------------------------------------------------

namespace {
// Up to this many threads the affine pass goes chunk by chunk (eight
// blocks at a time, the quickest on one thread; by pairs a pass takes a
// fifth longer on one thread, and its items are a quarter of a chunk).
constexpr unsigned kChunkThreads = 4;
} // namespace

// Prepares for n new samples; must run before set_entries, which relies on the cleared flags.
void affine_solver::resize_entries(std::size_t n)
{
    gradient_solver::resize_entries(n);
    // Cleared first so that every element is made anew with in_table zero; resize alone would keep
    // the old indices.
    indices_.clear();
    indices_.resize(n);
    constexpr std::size_t kTable = 256 * 256;
    // The flag array is allocated once and reused, having one flag per table entry whatever n is.
    if (!used_)
        used_.reset(new std::atomic<std::uint8_t>[kTable]);
    for (std::size_t i = 0; i < kTable; ++i)
        used_[i].store(0, std::memory_order_relaxed);
    // Starts true and is lowered by the first sample that does not fit the table.
    indexed_.store(true, std::memory_order_relaxed);
    entries_complete_.store(false, std::memory_order_relaxed);
}

// Stores a sample as three table indices where all its gradients fit, else as full entries through
// the base class. first is 3·i for sample i, and entry k comes from channel 2 − k.
void affine_solver::set_entries(std::size_t first, std::uint32_t x, std::uint32_t y, const flow_sample& sample,
                                const float gx[4], const float gy[4])
{
    table_indices& t = indices_[first / 3];
    t.sign = 0;
    t.in_table = 0;
    for (int k = 0; k < 3; ++k) {
        bool sx = false, sy = false;
        // One channel outside the table sends the whole sample to full entries; in_table stays 0,
        // so the indices already written for it are ignored.
        if (!table_index(gx[2 - k], gy[2 - k], t.entry[k], sx, sy)) {
            indexed_.store(false, std::memory_order_relaxed);
            gradient_solver::set_entries(first, x, y, sample, gx, gy);
            return;
        }
        // For k = 1 and a gradient (1.5, −2) the index is 256·3 + 4 = 772 and only the uy sign is
        // set, at bit 4, which is 16.
        t.sign = std::uint8_t(t.sign | (sx ? 1u : 0u) << k | (sy ? 1u : 0u) << (3 + k));
        // Mostly set already: written only when not, so that threads do
        // not take the flag's line from one another.
        std::atomic<std::uint8_t>& used = used_[t.entry[k]];
        if (!used.load(std::memory_order_relaxed))
            used.store(1, std::memory_order_relaxed);
    }
    // Set last, once all three indices are valid. The sample's places in entries_ are not written,
    // so the full entries count as incomplete from here on.
    t.in_table = 1;
    if (entries_complete_.load(std::memory_order_relaxed))
        entries_complete_.store(false, std::memory_order_relaxed);
}

// Reads either form of storage; full entries of a table sample may be stale until complete_entries
// has run, so go through here before that.
gradient_entry affine_solver::entry(std::size_t i, std::size_t k) const
{
    static const gradient_entry* const table = gradient_table();
    return indices_[i].in_table ? entry_of(indices_[i], k, table) : entries_[3 * i + k];
}

// Writes the table samples' full entries for callers that need the plain array. Does the work once
// and returns at once until set_entries or resize_entries makes it necessary again.
void affine_solver::complete_entries() const
{
    if (entries_complete_.load(std::memory_order_relaxed))
        return;
    for (std::size_t i = 0; i < indices_.size(); ++i)
        if (indices_[i].in_table)
            for (std::size_t k = 0; k < 3; ++k)
                entries_[3 * i + k] = entry(i, k);
    entries_complete_.store(true, std::memory_order_relaxed);
}

void affine_solver::start_matrix()
{
    // Rows and kept passes were computed from the former entries; a new set with the same sample
    // count would otherwise be taken for the old one.
    packed_valid_ = false;
    kept_.clear();
    sums = affine_normal_sums{};
}

void affine_solver::add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end)
{
    // Needs no complete entries, as the indices take precedence where in_table is set. It adds
    // nothing when it returns false, so the loop below cannot count a term twice.
    if (affine_matrix_sums(samples.data() + begin, indices_.data() + begin, entries_.data() + 3 * begin, end - begin,
                           sums.T, sums.C, sums.L))
        return;
    for (std::size_t i = begin; i < end; ++i) {
        const float x = float(samples[i].x), y = float(samples[i].y);
        for (std::size_t k = 0; k < 3; ++k) {
            const gradient_entry e = entry(i, k);
            if (e.w > 0)
                accumulate_affine_normal(sums, x, y, 0.0f, e.ux, e.uy, e.w);
        }
    }
}

// Computes the right-hand side by one of three ways: from a kept pass, by the packed rows when a
// target is still to be read and the processor allows it, or by the general pass. Each overwrites
// t_rhs and m_rhs and leaves the matrix sums alone.
double affine_solver::accumulate(const flow_samples& samples, const flow_targets& targets,
                                 ThreadPool* pool)
{
    rhs6 total{};
    const Frame* target = pending_target();
    if (target && affine_reading_kernel_available(*target)) {
        const reading r = take_reading();
        const std::size_t n = samples.size(), blocks = (n + kFlowBlock - 1) / kFlowBlock;
        // A chunk's eight blocks take one thread, and a pass has few
        // chunks: on more than a few threads it goes by pairs of blocks.
        const bool by_pair = pool && pool->size() > kChunkThreads;
        // Rows are reused between passes until the matrix is restarted; a changed count or a
        // switch between chunk and pair layout also forces a new packing.
        if (!packed_valid_ || packed_count_ != n || packed_.pair_rows() != by_pair) {
            const bool indexed = indexed_.load(std::memory_order_relaxed) && indices_.size() == n &&
                                 packed_.pack_indexed(samples.data(), indices_.data(), used_.get(), n, pool, by_pair);
            if (!indexed) {
                // pack reads full entries, so those held as table indices must be written out
                // first.
                complete_entries();
                packed_.pack(samples.data(), entries_.data(), n, pool, by_pair);
            }
            packed_count_ = n;
            packed_valid_ = true;
        }
        // The pass kept for this target and transformation, if any: at
        // another portion it is replaced.
        auto same = std::find_if(kept_.begin(), kept_.end(),
                                 [&](const kept& k) { return k.of(*r.target, r.transform); });
        // The portion must match exactly, since the block sums were computed with it.
        if (r.memory == pass_memory::reuse && same != kept_.end() && same->portion == portion_) {
            const std::vector<pass_block<rhs6>> parts = same->parts;
            // Merged again because the kept record holds the block sums but not their total.
            // Blocks are the same in either row layout, so it does not matter which one produced
            // them.
            const double sum = merge_blocks(parts, n, total, r.timing);
            for (int i = 0; i < 2; ++i)
                sums.t_rhs[i] = total.s[i];
            for (int i = 0; i < 4; ++i)
                sums.m_rhs[i] = total.s[2 + i];
            return sum;
        }
        // Dropped even if this pass will not be kept, so there is at most one kept pass per target
        // and transformation.
        if (same != kept_.end())
            kept_.erase(same);
        // Taken before the pass, so that the record names the portion its blocks were computed
        // with.
        const float start_portion = portion_;
        // Sized up front: each parallel item writes its own blocks, and needs no lock.
        std::vector<pass_block<rhs6>> parts(blocks);
        if (by_pair) {
            mswin::timing_scope scope(r.timing, "bilinear diff.");
            pool::parallel_for(pool, affine_pair_count(n), [&](std::size_t p) {
                affine_block_sums pair[2];
                affine_reading_pair(packed_, p, n, *r.target, r.transform, portion_, pair);
                // With 19 blocks there are 10 pairs; the last, p = 9, stops at min(19, 20) and
                // copies block 18 alone.
                for (std::size_t b = 2 * p; b < std::min(blocks, 2 * p + 2); ++b) {
                    pass_block<rhs6>& part = parts[b];
                    // Hides the member of the same name, which the threads leave alone; it is
                    // written after the merge.
                    const affine_block_sums& sums = pair[b - 2 * p];
                    std::copy(sums.s, sums.s + 6, part.sums.s);
                    part.error = sums.error;
                    part.outliers = sums.outliers;
                    part.inside = sums.inside;
                }
            });
        } else {
            mswin::timing_scope scope(r.timing, "bilinear diff.");
            pool::parallel_for(pool, affine_chunk_count(n), [&](std::size_t c) {
                affine_block_sums chunk[kFlowLanes];
                affine_reading_chunk(packed_, c, n, *r.target, r.transform, portion_, chunk);
                // With 19 blocks the third chunk, c = 2, fills lanes 0 to 2 and leaves the others
                // out.
                for (std::size_t l = 0; l < kFlowLanes && c * kFlowLanes + l < blocks; ++l) {
                    pass_block<rhs6>& part = parts[c * kFlowLanes + l];
                    std::copy(chunk[l].s, chunk[l].s + 6, part.sums.s);
                    part.error = chunk[l].error;
                    part.outliers = chunk[l].outliers;
                    part.inside = chunk[l].inside;
                }
            });
        }
        const double sum = merge_blocks(parts, n, total, r.timing);
        for (int i = 0; i < 2; ++i)
            sums.t_rhs[i] = total.s[i];
        for (int i = 0; i < 4; ++i)
            sums.m_rhs[i] = total.s[2 + i];
        if (r.memory == pass_memory::keep) {
            // The measurements of a tracking step: a prediction and a fit.
            constexpr std::size_t kKept = 4;
            // The front is the oldest, as new passes are appended: a fifth one pushes out the
            // first.
            if (kept_.size() >= kKept)
                kept_.erase(kept_.begin());
            // parts can be moved away here because the merge has already read it.
            kept_.push_back(kept{r.target, r.target->width, r.target->height, r.transform, start_portion,
                                 std::move(parts), sum, inside_count()});
        }
        return sum;
    }
    // The general pass works on full entries, so this has to precede it.
    complete_entries();
    const double sum = robust_pass(samples, targets, pool, total,
                                   [](rhs6& s, const gradient_entry& e, float x, float y, float delta, bool outlier) {
                                       const double r = e.w * rhs_value(e, e.ux * x + e.uy * y, delta, outlier);
                                       s.s[0] += r * e.ux;
                                       s.s[1] += r * e.uy;
                                       // The bracketed product is rounded to single precision
                                       // first, as q is in the matrix sums. r holds a
                                       // single-precision value too, so the outer product is exact
                                       // in double and each sum rounds once per addition.
                                       s.s[2] += r * (e.ux * x);
                                       s.s[3] += r * (e.ux * y);
                                       s.s[4] += r * (e.uy * x);
                                       s.s[5] += r * (e.uy * y);
                                   });
    for (int i = 0; i < 2; ++i)
        sums.t_rhs[i] = total.s[i];
    for (int i = 0; i < 4; ++i)
        sums.m_rhs[i] = total.s[2 + i];
    return sum;
}

// Looks up a kept pass without reading the target. It does not restore the right-hand side, so
// solve still uses that of the last accumulate; on false, error and inside are unchanged.
bool affine_solver::kept_pass(const Frame& target, const types::affine& t, double& error, std::size_t& inside) const
{
    for (const kept& k : kept_)
        if (k.of(target, t) && k.portion == portion_) {
            error = k.error;
            inside = k.inside;
            return true;
        }
    return false;
}

bool affine_solver::solve(mswin::timing_tree*)
{
    float v[6];
    if (!solve_affine_normal(sums, v))
        return not_found();
    // The solution has the matrix first and the translation last, while found takes the
    // translation first.
    return found(v[4], v[5], v[0], v[1], v[2], v[3]);
}

} // namespace segm
