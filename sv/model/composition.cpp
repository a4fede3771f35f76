#include "sv/model/composition.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "connect/applicator.h"
#include "connect/descriptions.h"
#include "connect/keyframe_storage.h"
#include "mswin/path.h"

namespace {
std::atomic<SVComp*> the_composition{nullptr};
}

SVComp* GetComposition()
{
    return the_composition.load();
}

void SetComposition(SVComp* composition)
{
    the_composition.store(composition);
}

SVComp::SVComp(const SV::ModelServices& services) : services_(services), queue_(this), overlay_(this)
{
    queue_.SetView(services_.shell);
    reset();
    queue_.SetLimit(1000);
    default_params_ = segm::ParamDefaults();
    if (services_.shell)
        services_.shell->EnableCompositionMenus(false);
}

SVComp::~SVComp()
{
    if (GetComposition() == this)
        SetComposition(nullptr);
    // The processing thread lets go of the segments before they are freed.
    if (AnyQueued() || IsProcessing())
        StopAllProcessing();
    // Nothing is told any more: the neighbours may be going too.
    services_ = SV::ModelServices();
    sink_ = nullptr;
    queue_.SetView(nullptr);
    queue_.Clear();
    std::vector<SVSegment*> segments;
    segments.swap(segments_);
    for (SVSegment* s : segments)
        delete s;
}

void SVComp::RaiseEvent(int event)
{
    if (sink_)
        sink_->Raise(event);
}

SVSegment* SVComp::GetSegment(int index) const
{
    if (index < 0 || index >= GetSegmentCount())
        return nullptr;
    return segments_[static_cast<std::size_t>(index)];
}

void SVComp::StoreFrames(std::vector<std::string> frames, unsigned width, unsigned height)
{
    frames_ = std::move(frames);
    width_ = width;
    height_ = height;
}

void SVComp::reset()
{
    framerate_ = 50;
    pixel_aspect_ = PixelAspectRatio(1, 1);
    task_ = TT_Tracking;
    export_model_ = EM_Auto;
    start_frame_ = 0;
    work_area_ = My::Span(0, 0);
    current_frame_ = -1;
    display_frame_ = -1;
    active_ = -1;
    width_ = height_ = 0;
    overlay_selected_ = false;
}

// --- project and sequence -------------------------------------------------------------

void SVComp::PushActivity(const std::string& name)
{
    if (services_.shell)
        services_.shell->PushActivity(name);
}

void SVComp::PopActivity()
{
    if (services_.shell)
        services_.shell->PopActivity();
}

void SVComp::FinishOpen()
{
    if (services_.shell)
        services_.shell->UpdateTitle();
    if (services_.view)
        services_.view->SetImageSize(static_cast<float>(width_), static_cast<float>(height_));
    RebuildTopPath();
    Redraw();
    RaiseEvent(Loaded);
    overlay_.RaiseEvent(SVOverlay::Loaded);
    if (SVSegment* active = GetActive()) {
        overlay_selected_ = false;
        ShowInPropertyEditor({SV::PropertyTarget::Segment, active});
    } else if (overlay_selected_) {
        ShowInPropertyEditor({SV::PropertyTarget::Overlay, nullptr});
    } else {
        ShowInPropertyEditor({SV::PropertyTarget::Composition, nullptr});
    }
    if (services_.shell)
        services_.shell->EnableCompositionMenus(true);
}

void SVComp::MarkSaved()
{
    queue_.MarkSaved();
    if (services_.shell)
        services_.shell->UpdateTitle();
}

void SVComp::LoadSequence(const std::vector<std::string>& frames)
{
    int start = 0;
    if (!frames.empty() && services_.images)
        start = services_.images->ParseNumbers(frames.front());
    LoadSequence(frames, 50, PixelAspectRatio(0, 0), start);
}

