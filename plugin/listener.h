#pragma once
// The plug-in's own pipe: a listener thread answers the program at once and
// turns the requests that change the host's project into operations queued
// for the host's idle time. The listener never calls the host: it answers
// from the snapshot the idle hook takes on the main thread.

#include <deque>
#include <memory>
#include <mutex>

#include "connect/descriptions.h"
#include "connect/transformations.h"
#include "pipe/sleeper.h"

class QueuedOperation {
public:
    virtual ~QueuedOperation() = default;
    virtual void Run() = 0;
};

class ApplyTransformOperation : public QueuedOperation {
public:
    void Run() override;
    Transformations transformations;
};

class ImportProjectOperation : public QueuedOperation {
public:
    void Run() override;
    SV::Project project;
};

class MessageQueue {
public:
    void Push(std::unique_ptr<QueuedOperation> operation);
    std::unique_ptr<QueuedOperation> Pop();

private:
    std::mutex mutex_;
    std::deque<std::unique_ptr<QueuedOperation>> queue_;
};
extern MessageQueue g_queue;

class PluginSleeper : public SV::Sleeper {
public:
    explicit PluginSleeper(const std::string& pipe_name);
    ~PluginSleeper() override;

protected:
    bool handle(SV::Message& message) override;
    void report_error(const char* text) override;
};

// Serves the plug-in's pipe unless another host process does.
void StartListener();
void StopListener();
// The idle hook's work: refresh the snapshot, show the listener's failures
// (message boxes with the exclamation icon), then run at most one queued
// operation. A call made while an operation runs (an idle call from a loop
// the operation pumps) only refreshes the snapshot.
void RunIdleStep();
