#include "pipe/pipe.h"

#include "mswin/exception.h"
#include "tests/pipe/pipe_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

using pipe_test::Child;
using pipe_test::names_call;

using pipe_test::failure_of;

namespace {

class PipeChannel : public pipe_test::RuntimeFolder {};


// Sends raw bytes to the pipe, as a broken peer would, then closes.
std::string send_raw(const std::string& name, const std::string& bytes)
{
    platform::unique_fd fd = pipe_open(name);
    const auto status = platform::write_all(fd.get(), bytes.data(), bytes.size(), std::chrono::seconds(2));
    return status == platform::io_status::done ? "sent" : "not sent";
}

} // namespace

TEST_F(PipeChannel, TwoProcessesExchangeALargeAndAnEmptyMessage)
{
    pipe_server server("\\\\.\\pipe\\SVTest");
    const std::string big(5000, 'x');
    Child client([&](auto&) {
        pipe_client c("\\\\.\\pipe\\SVTest");
        std::string reply, empty_reply = "untouched";
        c.request(big, reply);
        c.request("", empty_reply);
        return std::to_string(reply.size()) + ":" + reply.substr(0, 3) + "|" + empty_reply + "|";
    });

    std::string request;
    server.receive(request);
    EXPECT_EQ(request, big);
    server.reply("ok " + std::string(4997, 'y'));
    server.receive(request);
    EXPECT_EQ(request, "");
    server.reply("");
    EXPECT_EQ(client.result(), "5000:ok ||");
}

TEST_F(PipeChannel, BrokenFramingGivesTheStepsLabelAndTheServerServesOn)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* label;
        int code;
    };
    const Case cases[] = {
        {"two bytes of the size", std::string("\x05\x00", 2), "ReadFile (pipe, msg_size)", EPIPE},
        {"size 10, 4 bytes", std::string("\x0a\x00\x00\x00" "abcd", 8), "ReadFile (pipe, msg_content)", EPIPE},
        {"size 0xFFFFFFFF", std::string("\xff\xff\xff\xff", 4), "ReadFile (pipe, msg_size)", EMSGSIZE},
        {"size one over the limit", std::string("\x01\x00\x00\x04", 4), "ReadFile (pipe, msg_size)", EMSGSIZE},
    };
    pipe_server server("SVTest");
    server.set_timeout(std::chrono::seconds(2));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child broken([&](auto& ready) {
            const std::string sent = send_raw("SVTest", c.bytes);
            ready();
            return sent;
        });
        broken.wait_ready(); // queued before the good client
        Child good([&](auto&) {
            std::string reply;
            pipe_client("SVTest").request("next", reply);
            return reply;
        });
        std::string request;
        const std::string text = failure_of([&] { server.receive(request); });
        EXPECT_TRUE(names_call(text, c.label)) << text;
        EXPECT_NE(text.find(std::strerror(c.code)), std::string::npos) << text;
        EXPECT_EQ(broken.result(), "sent");

        server.receive(request);
        EXPECT_EQ(request, "next");
        server.reply("served");
        EXPECT_EQ(good.result(), "served");
    }
}

TEST_F(PipeChannel, AProbeIsSkippedAndNoServerMeansWaitNamedPipe)
{
    pipe_client client("SVTest");
    EXPECT_FALSE(client.wait_pipe());
    std::string reply;
    EXPECT_TRUE(names_call(failure_of([&] { client.request("x", reply); }), "WaitNamedPipe"));

    pipe_server server("SVTest");
    Child child([&](auto&) {
        const bool there = client.wait_pipe();
        std::string r;
        client.request("after probe", r);
        return std::string(there ? "there " : "absent ") + r;
    });
    std::string request;
    server.receive(request);
    EXPECT_EQ(request, "after probe");
    server.reply("hi");
    EXPECT_EQ(child.result(), "there hi");
}

TEST_F(PipeChannel, OneServerPerNameAndAStaleSocketIsReplaced)
{
    {
        pipe_server first("SVTest");
        EXPECT_TRUE(names_call(failure_of([] { pipe_server second("SVTest"); }), "CreateNamedPipe"));
        // The live server keeps its socket: the failed one removed nothing.
        EXPECT_TRUE(pipe_client("SVTest").wait_pipe());
    }
    // A socket file left by a server that died: bound, then abandoned.
    const std::string path = platform::runtime_path("SVTest");
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    EXPECT_FALSE(pipe_client("SVTest").wait_pipe());
    pipe_server again("SVTest");
    EXPECT_TRUE(pipe_client("SVTest").wait_pipe());
}

