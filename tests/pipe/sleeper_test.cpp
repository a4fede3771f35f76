#include "pipe/sleeper.h"

#include "mswin/exception.h"
#include "tests/pipe/pipe_test_support.h"
#include "tests/pipe/test_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

using SV::Message;
using SV::MessageType;
using pipe_test::TestListener;

namespace {

const std::string declaration = "<?xml version=\"1.0\" ?>\n";

// Answers Project with a PossibleActions message, Transformations with the
// empty message, Overlay by throwing, and serves nothing else.
bool sample_handler(Message& m)
{
    switch (m.type()) {
    case MessageType::Project: {
        m.message_create(MessageType::PossibleActions);
        SV::PossibleActions a;
        a.overlay = true;
        XmlArchive ar(m.document_root(), false);
        SV::possible_actions_xml(ar, a);
        return true;
    }
    case MessageType::Transformations:
        m.message_clear();
        return true;
    case MessageType::Overlay:
        throw std::runtime_error("handler broke");
    default:
        return false;
    }
}

std::string ask(const std::string& text)
{
    std::string reply;
    pipe_client("SVTest").request(text, reply);
    return reply;
}

std::string error_reply(const std::string& what)
{
    return declaration + "<Message type=\"Error\" what=\"" + what + "\"/>\n";
}

class Listener : public pipe_test::RuntimeFolder {};

} // namespace

TEST_F(Listener, EveryRequestGetsAnAnswerAndNoneStopsTheListener)
{
    TestListener listener("SVTest", sample_handler);
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {"<Message type=\"Underlay\"/>", error_reply("unknown message")},
        {"<Message type=\"Error\" what=\"x\"/>", error_reply("unknown message")},
        {"<Message type=\"Overlay\"/>", error_reply("exception occured")},
        {"<Message/>", error_reply("attribute not found")},
        {"<Message type=\"project\"/>", error_reply("attribute parse error")},
        {"<Message type=", error_reply("stream parse error")},
        {"<Message type=\"Project\"/>", declaration + "<Message Overlay=\"1\" type=\"PossibleActions\"/>\n"},
        {"<Message type=\"Transformations\"/>", ""},
    };
    for (int round = 0; round < 2; ++round) // a burst of bad requests changes nothing
        for (const Case& c : cases)
            EXPECT_EQ(ask(c.request), c.reply) << c.request;

    const auto reports = listener.reports();
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "handler broke"), 2);
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "attribute not found"), 2);
}

TEST_F(Listener, AZeroLengthReplyLeavesTheEmptyMessage)
{
    TestListener listener("SVTest", sample_handler);
    Message m(MessageType::Transformations);
    SV::message_request(pipe_client("SVTest"), m);
    EXPECT_EQ(m.type(), MessageType::Empty);
    EXPECT_TRUE(m.document_root().is_null());
}

TEST_F(Listener, TheEmptyRequestIsAnsweredAndTheListenerGoesOn)
{
    TestListener listener("SVTest", sample_handler);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ask(std::string()), error_reply("unknown message"));
    EXPECT_FALSE(listener.thread_finished());
    EXPECT_EQ(ask("<Message type=\"Underlay\"/>"), error_reply("unknown message"));
    EXPECT_TRUE(listener.reports().empty());
}

TEST_F(Listener, ASilentOrHalfSentClientHoldsUpNobody)
{
    // The listener would wait ten seconds for either; the client below gives
    // up after two.
    TestListener listener("SVTest", sample_handler);
    platform::unique_fd silent = pipe_open("SVTest");
    platform::unique_fd half = pipe_open("SVTest");
    ASSERT_EQ(platform::write_all(half.get(), "\x30\x00\x00\x00<Mess", 9, std::chrono::seconds(1)),
              platform::io_status::done);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the listener take them
    for (int round = 0; round < 3; ++round) {
        std::string reply;
        pipe_client("SVTest", std::chrono::seconds(2)).request("<Message type=\"Underlay\"/>", reply);
        EXPECT_EQ(reply, error_reply("unknown message"));
    }
}

