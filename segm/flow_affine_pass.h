#pragma once
// The reading pass of the affine normal-flow solver, the refiner's main
// solver for the affine model, written out for AVX2 and FMA (the products
// the sums take are exact, so a fused step rounds as the addition of the
// product does). A block's sums are one chain of additions in sample order
// (flow_solver.h), so the pass cannot spread one block over vector lanes;
// it takes eight blocks at once instead, one per lane. The samples are
// packed once per preparation in chunks of eight blocks, row j of a chunk
// holding sample j of each of its blocks, one array per field: eight
// samples are read from the target, compared and turned into their
// products at once, and every lane adds them into its own block's sums,
// kept in registers, in the order of the general pass (flow_solver_pass.h),
// so the two give the same bits. Chosen at run time; the general pass
// serves other processors.

#include "segm/flow_solver.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace segm {

struct affine_block_sums {
    double s[6] = {}; // Σ r ux, Σ r uy, Σ r ux x, Σ r ux y, Σ r uy x, Σ r uy y
    double error = 0;
    std::size_t outliers = 0, inside = 0;
};

// Blocks per chunk, one per lane.
inline constexpr std::size_t kFlowLanes = 8;

// Sample j of the chunk's eight blocks with their three entries each; lanes
// of blocks that end before row j (or do not exist) are zeros. The
// reference values are kept as bytes, and the positions as 16-bit numbers,
// when every value is a whole number from 0 to 255 (frames from 8-bit
// pictures) and every position is below 65536: a fifth less memory, which
// is what the pass waits on.
template <class Value, class Position>
struct alignas(32) affine_row_of {
    Position x[kFlowLanes], y[kFlowLanes];
    Value value[4][kFlowLanes];
    float energy[kFlowLanes];
    float ux[3][kFlowLanes], uy[3][kFlowLanes], inv[3][kFlowLanes], w[3][kFlowLanes];
};
using affine_sample_row = affine_row_of<float, float>;
using affine_byte_row = affine_row_of<std::uint8_t, std::uint16_t>;

// Compact rows of a frame from an 8-bit picture go further: there a colour
// gradient is half a whole-number difference of neighbours, from −255/2 to
// 255/2 on either axis, so an entry is one of the gradient table's
// (gradient_table) with the signs of its ux and uy. A row then holds an
// index into the table per entry instead of the entry: a third of the
// memory of a compact row.
struct alignas(32) affine_table_row {
    float energy[kFlowLanes];
    std::uint16_t x[kFlowLanes], y[kFlowLanes];
    std::uint8_t value[4][kFlowLanes];
    std::uint16_t entry[3][kFlowLanes]; // into entry_table()
    std::uint8_t sign[kFlowLanes];      // bit k: ux of entry k is negative; bit 3 + k: its uy
    std::uint8_t unused[kFlowLanes];
};

// The entries of gradients (a/2, b/2) for whole numbers a, b from 0 to 255,
// entry 256·a + b (make_gradient_entry).
const gradient_entry* gradient_table();

// Where entry e is the table's entry i with the signs of its ux and uy
// flipped as sx and sy say (to the bit), i and those signs; else false.
bool table_entry_of(const gradient_entry& e, std::uint16_t& i, bool& sx, bool& sy);

// The table entry of a channel gradient (gx, gy) when both are halves of
// whole numbers from −255/2 to 255/2: make_gradient_entry(gx, gy) is then
// the table's entry 256·|2gx| + |2gy| with the signs of gx and gy (none
// for the entry of no gradient), without a division or a look at the
// table. False otherwise.
inline bool table_index(float gx, float gy, std::uint16_t& index, bool& sx, bool& sy)
{
    // Doubling is exact (an overflow to infinity fails the test).
    const float a = 2 * std::fabs(gx), b = 2 * std::fabs(gy);
    // (Truncating is exact below 256, and cheaper than floor.)
    if (!(a <= 255 && b <= 255) || float(int(a)) != a || float(int(b)) != b)
        return false;
    index = std::uint16_t(256 * int(a) + int(b));
    // make_gradient_entry gives the entry of no gradient, all +0.0, for
    // (±0, ±0); else its ux and uy take the signs of gx and gy (a zero's
    // too), the rest is the same for either sign.
    sx = index != 0 && std::signbit(gx);
    sy = index != 0 && std::signbit(gy);
    return true;
}

// A sample's three entries as table indices and sign bits, as a row holds
// them (affine_table_row), when in_table is set.
struct table_indices {
    std::uint16_t entry[3];
    std::uint8_t sign;
    std::uint8_t in_table;
};

// Entry k of t: the table's entry with its signs (set without a branch:
// the signs follow the gradients, which a branch cannot foresee).
inline gradient_entry entry_of(const table_indices& t, std::size_t k, const gradient_entry* table)
{
    gradient_entry e = table[t.entry[k]];
    std::uint32_t ux = 0, uy = 0;
    std::memcpy(&ux, &e.ux, sizeof ux);
    std::memcpy(&uy, &e.uy, sizeof uy);
    ux ^= std::uint32_t(t.sign >> k & 1) << 31;
    uy ^= std::uint32_t(t.sign >> (3 + k) & 1) << 31;
    std::memcpy(&e.ux, &ux, sizeof ux);
    std::memcpy(&e.uy, &uy, sizeof uy);
    return e;
}

