#pragma once
// The reading pass of the affine normal-flow solver, the refiner's main
// solver for the affine model, written out for AVX2: each sample is read
// from the target, compared and folded into the block's sums in registers,
// in the order of the general pass (flow_solver_pass.h), so the two give the
// same bits. Chosen at run time; the general pass serves other processors.

#include "segm/flow_solver.h"

#include <cstddef>

namespace segm {

struct affine_block_sums {
    double s[6] = {}; // Σ r ux, Σ r uy, Σ r ux x, Σ r ux y, Σ r uy x, Σ r uy y
    double error = 0;
    std::size_t outliers = 0, inside = 0;
};

// Whether affine_reading_block may be called: the processor has AVX2 and the
// general pass is not forced.
bool affine_reading_kernel_available();
// Tests: forces the general pass.
void use_general_flow_pass(bool general);

// Samples [0, count) of a block with their three entries each.
void affine_reading_block(const flow_sample* samples, const gradient_entry* entries, std::size_t count,
                          const Frame& target, const types::affine& t, float portion, affine_block_sums& out);

} // namespace segm
