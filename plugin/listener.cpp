#include "plugin/listener.h"

#include <strings.h>

#include <string>
#include <vector>

#include "connect/transformations_xml.h"
#include "plugin/apply_transform.h"
#include "plugin/import_project.h"
#include "plugin/operations.h"
#include "plugin/plugin_windows.h"

MessageQueue g_queue;

namespace {

// Owned here rather than by an application object: the library has none.
std::unique_ptr<PluginSleeper> g_listener;
bool g_running_operation = false;

// The listener's failures waiting to be shown. A client that keeps failing
// cannot pile up more message boxes than these.
std::mutex g_errors_mutex;
std::vector<std::string> g_errors;
constexpr std::size_t max_pending_errors = 4;

void ShowListenerErrors()
{
    std::vector<std::string> errors;
    {
        std::lock_guard lock(g_errors_mutex);
        errors.swap(g_errors);
    }
    for (const std::string& text : errors)
        ShowExclamation(text);
}

bool is_movie(const std::string& path)
{
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".avi") == 0;
}

} // namespace

void ApplyTransformOperation::Run()
{
    ApplyTransformations(transformations, nullptr);
}

void ImportProjectOperation::Run()
{
    if (HasOpenProject())
        ImportProject(project);
}

void MessageQueue::Push(std::unique_ptr<QueuedOperation> operation)
{
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(operation));
}

std::unique_ptr<QueuedOperation> MessageQueue::Pop()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return nullptr;
    auto operation = std::move(queue_.front());
    queue_.pop_front();
    return operation;
}

PluginSleeper::PluginSleeper(const std::string& pipe_name) : SV::Sleeper(pipe_name)
{
    thread_resume();
}

PluginSleeper::~PluginSleeper()
{
    stop();
}

void PluginSleeper::report_error(const char* text)
{
    // No host call and no window from this thread: the failure is shown on
    // the main thread at the next idle call, and the listener serves on.
    std::lock_guard lock(g_errors_mutex);
    if (g_errors.size() < max_pending_errors)
        g_errors.emplace_back(text);
}

bool PluginSleeper::handle(SV::Message& message)
{
    const SV::MessageType type = message.type();
    switch (type) {
    case SV::MessageType::Underlay:
    case SV::MessageType::Overlay: {
        HostSnapshot s = g_snapshot.Get();
        if (s.status == footage_no_active_item)
            SV::make_error_message(message, "there is no active item");
        else if (s.status == footage_not_a_footage)
            SV::make_error_message(message, "active item is not a footage");
        else if (s.status != footage_found)
            SV::make_error_message(message, s.error.empty() ? std::string("unknown error") : s.error);
        else if (type == SV::MessageType::Underlay && s.sequence.frames->size() < 2)
            SV::make_error_message(message, "active footage contains less than 2 frames");
        else if (s.sequence.frames->empty())
            SV::make_error_message(message, "active footage contains no frames");
        else if (is_movie(s.sequence.frames->front()))
            SV::make_error_message(message, "active footage is a movie file, not an image sequence");
        else {
            message.message_create(type);
            XmlArchive ar(message.document_root(), false);
            SV::sequence_xml(ar, s.sequence);
        }
        return true;
    }
    case SV::MessageType::Transformations: {
        if (!g_snapshot.Get().has_av_layer) {
            SV::make_error_message(message, "there is no active layer");
            return true;
        }
        auto operation = std::make_unique<ApplyTransformOperation>();
        {
            XmlArchive ar(message.document_root(), true);
            transformations_xml(ar, operation->transformations);
        }
        g_queue.Push(std::move(operation));
        message.message_clear();
        return true;
    }
    case SV::MessageType::Project: {
        if (!g_snapshot.Get().has_project) {
            SV::make_error_message(message, "there is no open project");
            return true;
        }
        auto operation = std::make_unique<ImportProjectOperation>();
        {
            XmlArchive ar(message.document_root(), true);
            SV::project_xml(ar, operation->project);
        }
        g_queue.Push(std::move(operation));
        message.message_clear();
        return true;
    }
    case SV::MessageType::PossibleActions: {
        SV::PossibleActions actions = g_snapshot.Get().actions;
        message.message_create(type);
        XmlArchive ar(message.document_root(), false);
        SV::possible_actions_xml(ar, actions);
        return true;
    }
    default:
        return false;
    }
}

void StartListener()
{
    g_listener.reset();
    if (pipe_client(pipe_name_plugin).wait_pipe())
        return; // another host process listens
    g_listener = std::make_unique<PluginSleeper>(pipe_name_plugin);
}

void StopListener()
{
    if (g_listener)
        g_listener->stop();
}

void RunIdleStep()
{
    g_snapshot.Refresh();
    if (g_running_operation)
        return;
    ShowListenerErrors();
    std::unique_ptr<QueuedOperation> operation = g_queue.Pop();
    if (!operation)
        return;
    g_running_operation = true;
    struct Reset {
        ~Reset() { g_running_operation = false; }
    } reset;
    operation->Run();
}
