// Whole tracked sequences through the fast paths of the estimation (integer
// profile sums, the written-out optic-flow pass) and through the general
// ones, on 1, 2 and all threads: the transformations, the log and the
// discrepancy table are the same bytes.

#include "tracking_fixture.h"

#include "segm/flow_affine_pass.h"
#include "segm/profile_exact.h"
#include "segm/profiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

using track_test::World;

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TrackedRun {
    SVSegmentData data;
    std::string log, table;
};

TrackedRun TrackOnce(unsigned threads, bool general, segm::MotionEstimation method)
{
    char tmpl[] = "/tmp/sv_fast_paths_XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    ::setenv("SV_DEBUG_DIR", dir.c_str(), 1);
    segm::use_exact_profiles(!general);
    segm::use_base_profile_kernels(general);
    segm::use_general_flow_pass(general);
    TrackedRun r;
    {
        World w(threads);
        // Frames of 72 x 60 with the mask near the left edge: the first
        // steps' wide windows cross the frame edge.
        w.MakeFrames(9, 4, synth::AffineMotion(), 72, 60);
        segm::TrackingParams p = segm::ParamDefaults();
        p.MotionEstimation = method;
        p.MaskGenerationPitch = 3;
        SVSegment* s = w.AddSegment(4, 0, 9, p, 6, 10, 50, 50);
        w.Run(s);
        r.data = s->CopyData();
    }
    segm::use_exact_profiles(true);
    segm::use_base_profile_kernels(false);
    segm::use_general_flow_pass(false);
    ::unsetenv("SV_DEBUG_DIR");
    r.log = ReadFile(dir / "Sorvane.log");
    r.table = ReadFile(dir / "Discrepancy.txt");
    fs::remove_all(dir);
    return r;
}

TEST(TrackingFastPaths, SameSequenceLogAndTableAsTheGeneralPaths)
{
    for (segm::MotionEstimation method : {segm::Normal, segm::Intensive}) {
        const TrackedRun want = TrackOnce(1, true, method);
        ASSERT_FALSE(want.log.empty());
        ASSERT_FALSE(want.table.empty());
        for (unsigned threads : {1u, 2u, 0u}) {
            const TrackedRun got = TrackOnce(threads, false, method);
            EXPECT_TRUE(got.data == want.data) << method << ", " << threads << " threads";
            EXPECT_EQ(got.log, want.log) << method << ", " << threads << " threads";
            EXPECT_EQ(got.table, want.table) << method << ", " << threads << " threads";
        }
    }
}

} // namespace
