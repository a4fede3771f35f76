#include "sv/model/services.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "imglib/image_file.h"
#include "mswin/path.h"
#include "sv/model/segment.h"

namespace SV {

std::string Shell::ErrorReportText(const std::vector<std::string>& activities, const std::string& text)
{
    std::string report = "Error while ";
    report += activities.empty() ? "performing general operation" : activities.back();
    report += ":\n";
    report += text;
    return report;
}

void Shell::ReportError(const std::string& text)
{
    const std::string report = ErrorReportText(activities_, text);
    activities_.clear();
    ShowMessage(report, MessageIcon::Error, MessageButtons::Ok);
}

const char* PropertyCaption(PropertyTarget::Kind kind)
{
    switch (kind) {
    case PropertyTarget::Composition: return "Composition";
    case PropertyTarget::Segment: return "Segment";
    case PropertyTarget::Overlay: return "Overlay";
    case PropertyTarget::Nothing: break;
    }
    return "";
}

// --- BasicProcessingQueue ---------------------------------------------------------

// The queued states change outside the lock: they raise events, and what
// listens may well ask the processor something.
void BasicProcessingQueue::Enqueue(SVSegment* segment)
{
    segment->SetQueued(1);
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(segment);
    idle_ = false;
    work_.notify_all();
}

void BasicProcessingQueue::Remove(SVSegment* segment)
{
    bool removed = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = std::find(queue_.begin(), queue_.end(), segment);
        if (it != queue_.end()) {
            queue_.erase(it);
            removed = true;
        }
        if (current_ == segment)
            stop_ = true;
        if (queue_.empty() && !current_) {
            idle_ = true;
            idle_signal_.notify_all();
        }
    }
    if (removed)
        segment->SetQueued(0);
}

void BasicProcessingQueue::StopAll()
{
    std::deque<SVSegment*> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
        dropped.swap(queue_);
        if (!current_) {
            idle_ = true;
            idle_signal_.notify_all();
        }
    }
    for (SVSegment* s : dropped)
        s->SetQueued(0);
}

bool BasicProcessingQueue::IsIdle() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return idle_;
}

bool BasicProcessingQueue::WaitIdle(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard(lock_);
    return idle_signal_.wait_for(guard, timeout, [this] { return idle_; });
}

SVSegment* BasicProcessingQueue::TakeNext()
{
    std::unique_lock<std::mutex> guard(lock_);
    work_.wait(guard, [this] { return shutdown_ || !queue_.empty(); });
    if (shutdown_)
        return nullptr;
    current_ = queue_.front();
    queue_.pop_front();
    stop_ = false;
    return current_;
}

void BasicProcessingQueue::Finish()
{
    std::lock_guard<std::mutex> guard(lock_);
    current_ = nullptr;
    if (queue_.empty()) {
        idle_ = true;
        idle_signal_.notify_all();
    }
}

bool BasicProcessingQueue::StopRequested() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return stop_;
}

void BasicProcessingQueue::Shutdown()
{
    std::lock_guard<std::mutex> guard(lock_);
    shutdown_ = true;
    work_.notify_all();
}

SVSegment* BasicProcessingQueue::Current() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return current_;
}

std::size_t BasicProcessingQueue::Waiting() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

// --- image lists ------------------------------------------------------------------

int ImageInfoSource::ParseNumbers(const std::string& file)
{
    const std::string name = mswin::split_path(file);
    std::size_t end = name.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(name[end - 1])))
        --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(name[begin - 1])))
        --begin;
    if (begin == end)
        return 0;
    // A run too long for an int reads as no number.
    const std::string digits = name.substr(begin, end - begin);
    try {
        return std::stoi(digits);
    } catch (const std::out_of_range&) {
        return 0;
    }
}

PixelAspectRatio ImageInfoSource::PixelAspectFor(unsigned width, unsigned height)
{
    if (width == 720 && (height == 480 || height == 486))
        return PixelAspectRatio(648, 720);
    if (width == 720 && height == 576)
        return PixelAspectRatio(768, 720);
    if (width == 1440 && height == 1024)
        return PixelAspectRatio(256, 135);
    if (width == 2880 && height == 2048)
        return PixelAspectRatio(128, 135);
    return PixelAspectRatio(1, 1);
}

FrameInfo ImageFileInfoSource::ReadImageInfo(const std::vector<std::string>& files)
{
    if (files.empty())
        throw std::runtime_error("could not read file: (no file given)");
    const std::string& name = files.front();
    img::ImageInfo info;
    bool ok = false;
    try {
        img::DefaultReader reader;
        ok = reader.Info(name, &info);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok)
        throw std::runtime_error("could not read file: " + name);
    FrameInfo result;
    result.width = info.width;
    result.height = info.height;
    result.has_alpha = info.bits_per_pixel == 32;
    return result;
}

} // namespace SV
