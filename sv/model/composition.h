#pragma once
// The composition: the one document of the application. It holds the
// underlay (the frame sequence), its timing and export settings, the
// overlay, the ordered segment list (index 0 is the top segment) with the
// active one, the undo queue, and the top path that says which segment
// carries the overlay in which frame. Main thread only; the processing
// thread reaches it through segment locks and posted messages.

#include <iosfwd>
#include <string>
#include <vector>

#include "connect/affine.h"
#include "connect/enums.h"
#include "connect/message.h"
#include "connect/pixel_ratio.h"
#include "connect/span.h"
#include "segm/tracking_params.h"
#include "sv/model/action_queue.h"
#include "sv/model/composition_interface.h"
#include "sv/model/overlay.h"
#include "sv/model/segment.h"
#include "sv/model/services.h"

class SVComp {
public:
    using Affine = types::basic_affine<double>;

    // Composition listener events.
    enum Event {
        Loaded = 0, Closed = 1, StartFrameChanged = 2, WorkAreaChanged = 3, CurrentFrameChanged = 4,
        DisplayFrameChanged = 5, SegmentsChanged = 6, ActiveSegmentChanged = 7,
    };

    explicit SVComp(const SV::ModelServices& services = SV::ModelServices());
    SVComp(const SVComp&) = delete;
    SVComp& operator=(const SVComp&) = delete;
    // Deletes what is left (segments, actions); no notifications.
    ~SVComp();

    const SV::ModelServices& Services() const { return services_; }
    // The preview and its mask editor, told by the preview when it is built,
    // when it gets its editor and when it goes (null then).
    void SetPreview(SV::PreviewView* view, SV::MaskEditor* editor)
    {
        services_.view = view;
        services_.editor = editor;
    }
    // The property panel exists only with the main frame, which is built after
    // the composition and goes before it; null lets go of it.
    void SetPropertyPanel(SV::PropertyPanel* panel) { services_.properties = panel; }
    void SetEventSink(SV::EventSink* sink) { sink_ = sink; }
    // The face the user interface and the time line see; it is the sink of
    // the composition's events.
    SVCompInterface& GetInterface() { return interface_; }
    const SVCompInterface& GetInterface() const { return interface_; }
    void RaiseEvent(int event);

    // --- fields ------------------------------------------------------------------
    unsigned GetFramerate() const { return framerate_; }
    const PixelAspectRatio& GetPixelAspectRatio() const { return pixel_aspect_; }
    float GetExportInaccuracy() const { return export_inaccuracy_; }
    TaskType GetTask() const { return task_; }
    ExportModel GetExportModel() const { return export_model_; }
    int GetStartFrame() const { return start_frame_; }
    My::Span GetWorkArea() const { return work_area_; }
    int GetCurrentFrame() const { return current_frame_; }
    int GetDisplayFrame() const { return display_frame_; }
    SVOverlay& GetOverlay() { return overlay_; }
    const SVOverlay& GetOverlay() const { return overlay_; }
    bool IsOverlaySelected() const { return overlay_selected_; }
    const std::vector<SVSegment*>& GetSegments() const { return segments_; }
    int GetSegmentCount() const { return static_cast<int>(segments_.size()); }
    // Null for an index outside the list.
    SVSegment* GetSegment(int index) const;
    int GetActiveSegment() const { return active_; }
    SVSegment* GetActive() const { return GetSegment(active_); }
    const std::vector<std::string>& GetFrames() const { return frames_; }
    int GetFrameCount() const { return static_cast<int>(frames_.size()); }
    bool IsEmpty() const { return frames_.empty(); }
    unsigned GetWidth() const { return width_; }
    unsigned GetHeight() const { return height_; }
    const std::string& GetProjectPath() const { return project_path_; }
    SVActionQueue& GetUndoQueue() { return queue_; }
    const SVActionQueue& GetUndoQueue() const { return queue_; }
    const std::vector<int>& GetTopPath() const { return top_path_; }
    const std::vector<int>& GetCuts() const { return cuts_; }
    const segm::TrackingParams& GetDefaultParams() const { return default_params_; }

    // Plain stores for the undo actions of the property sheet and the
    // project reader: no clamping, no event (callers refresh).
    void StoreFramerate(unsigned framerate) { framerate_ = framerate; }
    void StorePixelAspectRatio(const PixelAspectRatio& ratio) { pixel_aspect_ = ratio; }
    void StoreExportInaccuracy(float inaccuracy) { export_inaccuracy_ = inaccuracy; }
    void StoreExportModel(ExportModel model) { export_model_ = model; }
    void StoreTask(TaskType task) { task_ = task; }
    void StoreStartFrame(int start) { start_frame_ = start; }
    void StoreWorkArea(My::Span area) { work_area_ = area; }
    void StoreCurrentFrame(int frame) { current_frame_ = frame; }
    void StoreDisplayFrame(int frame) { display_frame_ = frame; }
    void StoreOverlaySelected(bool selected) { overlay_selected_ = selected; }
    void StoreActiveSegment(int index) { active_ = index; }
    void StoreFrames(std::vector<std::string> frames, unsigned width, unsigned height);
    void SetProjectPath(std::string path) { project_path_ = std::move(path); }
    void SetDefaultParams(const segm::TrackingParams& params) { default_params_ = params; }

