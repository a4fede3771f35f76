// The whole link between two processes: the application (this process, with
// its listener and a stand-in for its user-interface thread) and a fake
// plug-in in a child process, with its own listener and window announcement.

#include "pipe/app_server.h"

#include "connect/transformations_xml.h"
#include "tests/pipe/fake_app.h"
#include "tests/pipe/pipe_test_support.h"
#include "tests/pipe/test_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

using SV::Message;
using SV::MessageType;

namespace {

class LinkEndToEnd : public pipe_test::RuntimeFolder {};

// The fake plug-in: uploads `frames` as underlay, asks for the project and
// the transformations, and describes what it received.
std::string fake_plugin(const SV::FrameList& frames)
{
    std::atomic<int> raised{0};
    platform::desktop_announcement window("AfterEffects", "Adobe After Effects 7.0", [&] {
        ++raised;
        return true;
    });
    std::mutex lock;
    std::condition_variable arrived;
    std::string project_text, transformations_text;
    pipe_test::TestListener listener(pipe_name_plugin, [&](Message& m) {
        if (m.type() != MessageType::Project && m.type() != MessageType::Transformations)
            return false;
        {
            std::lock_guard<std::mutex> guard(lock);
            (m.type() == MessageType::Project ? project_text : transformations_text) = m.message_text();
        }
        arrived.notify_all();
        m.message_clear();
        return true;
    });

    const pipe_client app(pipe_name_app);
    for (int i = 0; i < 1000 && !app.wait_pipe(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    Message upload(MessageType::Underlay);
    SV::FrameList list = frames;
    SV::Sequence sequence;
    sequence.frames = &list;
    sequence.framerate = 25;
    {
        XmlArchive ar(upload.document_root(), false);
        SV::sequence_xml(ar, sequence);
    }
    SV::message_request(app, upload);
    Message ask_project(MessageType::Project);
    SV::message_request(app, ask_project);
    Message ask_transformations(MessageType::Transformations);
    SV::message_request(app, ask_transformations);
    if (upload.type() != MessageType::Empty || ask_project.type() != MessageType::Empty
        || ask_transformations.type() != MessageType::Empty)
        return "a request was not answered with the empty message";

    {
        std::unique_lock<std::mutex> guard(lock);
        if (!arrived.wait_for(guard, std::chrono::seconds(10),
                              [&] { return !project_text.empty() && !transformations_text.empty(); }))
            return "the application did not send both";
    }
    for (int i = 0; i < 1000 && raised < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::ostringstream out;
    Message project_message;
    project_message.message_parse(project_text);
    SV::Project project;
    {
        XmlArchive ar(project_message.document_root(), true);
        SV::project_xml(ar, project);
    }
    out << "project " << project.name << " " << project.dim.sx << "x" << project.dim.sy << " "
        << project.framerate << "fps " << (*project.underlay == frames ? "same frames " : "other frames ")
        << project.transformations.size() << " transforms from " << project.transformations.first << "; ";

    Message transformations_message;
    transformations_message.message_parse(transformations_text);
    Transformations transformations;
    {
        XmlArchive ar(transformations_message.document_root(), true);
        transformations_xml(ar, transformations);
    }
    out << "transformations " << transformations.size() << " x of last "
        << transformations.transforms->back().x << "; raised " << raised.load();
    return out.str();
}

} // namespace

TEST_F(LinkEndToEnd, APlugInUploadsASequenceAndGetsTheProjectAndTheTransformations)
{
    SV::FrameList frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(base_ + "/shot_" + std::to_string(i) + ".png");
        std::ofstream(frames.back()) << "x";
    }
    // Forked before any thread of ours runs.
    pipe_test::Child plugin([&](auto&) { return fake_plugin(frames); });

    pipe_test::FakeApp app;
    app.has_segments = true;
    app.transforms = {types::basic_affine<double>::translation(1, 0), types::basic_affine<double>::translation(2, 0),
                      types::basic_affine<double>::translation(3.5, 0)};
    SV::PluginLink link(app);
    {
        Sleeper sleeper(link);
        // The receipt, then the two requests, in the order the plug-in sent them.
        EXPECT_EQ(app.run_posted(3, std::chrono::seconds(10)), 3);
        EXPECT_EQ(app.underlay, frames);
        EXPECT_EQ(app.framerate, 25u);
        EXPECT_EQ(plugin.result(),
                  "project shot 720x576 25fps same frames 3 transforms from 4; transformations 3 x of last 3.5; "
                  "raised 2");
    }
    EXPECT_TRUE(app.listener_errors().empty());
}
