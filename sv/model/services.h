#pragma once
// What the composition model asks of its neighbours: the application shell
// (error reports, activities, menus, title, message boxes, preferences), the
// preview view with its mask editor, the property panel, the processing
// thread's queue, the image cache, the image-list functions and the mask
// warping. The model sees them only through these interfaces, so it builds
// and is tested without any window; the shell and the tracking driver
// implement them. Every operation runs on the main thread unless it says
// otherwise.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/pixel_ratio.h"
#include "imglib/image.h"
#include "sv/model/action_queue.h"

class SVSegment;
class SVComp;

namespace SV {

// Change notifications of one model object, by slot number; the interfaces
// the user interface sees turn them into their listeners' calls.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void Raise(int event) = 0;
};

enum class MessageIcon { Information, Exclamation, Error };
enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

// The application shell. The activity list lives here: long operations name
// themselves before they start and take the name away when they succeed, so
// that an error report says what was going on.
class Shell : public HistoryView {
public:
    ~Shell() override = default;

    void PushActivity(const std::string& name) { activities_.push_back(name); }
    void PopActivity()
    {
        if (!activities_.empty())
            activities_.pop_back();
    }
    const std::vector<std::string>& Activities() const { return activities_; }

    // "Error while <last activity>:\n<text>" (or "Error while performing
    // general operation:\n<text>"); the activity list is emptied.
    static std::string ErrorReportText(const std::vector<std::string>& activities, const std::string& text);
    // Shows the report in a message box with the error icon.
    void ReportError(const std::string& text);

    virtual MessageAnswer ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons) = 0;
    virtual void EnableCompositionMenus(bool enable) { (void)enable; }
    // Close the current composition (asking to save it) and open the file.
    virtual void OpenProjectCommand(const std::string& file) { (void)file; }
    virtual void OpenSequenceCommand(const std::string& file) { (void)file; }
    // The main frame's busy flag; the cursor shape follows at once.
    virtual void SetBusy(bool busy) { (void)busy; }
    // The modeless "Stopping calculation of segment..." notice over a
    // disabled main window, while the main thread waits for the processor.
    virtual void BeginStopWait() {}
    virtual void EndStopWait() {}
    // Preferences "OverlayAlignment" and "OverlayAlpha" (default 1), taken
    // as they are by a new overlay.
    virtual int OverlayAlignmentPreference() const { return 1; }
    virtual int OverlayAlphaPreference() const { return 1; }

    void UpdateTitle() override {}
    void SetHistoryMenus(const std::vector<std::string>& undo_watch,
                         const std::vector<std::string>& redo_watch) override
    {
        (void)undo_watch, (void)redo_watch;
    }

protected:
    // The same list for a shell that hands it to neighbours keeping their own
    // names on it (the After Effects link).
    std::vector<std::string>& MutableActivities() { return activities_; }

private:
    std::vector<std::string> activities_;
};

// The preview view. Its play mode 3 follows the tracking; its tracked
// segment is the one the processor reported last.
class PreviewView {
public:
    virtual ~PreviewView() = default;
    virtual void Redraw() {}
    // 0 stops playback and its timers.
    virtual void SetPlayMode(int mode) { (void)mode; }
    virtual int GetPlayMode() const { return 0; }
    // Starting the processing switches the view to following it.
    virtual bool GetAutoFollow() const { return false; }
    // Asks the view to abandon drawing and waits until it is idle.
    virtual void AbandonDrawingAndWait() {}
    // True while the view is not drawing.
    virtual bool IsIdle() const { return true; }
    // 1 = bilinear.
    virtual int GetInterpolation() const { return 1; }
    // Drops the pictures made with that mask and redraws.
    virtual void MaskChanged(const img::Bitmap& mask) { (void)mask; }
    virtual void SetImageSize(float width, float height) { (void)width, (void)height; }

    SVSegment* GetTrackedSegment() const { return tracked_segment_; }
    void SetTrackedSegment(SVSegment* segment) { tracked_segment_ = segment; }

    static constexpr int follow_tracking = 3;

private:
    SVSegment* tracked_segment_ = nullptr;
};

// The preview's mask editor. The model raises the segment's state event
// itself around Attach and Detach.
class MaskEditor {
public:
    virtual ~MaskEditor() = default;
    virtual SVSegment* GetEditedSegment() const = 0;
    // Copies the segment's mask into the working mask and starts editing.
    virtual void Attach(SVSegment* segment) = 0;
    virtual void Detach() = 0;
    // Copies the segment's mask again (unless a commit is running).
    virtual void Reload() = 0;
    // Hands a stroke still in progress to the segment (before an undo or
    // anything else that replaces the mask).
    virtual void CommitStroke() {}
};

