// The optic-flow solvers on hand-made samples: gradient entries, the robust
// pass and its portion coefficient, composition, the normal-flow and
// point-flow steps, and the small linear algebra under them.

#include "segm/flow_affine_pass.h"
#include "segm/flow_normal.h"
#include "segm/flow_point.h"
#include "segm/flow_solver.h"
#include "segm/log.h"
#include "segm/optic_flow.h"
#include "segm/poly_roots.h"
#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using segm::flow_sample;
using segm::flow_solver;
using segm::flow_targets;
using types::affine;

constexpr segm::TransformClass kModels[] = {segm::Translation, segm::Rigid, segm::RigidScale, segm::Affine};

struct QuietLog {
    std::ostringstream text;
    segm::LogRedirect redirect{text};
};

// Samples with their channel gradients.
struct Synthetic {
    segm::flow_samples samples;
    std::vector<std::array<float, 4>> gx, gy;

    void add(std::uint32_t x, std::uint32_t y, const std::array<float, 4>& value, const std::array<float, 4>& sx,
             const std::array<float, 4>& sy)
    {
        flow_sample s{};
        std::copy(value.begin(), value.end(), s.value);
        s.x = x;
        s.y = y;
        for (int c = 0; c < 4; ++c)
            s.energy += sx[c] * sx[c] + sy[c] * sy[c];
        samples.push_back(s);
        gx.push_back(sx);
        gy.push_back(sy);
    }

    void load(flow_solver& solver) const
    {
        solver.resize_entries(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            solver.set_entries(3 * i, samples[i].x, samples[i].y, samples[i], gx[i].data(), gy[i].data());
        solver.prepare_matrix(samples);
    }

    // The sample values themselves: every residual 0.
    flow_targets exact() const
    {
        flow_targets t(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i)
            std::copy(samples[i].value, samples[i].value + 4, t[i].c);
        return t;
    }
};

// n samples scattered over a 100 x 100 square with random values and colour
// gradients (alpha flat); with flat_every, every flat_every-th sample has one
// colour channel without gradient, whose entry takes part in nothing.
Synthetic random_samples(std::size_t n, unsigned seed, std::size_t flat_every = 0)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::uint32_t> pos(10, 110);
    std::uniform_real_distribution<float> val(50, 200), grad(-20, 20);
    Synthetic s;
    for (std::size_t i = 0; i < n; ++i) {
        std::array<float, 4> v{val(gen), val(gen), val(gen), 255}, gx{grad(gen), grad(gen), grad(gen), 0},
            gy{grad(gen), grad(gen), grad(gen), 0};
        if (flat_every && i % flat_every == 0)
            gx[i % 3] = gy[i % 3] = 0;
        s.add(pos(gen), pos(gen), v, gx, gy);
    }
    return s;
}

// Whole reference values, the gradients left as they are.
void floor_values(Synthetic& s)
{
    for (flow_sample& sample : s.samples)
        for (float& v : sample.value)
            v = std::floor(v);
}

// Whole reference values and gradients of halves of whole numbers, as a
// frame from an 8-bit picture gives them.
void make_whole(Synthetic& s)
{
    for (std::size_t i = 0; i < s.samples.size(); ++i) {
        flow_sample& sample = s.samples[i];
        for (float& v : sample.value)
            v = std::floor(v);
        sample.energy = 0;
        for (int c = 0; c < 4; ++c) {
            s.gx[i][c] = std::round(2 * s.gx[i][c]) * 0.5f;
            s.gy[i][c] = std::round(2 * s.gy[i][c]) * 0.5f;
            sample.energy += s.gx[i][c] * s.gx[i][c] + s.gy[i][c] * s.gy[i][c];
        }
    }
}

// A frame of random values, not whole numbers.
segm::Frame random_frame(std::uint32_t w, std::uint32_t h, unsigned seed)
{
    segm::Frame f(w, h, 4);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> val(0, 255);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (float& c : f.rows[y][x].c)
                c = val(gen);
    return f;
}

// Samples of a picture whose channels are linear ramps with gradients in
// three directions: a shift by t changes channel c by −g_c · t exactly.
Synthetic ramp_samples()
{
    Synthetic s;
    const float g[3][2] = {{6, 1}, {-2, 5}, {4, -4}};
    for (std::uint32_t y = 20; y < 100; y += 7)
        for (std::uint32_t x = 20; x < 100; x += 5) {
            std::array<float, 4> v{}, gx{}, gy{};
            for (int c = 0; c < 3; ++c) {
                v[c] = 30 + g[c][0] * x * 0.1f + g[c][1] * y * 0.1f;
                gx[c] = g[c][0];
                gy[c] = g[c][1];
            }
            v[3] = 255;
            s.add(x, y, v, gx, gy);
        }
    return s;
}

flow_targets shifted_ramp(const Synthetic& s, double tx, double ty)
{
    flow_targets t = s.exact();
    for (std::size_t i = 0; i < s.samples.size(); ++i)
        for (int c = 0; c < 3; ++c)
            t[i].c[c] -= float(s.gx[i][c] * tx + s.gy[i][c] * ty);
    return t;
}

// The amendment of a solver, through the transformation it composes into.
affine amendment_of(const flow_solver& s)
{
    affine t;
    s.amend(t);
    return t;
}

// All the machine's threads, eight at least.
unsigned many_threads() { return std::max(8u, std::thread::hardware_concurrency()); }

// --- factories and entries ---------------------------------------------------------