TEST_F(Listener, StopEndsAtOnceEvenWithAStalledClient)
{
    auto listener = std::make_unique<TestListener>("SVTest", sample_handler);
    platform::unique_fd stalled = pipe_open("SVTest");
    ASSERT_EQ(platform::write_all(stalled.get(), "\x05\x00", 2, std::chrono::seconds(1)),
              platform::io_status::done);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the listener take it
    const auto start = std::chrono::steady_clock::now();
    listener->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(listener->thread_wait());
    EXPECT_TRUE(listener->reports().empty());
    // The pipe is gone with the listener: a client fails at once.
    EXPECT_FALSE(pipe_client("SVTest").wait_pipe());
    listener.reset();
}

TEST_F(Listener, AClientThatBreaksTheFramingIsReportedAndTheNextServed)
{
    TestListener listener("SVTest", sample_handler);
    {
        platform::unique_fd broken = pipe_open("SVTest");
        ASSERT_EQ(platform::write_all(broken.get(), "\xff\xff\xff\xff", 4, std::chrono::seconds(1)),
                  platform::io_status::done);
    }
    EXPECT_EQ(ask("<Message type=\"Underlay\"/>"), error_reply("unknown message"));
    const auto reports = listener.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(pipe_test::names_call(reports[0], "ReadFile (pipe, msg_size)")) << reports[0];
}

TEST_F(Listener, PossibleActionsOfTheOtherSide)
{
    SV::PossibleActions actions;
    actions.underlay = actions.project = true;
    SV::query_possible_actions(actions, "SVTest");
    EXPECT_FALSE(actions.underlay || actions.overlay || actions.still_overlay || actions.transformations
                 || actions.project)
        << "nobody serves the pipe: all false";

    {
        TestListener refusing("SVTest", [](Message& m) {
            SV::make_error_message(m, "no project is open");
            return true;
        });
        try {
            SV::query_possible_actions(actions, "SVTest");
            ADD_FAILURE() << "no BadMessage";
        } catch (const SV::BadMessage& e) {
            EXPECT_STREQ(e.what(), "no project is open");
        }
    }
    TestListener answering("SVTest", [](Message& m) { // answers every request as Project would be
        m.message_create(MessageType::PossibleActions);
        XmlArchive ar(m.document_root(), false);
        SV::PossibleActions a;
        a.still_overlay = a.transformations = true;
        SV::possible_actions_xml(ar, a);
        return true;
    });
    SV::query_possible_actions(actions, "SVTest");
    EXPECT_FALSE(actions.underlay);
    EXPECT_TRUE(actions.still_overlay);
    EXPECT_TRUE(actions.transformations);
}

// Asked while a menu is updated: the query never holds the caller for longer
// than the platform's short wait, whether the other side is busy with another
// client or slow to answer.
TEST_F(Listener, PossibleActionsNeverWaitLong)
{
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::chrono::milliseconds answer_delay{0};
    TestListener listener("SVTest", [&](Message& m) {
        if (m.type() == MessageType::Project) { // holds the listener until released
            std::unique_lock<std::mutex> guard(lock);
            changed.wait_for(guard, std::chrono::seconds(5), [&] { return release; });
            m.message_clear();
            return true;
        }
        std::chrono::milliseconds delay;
        {
            std::lock_guard<std::mutex> guard(lock);
            delay = answer_delay;
        }
        std::this_thread::sleep_for(delay);
        m.message_create(MessageType::PossibleActions);
        XmlArchive ar(m.document_root(), false);
        SV::PossibleActions a;
        a.underlay = true;
        SV::possible_actions_xml(ar, a);
        return true;
    });
    SV::PossibleActions actions;
    SV::query_possible_actions(actions, "SVTest");
    EXPECT_TRUE(actions.underlay);

    // Busy with another client: cleared flags after the short wait.
    std::thread other([] { ask("<Message type=\"Project\"/>"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the listener takes it
    auto start = std::chrono::steady_clock::now();
    SV::query_possible_actions(actions, "SVTest");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_FALSE(actions.underlay);
    {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        answer_delay = std::chrono::milliseconds(1000);
    }
    changed.notify_all();
    other.join();

    // An answer that takes too long fails the query instead of holding it.
    start = std::chrono::steady_clock::now();
    try {
        SV::query_possible_actions(actions, "SVTest");
        ADD_FAILURE() << "answered";
    } catch (const Win32Error& e) {
        EXPECT_TRUE(pipe_test::names_call(e.what(), "ReadFile (pipe, msg_size)")) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}
