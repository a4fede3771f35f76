#include "pipe/app_server.h"

#include "tests/pipe/fake_app.h"
#include "mswin/exception.h"
#include "tests/pipe/pipe_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using SV::Message;
using SV::MessageType;

namespace {

const std::string declaration = "<?xml version=\"1.0\" ?>\n";

class AppServer : public pipe_test::RuntimeFolder {
protected:
    // An upload message of `kind` carrying `frames`.
    static std::string upload(MessageType kind, SV::FrameList frames, unsigned framerate = 30)
    {
        Message m(kind);
        SV::Sequence s;
        s.frames = &frames;
        s.framerate = framerate;
        XmlArchive ar(m.document_root(), false);
        SV::sequence_xml(ar, s);
        return m.message_text();
    }
    static std::string ask(const std::string& text)
    {
        std::string reply;
        pipe_client(pipe_name_app).request(text, reply);
        return reply;
    }
    SV::FrameList frames(int count)
    {
        SV::FrameList list;
        for (int i = 0; i < count; ++i) {
            list.push_back(base_ + "/frame" + std::to_string(i) + ".tga");
            std::ofstream(list.back()) << "x";
        }
        return list;
    }

    pipe_test::FakeApp app;
    SV::PluginLink link{app};
};

std::string error_reply(const std::string& what)
{
    return declaration + "<Message type=\"Error\" what=\"" + what + "\"/>\n";
}

} // namespace

TEST_F(AppServer, UploadsWhileBusyAreRefusedWithTheBusyTexts)
{
    Sleeper sleeper(link);
    const SV::FrameList two = frames(2);
    app.tracking = true;
    EXPECT_EQ(ask(upload(MessageType::Underlay, two)),
              error_reply("Sorvane is busy now, tracking or rendering is ongoing"));
    // No underlay yet: an overlay cannot be taken either.
    EXPECT_EQ(ask(upload(MessageType::Overlay, two)), error_reply("Sorvane is busy now, rendering is ongoing"));
    app.set_has_underlay(true);
    app.window_enabled = false;
    EXPECT_EQ(ask(upload(MessageType::Overlay, two)), error_reply("Sorvane is busy now, rendering is ongoing"));
    EXPECT_EQ(app.pending(), 0u) << "nothing is posted for a refused upload";
}

TEST_F(AppServer, AnAcceptedUploadIsAnsweredBeforeItIsLoaded)
{
    Sleeper sleeper(link);
    const SV::FrameList three = frames(3);
    EXPECT_EQ(ask(upload(MessageType::Underlay, three, 25)), "");
    EXPECT_TRUE(app.underlay.empty()) << "loading waits for the user-interface thread";
    ASSERT_EQ(app.run_posted(1), 1);
    EXPECT_EQ(app.underlay, three);
    EXPECT_EQ(app.framerate, 25u);

    EXPECT_EQ(ask(upload(MessageType::Overlay, {three[0]})), "");
    ASSERT_EQ(app.run_posted(1), 1);
    EXPECT_EQ(app.overlay, SV::FrameList{three[0]});
}

TEST_F(AppServer, PossibleActionsAndUnknownRequests)
{
    Sleeper sleeper(link);
    app.set_has_underlay(true);
    EXPECT_EQ(ask(Message(MessageType::PossibleActions).message_text()),
              declaration + "<Message Overlay=\"1\" Project=\"1\" Underlay=\"1\" type=\"PossibleActions\"/>\n");
    app.has_segments = true;
    app.tracking = true;
    EXPECT_EQ(ask(Message(MessageType::PossibleActions).message_text()),
              declaration + "<Message Overlay=\"1\" Project=\"1\" Transformations=\"1\" type=\"PossibleActions\"/>\n");
    EXPECT_EQ(ask("<Message type=\"Error\" what=\"hello\"/>"), error_reply("unknown message"));
    EXPECT_EQ(ask("<Message type=\"Empty\"/>"), error_reply("unknown message"));
}

TEST_F(AppServer, AnUploadThatCannotBeReadIsAnsweredAndReported)
{
    Sleeper sleeper(link);
    SV::FrameList missing = frames(2);
    const std::string request = upload(MessageType::Underlay, missing);
    std::filesystem::remove(missing[1]);
    EXPECT_EQ(ask(request), error_reply("exception occured"));
    EXPECT_EQ(app.pending(), 0u);
    // Reported after the reply, so that the plug-in is not kept waiting.
    for (int i = 0; i < 400 && app.listener_errors().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(app.listener_errors().size(), 1u);
    EXPECT_EQ(app.listener_errors()[0].rfind("path does not exist - " + missing[1], 0), 0u)
        << app.listener_errors()[0];
    // The listener goes on.
    EXPECT_EQ(ask(upload(MessageType::Underlay, {missing[0]})), "");
}

TEST_F(AppServer, ASecondCopyRunsWithoutAListener)
{
    EXPECT_TRUE(SV::app_should_listen());
    Sleeper sleeper(link);
    EXPECT_FALSE(SV::app_should_listen());
    try {
        Sleeper second(link);
        ADD_FAILURE() << "two listeners on one pipe";
    } catch (const Win32Error& e) {
        EXPECT_TRUE(pipe_test::names_call(e.what(), "CreateNamedPipe"));
    }
    // The first still serves.
    EXPECT_EQ(ask("<Message type=\"Error\"/>"), error_reply("unknown message"));
}
