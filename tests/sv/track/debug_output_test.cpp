#include "sv/track/debug_output.h"

#include "segm/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/sv_debug_out_XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    void TearDown() override
    {
        ::unsetenv("SV_DEBUG_DIR");
        fs::remove_all(dir_);
    }
    std::string Read(const fs::path& p)
    {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(DebugOutput, FolderComesFromTheEnvironmentWithASeparator)
{
    ::unsetenv("SV_DEBUG_DIR");
    EXPECT_EQ(SV::GetDebugDir(), "");
    ::setenv("SV_DEBUG_DIR", "", 1);
    EXPECT_EQ(SV::GetDebugDir(), "");
    ::setenv("SV_DEBUG_DIR", "/tmp/x", 1);
    EXPECT_EQ(SV::GetDebugDir(), "/tmp/x/");
    ::setenv("SV_DEBUG_DIR", "/tmp/y/", 1);
    EXPECT_EQ(SV::GetDebugDir(), "/tmp/y/");
}

TEST_F(DebugOutput, TableIsWrittenInsideTheFolderAndEachJobStartsANewOne)
{
    ::setenv("SV_DEBUG_DIR", dir_.c_str(), 1);  // no trailing separator
    SV::OpenDiscrepancyTable();
    SV::WriteDiscrepancyRow("/a/f1.bmp", 0.5, false);
    SV::WriteDiscrepancyRow("/a/f2.bmp", 3.0, true);
    SV::CloseDiscrepancyTable();
    const fs::path table = dir_ / "Discrepancy.txt";
    EXPECT_EQ(Read(table), "Frame\tsqr(Discr)\tStrange\n/a/f1.bmp\t0.25\t0\n/a/f2.bmp\t9\t1\n");
    EXPECT_EQ(fs::status(table).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    SV::OpenDiscrepancyTable();
    SV::WriteDiscrepancyRow("/a/f3.bmp", 1.0, false);
    SV::CloseDiscrepancyTable();
    EXPECT_EQ(Read(table), "Frame\tsqr(Discr)\tStrange\n/a/f3.bmp\t1\t0\n");
    // Rows while no table is open are lost.
    SV::WriteDiscrepancyRow("/a/f4.bmp", 1.0, false);
    EXPECT_EQ(Read(table), "Frame\tsqr(Discr)\tStrange\n/a/f3.bmp\t1\t0\n");
}

TEST_F(DebugOutput, NothingIsWrittenWithoutTheFolder)
{
    ::unsetenv("SV_DEBUG_DIR");
    const fs::path old = fs::current_path();
    fs::current_path(dir_);
    SV::OpenDiscrepancyTable();
    SV::WriteDiscrepancyRow("/a/f1.bmp", 0.5, false);
    SV::CloseDiscrepancyTable();
    {
        SV::JobLog log;
        segm::log_stream() << "lost line\n";
    }
    fs::current_path(old);
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(DebugOutput, ALinkOrAFolderInPlaceOfAFileIsNotWrittenThrough)
{
    const fs::path victim = dir_ / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    fs::create_directory(dir_ / "debug");
    fs::create_symlink(victim, dir_ / "debug" / "Discrepancy.txt");
    fs::create_directory(dir_ / "debug" / "Sorvane.log");
    ::setenv("SV_DEBUG_DIR", (dir_ / "debug").c_str(), 1);
    SV::OpenDiscrepancyTable();
    SV::WriteDiscrepancyRow("/a/f1.bmp", 0.5, false);
    SV::CloseDiscrepancyTable();
    {
        SV::JobLog log;
        segm::log_stream() << "line\n";
    }
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_TRUE(fs::is_directory(dir_ / "debug" / "Sorvane.log"));
}

TEST_F(DebugOutput, JobLogTakesTheThreadsTrackingLines)
{
    ::setenv("SV_DEBUG_DIR", dir_.c_str(), 1);
    {
        SV::JobLog log;
        segm::log_stream() << "from a to b\n";
    }
    EXPECT_EQ(Read(dir_ / "Sorvane.log"), "from a to b\n");
}

} // namespace