TEST_F(PipeChannel, TheFolderIsClosedToOthersAndALinkIsRefused)
{
    const std::string folder = base_ + "/sorvane";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    {
        pipe_server server("SVTest");
        struct stat st;
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A link in place of the folder, even to a folder of ours, is not used.
    const std::string elsewhere = base_ + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    std::filesystem::remove_all(folder);
    ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
    EXPECT_TRUE(names_call(failure_of([] { pipe_server server("SVTest"); }), "CreateNamedPipe"));
    EXPECT_FALSE(pipe_client("SVTest").wait_pipe());
    // Names that are not plain file names are refused.
    std::filesystem::remove(folder);
    EXPECT_TRUE(names_call(failure_of([] { pipe_server server("../SVTest"); }), "CreateNamedPipe"));
    EXPECT_TRUE(names_call(failure_of([] { pipe_server server(""); }), "CreateNamedPipe"));
}

TEST_F(PipeChannel, WakeReleasesAWaitingReceive)
{
    pipe_server server("SVTest");
    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.wake();
    });
    std::string request = "untouched";
    server.receive(request);
    waker.join();
    EXPECT_EQ(request, "");
}

TEST_F(PipeChannel, InterruptEndsAReceiveHeldByAStalledClientAtOnce)
{
    pipe_server server("SVTest");
    // Sends half a size and then nothing, keeping its end open.
    platform::unique_fd stalled = pipe_open("SVTest");
    ASSERT_EQ(platform::write_all(stalled.get(), "\x05\x00", 2, std::chrono::seconds(1)),
              platform::io_status::done);
    std::string request = "untouched";
    std::thread listener([&] { server.receive(request); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    server.interrupt();
    listener.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(request, "");
    request = "untouched";
    server.receive(request); // stays interrupted
    EXPECT_EQ(request, "");
}

TEST_F(PipeChannel, AStalledClientTimesOutAndTheNextIsServed)
{
    pipe_server server("SVTest");
    server.set_timeout(std::chrono::milliseconds(200));
    platform::unique_fd stalled = pipe_open("SVTest");
    ASSERT_EQ(platform::write_all(stalled.get(), "\x05\x00\x00\x00" "ab", 6, std::chrono::seconds(1)),
              platform::io_status::done);
    std::string request;
    const std::string text = failure_of([&] { server.receive(request); });
    EXPECT_TRUE(names_call(text, "ReadFile (pipe, msg_content)")) << text;
    EXPECT_NE(text.find(std::strerror(ETIMEDOUT)), std::string::npos) << text;

    // The stalled client learns that its conversation is over.
    std::string reply;
    EXPECT_TRUE(names_call(failure_of([&] { pipe_read_message(stalled.get(), reply); }),
                           "ReadFile (pipe, msg_size)"));
    Child good([&](auto&) {
        std::string r;
        pipe_client("SVTest").request("next", r);
        return r;
    });
    server.receive(request);
    EXPECT_EQ(request, "next");
    server.reply("ok");
    EXPECT_EQ(good.result(), "ok");
}

TEST_F(PipeChannel, AReplyToAClientThatLeftFailsWithoutASignal)
{
    pipe_server server("SVTest");
    {
        platform::unique_fd leaving = pipe_open("SVTest");
        pipe_write_message(leaving.get(), "ask");
    }
    std::string request;
    server.receive(request);
    EXPECT_EQ(request, "ask");
    const std::string text = failure_of([&] { server.reply("answer"); });
    EXPECT_TRUE(names_call(text, "WriteFile (pipe, msg_size)")) << text;
    EXPECT_NE(text.find(std::strerror(EPIPE)), std::string::npos) << text;
    EXPECT_TRUE(names_call(failure_of([&] { server.reply("again"); }), "WriteFile (pipe, msg_size)"));
}

TEST_F(PipeChannel, AClientOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    pipe_server server("SVTest");
    server.set_timeout(std::chrono::seconds(2));

    // Wholly another user: the closed folder keeps it out.
    Child outsider([&](auto&) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            return std::string("cannot drop");
        std::string r;
        pipe_client("SVTest").request("secret", r);
        return r;
    });
    EXPECT_TRUE(names_call(outsider.result(), "WaitNamedPipe"));

    // Another user who can still reach the socket (file access as root, the
    // process itself as another user): refused by the server unread.
    Child stranger([&](auto& ready) {
        // setfsuid answers the previous value; asking with an invalid one reads it.
        if (::setresuid(65534, 65534, 0) != 0)
            return std::string("cannot drop");
        ::setfsuid(0);
        if (::setfsuid(static_cast<uid_t>(-1)) != 0 || ::geteuid() != 65534)
            return std::string("cannot drop");
        platform::unique_fd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, platform::runtime_path("SVTest").c_str());
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return std::string("cannot connect");
        pipe_write_message(fd.get(), "secret");
        ready();
        std::string r;
        pipe_read_message(fd.get(), r);
        return r;
    });
    stranger.wait_ready();
    Child friend_([&](auto&) {
        std::string r;
        pipe_client("SVTest").request("friend", r);
        return r;
    });
    std::string request;
    server.receive(request);
    EXPECT_EQ(request, "friend");
    server.reply("welcome");
    EXPECT_EQ(friend_.result(), "welcome");
    EXPECT_TRUE(names_call(stranger.result(), "ReadFile (pipe, msg_size)"));
}