    // --- project and sequence ------------------------------------------------------
    // The shell's activity list (skipped without a shell).
    void PushActivity(const std::string& name);
    void PopActivity();
    // The last steps of opening a project, after the reader filled the
    // fields: title, preview size, top path, redraw, loaded events, property
    // editor, menus.
    void FinishOpen();
    // After a project was written: the save point and the title.
    void MarkSaved();
    // Files picked by the user: framerate 50, aspect derived, start frame
    // from the first name.
    void LoadSequence(const std::vector<std::string>& frames);
    // Throws before changing anything when the list is empty or its first
    // file cannot be read.
    void LoadSequence(const std::vector<std::string>& frames, unsigned framerate, PixelAspectRatio aspect,
                      int start_frame);
    // Empties the composition: segments, frames, overlay, undo queue. The
    // caller stops the processing first.
    void Close();
    void MakeProjectMessage(SV::Message& message);
    void WriteKeyframeText(std::ostream& out);

    // --- time --------------------------------------------------------------------
    // Clamped to the frames; -1 when there are none.
    void SetCurrentFrame(int frame);
    void SetDisplayFrame(int frame, bool stop_playback);
    void SetCurrentFrameText(const std::string& text);
    std::string GetDisplayFrameText() const;
    void SetWorkArea(int first, int last);
    void SetStartFrame(int start);
    void SetTask(TaskType task);

    // --- selection and editing -----------------------------------------------------
    void SetActiveSegment(int index);
    void SelectOverlay(bool selected);
    void ShowInPropertyEditor(const SV::PropertyTarget& target);
    void RefreshProperties();
    void RefreshPropertyStates();
    void Redraw();
    bool ExecuteAction(Action* action) { return queue_.Do(action); }
    bool IsModified() const { return queue_.IsModified(); }
    void EndMaskEditing();

    // Keeps the active segment across an edit of the segment list; on
    // destruction rebuilds the top path, raises the segments event and
    // re-activates the remembered segment wherever it moved.
    class ActiveSegmentGuard {
    public:
        explicit ActiveSegmentGuard(SVComp& composition);
        ActiveSegmentGuard(const ActiveSegmentGuard&) = delete;
        ActiveSegmentGuard& operator=(const ActiveSegmentGuard&) = delete;
        ~ActiveSegmentGuard();
        std::vector<SVSegment*>& GetSegmentList() { return comp_.segments_; }

    private:
        SVComp& comp_;
        int index_;
        SVSegment* segment_;
    };

    // --- processing --------------------------------------------------------------
    bool AnyQueued() const;
    void StopAllProcessing();
    bool IsProcessing() const;

    // --- top path ----------------------------------------------------------------
    void RebuildTopPath();
    void ComputeOverlaySpan();
    // Whether the cut at that frame joins two overlapping top segments.
    bool IsJoint(int cut) const;
    // From frame from's coordinates to frame to's, along the top path.
    // Frames are clamped to the composition; an empty composition gives the
    // identity; the walk never passes the last cut.
    Affine TransformBetween(int from, int to) const;
    bool WorkAreaPending() const;
    // The mask the preview shows at the frame: of the tracked segment when
    // the view follows tracking, else the active one, else the top segment
    // of the frame; null when none, or the frame is outside its time span.
    // The transformation from its key frame to the frame goes out (the
    // identity with "Original mask in all frames").
    const img::Bitmap* GetMaskAt(int frame, Affine& transform) const;

private:
    void reset();
    int clamp_frame(int frame) const;
    SVSegment* top_segment_at(int cut_or_frame) const;
    int handover(int cut) const;

    SV::ModelServices services_;
    SV::EventSink* sink_ = nullptr;
    unsigned framerate_ = 50;
    PixelAspectRatio pixel_aspect_;
    float export_inaccuracy_ = 0;
    TaskType task_ = TT_Tracking;
    ExportModel export_model_ = EM_Auto;
    int start_frame_ = 0;
    My::Span work_area_;
    int current_frame_ = -1;
    int display_frame_ = -1;
    bool overlay_selected_ = false;
    std::vector<SVSegment*> segments_;
    int active_ = -1;
    std::vector<std::string> frames_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    std::string project_path_;
    SVActionQueue queue_;
    std::vector<int> top_path_;
    std::vector<int> cuts_;
    segm::TrackingParams default_params_;
    // Last: its constructor reads the composition's other fields.
    SVOverlay overlay_;
    // After the overlay: it makes itself the sink.
    SVCompInterface interface_{this};
};

// The application's one composition (set by the application).
SVComp* GetComposition();
void SetComposition(SVComp* composition);
