#pragma once
// The reading pass of the affine normal-flow solver, the refiner's main
// solver for the affine model, written out for AVX2. The samples and their
// entries are packed once per preparation into groups of eight, one array
// per field, so that eight samples are read from the target, compared and
// turned into their products at once; the products are then added into the
// block's sums sample by sample and entry by entry, in the order of the
// general pass (flow_solver_pass.h), so the two give the same bits. Chosen at
// run time; the general pass serves other processors.

#include "segm/flow_solver.h"

#include <cstddef>
#include <vector>

namespace segm {

struct affine_block_sums {
    double s[6] = {}; // Σ r ux, Σ r uy, Σ r ux x, Σ r ux y, Σ r uy x, Σ r uy y
    double error = 0;
    std::size_t outliers = 0, inside = 0;
};

// Eight samples with their three entries each; the places after the last
// sample of a pass are zeros.
inline constexpr std::size_t kFlowGroup = 8;
struct alignas(32) affine_sample_group {
    float x[kFlowGroup], y[kFlowGroup];
    float value[4][kFlowGroup];
    float energy[kFlowGroup];
    float ux[3][kFlowGroup], uy[3][kFlowGroup], inv[3][kFlowGroup], w[3][kFlowGroup];
};
static_assert(kFlowBlock % kFlowGroup == 0, "a block is whole groups");

// Whether affine_reading_block may be called: the processor has AVX2 and the
// general pass is not forced.
bool affine_reading_kernel_available();
// Tests: forces the general pass.
void use_general_flow_pass(bool general);

// The groups of n samples and their 3·n entries.
void pack_affine_samples(const flow_sample* samples, const gradient_entry* entries, std::size_t n,
                         std::vector<affine_sample_group>& out);

// Samples [0, count) of a block, from its first group on.
void affine_reading_block(const affine_sample_group* groups, std::size_t count, const Frame& target,
                          const types::affine& t, float portion, affine_block_sums& out);

} // namespace segm