void SVComp::LoadSequence(const std::vector<std::string>& frames, unsigned framerate, PixelAspectRatio aspect,
                          int start_frame)
{
    PushActivity("loading sequence");
    if (frames.empty())
        throw std::runtime_error("the sequence holds no frames");
    if (!services_.images)
        throw std::runtime_error("could not read file: " + frames.front());
    const SV::FrameInfo info = services_.images->ReadImageInfo(frames);
    // The processing thread reads the frame list: it must not run now.
    if (AnyQueued() || IsProcessing())
        StopAllProcessing();
    width_ = info.width;
    height_ = info.height;
    pixel_aspect_ = aspect.num != 0 ? aspect : services_.images->PixelAspectFor(width_, height_);
    frames_ = frames;
    framerate_ = framerate;
    start_frame_ = start_frame;
    export_inaccuracy_ = frames_.size() > 100 ? 0.3f : 0.0f;
    RebuildTopPath();
    if (services_.view)
        services_.view->SetImageSize(static_cast<float>(width_), static_cast<float>(height_));
    queue_.Touch();
    if (services_.shell)
        services_.shell->UpdateTitle();
    // The preview shows the current frame: both start at the first frame,
    // and only then is it asked to draw (before, it would show the frame
    // number of the sequence before, or nothing at all).
    current_frame_ = 0;
    display_frame_ = 0;
    work_area_ = My::Span(0, GetFrameCount());
    Redraw();
    RaiseEvent(Loaded);
    ShowInPropertyEditor({SV::PropertyTarget::Composition, nullptr});
    if (services_.shell)
        services_.shell->EnableCompositionMenus(true);
    PopActivity();
}

void SVComp::Close()
{
    ShowInPropertyEditor({});
    RaiseEvent(Closed);
    queue_.Clear();
    queue_.MarkSaved();
    if (services_.view) {
        services_.view->SetPlayMode(0);
        services_.view->AbandonDrawingAndWait();
    }
    EndMaskEditing();
    // A segment still queued or tracked would be freed under the processor.
    if (AnyQueued() || IsProcessing())
        StopAllProcessing();
    reset();
    std::vector<SVSegment*> segments;
    segments.swap(segments_);
    for (SVSegment* s : segments)
        delete s;
    frames_.clear();
    overlay_.Clear();
    project_path_.clear();
    RebuildTopPath();
    if (services_.shell)
        services_.shell->UpdateTitle();
    Redraw();
    if (services_.view)
        services_.view->SetImageSize(0, 0);
    if (services_.cache)
        services_.cache->Trim();
    if (services_.shell)
        services_.shell->EnableCompositionMenus(false);
}

void SVComp::MakeProjectMessage(SV::Message& message)
{
    overlay_.ComputeAllTransforms();
    SV::FrameList frames = frames_;
    SV::FrameList images = overlay_.GetImages();
    const Transformations::List& cache = overlay_.GetTransformCache();
    SV::Project record(mswin::split_path(project_path_), width_, height_, framerate_, pixel_aspect_, &frames,
                       &images, overlay_.GetSourceOffset(), overlay_.GetTrimming(),
                       overlay_.GetVisibleSpan().first, &cache, overlay_.GetInitialTransform(),
                       export_inaccuracy_, task_, export_model_);
    message.message_create(SV::MessageType::Project);
    XmlArchive ar(message.document_root(), false);
    SV::project_xml(ar, record);
}

void SVComp::WriteKeyframeText(std::ostream& out)
{
    Transformations record;
    overlay_.GetTransformations(record);
    // Written aside first: a refused export leaves the caller's stream as it
    // was. Declared before the applicator, whose storage writes into it up
    // to its destruction.
    std::ostringstream text;
    std::unique_ptr<TransformApplicator> applicator(
        applicator_factory(record, static_cast<int>(width_), static_cast<int>(height_)));
    applicator->SetTransformations(&record);
    const float aspect = pixel_aspect_.den == 0 ? 1.0f
                                                : static_cast<float>(pixel_aspect_.num) /
                                                      static_cast<float>(pixel_aspect_.den);
    applicator->Apply(new AE5KeyframeData(text, record.first, record.size(), framerate_,
                                          static_cast<int>(width_), static_cast<int>(height_), aspect));
    while (applicator->Step()) {
    }
    applicator.reset(); // writes the closing line
    out << text.str();
}

// --- time -----------------------------------------------------------------------

int SVComp::clamp_frame(int t) const
{
    const int n = GetFrameCount();
    if (n == 0)
        return -1;
    return std::clamp(t, 0, n - 1);
}

void SVComp::SetCurrentFrame(int frame)
{
    if (services_.view)
        services_.view->SetPlayMode(0);
    frame = clamp_frame(frame);
    if (frame == current_frame_)
        return;
    current_frame_ = frame;
    SetDisplayFrame(frame, true);
    RaiseEvent(CurrentFrameChanged);
}

void SVComp::SetDisplayFrame(int frame, bool stop_playback)
{
    if (stop_playback && services_.view)
        services_.view->SetPlayMode(0);
    frame = clamp_frame(frame);
    if (frame == display_frame_)
        return;
    display_frame_ = frame;
    RaiseEvent(DisplayFrameChanged);
    Redraw();
}

