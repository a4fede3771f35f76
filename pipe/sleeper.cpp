#include "pipe/sleeper.h"

#include "mswin/exception.h"

#include <chrono>
#include <exception>
#include <thread>

namespace SV {

namespace {
// The message becomes the reply (an empty reply, the empty message).
void take_reply(Message& message, const std::string& reply)
{
    if (reply.empty())
        message.message_clear();
    else
        message.message_parse(reply);
}
} // namespace

void message_request(const pipe_client& client, Message& message)
{
    std::string reply;
    client.request(message.message_text(), reply);
    take_reply(message, reply);
}

bool message_receive(pipe_server& server, Message& message)
{
    std::string text;
    server.receive(text);
    if (text.empty())
        return false;
    message.message_parse(text);
    return true;
}

void message_reply(pipe_server& server, Message& message)
{
    server.reply(message.message_text());
}

void query_possible_actions(PossibleActions& actions, const std::string& pipe_name)
{
    // Asked while a menu is being updated: the user interface waits no
    // longer than the platform's short wait, for the connection and the
    // answer together. A side that is not there or busy has nothing to offer.
    const pipe_client client(pipe_name, platform::connect_wait);
    Message message(MessageType::PossibleActions);
    std::string reply;
    if (!client.try_request(message.message_text(), reply)) {
        actions.clear();
        return;
    }
    take_reply(message, reply);
    if (message.type() != MessageType::PossibleActions)
        message.throw_bad_message();
    XmlArchive ar(message.document_root(), true);
    possible_actions_xml(ar, actions);
}

Sleeper::Sleeper(const std::string& pipe_name)
    : mswin::thread(true), server_(pipe_name)
{
    restart = true;
}

Sleeper::~Sleeper()
{
    // A thread that was never resumed never runs the body; the base ends it.
    if (resumed_ && !thread_finished()) {
        try {
            stop();
        } catch (...) {
        }
    }
}

void Sleeper::thread_resume()
{
    resumed_ = true;
    mswin::thread::thread_resume();
}

void Sleeper::stop()
{
    // Breaking off rather than queueing an empty request behind a client
    // that may never finish.
    server_.interrupt();
    if (resumed_) // a thread never resumed would never end by itself
        thread_wait();
}

void Sleeper::run()
{
    sleeper_loop();
}

void Sleeper::report(const char* text)
{
    ok = false;
    report_error(text);
}

void Sleeper::sleeper_loop()
{
    for (;;) {
        std::string text;
        try {
            server_.receive(text);
        } catch (const std::exception& e) {
            // The channel failed for this client (it broke the framing, went
            // away or stalled); its connection is closed already.
            report(e.what());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Message message;
        if (text.empty()) {
            if (server_.interrupted()) {
                // Stopped: no later client should wait for us.
                server_.shutdown();
                return;
            }
            // The empty request of a client: only our owner stops us, so a
            // stray or hostile frame cannot take the listener down.
            try {
                make_error_message(message, "unknown message");
                message_reply(server_, message);
            } catch (const std::exception& e) {
                report(e.what());
            }
            continue;
        }

        bool answered = false;
        try {
            message.message_parse(text);
            try {
                answered = handle(message);
            } catch (const std::exception& e) {
                // Reported before the answer goes out, so that whoever has
                // the answer finds the failure already recorded.
                report(e.what());
                make_error_message(message, "exception occured");
                message_reply(server_, message);
                continue;
            } catch (...) {
                report("unknown exception");
                make_error_message(message, "exception occured");
                message_reply(server_, message);
                continue;
            }
            if (!answered)
                make_error_message(message, "unknown message");
            message_reply(server_, message);
        } catch (const Win32Error& e) {
            report(e.what()); // the reply did not get through
        } catch (const std::exception& e) {
            // The request could not be read: say why, on the same connection.
            const std::string reason = e.what();
            report(reason.c_str());
            try {
                make_error_message(message, reason);
                message_reply(server_, message);
            } catch (const std::exception&) {
            }
        }
    }
}

} // namespace SV
