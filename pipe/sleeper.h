#pragma once
// Interchange messages on the pipe: one conversation as a client, and the
// listener thread that serves one side's pipe.

#include <string>

#include "connect/descriptions.h"
#include "connect/message.h"
#include "mswin/thread.h"
#include "pipe/pipe.h"

namespace SV {

// Sends the message as the request and replaces it by the reply (an empty
// reply makes it the empty message).
void message_request(const pipe_client& client, Message& message);
// Waits for the next request; false for the empty request (the message is
// then untouched).
bool message_receive(pipe_server& server, Message& message);
// Sends the message as the reply and ends the conversation.
void message_reply(pipe_server& server, Message& message);

// Asks the side that serves the named pipe what it can take now, within the
// platform's short wait (platform::connect_wait) in all. Cleared flags when
// nobody serves it or it is busy with another client; BadMessage when the
// answer is not a PossibleActions message; the channel's Win32Error when the
// answer does not come in time.
void query_possible_actions(PossibleActions& actions, const std::string& pipe_name);

// The listener of one pipe: it waits for a request, lets handle turn it into
// the reply and sends that back, until it is stopped. No request stops it:
// one that cannot be read is answered with an Error naming what was wrong,
// one that is not served (the empty request among them) with Error
// "unknown message", one whose handler throws with Error "exception occured";
// the failures are reported through report_error and the next client is
// served. A derived listener calls stop in its own destructor, before the
// state its handle uses goes.
class Sleeper : public mswin::thread {
public:
    // Creates the pipe ("CreateNamedPipe") and the suspended thread; the
    // most-derived constructor calls thread_resume as its last step.
    explicit Sleeper(const std::string& pipe_name);
    ~Sleeper() override;

    // Ends the loop and waits for the thread; a conversation in progress is
    // broken off, so this returns at once even when a client stalls.
    void stop();

    // Starts the thread. Hides the base's, so that stopping knows whether the
    // body may run.
    void thread_resume();

    // The pipe, for a test to tune its time-out before resuming.
    pipe_server& server() { return server_; }

protected:
    void run() override;
    // Turns the request into its reply; false for a request it does not serve.
    virtual bool handle(Message& message) = 0;

private:
    void sleeper_loop();
    void report(const char* text);

    pipe_server server_;
    bool resumed_ = false;
};

} // namespace SV