void SVComp::SetCurrentFrameText(const std::string& text)
{
    if (frames_.empty())
        return;
    std::istringstream in(text);
    long long number = 0;
    if (!(in >> number))
        return;
    const long long frame = std::clamp<long long>(number - start_frame_, -1, GetFrameCount());
    SetCurrentFrame(static_cast<int>(frame));
}

std::string SVComp::GetDisplayFrameText() const
{
    if (frames_.empty())
        return " ";
    return std::to_string(static_cast<long long>(display_frame_) + start_frame_);
}

void SVComp::SetWorkArea(int first, int last)
{
    const int n = GetFrameCount();
    if (n == 0)
        return;
    first = std::clamp(first, 0, n - 1);
    if (last <= 0)
        last = 1;
    if (last > n)
        last = n;
    if (last == work_area_.last)
        first = std::min(first, last - 1);
    else
        last = std::max(last, first + 1);
    if (My::Span(first, last) == work_area_)
        return;
    work_area_ = My::Span(first, last);
    RaiseEvent(WorkAreaChanged);
    RefreshProperties();
}

void SVComp::SetStartFrame(int start)
{
    if (start == start_frame_)
        return;
    start_frame_ = start;
    RefreshProperties();
    RaiseEvent(StartFrameChanged);
}

void SVComp::SetTask(TaskType task)
{
    task_ = task;
    RefreshProperties();
    Redraw();
}

// --- selection and editing ------------------------------------------------------------

void SVComp::SetActiveSegment(int index)
{
    if (index != -1) {
        const int count = GetSegmentCount();
        index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
    }
    if (index == active_)
        return;
    if (SVSegment* old = GetSegment(active_))
        old->EndEditMask();
    active_ = index;
    if (index >= 0)
        SelectOverlay(false);
    RaiseEvent(ActiveSegmentChanged);
    Redraw();
    if (SVSegment* now = GetActive())
        ShowInPropertyEditor({SV::PropertyTarget::Segment, now});
    else
        ShowInPropertyEditor({SV::PropertyTarget::Composition, nullptr});
}

void SVComp::SelectOverlay(bool selected)
{
    if (overlay_.IsEmpty() || selected == overlay_selected_)
        return;
    if (selected)
        SetActiveSegment(-1);
    overlay_selected_ = selected;
    overlay_.RaiseEvent(SVOverlay::SelectionChanged);
    ShowInPropertyEditor({selected ? SV::PropertyTarget::Overlay : SV::PropertyTarget::Composition, nullptr});
}

void SVComp::ShowInPropertyEditor(const SV::PropertyTarget& target)
{
    SV::PropertyPanel* panel = services_.properties;
    if (!panel)
        return;
    if (target.kind == SV::PropertyTarget::Nothing)
        panel->SetCaption("Property Editor");
    else
        panel->SetCaption(std::string(SV::PropertyCaption(target.kind)) + " Properties");
    panel->Show(target);
}

void SVComp::RefreshProperties()
{
    if (services_.properties)
        services_.properties->Refresh();
}

void SVComp::RefreshPropertyStates()
{
    if (services_.properties)
        services_.properties->RefreshStates();
}

void SVComp::Redraw()
{
    if (services_.view)
        services_.view->Redraw();
}

void SVComp::EndMaskEditing()
{
    if (!services_.editor)
        return;
    if (SVSegment* edited = services_.editor->GetEditedSegment())
        edited->EndEditMask();
}

SVComp::ActiveSegmentGuard::ActiveSegmentGuard(SVComp& composition)
    : comp_(composition), index_(composition.active_), segment_(composition.GetActive())
{
}

SVComp::ActiveSegmentGuard::~ActiveSegmentGuard()
{
    comp_.RebuildTopPath();
    comp_.RaiseEvent(SegmentsChanged);
    comp_.active_ = -2;
    const auto& list = comp_.segments_;
    auto it = segment_ ? std::find(list.begin(), list.end(), segment_) : list.end();
    if (it != list.end())
        comp_.SetActiveSegment(static_cast<int>(it - list.begin()));
    else
        comp_.SetActiveSegment(index_);
}

// --- processing -----------------------------------------------------------------

bool SVComp::AnyQueued() const
{
    return std::any_of(segments_.begin(), segments_.end(), [](const SVSegment* s) { return s->IsQueued(); });
}

void SVComp::StopAllProcessing()
{
    SV::ProcessingQueue* processor = services_.processor;
    if (!processor)
        return;
    processor->StopAll();
    while (!processor->WaitIdle(std::chrono::milliseconds(50))) {
    }
}

bool SVComp::IsProcessing() const
{
    return services_.processor && !services_.processor->IsIdle();
}
