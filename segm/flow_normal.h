#pragma once
// Normal-flow solvers: the refiner's main solvers. Every colour channel of
// every sample is a linear constraint on the amendment D along the reference
// gradient u, u · D(P) = u · P − δ · inv (the sample moves against its normal
// flow), solved by weighted normal equations. Their matrix depends only on
// the reference gradients and is built once per preparation; each evaluation
// rebuilds only the right-hand side. The solution is a Gauss-Newton step
// applied in inverse, close to the identity.

#include "segm/flow_affine_pass.h"
#include "segm/flow_solver.h"

namespace segm {

// The sums of the rigid and rigid-and-scale models, parameters (tx, ty, s, r)
// with J = (ux, uy, q0, q1), q0 = ux·x + uy·y, q1 = uy·x − ux·y.
struct similarity_normal_sums {
    double T[3] = {};     // Σ w ux², Σ w ux uy, Σ w uy²
    double t_rhs[2] = {}; // Σ r ux, Σ r uy
    double q_rhs[2] = {}; // Σ r q0, Σ r q1
    double K[4] = {};     // Σ w q0 ux, Σ w q1 ux, Σ w q0 uy, Σ w q1 uy
    double L[3] = {};     // Σ w q0², Σ w q0 q1, Σ w q1²
};

// The sums of the affine model, parameters (tx, ty, a, b, c, d) with
// J = (ux, uy, q0..q3), q = (ux·x, ux·y, uy·x, uy·y).
struct affine_normal_sums {
    double T[3] = {};
    double t_rhs[2] = {};
    double m_rhs[4] = {}; // Σ r qi
    double C[8] = {};     // (q0, ux), (q0, uy), (q1, ux), (q1, uy), ... (q3, uy): Σ w qi u
    double L[10] = {};    // upper triangle of Σ w q qᵀ, row by row
};

// One weighted constraint at P with right-hand-side value v (r = w · v):
// r J is added to the right-hand sides and w J Jᵀ to the matrix blocks.
void accumulate_similarity_normal(similarity_normal_sums& m, float x, float y, float v, float ux, float uy,
                                  float w);
void accumulate_affine_normal(affine_normal_sums& m, float x, float y, float v, float ux, float uy, float w);

// Each returns false when a determinant test fails (a determinant of 0 or
// less), otherwise writes the solution in single precision:
// (s, r, tx, ty); (angle, cos, sin, tx, ty); (a, b, c, d, tx, ty).
bool solve_similarity_normal(const similarity_normal_sums& m, float out[4]);
bool solve_rigid_normal(const similarity_normal_sums& m, float out[5]);
bool solve_affine_normal(const affine_normal_sums& m, float out[6]);

// Symmetric 4 x 4 matrices as their upper triangle, row by row: (0,0),
// (0,1), (0,2), (0,3), (1,1), (1,2), (1,3), (2,2), (2,3), (3,3).
double sym4_determinant(const double s[10]);
// The cofactors divided by det (det = sym4_determinant(s), not 0).
void sym4_inverse(const double s[10], double det, double out[10]);
void sym4_multiply(const double s[10], const double v[4], double out[4]);

class translation_solver : public gradient_solver {
public:
    const char* name() const override { return "translation"; }
    void start_matrix() override;
    void add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end) override;
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;
    bool solve(mswin::timing_tree* timing) override;

    double T[3] = {}; // Σ w ux², Σ w ux uy, Σ w uy²
    double m[2] = {}; // the identity part Σ w (u·P) u
    double b[2] = {}; // Σ r ux, Σ r uy
};

// The similarity sums, shared by the rigid and the rigid-and-scale solvers.
class similarity_normal_solver : public gradient_solver {
public:
    void start_matrix() override;
    void add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end) override;
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;

    similarity_normal_sums sums;
};

class rigid_scale_solver : public similarity_normal_solver {
public:
    const char* name() const override { return "rigid+scale"; }
    bool solve(mswin::timing_tree* timing) override;
};

class rigid_solver : public similarity_normal_solver {
public:
    const char* name() const override { return "rigid"; }
    bool solve(mswin::timing_tree* timing) override;
};

class affine_solver : public gradient_solver {
public:
    const char* name() const override { return "affine"; }
    void resize_entries(std::size_t n) override;
    // Finds each entry's place in the gradient table (table_index) for the
    // written-out pass, and writes the entries only of samples whose
    // entries are not all the table's: the others are written when asked
    // for (most frames come from 8-bit pictures, and the entries are 48
    // bytes a sample of new memory).
    void set_entries(std::size_t first, std::uint32_t x, std::uint32_t y, const flow_sample& sample,
                     const float gx[4], const float gy[4]) override;
    void start_matrix() override;
    void add_to_matrix(const flow_samples& samples, std::size_t begin, std::size_t end) override;
    double accumulate(const flow_samples& samples, const flow_targets& targets,
                      ThreadPool* pool) override;
    bool solve(mswin::timing_tree* timing) override;
    bool kept_pass(const Frame& target, const types::affine& t, double& error, std::size_t& inside) const override;

    affine_normal_sums sums;

private:
    struct rhs6 {
        double s[6];
    };
    // A pass of the written-out kernel kept for reuse.
    struct kept {
        const Frame* target;
        std::uint32_t width, height;
        types::affine transform;
        float portion;
        std::vector<pass_block<rhs6>> parts;
        double error;
        std::size_t inside;
        bool of(const Frame& f, const types::affine& t) const
        {
            return target == &f && width == f.width && height == f.height && transform == t;
        }
    };
    std::vector<kept> kept_;

    // The samples and entries packed for the written-out pass, made on its
    // first use after each preparation.
    affine_sample_rows packed_;
    std::size_t packed_count_ = 0;
    bool packed_valid_ = false;
    // The entries' table indices, which entries of the table they use, and
    // whether every entry is one of the table's.
    std::vector<table_indices, uninitialised_allocator<table_indices>> indices_;
    std::unique_ptr<std::atomic<std::uint8_t>[]> used_;
    std::atomic<bool> indexed_{false};
    mutable std::atomic<bool> entries_complete_{false};
    void complete_entries() const override;
    // Entry k of sample i.
    gradient_entry entry(std::size_t i, std::size_t k) const;
};

} // namespace segm
