#include "plugin/call_sorvane.h"

#include "mswin/exception.h"
#include "mswin/registry_store.h"
#include "pipe/pipe.h"
#include "pipe/sleeper.h"
#include "plugin/operations.h"

namespace {

const std::string application_name = "Sorvane";
std::string application_path;

// An empty reply is what a request expects; anything else is refused.
void check_empty_reply(SV::Message& reply)
{
    if (reply.type() != SV::MessageType::Empty)
        reply.throw_bad_message();
}

} // namespace

bool IsApplicationTitle(const std::string& title)
{
    return title.size() >= application_name.size() &&
           title.compare(title.size() - application_name.size(), std::string::npos,
                         application_name) == 0;
}

std::optional<platform::desktop_window> FindApplicationWindow()
{
    return platform::find_window(IsApplicationTitle);
}

bool IsApplicationRunning()
{
    return FindApplicationWindow().has_value();
}

void SwitchToApplication()
{
    if (auto window = FindApplicationWindow())
        platform::activate_window(*window);
}

std::string ApplicationPath()
{
    if (!application_path.empty())
        return application_path;
    mswin::hkey key;
    if (mswin::reg_open_key(mswin::hkey_local_machine(), "SOFTWARE\\Kavenor\\Sorvane", key) != 0)
        return {};
    mswin::reg_type type{};
    std::string data;
    if (mswin::reg_query_value(key, "Path", &type, &data) == 0 && type == mswin::reg_type::sz)
        application_path = data;
    return application_path;
}

bool IsApplicationKnown()
{
    return !ApplicationPath().empty();
}

void LaunchApplication()
{
    const std::string path = ApplicationPath();
    if (path.empty())
        throw Win32Error("CreateProcess(AE)", ENOENT);
    platform::start_program({path}, "CreateProcess(AE)");
}

void UploadUnderlay()
{
    SendSequence(SV::MessageType::Underlay);
}

void UploadOverlay()
{
    SendSequence(SV::MessageType::Overlay);
}

void SendSequence(SV::MessageType type)
{
    SV::Sequence sequence;
    GetActiveSequence(sequence);
    SV::Message message(type);
    {
        // The archive's element goes before the reply replaces the document.
        XmlArchive ar(message.document_root(), false);
        SV::sequence_xml(ar, sequence);
    }
    SV::message_request(pipe_client(pipe_name_app), message);
    check_empty_reply(message);
    SwitchToApplication();
}

void RequestTransformations()
{
    SendRequest(SV::MessageType::Transformations, pipe_name_app);
}

void RequestProject()
{
    SendRequest(SV::MessageType::Project, pipe_name_app);
}

void SendRequest(SV::MessageType type, const std::string& pipe_name)
{
    SV::Message message(type);
    SV::message_request(pipe_client(pipe_name), message);
    check_empty_reply(message);
}