TEST(FlowSolvers, FactoriesMakeOnePerModel)
{
    const char* names[] = {"translation", "rigid", "rigid+scale", "affine"};
    for (int i = 0; i < 4; ++i) {
        auto n = segm::make_normal_solver(kModels[i]);
        auto p = segm::make_point_solver(kModels[i]);
        ASSERT_TRUE(n && p);
        EXPECT_STREQ(n->name(), names[i]);
        EXPECT_STREQ(p->name(), names[i]);
        EXPECT_EQ(n->portion(), 1.0f);
        EXPECT_FALSE(n->should_stop());
        EXPECT_TRUE(segm::has_flow_solver(kModels[i]));
    }
    for (int m : {-1, 1, 5}) {
        EXPECT_EQ(segm::make_normal_solver(segm::TransformClass(m)), nullptr);
        EXPECT_EQ(segm::make_point_solver(segm::TransformClass(m)), nullptr);
        EXPECT_FALSE(segm::has_flow_solver(m));
    }
}

TEST(FlowSolvers, EntriesComeFromChannelsTwoOneZero)
{
    segm::translation_solver s;
    s.resize_entries(1);
    flow_sample sample{};
    const float gx[4] = {3, 0.005f, 0, 9}, gy[4] = {4, 0.005f, -2, 9};
    s.set_entries(0, 5, 5, sample, gx, gy);
    const auto& e = s.entries();
    ASSERT_EQ(e.size(), 3u);
    // Entry 0 from channel 2: gradient (0, -2).
    EXPECT_FLOAT_EQ(e[0].ux, 0);
    EXPECT_FLOAT_EQ(e[0].uy, -1);
    EXPECT_FLOAT_EQ(e[0].inv, 0.5f);
    EXPECT_FLOAT_EQ(e[0].w, segm::kFlowWeight * 4);
    // Entry 1 from channel 1: |g|² = 5e-5 is too small to be a direction.
    EXPECT_EQ(e[1].w, 0.0f);
    EXPECT_EQ(e[1].ux, 0.0f);
    // Entry 2 from channel 0: gradient (3, 4).
    EXPECT_FLOAT_EQ(e[2].ux, 0.6f);
    EXPECT_FLOAT_EQ(e[2].uy, 0.8f);
    EXPECT_FLOAT_EQ(e[2].inv, 0.2f);
    EXPECT_FLOAT_EQ(e[2].w, segm::kFlowWeight * 25);
}

// --- the robust pass ------------------------------------------------------------------

struct PortionCase {
    float portion;
    int outliers; // of 50 samples
    float after;
    const char* note;
};

class PortionAdjustment : public ::testing::TestWithParam<PortionCase> {};

