#include "pipe/app_server.h"

Sleeper::Sleeper(SV::PluginLink& link, const std::string& pipe_name)
    : SV::Sleeper(pipe_name), link_(link)
{
    thread_resume();
}

Sleeper::~Sleeper()
{
    // Stopped here, while the fields handle uses are still alive.
    stop();
}

void Sleeper::report_error(const char* text)
{
    link_.app().report_listener_error(text);
}

bool Sleeper::handle(SV::Message& message)
{
    using SV::MessageType;
    switch (message.type()) {
    case MessageType::Underlay:
    case MessageType::Overlay:
        accept_sequence(message, message.type());
        return true;
    case MessageType::Transformations:
        link_.app().post_app_message(std::make_unique<SV::TransformationsRequest>(link_));
        message.message_clear();
        return true;
    case MessageType::Project:
        link_.app().post_app_message(std::make_unique<SV::ProjectRequest>(link_));
        message.message_clear();
        return true;
    case MessageType::PossibleActions:
        answer_possible_actions(message);
        return true;
    default:
        return false;
    }
}

void Sleeper::accept_sequence(SV::Message& message, SV::MessageType kind)
{
    SV::AppServices& app = link_.app();
    const bool underlay = kind == SV::MessageType::Underlay;
    if (!(underlay ? app.app_is_idle() : app.app_ready_for_overlay())) {
        SV::make_error_message(message, underlay ? SV::busy_underlay_text : SV::busy_overlay_text);
        return;
    }
    auto receipt = std::make_unique<SV::ImageSequenceReceipt>(app, kind);
    {
        // The archive's handle must go before the document it points into.
        XmlArchive ar(message.document_root(), true);
        sequence_xml(ar, receipt->sequence);
    }
    app.post_app_message(std::move(receipt));
    message.message_clear();
}

void Sleeper::answer_possible_actions(SV::Message& message)
{
    SV::AppServices& app = link_.app();
    SV::PossibleActions actions;
    actions.underlay = app.app_is_idle();
    actions.overlay = app.app_ready_for_overlay();
    actions.still_overlay = false;
    actions.transformations = !app.app_has_no_segments();
    actions.project = !app.app_has_no_underlay();
    message.message_create(SV::MessageType::PossibleActions);
    XmlArchive ar(message.document_root(), false);
    SV::possible_actions_xml(ar, actions);
}

namespace SV {
bool app_should_listen(const std::string& pipe_name)
{
    return !pipe_client(pipe_name).wait_pipe();
}
} // namespace SV
