#pragma once
// The application as the plug-in link sees it: a small composition (frame
// lists and the active segment's transformations), state flags a test sets,
// and a queue that stands for the user-interface thread.

#include "connect/transformations_xml.h"
#include "pipe/app_services.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace pipe_test {

class FakeApp : public SV::AppServices {
public:
    std::atomic<bool> tracking{false};
    std::atomic<bool> window_enabled{true};
    std::atomic<bool> has_segments{false};

    SV::FrameList underlay, overlay;
    unsigned framerate = 30;
    PixelAspectRatio pixel_aspect;
    int start_frame = 0;
    Transformations::List transforms;

    std::vector<std::string> status;
    SV::PossibleActions actions;
    SV::LaunchCommand launch;
    int launch_reads = 0;

    bool app_is_idle() const override { return !tracking && window_enabled; }
    bool app_ready_for_overlay() const override { return has_underlay_ && window_enabled; }
    bool app_has_no_segments() const override { return !has_segments; }
    bool app_has_no_underlay() const override { return !has_underlay_; }

    void load_underlay(const SV::FrameList& frames, unsigned rate, const PixelAspectRatio& aspect,
                       int start) override
    {
        underlay = frames;
        framerate = rate;
        pixel_aspect = aspect;
        start_frame = start;
        has_underlay_ = !underlay.empty();
    }
    void load_overlay(const SV::FrameList& frames) override { overlay = frames; }

    void fill_transformations_message(SV::Message& message) override
    {
        Transformations record(4, &transforms, types::basic_affine<double>(), 0.5f, TT_Tracking, EM_Translation);
        message.message_create(SV::MessageType::Transformations);
        XmlArchive ar(message.document_root(), false);
        transformations_xml(ar, record);
    }
    void fill_project_message(SV::Message& message) override
    {
        SV::Project project("shot", 720, 576, framerate, pixel_aspect, &underlay, &overlay, 0,
                            My::Span(0, static_cast<int>(overlay.size())), 4, &transforms,
                            types::basic_affine<double>(), 0.5f, TT_Tracking, EM_Translation);
        message.message_create(SV::MessageType::Project);
        XmlArchive ar(message.document_root(), false);
        SV::project_xml(ar, project);
    }

    void post_app_message(std::unique_ptr<SVMessage> message) override
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            posted_.push_back(std::move(message));
        }
        changed_.notify_all();
    }
    std::vector<std::string>& status_texts() override { return status; }
    SV::PossibleActions& possible_actions() override { return actions; }
    SV::LaunchCommand after_effects_launch_setting() override
    {
        ++launch_reads;
        return launch;
    }
    void report_listener_error(const std::string& text) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        listener_errors_.push_back(text);
    }

    // As the user-interface thread: runs posted messages in order until
    // `count` have run or the time is up; returns how many ran.
    int run_posted(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int ran = 0;
        while (ran < count) {
            std::unique_ptr<SVMessage> next;
            {
                std::unique_lock<std::mutex> guard(lock_);
                if (!changed_.wait_until(guard, deadline, [this] { return !posted_.empty(); }))
                    break;
                next = std::move(posted_.front());
                posted_.pop_front();
            }
            next->Execute();
            ++ran;
        }
        return ran;
    }
    std::size_t pending()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return posted_.size();
    }
    std::vector<std::string> listener_errors()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return listener_errors_;
    }
    void set_has_underlay(bool value) { has_underlay_ = value; }

private:
    std::atomic<bool> has_underlay_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<SVMessage>> posted_;
    std::vector<std::string> listener_errors_;
};

} // namespace pipe_test
