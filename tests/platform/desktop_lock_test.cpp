#include "platform/desktop_lock.h"

#include "mswin/exception.h"
#include "tests/pipe/pipe_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using pipe_test::failure_of;

namespace {

class DesktopLock : public pipe_test::RuntimeFolder {};

bool starts_with_host(const std::string& title)
{
    return title.rfind("Host Program", 0) == 0;
}


bool appears(const std::string& path)
{
    for (int i = 0; i < 400; ++i) {
        if (std::filesystem::exists(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

TEST_F(DesktopLock, AnAnnouncedProgramIsFoundByItsTitleAndAskedToRaise)
{
    std::atomic<int> raised{0};
    platform::desktop_announcement host("Host", "Host Program - untitled", [&] {
        ++raised;
        return true;
    });
    platform::desktop_announcement other("Other", "Some Other Window", [] { return true; });
    ASSERT_TRUE(host.held());

    const auto found = platform::find_window(starts_with_host);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Host");
    EXPECT_EQ(found->pid, ::getpid());
    EXPECT_EQ(found->title, "Host Program - untitled");
    platform::activate_window(*found);
    EXPECT_EQ(raised.load(), 1);

    host.set_title("Renamed");
    EXPECT_FALSE(platform::find_window(starts_with_host).has_value());
    EXPECT_EQ(platform::announced_windows().size(), 2u);
}

TEST_F(DesktopLock, AnOwnerThatCannotRaiseOrIsGoneFailsAsSetForegroundWindow)
{
    std::optional<platform::desktop_window> found;
    {
        platform::desktop_announcement host("Host", "Host Program", [] { return false; });
        found = platform::find_window(starts_with_host);
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(pipe_test::names_call(failure_of([&] { platform::activate_window(*found); }),
                                          "SetForegroundWindow"));
    }
    EXPECT_TRUE(pipe_test::names_call(failure_of([&] { platform::activate_window(*found); }),
                                      "SetForegroundWindow"));
}

TEST_F(DesktopLock, OnlyAHeldLockCountsAndANameHasOneOwner)
{
    {
        platform::desktop_announcement first("Host", "Host Program", [] { return true; });
        platform::desktop_announcement second("Host", "Host Program (second)", [] { return true; });
        EXPECT_TRUE(first.held());
        EXPECT_FALSE(second.held());
        ASSERT_EQ(platform::announced_windows().size(), 1u);
        EXPECT_EQ(platform::announced_windows()[0].title, "Host Program");
    }
    // What a program that died leaves: the file, but no lock on it.
    std::ofstream(platform::runtime_path("Dead.lock")) << "12345\nHost Program";
    EXPECT_TRUE(platform::announced_windows().empty());
    platform::desktop_announcement again("Host", "Host Program again", [] { return true; });
    EXPECT_TRUE(again.held());
    ASSERT_TRUE(platform::find_window(starts_with_host).has_value());
    EXPECT_EQ(platform::find_window(starts_with_host)->title, "Host Program again");
}

TEST_F(DesktopLock, AProgramStartsFromItsArgumentsWithoutAShell)
{
    // A shell would split this at the semicolon and run the second command.
    const std::string odd = base_ + "/one; touch two";
    platform::start_program({"touch", odd}, "CreateProcess(AE)");
    EXPECT_TRUE(appears(odd));
    EXPECT_FALSE(std::filesystem::exists(base_ + "/one"));

    const std::string text =
        failure_of([&] { platform::start_program({base_ + "/no-such-program"}, "CreateProcess(AE)"); });
    EXPECT_TRUE(pipe_test::names_call(text, "CreateProcess(AE)")) << text;
    EXPECT_NE(text.find(std::strerror(ENOENT)), std::string::npos) << text;
    EXPECT_TRUE(pipe_test::names_call(failure_of([] { platform::start_program({}, "CreateProcess(AE)"); }),
                                      "CreateProcess(AE)"));
}