TEST_F(PipeChannel, ClientsThatNeverBeginAreDroppedAfterTheFirstByteTimeOut)
{
    pipe_server server("SVTest");
    server.set_first_byte_timeout(std::chrono::milliseconds(100));
    // More silent clients than are read side by side, and one with a request
    // after them.
    Child good([&](auto&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::string r;
        pipe_client("SVTest").request("next", r);
        return r;
    });
    std::vector<platform::unique_fd> silent;
    std::thread connector([&] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (silent.size() < pipe_server::max_pending + 4 && std::chrono::steady_clock::now() < give_up) {
            try {
                silent.push_back(pipe_open("SVTest"));
            } catch (const Win32Error&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the queue is full
            }
        }
    });
    std::string request;
    int dropped = 0;
    for (;;) {
        const std::string text = failure_of([&] { server.receive(request); });
        if (text == "no failure")
            break;
        EXPECT_TRUE(names_call(text, "ReadFile (pipe, msg_size)")) << text;
        EXPECT_NE(text.find(std::strerror(ETIMEDOUT)), std::string::npos) << text;
        ++dropped;
    }
    EXPECT_EQ(request, "next");
    server.reply("served");
    EXPECT_EQ(good.result(), "served");
    connector.join();
    EXPECT_GE(dropped, 1);
}

TEST_F(PipeChannel, AClientOfABusyServerFailsAfterTheShortWait)
{
    pipe_server server("SVTest");
    Child first([&](auto&) {
        std::string reply;
        pipe_client("SVTest").request("first", reply);
        return reply;
    });
    std::string request;
    server.receive(request);
    ASSERT_EQ(request, "first");

    // While that conversation lasts the pipe is busy: another client gives
    // up after the short wait instead of queueing for its time-out.
    pipe_client second("SVTest");
    EXPECT_FALSE(second.wait_pipe());
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string reply;
        const auto start = std::chrono::steady_clock::now();
        const std::string text = failure_of([&] { second.request("second", reply); });
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(names_call(text, "WaitNamedPipe")) << text;
        EXPECT_GE(waited, platform::connect_wait / 2);
        EXPECT_LT(waited, std::chrono::seconds(1));
        EXPECT_FALSE(second.try_request("second", reply));
    }
    server.reply("done");
    EXPECT_EQ(first.result(), "done");

    // Over, whether the reply went through or failed: the next is served.
    for (const char* text : {"third", "fourth"}) {
        Child next([&](auto&) {
            std::string reply;
            pipe_client("SVTest").request(text, reply);
            return reply;
        });
        server.receive(request);
        EXPECT_EQ(request, text);
        server.reply(std::string("ok ") + text);
        EXPECT_EQ(next.result(), std::string("ok ") + text);
    }
    {
        platform::unique_fd leaving = pipe_open("SVTest");
        pipe_write_message(leaving.get(), "ask");
    }
    server.receive(request);
    EXPECT_TRUE(names_call(failure_of([&] { server.reply("answer"); }), "WriteFile (pipe, msg_size)"));
    EXPECT_TRUE(second.wait_pipe());
}