// Whether affine_reading_chunk may be called on a target: the processor has
// AVX2 and FMA, the general pass is not forced, and the target has two rows
// and two columns at least.
bool affine_reading_kernel_available(const Frame& target);
// Tests: forces the general pass.
void use_general_flow_pass(bool general);

// Chunks of n samples.
inline std::size_t affine_chunk_count(std::size_t n)
{
    const std::size_t blocks = (n + kFlowBlock - 1) / kFlowBlock;
    return (blocks + kFlowLanes - 1) / kFlowLanes;
}

// Pairs of blocks of n samples.
inline std::size_t affine_pair_count(std::size_t n)
{
    const std::size_t blocks = (n + kFlowBlock - 1) / kFlowBlock;
    return (blocks + 1) / 2;
}

// The rows of n samples and their 3·n entries: chunk c starts at row
// c · kFlowBlock; the last chunk has as many rows as its first block has
// samples. Or, in rows of pairs (for affine_reading_pair), pair p's rows
// start at row p · kFlowBlock / 4, lane l of its row j holding sample
// 4·j + l / 2 of its block l % 2 (the last pair has as many rows as its
// first block needs). The memory stays from one packing to the next, and
// is not cleared first: packing writes every row whole, row after row, on
// the pool when one is given (new memory is mostly page faults).
class affine_sample_rows {
public:
    void pack(const flow_sample* samples, const gradient_entry* entries, std::size_t n,
              ThreadPool* pool = nullptr, bool pair_rows = false);
    // The table rows from the entries' table indices found when the entries
    // were made: indices[i] for sample i, used[e] set (non-zero) for every
    // index among them. The same rows as pack (which finds the indices from
    // the entries) in a fraction of the time; false, packing nothing, when
    // a sample does not fit compact rows.
    bool pack_indexed(const flow_sample* samples, const table_indices* indices,
                      const std::atomic<std::uint8_t>* used, std::size_t n, ThreadPool* pool = nullptr,
                      bool pair_rows = false);
    bool pair_rows() const { return pair_rows_; }
    // Which rows were packed: table_rows when every entry is one of the
    // gradient table's (and the rows are compact), else byte_rows when
    // compact, else float_rows.
    bool table() const { return table_; }
    bool bytes() const { return bytes_; }
    const affine_sample_row* float_rows() const { return float_.get(); }
    const affine_byte_row* byte_rows() const { return byte_.get(); }
    const affine_table_row* table_rows() const { return table_rows_.get(); }
    // The entries of the gradient table that the table rows use, in the
    // table's order: a few thousand of its 65536 for a picture, which the
    // pass then finds in its nearest caches.
    const gradient_entry* entry_table() const { return used_.empty() ? nullptr : &used_[0].e; }
    std::size_t size() const { return size_; }

private:
    // Replaces the table rows' indices into the gradient table by indices
    // into the entries they use.
    void keep_used_entries(ThreadPool* pool);
    // The entries of the set flags in used, in the table's order; rank[e]
    // := the place of entry e among them.
    void keep_entries(const std::uint8_t* used, std::uint16_t* rank);
    void set_size(std::size_t n, bool pair_rows);

    std::unique_ptr<affine_sample_row[]> float_;
    std::unique_ptr<affine_byte_row[]> byte_;
    std::unique_ptr<affine_table_row[]> table_rows_;
    struct alignas(16) aligned_entry {
        gradient_entry e;
    };
    std::vector<aligned_entry> used_;
    std::size_t float_capacity_ = 0, byte_capacity_ = 0, table_capacity_ = 0, size_ = 0;
    bool bytes_ = false, table_ = false, pair_rows_ = false;
};

// The sums of chunk c's blocks kFlowLanes·c + l into out[l], for those of
// the n samples' blocks that exist, from rows not of pairs.
void affine_reading_chunk(const affine_sample_rows& rows, std::size_t chunk, std::size_t n, const Frame& target,
                          const types::affine& t, float portion, affine_block_sums out[kFlowLanes]);

// The sums of blocks 2·p and 2·p + 1 of the n samples into out[0] and
// out[1] (the second zeros where there is none), from rows of pairs: those
// of affine_reading_chunk to the bit. A block's sums are one chain that
// takes one thread: with pairs, a pass has four times as many items as
// chunks for the threads to share, for a fifth more work.
void affine_reading_pair(const affine_sample_rows& rows, std::size_t pair, std::size_t n, const Frame& target,
                         const types::affine& t, float portion, affine_block_sums out[2]);

// Adds the matrix terms of the affine normal equations over the entries of
// n samples into the sums (T: Σ w ux², Σ w ux uy, Σ w uy²; C: Σ w qi ux,
// Σ w qi uy; L: the upper triangle of Σ w q qᵀ, q = (ux·x, ux·y, uy·x,
// uy·y)), each term (w·a)·b in double precision added in sample order, the
// entries without weight left out: the general sums' operations four sums
// at a time. Sample i's entries are entries[3·i] to entries[3·i + 2], or,
// where indices is given and indices[i].in_table is set, the table's. False,
// adding nothing, where the processor lacks AVX2 or the general pass is
// forced.
bool affine_matrix_sums(const flow_sample* samples, const table_indices* indices, const gradient_entry* entries,
                        std::size_t n, double T[3], double C[8], double L[10]);

} // namespace segm