TEST_P(PortionAdjustment, FollowsTheOutlierShare)
{
    const PortionCase& c = GetParam();
    // 50 samples of energy 1 (one unit gradient in channel 0); an outlier
    // differs by 2 in a channel (e = 4 > E·p for p < 4).
    Synthetic s;
    for (int i = 0; i < 50; ++i)
        s.add(20 + i, 30, {100, 100, 100, 255}, {1, 0, 0, 0}, {0, 0, 0, 0});
    flow_targets t = s.exact();
    for (int i = 0; i < c.outliers; ++i)
        t[std::size_t(i)].c[i % 4] += 2;
    for (segm::TransformClass m : kModels) {
        for (int family = 0; family < 2; ++family) {
            auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
            QuietLog log;
            s.load(*solver);
            solver->set_portion(c.portion);
            const double sum = solver->accumulate(s.samples, t, nullptr);
            EXPECT_EQ(solver->portion(), c.after);
            // An outlier adds its energy (1), whichever is smaller.
            EXPECT_EQ(sum, double(c.outliers));
            EXPECT_EQ(log.text.str(), c.note);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shares, PortionAdjustment,
    ::testing::Values(PortionCase{1.0f, 5, 1.0f, "(ignored pixels 5 / 50, 10%) "},
                      PortionCase{1.0f, 6, 2.0f, "(ignored pixels 6 / 50, 12%, portion decreased) "},
                      PortionCase{2.0f, 0, 1.0f, "(ignored pixels 0 / 50, 0%, portion increased) "},
                      PortionCase{1.6f, 0, 0.8f, "(ignored pixels 0 / 50, 0%, portion increased) "},
                      PortionCase{1.5f, 0, 1.5f, "(ignored pixels 0 / 50, 0%) "},
                      PortionCase{2.0f, 1, 2.0f, "(ignored pixels 1 / 50, 2%) "}));

TEST(FlowSolvers, TruncatedErrorSum)
{
    // Energy 1 each: an exact match adds 0, a small difference its square,
    // an alpha difference alone makes an outlier that adds the energy.
    Synthetic s;
    for (int i = 0; i < 3; ++i)
        s.add(20 + i, 30, {100, 100, 100, 255}, {1, 0, 0, 0}, {0, 0, 0, 0});
    flow_targets t = s.exact();
    t[1].c[0] += 0.5f;
    t[2].c[3] -= 3;
    segm::translation_solver solver;
    QuietLog log;
    s.load(solver);
    EXPECT_EQ(solver.accumulate(s.samples, t, nullptr), 0.25 + 1.0);
    EXPECT_EQ(log.text.str(), "(ignored pixels 1 / 3, 33.3%, portion decreased) ");
}

TEST(FlowSolvers, PoolGivesTheSameSums)
{
    const Synthetic s = random_samples(5 * segm::kFlowBlock + 17, 3);
    flow_targets t = s.exact();
    std::mt19937 gen(4);
    std::normal_distribution<float> noise(0, 3);
    for (auto& v : t)
        for (float& c : v.c)
            c += noise(gen);
    pool::ThreadPool pool(4);
    for (segm::TransformClass m : kModels)
        for (int family = 0; family < 2; ++family) {
            double sums[2];
            affine d[2];
            float portion[2];
            for (int threaded = 0; threaded < 2; ++threaded) {
                QuietLog log;
                auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
                s.load(*solver);
                sums[threaded] = solver->accumulate(s.samples, t, threaded ? &pool : nullptr);
                EXPECT_TRUE(solver->solve(nullptr));
                d[threaded] = amendment_of(*solver);
                portion[threaded] = solver->portion();
            }
            EXPECT_EQ(std::memcmp(&sums[0], &sums[1], sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(&d[0], &d[1], sizeof(affine)), 0);
            EXPECT_EQ(portion[0], portion[1]);
        }
}

// A pass that reads the target itself gives the bits of a pass over target
// values read beforehand (four zeros outside), on 1, 2 and all threads, with
// positions inside, across and outside the frame edge and a frame that is
// not whole numbers, entries without weight among them, and a short last
// block (its lane of the written-out kernel ends before the others).
TEST(FlowSolvers, ReadingPassGivesTheSameSums)
{
    const Synthetic s = random_samples(5 * segm::kFlowBlock + 17, 8, 5);
    const segm::Frame target = random_frame(117, 109, 9);
    const affine moves[] = {affine(0.4, -0.3, 1.01, 0.02, -0.015, 0.99), affine(-20.25, 5.5, 1, 0, 0, 1),
                            affine(3, 9.75, 0.97, 0.0, 0.0, 1.04)};
    // Two threads take the affine pass chunk by chunk, eight and more by
    // pairs of blocks.
    pool::ThreadPool two(2), all(many_threads());
    pool::ThreadPool* pools[] = {nullptr, &two, &all};
    for (const affine& t : moves) {
        flow_targets read(s.samples.size());
        std::size_t inside = 0;
        for (std::size_t i = 0; i < s.samples.size(); ++i) {
            const float X = float(t.xx * s.samples[i].x + t.xy * s.samples[i].y + (t.x + 0.5));
            const float Y = float(t.yx * s.samples[i].x + t.yy * s.samples[i].y + (t.y + 0.5));
            if (segm::sample_bilinear(target, X, Y, read[i].c))
                ++inside;
            else
                std::fill(read[i].c, read[i].c + 4, 0.0f);
        }
        ASSERT_GT(inside, 0u);
        for (segm::TransformClass m : kModels)
            for (int family = 0; family < 2; ++family) {
                std::string want_log;
                double want_sum = 0;
                affine want_d;
                float want_portion = 0;
                {
                    QuietLog log;
                    auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
                    s.load(*solver);
                    want_sum = solver->accumulate(s.samples, read, nullptr);
                    solver->solve(nullptr);
                    want_d = amendment_of(*solver);
                    want_portion = solver->portion();
                    want_log = log.text.str();
                }
                for (int run = 0; run < 6; ++run) {
                    // The written-out kernel and the general pass, on 1, 2 and all threads.
                    pool::ThreadPool* p = pools[run % 3];
                    segm::use_general_flow_pass(run >= 3);
                    QuietLog log;
                    auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
                    s.load(*solver);
                    ASSERT_TRUE(solver->sample_next_pass(target, t, nullptr));
                    const double sum = solver->accumulate(s.samples, flow_targets(), p);
                    EXPECT_EQ(solver->inside_count(), inside);
                    solver->solve(nullptr);
                    const affine d = amendment_of(*solver);
                    EXPECT_EQ(std::memcmp(&sum, &want_sum, sizeof sum), 0) << m << " " << family;
                    EXPECT_EQ(std::memcmp(&d, &want_d, sizeof d), 0) << m << " " << family;
                    EXPECT_EQ(solver->portion(), want_portion);
                    EXPECT_EQ(log.text.str(), want_log);
                    segm::use_general_flow_pass(false);
                }
            }
    }
}

// The target laid out four ways: rows top down, bottom up (the rows run
// backwards through memory), in a block of its own with rows 20 bytes wider
// than the pixels (rows not aligned to 16 bytes), and with two rows' places
// exchanged in the row table (rows not evenly spaced: the general pass
// serves it). The pixels are the same.
std::vector<segm::Frame> target_layouts(const segm::Frame& f, std::vector<std::vector<unsigned char>>& blocks)
{
    std::vector<segm::Frame> out(4);
    out[0] = f;
    out[1] = f;
    out[1].SetTopDown(false);
    for (std::uint32_t y = 0; y < f.height; ++y)
        std::copy(f.rows[y], f.rows[y] + f.width, out[1].rows[y]);
    const std::size_t stride = f.width * sizeof(img::Pixel4f) + 20;
    blocks.emplace_back(stride * f.height + 4);
    out[2].Attach(blocks.back().data() + 4, f.width, f.height, stride, true);
    for (std::uint32_t y = 0; y < f.height; ++y)
        std::memcpy(out[2].rows[y], f.rows[y], f.width * sizeof(img::Pixel4f));
    out[3] = f;
    std::swap(out[3].rows[3], out[3].rows[7]);
    for (std::uint32_t y : {3u, 7u})
        std::copy(f.rows[y], f.rows[y] + f.width, out[3].rows[y]);
    return out;
}

// The written-out affine pass gives the general pass's right-hand sides,
// error sum, inside count, portion and log, bit for bit, and the vector
// matrix sums the general ones: one short block, exactly one chunk of eight
// blocks, and two chunks the second of which has a short last block;
// entries without weight among them; positions inside, outside, across the
// frame edge and exactly on it (the first column and row of pixel centres
// are inside, the last outside); on 1, 2 and all threads; for every layout
// of the target.
TEST(FlowSolvers, AffineReadingKernelGivesTheGeneralSums)
{
    const segm::Frame frame = random_frame(117, 109, 21);
    std::vector<std::vector<unsigned char>> blocks;
    const std::vector<segm::Frame> targets = target_layouts(frame, blocks);
    // Sample positions are 10 to 110: under the second move the column of
    // x = 110 lands on the last pixel centre (outside) and the row of y = 10
    // on the first (inside).
    const affine moves[] = {affine(0.4, -0.3, 1.01, 0.02, -0.015, 0.99), affine(6, -10, 1, 0, 0, 1),
                            affine(-20.25, 5.5, 0.97, 0.01, 0.0, 1.04)};
    const std::size_t sizes[] = {17, 8 * segm::kFlowBlock, 9 * segm::kFlowBlock + 100};
    // Two threads take the affine pass chunk by chunk, eight and more by
    // pairs of blocks.
    pool::ThreadPool two(2), all(many_threads());
    pool::ThreadPool* pools[] = {nullptr, &two, &all};
    for (std::size_t n : sizes)
        for (int whole = 0; whole < 3; ++whole) {
            // Whole reference values are packed as bytes; with gradients
            // of a frame from an 8-bit picture too, the entries are taken
            // from the gradient table.
            Synthetic s = random_samples(n, unsigned(n), 4);
            if (whole == 1)
                floor_values(s);
            if (whole == 2)
                make_whole(s);
            for (std::size_t layout = 0; layout < targets.size(); ++layout) {
                const segm::Frame& target = targets[layout];
                EXPECT_EQ(segm::affine_reading_kernel_available(target),
                          layout != 3 && segm::affine_reading_kernel_available(targets[0]));
                for (const affine& t : moves) {
                    struct result {
                        segm::affine_normal_sums sums;
                        double error;
                        std::size_t inside;
                        float portion;
                        std::string log;
                    };
                    const auto run = [&](bool general, pool::ThreadPool* p) {
                        segm::use_general_flow_pass(general);
                        QuietLog log;
                        segm::affine_solver solver;
                        s.load(solver);
                        solver.set_portion(32);
                        EXPECT_TRUE(solver.sample_next_pass(target, t, nullptr));
                        const double error = solver.accumulate(s.samples, flow_targets(), p);
                        segm::use_general_flow_pass(false);
                        return result{solver.sums, error, solver.inside_count(), solver.portion(), log.text.str()};
                    };
                    const result want = run(true, nullptr);
                    ASSERT_GT(want.inside, 0u);
                    for (pool::ThreadPool* p : pools) {
                        const result got = run(false, p);
                        const std::string where = "n " + std::to_string(n) + " whole " + std::to_string(whole) +
                                                  ", layout " + std::to_string(layout);
                        EXPECT_EQ(std::memcmp(got.sums.t_rhs, want.sums.t_rhs, sizeof want.sums.t_rhs), 0) << where;
                        EXPECT_EQ(std::memcmp(got.sums.m_rhs, want.sums.m_rhs, sizeof want.sums.m_rhs), 0) << where;
                        // The matrix, summed four sums at a time.
                        EXPECT_EQ(std::memcmp(got.sums.T, want.sums.T, sizeof want.sums.T), 0) << where;
                        EXPECT_EQ(std::memcmp(got.sums.C, want.sums.C, sizeof want.sums.C), 0) << where;
                        EXPECT_EQ(std::memcmp(got.sums.L, want.sums.L, sizeof want.sums.L), 0) << where;
                        EXPECT_EQ(std::memcmp(&got.error, &want.error, sizeof want.error), 0) << where;
                        EXPECT_EQ(got.inside, want.inside) << where;
                        EXPECT_EQ(got.portion, want.portion) << where;
                        EXPECT_EQ(got.log, want.log) << where;
                    }
                }
            }
        }
}

// Rows are packed compact (values as bytes, positions in 16 bits) only when
// every value is, to the bit, a whole number from 0 to 255 and every
// position is below 65536; packing on threads writes the same rows.
TEST(FlowSolvers, AffinePackingKeepsValuesAsBytesOnlyWhenExact)
{
    const Synthetic s = random_samples(3 * segm::kFlowBlock + 5, 30);
    segm::flow_samples samples = s.samples;
    for (flow_sample& sample : samples)
        for (float& v : sample.value)
            v = std::floor(v);
    // Entries of gradients that are not halves of whole numbers, not in
    // the gradient table.
    segm::affine_solver solver;
    s.load(solver);
    const segm::gradient_entries& entries = solver.entries();
    segm::affine_sample_rows rows;
    rows.pack(samples.data(), entries.data(), samples.size());
    EXPECT_TRUE(rows.bytes());
    EXPECT_FALSE(rows.table());
    for (float odd : {255.5f, 256.0f, -1.0f, -0.0f, 0.25f, std::nanf("")}) {
        segm::flow_samples one = samples;
        one[2 * segm::kFlowBlock + 3].value[1] = odd;
        rows.pack(one.data(), entries.data(), one.size());
        EXPECT_FALSE(rows.bytes()) << odd;
    }
    // Positions beyond 16 bits keep the rows of floats too.
    for (std::uint32_t far : {65536u, 70000u}) {
        segm::flow_samples one = samples;
        one[9].x = far;
        rows.pack(one.data(), entries.data(), one.size());
        EXPECT_FALSE(rows.bytes()) << far;
        one[9].x = 10;
        one[11].y = far;
        rows.pack(one.data(), entries.data(), one.size());
        EXPECT_FALSE(rows.bytes()) << far;
    }
    samples[7].value[3] = 255;
    samples[8].value[0] = 0;
    samples[10].x = 65535;
    rows.pack(samples.data(), entries.data(), samples.size());
    EXPECT_TRUE(rows.bytes());
    // Packed on threads, chunk by chunk: the same bytes.
    pool::ThreadPool all(0);
    segm::affine_sample_rows threaded;
    threaded.pack(samples.data(), entries.data(), samples.size(), &all);
    ASSERT_EQ(threaded.size(), rows.size());
    EXPECT_EQ(std::memcmp(threaded.byte_rows(), rows.byte_rows(), rows.size() * sizeof(segm::affine_byte_row)), 0);
}

// The rows take the entries from the gradient table only when every entry
// is, to the bit, the table's with its signs: entries of gradients that are
// halves of whole numbers from −255/2 to 255/2 on both axes, none (all
// zeros) among them; the table rows give the entries back; a changed bit, a
// gradient beyond the table or one that is not half a whole number keeps
// the entries in the rows; packing on threads writes the same rows.
TEST(FlowSolvers, AffinePackingTakesEntriesFromTheTableOnlyWhenExact)
{
    Synthetic s = random_samples(2 * segm::kFlowBlock + 9, 31, 3);
    make_whole(s);
    // The table's corners and edges: the largest differences, zeros.
    const float edge[][2] = {{127.5f, 127.5f}, {-127.5f, 0}, {0, -127.5f}, {0.5f, 0}, {0, 0}, {-127.5f, -0.5f}};
    for (std::size_t i = 0; i < std::size(edge); ++i) {
        s.gx[7 + i][1] = edge[i][0];
        s.gy[7 + i][1] = edge[i][1];
    }
    segm::affine_solver solver;
    s.load(solver);
    const segm::gradient_entries entries = solver.entries();
    const auto pack = [&](segm::affine_sample_rows& rows, const segm::gradient_entries& e,
                          pool::ThreadPool* p) { rows.pack(s.samples.data(), e.data(), s.samples.size(), p); };
    segm::affine_sample_rows rows;
    pack(rows, entries, nullptr);
    ASSERT_TRUE(rows.table());
    const segm::gradient_entry* table = rows.entry_table();
    for (std::size_t i = 0; i < s.samples.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k) {
            const segm::affine_table_row& row =
                rows.table_rows()[i / (segm::kFlowLanes * segm::kFlowBlock) * segm::kFlowBlock + i % segm::kFlowBlock];
            const std::size_t lane = i / segm::kFlowBlock % segm::kFlowLanes;
            segm::gradient_entry e = table[row.entry[k][lane]];
            if (row.sign[lane] >> k & 1)
                e.ux = -e.ux;
            if (row.sign[lane] >> (3 + k) & 1)
                e.uy = -e.uy;
            ASSERT_EQ(std::memcmp(&e, &entries[3 * i + k], sizeof e), 0) << i << " " << k;
        }
    pool::ThreadPool all(0);
    segm::affine_sample_rows threaded;
    pack(threaded, entries, &all);
    ASSERT_TRUE(threaded.table());
    EXPECT_EQ(std::memcmp(threaded.table_rows(), rows.table_rows(), rows.size() * sizeof(segm::affine_table_row)), 0);

    const segm::gradient_entry beyond = segm::make_gradient_entry(128, 3);
    const segm::gradient_entry third = segm::make_gradient_entry(1.0f / 3, 2);
    for (int change = 0; change < 4; ++change) {
        segm::gradient_entries odd = entries;
        segm::gradient_entry& e = odd[3 * (segm::kFlowBlock + 5) + 2];
        if (change == 0)
            e.ux = std::nextafter(e.ux, 2.0f);
        else if (change == 1)
            e.w = std::nextafter(e.w, 0.0f);
        else
            e = change == 2 ? beyond : third;
        pack(rows, odd, &all);
        EXPECT_FALSE(rows.table()) << change;
        EXPECT_TRUE(rows.bytes()) << change;
    }
}

// Pairs of blocks read from rows of pairs give the sums of the chunks of
// eight blocks, lane by lane, to the bit: rows of floats, of bytes and of
// table indices; one short block, exactly one chunk, and blocks beyond a
// chunk whose last is short, ends inside a row and has no second in its
// pair; entries without weight among them; positions inside, across and
// outside the frame edge; with outliers and without; packed on threads or
// not.
TEST(FlowSolvers, AffinePairsGiveTheChunksSums)
{
    const segm::Frame target = random_frame(117, 109, 41);
    if (!segm::affine_reading_kernel_available(target))
        GTEST_SKIP() << "no written-out kernel on this processor";
    const affine moves[] = {affine(0.4, -0.3, 1.01, 0.02, -0.015, 0.99), affine(-20.25, 5.5, 0.97, 0.01, 0.0, 1.04)};
    pool::ThreadPool all(many_threads());
    for (std::size_t n : {std::size_t(21), 8 * segm::kFlowBlock, 10 * segm::kFlowBlock + 333})
        for (int whole = 0; whole < 3; ++whole) {
            Synthetic s = random_samples(n, unsigned(n) + 3, 4);
            if (whole == 1)
                floor_values(s);
            if (whole == 2)
                make_whole(s);
            segm::affine_solver solver;
            s.load(solver);
            segm::affine_sample_rows chunks, pairs;
            chunks.pack(s.samples.data(), solver.entries().data(), n);
            pairs.pack(s.samples.data(), solver.entries().data(), n, whole == 1 ? nullptr : &all, true);
            ASSERT_TRUE(pairs.pair_rows());
            EXPECT_EQ(pairs.table(), whole == 2);
            EXPECT_EQ(pairs.bytes(), whole >= 1);
            const std::size_t block_count = (n + segm::kFlowBlock - 1) / segm::kFlowBlock;
            for (const affine& t : moves)
                for (float portion : {1.0f, 32.0f}) {
                    std::vector<segm::affine_block_sums> want(8 * segm::affine_chunk_count(n));
                    for (std::size_t c = 0; c < segm::affine_chunk_count(n); ++c)
                        segm::affine_reading_chunk(chunks, c, n, target, t, portion, &want[8 * c]);
                    std::size_t outliers = 0;
                    for (std::size_t p = 0; p < segm::affine_pair_count(n); ++p) {
                        segm::affine_block_sums got[2];
                        segm::affine_reading_pair(pairs, p, n, target, t, portion, got);
                        for (std::size_t b = 2 * p; b < std::min(block_count, 2 * p + 2); ++b) {
                            const segm::affine_block_sums& g = got[b - 2 * p];
                            const std::string where =
                                "n " + std::to_string(n) + " whole " + std::to_string(whole) + " block " + std::to_string(b);
                            EXPECT_EQ(std::memcmp(g.s, want[b].s, sizeof g.s), 0) << where;
                            EXPECT_EQ(std::memcmp(&g.error, &want[b].error, sizeof g.error), 0) << where;
                            EXPECT_EQ(g.outliers, want[b].outliers) << where;
                            EXPECT_EQ(g.inside, want[b].inside) << where;
                            outliers += g.outliers;
                        }
                    }
                    if (portion == 1.0f) {
                        EXPECT_GT(outliers, 0u);
                    }
                }
        }
}

// A gradient's table index found from the gradient itself is the one
// table_entry_of finds from its entry, signs included, wherever both parts
// are halves of whole numbers from −255/2 to 255/2 (zeros of either sign,
// the table's edges among them), and there is none elsewhere. Table rows
// packed from such indices are the rows packed from the entries, byte for
// byte, in either layout, on threads or not (a part-full last row and
// entries without weight among them); a value that does not fit compact
// rows packs nothing.
TEST(FlowSolvers, AffineTableIndicesGiveTheRowsOfTheEntries)
{
    const float halves[] = {0.0f, -0.0f, 0.5f, -0.5f, 3.0f, -17.5f, 64.0f, 127.5f, -127.5f};
    for (float gx : halves)
        for (float gy : halves) {
            std::uint16_t i = 0, want_i = 0;
            bool sx = false, sy = false, want_sx = false, want_sy = false;
            ASSERT_TRUE(segm::table_index(gx, gy, i, sx, sy)) << gx << " " << gy;
            ASSERT_TRUE(segm::table_entry_of(segm::make_gradient_entry(gx, gy), want_i, want_sx, want_sy));
            EXPECT_EQ(i, want_i) << gx << " " << gy;
            EXPECT_EQ(sx, want_sx) << gx << " " << gy;
            EXPECT_EQ(sy, want_sy) << gx << " " << gy;
        }
    for (float odd : {128.0f, -128.0f, 0.25f, 1.0f / 3, std::nanf(""), INFINITY, 1e30f}) {
        std::uint16_t i = 0;
        bool sx = false, sy = false;
        EXPECT_FALSE(segm::table_index(odd, 0.5f, i, sx, sy)) << odd;
        EXPECT_FALSE(segm::table_index(2.0f, odd, i, sx, sy)) << odd;
    }

    Synthetic s = random_samples(3 * segm::kFlowBlock + 37, 33, 3);
    make_whole(s);
    const std::size_t n = s.samples.size();
    segm::affine_solver solver;
    s.load(solver);
    std::vector<segm::table_indices> indices(n);
    std::vector<std::atomic<std::uint8_t>> used(256 * 256);
    for (std::size_t j = 0; j < n; ++j)
        for (int k = 0; k < 3; ++k) {
            bool sx = false, sy = false;
            ASSERT_TRUE(segm::table_index(s.gx[j][2 - k], s.gy[j][2 - k], indices[j].entry[k], sx, sy));
            indices[j].sign = std::uint8_t(indices[j].sign | (sx ? 1 : 0) << k | (sy ? 1 : 0) << (3 + k));
            indices[j].in_table = 1;
            used[indices[j].entry[k]] = 1;
        }
    pool::ThreadPool all(many_threads());
    for (bool pairs : {false, true})
        for (pool::ThreadPool* p : {static_cast<pool::ThreadPool*>(nullptr), &all}) {
            segm::affine_sample_rows want, got;
            want.pack(s.samples.data(), solver.entries().data(), n, nullptr, pairs);
            ASSERT_TRUE(want.table());
            ASSERT_TRUE(got.pack_indexed(s.samples.data(), indices.data(), used.data(), n, p, pairs));
            EXPECT_TRUE(got.table());
            EXPECT_EQ(got.pair_rows(), pairs);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(std::memcmp(got.table_rows(), want.table_rows(), want.size() * sizeof(segm::affine_table_row)), 0)
                << pairs;
            const auto table_size = [](const segm::affine_sample_rows& r) {
                std::size_t k = 0;
                for (std::size_t j = 0; j < r.size(); ++j)
                    for (const auto& entry : r.table_rows()[j].entry)
                        for (std::uint16_t e : entry)
                            k = std::max<std::size_t>(k, e + 1);
                return k;
            };
            ASSERT_EQ(table_size(got), table_size(want));
            EXPECT_EQ(std::memcmp(got.entry_table(), want.entry_table(), table_size(want) * sizeof(segm::gradient_entry)), 0);
        }
    segm::flow_samples odd = s.samples;
    odd[2 * segm::kFlowBlock + 1].value[2] = 17.5f;
    segm::affine_sample_rows rows;
    EXPECT_FALSE(rows.pack_indexed(odd.data(), indices.data(), used.data(), n, &all));
}

// --- composition -----------------------------------------------------------------------------

struct Probe : segm::translation_solver {
    using flow_solver_base::found;
};

TEST(FlowSolvers, AmendComposesAfter)
{
    Probe p;
    QuietLog log;
    p.found(2.5f, -1, 1.25f, 0.5f, -0.25f, 0.75f);
    EXPECT_EQ(log.text.str(), "found amendment:\n1.25 0.5 -0.25 0.75 2.5 -1\n");
    const affine D(2.5, -1, 1.25, 0.5, -0.25, 0.75);
    EXPECT_EQ(amendment_of(p), D);
    affine inv = D.inverse();
    p.amend(inv);
    EXPECT_NEAR(inv.x, 0, 1e-12);
    EXPECT_NEAR(inv.y, 0, 1e-12);
    EXPECT_NEAR(inv.xx, 1, 1e-12);
    EXPECT_NEAR(inv.xy, 0, 1e-12);
    EXPECT_NEAR(inv.yx, 0, 1e-12);
    EXPECT_NEAR(inv.yy, 1, 1e-12);
    // T becomes T(D(p)).
    const affine T(10, 20, 0.9, 0.1, -0.2, 1.1);
    affine t = T;
    p.amend(t);
    const affine expect = T * D;
    EXPECT_NEAR(t.x, expect.x, 1e-12);
    EXPECT_NEAR(t.y, expect.y, 1e-12);
    EXPECT_DOUBLE_EQ(t.xx, expect.xx);
    EXPECT_DOUBLE_EQ(t.yy, expect.yy);
}

// --- normal-flow and point-flow steps --------------------------------------------------------

TEST(FlowSolvers, ZeroResidualsGiveTheIdentity)
{
    const Synthetic s = random_samples(400, 11);
    for (segm::TransformClass m : kModels)
        for (int family = 0; family < 2; ++family) {
            QuietLog log;
            auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
            s.load(*solver);
            EXPECT_EQ(solver->accumulate(s.samples, s.exact(), nullptr), 0.0);
            ASSERT_TRUE(solver->solve(nullptr)) << solver->name();
            const affine d = amendment_of(*solver);
            EXPECT_NEAR(d.x, 0, 1e-3) << solver->name();
            EXPECT_NEAR(d.y, 0, 1e-3) << solver->name();
            EXPECT_NEAR(d.xx, 1, 1e-5) << solver->name();
            EXPECT_NEAR(d.xy, 0, 1e-5) << solver->name();
            EXPECT_NEAR(d.yx, 0, 1e-5) << solver->name();
            EXPECT_NEAR(d.yy, 1, 1e-5) << solver->name();
        }
}

TEST(FlowSolvers, NormalFlowStepRecoversAShiftOfARamp)
{
    // On linear ramps the linearisation is exact: every normal-flow model
    // finds the shift in one step.
    const Synthetic s = ramp_samples();
    const flow_targets t = shifted_ramp(s, 0.6, -0.35);
    for (segm::TransformClass m : kModels) {
        QuietLog log;
        auto solver = segm::make_normal_solver(m);
        s.load(*solver);
        solver->accumulate(s.samples, t, nullptr);
        ASSERT_TRUE(solver->solve(nullptr));
        const affine d = amendment_of(*solver);
        EXPECT_NEAR(d.x, 0.6, 2e-3) << solver->name();
        EXPECT_NEAR(d.y, -0.35, 2e-3) << solver->name();
        EXPECT_NEAR(d.xx, 1, 2e-5) << solver->name();
        EXPECT_NEAR(d.yy, 1, 2e-5) << solver->name();
        EXPECT_NEAR(d.xy, 0, 2e-5) << solver->name();
        EXPECT_NEAR(d.yx, 0, 2e-5) << solver->name();
    }
}

TEST(FlowSolvers, StepsKeepTheirModelsShape)
{
    const Synthetic s = random_samples(300, 5);
    flow_targets t = s.exact();
    std::mt19937 gen(6);
    std::normal_distribution<float> noise(0, 4);
    for (auto& v : t)
        for (int c = 0; c < 3; ++c)
            v.c[c] += noise(gen);
    for (int family = 0; family < 2; ++family)
        for (segm::TransformClass m : {segm::Translation, segm::Rigid, segm::RigidScale}) {
            QuietLog log;
            auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
            s.load(*solver);
            solver->set_portion(1e6f);
            solver->accumulate(s.samples, t, nullptr);
            ASSERT_TRUE(solver->solve(nullptr));
            const affine d = amendment_of(*solver);
            if (m == segm::Translation) {
                EXPECT_EQ(d.xx, 1.0);
                EXPECT_EQ(d.xy, 0.0);
                EXPECT_EQ(d.yx, 0.0);
                EXPECT_EQ(d.yy, 1.0);
            } else {
                EXPECT_EQ(d.xx, d.yy);
                EXPECT_EQ(d.xy, -d.yx);
                EXPECT_NE(d.yx, 0.0);
            }
            if (m == segm::Rigid) {
                EXPECT_NEAR(d.xx * d.xx + d.yx * d.yx, 1.0, 2.5e-7) << solver->name();
            }
        }
}

TEST(FlowSolvers, NormalFlowOutliersCountAsExactMatches)
{
    // An outlier's residuals are taken as 0: it still shapes the equations
    // and pulls the step towards the identity.
    const Synthetic s = random_samples(200, 8);
    flow_targets noisy = s.exact();
    for (std::size_t i = 0; i < noisy.size(); ++i)
        noisy[i].c[0] += float(i % 7) * 0.1f;
    flow_targets with_outlier = noisy, with_match = noisy;
    with_outlier[17].c[1] += 1000;
    std::copy(s.samples[17].value, s.samples[17].value + 4, with_match[17].c);
    for (segm::TransformClass m : kModels) {
        QuietLog log;
        auto a = segm::make_normal_solver(m), b = segm::make_normal_solver(m);
        s.load(*a);
        s.load(*b);
        a->accumulate(s.samples, with_outlier, nullptr);
        b->accumulate(s.samples, with_match, nullptr);
        ASSERT_TRUE(a->solve(nullptr) && b->solve(nullptr));
        EXPECT_EQ(amendment_of(*a), amendment_of(*b)) << a->name();
    }
}

TEST(FlowSolvers, PointFlowOutliersTakeNoPart)
{
    const Synthetic s = random_samples(200, 9);
    Synthetic without = s;
    without.samples.erase(without.samples.begin() + 17);
    without.gx.erase(without.gx.begin() + 17);
    without.gy.erase(without.gy.begin() + 17);
    flow_targets t = s.exact();
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i].c[2] += float(i % 5) * 0.2f;
    t[17].c[1] += 1000;
    flow_targets t_without = t;
    t_without.erase(t_without.begin() + 17);
    for (segm::TransformClass m : kModels) {
        QuietLog log;
        auto a = segm::make_point_solver(m), b = segm::make_point_solver(m);
        s.load(*a);
        without.load(*b);
        a->accumulate(s.samples, t, nullptr);
        b->accumulate(without.samples, t_without, nullptr);
        ASSERT_TRUE(a->solve(nullptr) && b->solve(nullptr));
        const affine da = amendment_of(*a), db = amendment_of(*b);
        EXPECT_NEAR(da.x, db.x, 1e-6) << a->name();
        EXPECT_NEAR(da.y, db.y, 1e-6) << a->name();
        EXPECT_NEAR(da.xx, db.xx, 1e-7) << a->name();
        EXPECT_NEAR(da.yx, db.yx, 1e-7) << a->name();
    }
}

TEST(FlowSolvers, FailedSolveLeavesTheIdentity)
{
    // No usable gradient: every entry is empty, every system singular.
    Synthetic s;
    for (int i = 0; i < 20; ++i)
        s.add(20 + i, 20 + i % 3, {1, 2, 3, 4}, {0, 0, 0, 0}, {0, 0, 0, 0});
    for (segm::TransformClass m : kModels)
        for (int family = 0; family < 2; ++family) {
            QuietLog log;
            auto solver = family ? segm::make_point_solver(m) : segm::make_normal_solver(m);
            s.load(*solver);
            solver->accumulate(s.samples, s.exact(), nullptr);
            EXPECT_FALSE(solver->solve(nullptr)) << solver->name();
            EXPECT_EQ(amendment_of(*solver), affine::identity());
            EXPECT_NE(log.text.str().find("found no amendment"), std::string::npos);
        }
}

// --- linear algebra --------------------------------------------------------------------------

TEST(FlowAlgebra, Sym4InverseAndDeterminant)
{
    const double diag[10] = {1, 0, 0, 0, 2, 0, 0, 3, 0, 4};
    EXPECT_EQ(segm::sym4_determinant(diag), 24.0);
    // A symmetric positive definite matrix B Bᵀ + I.
    std::mt19937 gen(2);
    std::uniform_real_distribution<double> u(-2, 2);
    double B[4][4], M[4][4];
    for (auto& r : B)
        for (double& v : r)
            v = u(gen);
    double s[10];
    const int idx[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            M[i][j] = i == j ? 1.0 : 0.0;
            for (int k = 0; k < 4; ++k)
                M[i][j] += B[i][k] * B[j][k];
            s[idx[i][j]] = M[i][j];
        }
    const double det = segm::sym4_determinant(s);
    ASSERT_GT(det, 0);
    double inv[10];
    segm::sym4_inverse(s, det, inv);
    for (int j = 0; j < 4; ++j) {
        double col[4], e[4];
        for (int i = 0; i < 4; ++i)
            col[i] = M[i][j];
        segm::sym4_multiply(inv, col, e);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(e[i], i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(FlowAlgebra, UnitCircleMinimumOfAnIsotropicForm)
{
    // S a multiple of the identity: the minimiser of vᵀ S v + 2 b·v on the
    // circle points against b; with b = 0 too it is still defined.
    double v[2];
    const double b[2] = {3, -4};
    const double angle = segm::min_on_unit_circle(2, 0, 2, b, v);
    EXPECT_NEAR(v[0], -0.6, 1e-15);
    EXPECT_NEAR(v[1], 0.8, 1e-15);
    EXPECT_NEAR(angle, std::atan2(0.8, -0.6), 1e-15);
    const double zero[2] = {0, 0};
    const double a0 = segm::min_on_unit_circle(2, 0, 2, zero, v);
    EXPECT_TRUE(std::isfinite(a0));
    EXPECT_NEAR(std::hypot(v[0], v[1]), 1.0, 1e-15);
}

} // namespace