// What the property editor shows.
struct PropertyTarget {
    enum Kind { Nothing, Composition, Segment, Overlay };
    Kind kind = Nothing;
    SVSegment* segment = nullptr;

    friend bool operator==(const PropertyTarget&, const PropertyTarget&) = default;
};

// "Composition", "Segment", "Overlay"; empty for Nothing.
const char* PropertyCaption(PropertyTarget::Kind kind);

class PropertyPanel {
public:
    virtual ~PropertyPanel() = default;
    virtual void SetCaption(const std::string& caption) { (void)caption; }
    virtual void Show(const PropertyTarget& target) { (void)target; }
    // Re-read every value / re-evaluate which controls are editable.
    virtual void Refresh() {}
    virtual void RefreshStates() {}
};

// The processing thread's queue as the model uses it. Every operation takes
// the processor's own lock and never a segment's lock; the queued states it
// changes are set outside that lock, since they raise events.
class ProcessingQueue {
public:
    virtual ~ProcessingQueue() = default;
    // Appends the segment (its queued state becomes 1), resets the idle
    // signal and sets the work signal.
    virtual void Enqueue(SVSegment* segment) = 0;
    // Takes the segment out of the queue (queued state 0) and, when it is
    // being tracked now, sets the stop flag. Does not wait.
    virtual void Remove(SVSegment* segment) = 0;
    // Sets the stop flag and empties the queue (every queued state 0).
    virtual void StopAll() = 0;
    // The idle signal, without waiting.
    virtual bool IsIdle() const = 0;
    // Waits up to the time for the idle signal; true when idle.
    virtual bool WaitIdle(std::chrono::milliseconds timeout) = 0;
};

// The bookkeeping of a processor: queue, current segment, stop flag, work
// and idle signals, under one lock. The worker side takes segments with
// TakeNext and reports with Finish.
class BasicProcessingQueue : public ProcessingQueue {
public:
    void Enqueue(SVSegment* segment) override;
    void Remove(SVSegment* segment) override;
    void StopAll() override;
    bool IsIdle() const override;
    bool WaitIdle(std::chrono::milliseconds timeout) override;

    // Worker thread: waits for a queued segment, makes it current and clears
    // the stop flag; null once Shutdown was called.
    SVSegment* TakeNext();
    // Worker thread: the current segment is done; idle when nothing waits.
    void Finish();
    bool StopRequested() const;
    // Makes TakeNext return null.
    void Shutdown();
    SVSegment* Current() const;
    std::size_t Waiting() const;

private:
    mutable std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable idle_signal_;
    std::deque<SVSegment*> queue_;
    SVSegment* current_ = nullptr;
    bool stop_ = false;
    bool idle_ = true;
    bool shutdown_ = false;
};

class ImageCache {
public:
    virtual ~ImageCache() = default;
    // Drops every cached image that nobody holds.
    virtual void Trim() = 0;
};

struct FrameInfo {
    unsigned width = 0;
    unsigned height = 0;
    bool has_alpha = false; // 32 bits per pixel
};

// The image-list functions.
class ImageInfoSource {
public:
    virtual ~ImageInfoSource() = default;
    // The header of the first file (the list is not empty); throws
    // std::runtime_error "could not read file: " + name.
    virtual FrameInfo ReadImageInfo(const std::vector<std::string>& files) = 0;
    // The last number written in the name part of the file name; 0 if none.
    virtual int ParseNumbers(const std::string& file);
    // The pixel shape of the video standards; 1:1 for other sizes.
    virtual PixelAspectRatio PixelAspectFor(unsigned width, unsigned height);
};

// Reads headers through the image library's multi-format reader.
class ImageFileInfoSource : public ImageInfoSource {
public:
    FrameInfo ReadImageInfo(const std::vector<std::string>& files) override;
};

class MaskWarper {
public:
    virtual ~MaskWarper() = default;
    // Destination (of its own size) bit set where the transformed source
    // covers it: bilinear coverage or nearest source bit.
    virtual void Warp(const types::basic_affine<double>& transform, const img::Bitmap& source,
                      img::Bitmap& destination, bool bilinear) = 0;
};

// The neighbours of one composition; any of them may be missing (null),
// and then what it would do is skipped.
struct ModelServices {
    Shell* shell = nullptr;
    PreviewView* view = nullptr;
    MaskEditor* editor = nullptr;
    PropertyPanel* properties = nullptr;
    ProcessingQueue* processor = nullptr;
    ImageCache* cache = nullptr;
    ImageInfoSource* images = nullptr;
    MaskWarper* warper = nullptr;
};

} // namespace SV
