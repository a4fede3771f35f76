#pragma once
// The kinds of message that worker threads and the start-up code post to the
// main thread. Segments are named by their id (SVSegment::GetId): a message
// whose segment was deleted meanwhile (deleted by an action, or with its
// composition closed) does nothing when it runs.

#include <cstdint>
#include <string>

#include "sv/model/app_message.h"

class SVSegment;

// A file named on the command line: a project (".svp") or a sequence.
class FileOpenMessage : public SVMessage {
public:
    explicit FileOpenMessage(std::string file) : file_(std::move(file)) {}
    void Execute() override;
    // The user's command, not a worker's report: a nested wait leaves it.
    bool IsWorkerMessage() const override { return false; }
    const std::string& GetFile() const { return file_; }

private:
    std::string file_;
};

// The processing thread started a direction (2 forward, 3 backward) or
// finished the segment (0).
class SegmentStatusMessage : public SVMessage {
public:
    SegmentStatusMessage(const SVSegment* segment, int status);
    void Execute() override;

private:
    std::uint64_t segment_;
    int status_;
};

// A transformation was appended: the segment's data span is now [first,
// last) and frame is the one just computed.
class SegmentDataSpanMessage : public SVMessage {
public:
    SegmentDataSpanMessage(const SVSegment* segment, int first, int last, int frame);
    void Execute() override;

private:
    std::uint64_t segment_;
    int first_;
    int last_;
    int frame_;
};

// The merge worker began (true) or finished (false) composing a frame.
class ChangeCursorMessage : public SVMessage {
public:
    explicit ChangeCursorMessage(bool busy) : busy_(busy) {}
    void Execute() override;

private:
    bool busy_;
};

// A notice for the user, shown with the information icon.
class AsyncMessageBox : public SVMessage {
public:
    explicit AsyncMessageBox(std::string text) : text_(std::move(text)) {}
    void Execute() override;

private:
    std::string text_;
};
