// The composition's Open and Save over the project file.

#include <memory>
#include <stdexcept>

#include "sv/model/composition.h"
#include "sv/project/project_file.h"

namespace SV {

namespace {

ReadOptions options_for(SVComp& composition)
{
    ReadOptions options;
    const ModelServices& services = composition.Services();
    if (Shell* shell = services.shell)
        options.ask_without_overlay = [shell](const std::string& text) {
            return shell->ShowMessage(text, MessageIcon::Error, MessageButtons::OkCancel) == MessageAnswer::Ok;
        };
    return options;
}

void apply_overlay(SVOverlay& overlay, const OverlayRecord& r)
{
    if (r.images.empty())
        return;
    FrameInfo info;
    info.width = r.width;
    info.height = r.height;
    overlay.Commit(r.images, info);
    overlay.SetTrimming(r.trimming.first, r.trimming.last);
    overlay.SetSourceOffset(r.source_offset);
    overlay.SetMatchFrame(r.match_frame);
    overlay.SetAlphaInterpretation(r.alpha);
    overlay.SetInitialTransform(r.initial_transform);
    overlay.RestoreAlignment(r.alignment);
}

std::unique_ptr<SVSegment> make_segment(SVComp& composition, SegmentRecord& r)
{
    auto segment = std::make_unique<SVSegment>();
    segment->LoadFields(r.key_frame, r.time_span, r.params);
    segment->SetMask(r.mask);
    auto data = std::make_shared<SVSegmentData>();
    data->backward = std::move(r.backward);
    data->forward = std::move(r.forward);
    data->EnsureKey();
    segment->SetData(std::move(data)); // resets the profiling tree
    segment->GetTimingTree() = r.timing;
    segment->AttachToComposition(&composition);
    return segment;
}

} // namespace

CompositionRecord MakeProjectRecord(SVComp& composition)
{
    SVOverlay& overlay = composition.GetOverlay();
    overlay.ComputeAllTransforms();

    CompositionRecord r;
    r.project_path = composition.GetProjectPath();
    r.work_area = composition.GetWorkArea();
    r.current_frame = composition.GetCurrentFrame();
    r.display_frame = composition.GetDisplayFrame();
    r.overlay_selected = composition.IsOverlaySelected();
    r.active_segment = composition.GetActiveSegment();
    r.width = composition.GetWidth();
    r.height = composition.GetHeight();
    r.framerate = composition.GetFramerate();
    r.pixel_aspect = composition.GetPixelAspectRatio();
    r.start_frame = composition.GetStartFrame();
    r.export_inaccuracy = composition.GetExportInaccuracy();
    r.task = composition.GetTask();
    r.export_model = composition.GetExportModel();
    r.frames = composition.GetFrames();

    OverlayRecord& o = r.overlay;
    o.source_offset = overlay.GetSourceOffset();
    o.images = overlay.GetImages();
    o.trimming = overlay.GetTrimming();
    o.match_frame = overlay.GetMatchFrame();
    o.width = overlay.GetImageWidth();
    o.height = overlay.GetImageHeight();
    o.alpha = overlay.GetAlphaInterpretation();
    o.alignment = overlay.GetAlignment();
    o.visible_first = overlay.GetVisibleSpan().first;
    o.initial_transform = overlay.GetInitialTransform();
    o.transforms = overlay.GetTransformCache();

    r.segments.resize(composition.GetSegments().size());
    for (std::size_t i = 0; i < r.segments.size(); ++i) {
        const SVSegment& segment = *composition.GetSegments()[i];
        SegmentRecord& s = r.segments[i];
        s.key_frame = segment.GetKeyFrame();
        s.time_span = segment.GetTimeSpan();
        s.params = segment.GetParams();
        s.mask = segment.GetMask();
        SVSegmentData data = segment.CopyData(); // under the segment's lock
        data.EnsureKey();
        s.backward = std::move(data.backward);
        s.forward = std::move(data.forward);
        // A queued segment's profiling tree is still being measured: it is
        // neither read nor saved.
        s.idle = !segment.IsQueued();
        if (s.idle)
            s.timing = segment.GetTimingTree();
    }
    return r;
}

void ApplyProjectRecord(SVComp& composition, CompositionRecord&& r)
{
    composition.StoreFrames(std::move(r.frames), r.width, r.height);
    composition.StoreFramerate(r.framerate);
    composition.StorePixelAspectRatio(r.pixel_aspect);
    composition.StoreExportInaccuracy(r.export_inaccuracy);
    composition.StoreTask(r.task);
    composition.StoreExportModel(r.export_model);
    composition.StoreStartFrame(r.start_frame);
    composition.StoreWorkArea(r.work_area);
    composition.StoreCurrentFrame(r.current_frame);
    composition.StoreDisplayFrame(r.display_frame);
    composition.SetProjectPath(r.project_path);
    apply_overlay(composition.GetOverlay(), r.overlay);

    std::vector<std::unique_ptr<SVSegment>> segments;
    segments.reserve(r.segments.size());
    for (SegmentRecord& s : r.segments)
        segments.push_back(make_segment(composition, s));
    {
        SVComp::ActiveSegmentGuard guard(composition);
        std::vector<SVSegment*>& list = guard.GetSegmentList();
        list.reserve(segments.size());
        for (auto& segment : segments)
            list.push_back(segment.release());
    }
    composition.StoreActiveSegment(r.active_segment);
    composition.StoreOverlaySelected(r.overlay_selected && !composition.GetOverlay().IsEmpty());
}

void OpenProject(SVComp& composition, const std::string& path)
{
    composition.PushActivity("opening project");
    // Read aside: a file that fails leaves the composition as it was.
    CompositionRecord record = ReadProjectFile(path, options_for(composition));
    try {
        composition.Close();
        ApplyProjectRecord(composition, std::move(record));
        composition.FinishOpen();
    } catch (...) {
        composition.Close();
        throw;
    }
    composition.PopActivity();
}

void SaveProject(SVComp& composition, const std::string& path)
{
    composition.PushActivity("saving project");
    CompositionRecord record = MakeProjectRecord(composition);
    WriteProjectFile(path, record);
    // Only a file that is in place moves the project path and the save point.
    composition.SetProjectPath(record.project_path);
    composition.MarkSaved();
    composition.PopActivity();
}

} // namespace SV
