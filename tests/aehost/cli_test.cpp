// The aehost program: each argument a step, what the plug-in did printed.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output; // stdout and stderr
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sv-aehost-cli-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        // Nothing of the user's own: no program to find, no registry.
        for (const char* var : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME"}) {
            fs::create_directories(base_ / var);
            fs::permissions(base_ / var, fs::perms::owner_all);
            ::setenv(var, (base_ / var).c_str(), 1);
        }
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    Outcome run(const std::string& arguments) const
    {
        Outcome r;
        const std::string command = std::string("'" AEHOST_PATH "' ") + arguments + " 2>&1";
        std::FILE* out = ::popen(command.c_str(), "r");
        if (!out)
            return r;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, out))
            r.output += buffer;
        const int status = ::pclose(out);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    std::string file(const std::string& name)
    {
        std::ofstream(base_ / name) << "x";
        return (base_ / name).string();
    }

    fs::path base_;
};

const std::string plugin = "'" SORVANEAE_PATH "'";

} // namespace

TEST_F(Cli, WrongUseEndsWithItsCodeAndSaysWhy)
{
    struct Case {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"", 2, "usage: aehost PLUGIN [step...]\n"},
        {"'" + (base_ / "none.so").string() + "'", 1, "aehost: cannot load " + (base_ / "none.so").string()},
        {plugin + " dance", 2, "unknown step dance\n"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.arguments << ":\n" << r.output;
    }
}

TEST_F(Cli, StepsDriveThePluginAndPrintTheMenuAndTheReports)
{
    const std::string first = file("take_01.png");
    file("take_02.png");
    file("take_03.png");
    // A sequence and no program: uploads are off, launching is not possible.
    Outcome r = run(plugin + " footage=" + first + " menu");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "entry: 0\n"
                        "[ ] Launch Sorvane\n"
                        "[ ] Upload as Underlay to Sorvane\n"
                        "[ ] Upload as Overlay to Sorvane\n"
                        "[ ] Load Transformations from Sorvane\n"
                        "[ ] Read Transformations from Sorvane File...\n"
                        "[ ] Import Project from Sorvane\n");

    // With its layer active the file command is on; asking the program that
    // is not there is reported, and an unreadable project is not imported.
    r = run(plugin + " footage=" + first + " layer menu command=3 import=" + (base_ / "missing.svp").string() +
            " idle=2");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[x] Read Transformations from Sorvane File...\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("handled: 1\nreport: Exception: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("imported: no\nreport: Exception: "), std::string::npos) << r.output;
}
