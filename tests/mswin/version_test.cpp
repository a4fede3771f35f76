#include "mswin/version.h"

#include <gtest/gtest.h>

namespace {

TEST(Version, KernelReleaseAndAnswers)
{
    struct row {
        const char* release;
        unsigned major, minor;
        bool newer;
    };
    const row rows[] = {
        {"6.1.0-13-amd64", 6, 1, true}, {"3.2", 3, 2, true},     {"3.1.9", 3, 1, false},
        {"2.6.32", 2, 6, false},        {"4", 4, 0, true},       {"", 0, 0, false},
        {"x.y", 0, 0, false},           {"10.0-rc1", 10, 0, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.release);
        mswin::kernel_version v = mswin::parse_kernel_release(r.release);
        EXPECT_EQ(v.major, r.major);
        EXPECT_EQ(v.minor, r.minor);
        EXPECT_EQ(mswin::winver_newer(true, v), r.newer);
        EXPECT_FALSE(mswin::winver_newer(false, v));
    }
}

TEST(Version, RunningSystemIsAskedOnce)
{
    EXPECT_TRUE(mswin::winver_query());
    EXPECT_TRUE(mswin::winver_nt5_or_later());
    EXPECT_TRUE(mswin::winver_query());
    EXPECT_EQ(mswin::winver_system_queries(), 1u);
}

} // namespace
