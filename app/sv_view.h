#pragma once
// The preview: the window in the middle of the main frame that shows the
// composition's displayed frame, composed from underlay, overlay and mask, at
// any zoom, and the surface on which masks are painted.
//
// Frames are composed by the view's merge worker on a thread of its own: the
// view builds the request of the frame it needs (RequestOf), the worker hands
// the finished picture with its request to the view's image slot, and the
// view paints what the slot holds. The worker never touches the window: when
// the view waits for a frame, delivery posts a message to the user-interface
// thread, which invalidates the view there. Waiting for the worker to become
// idle is done outside every lock, so a worker that delivers while the view
// waits cannot dead-lock against it.
//
// In mask-editing mode (display mode 1, set by the mask editor) the merge
// leaves the mask out and the view tints the picture with the editor's
// working mask at paint time, so painting shows at once.
//
// The view also plays the composition's work area (forward, backward, loop or
// bounce, at a chosen delay) and follows the processing of segments; the
// play timer stops while the worker is busy, so playback waits for each frame
// instead of skipping it. Display and playback settings are read from the
// profile when the view is built and written back when it goes.

#include "app/display_mode_panel.h"
#include "app/preview_settings.h"
#include "app/render_view.h"
#include "myviews/zoom_view.h"
#include "sv/model/services.h"
#include "sv/render/render_loop.h"
#include "sv/track/merger.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class SVComp;
class SVSegment;
class Tool;

namespace SV {

class Sorvane;
class SVView;

// What the view needs of its mask editor beyond the model's interface. The
// editor is made by its own code and handed to the view (SetMaskEditor); the
// view owns it from then on.
class PreviewMaskEditor : public MaskEditor {
public:
    // The mask being painted (the composition's size), or null while no
    // segment is edited. Read on the user-interface thread only.
    virtual const img::Bitmap* WorkingMask() const = 0;
    // The editor's tools; the view's brush and fill commands select them
    // while a segment is edited.
    virtual Tool* BrushTool() = 0;
    virtual Tool* FillTool() = 0;
};

// The meeting point of the user-interface thread and the merge worker: the
// picture on screen with the request it was composed for, under one lock.
class ViewBackBuffer : public PictureSink {
public:
    explicit ViewBackBuffer(SVView& view) : view(view) {}
    ~ViewBackBuffer() override;

    // On the worker's thread: swaps the picture in when it differs from the
    // one held, and, when the view waits for a frame, posts the
    // invalidation to the user-interface thread.
    void TakePicture(ImageRef& ref, const MergeRequest& request) override;

    // Guards the fields below.
    mutable std::mutex lock;
    SVView& view;
    bool repaintOnDelivery = false;
    bool painted = false;
    ImageRef current;
    MergeRequest currentRequest;
    // The request of the frame the view waits for.
    MergeRequest wanted;
    // Counts the deliveries posted (tests).
    std::uint64_t delivered = 0;
    // Tells posted deliveries whether the view still exists.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

class SVView : public ZoomView, public PreviewView, public PreviewDisplay, public RenderView {
public:
    static constexpr int Margin = 5;
    static constexpr std::uint32_t PlayTimerId = 1;

    // Command identifiers of the view's own commands.
    static constexpr std::uint32_t CmdHand = 32886;
    static constexpr std::uint32_t CmdZoom = 32887;
    static constexpr std::uint32_t CmdBrush = 32892;
    static constexpr std::uint32_t CmdFill = 32894;
    static constexpr std::uint32_t CmdViewZoomIn = 32863;
    static constexpr std::uint32_t CmdViewZoomOut = 32864;
    static constexpr std::uint32_t CmdViewFit = 32865;
    static constexpr std::uint32_t CmdViewActualPixels = 32866;

    // The profile may be null (nothing read or written); the cache is the
    // one the merge worker composes through, and must outlive the view. The
    // view registers itself with the composition as its preview and leaves
    // it when it goes.
    SVView(SVComp* composition, const Profile* profile, Cache& cache = TheCache());
    ~SVView() override;

    // ---- The mask editor -------------------------------------------------------------
    // Takes the editor and makes it the composition's mask editor.
    void SetMaskEditor(std::unique_ptr<PreviewMaskEditor> editor);
    PreviewMaskEditor* GetMaskEditor() const { return maskEditor.get(); }
    int GetDisplayMode() const { return displayMode; }
    // 0 preview, 1 mask editing; the mask editor sets it when it attaches
    // and detaches.
    void SetDisplayMode(int mode);

    // ---- Drawing ---------------------------------------------------------------------
    // Brings the screen up to date with the displayed frame: 0 nothing to
    // show, 1 the picture on screen is that frame, 2 the worker is composing
    // it, 3 it was asked for.
    int Redraw(bool force);
    void RedrawForced() { Redraw(true); }
    // The displayed frame's request was made stale by a change of a frame's
    // data: asks again (composed pictures are keyed by their values, so the
    // stale one is never found again).
    void InvalidateFrame(int frame);
    // Waits (running the workers' messages) until the worker is idle, then
    // hands the picture on screen to the reader under the slot's lock; null
    // when there is none.
    void WithCurrentImage(const std::function<void(const ImageBuffer*)>& reader);
    // Abandons the merge in work, drops the waiting request and waits until
    // the worker is idle (outside every lock).
    void StopMerging();
    bool MergerIdle() const { return merger->IsIdle(); }
    // The request of frame t as the view would ask for it now.
    MergeRequest BuildRequest(int t);
    // 1, 2 or 3 as Redraw.
    int RequestFrame(int t);
    ViewBackBuffer& Slot() { return slot; }

    // ---- PreviewView (the model's face of the view) -----------------------------------
    void Redraw() override { Redraw(false); }
    void SetPlayMode(int mode) override;
    int GetPlayMode() const override { return playMode; }
    void AbandonDrawingAndWait() override { StopMerging(); }
    bool IsIdle() const override { return merger->IsIdle(); }
    int GetInterpolation() const override { return style.interpolation; }
    void MaskChanged(const img::Bitmap& mask) override;
    void SetImageSize(float width, float height) override;

    // ---- PreviewDisplay (the display mode panel) -------------------------------------
    Bgr backgroundColor() const override;
    void setBackgroundColor(Bgr colour) override;
    Bgr maskColor() const override;
    void setMaskColor(Bgr colour) override;
    float overlayOpacity() const override { return style.overlayOpacity; }
    void setOverlayOpacity(float opacity) override;
    float maskOpacity() const override { return style.maskOpacity; }
    void setMaskOpacity(float opacity) override;
    // Invalidates the area outside the image and redraws.
    void Refresh() override;

    // ---- RenderView (the rendering commands and loop) -----------------------------------
    // The display fields of a request (layer switches, background, opacities,
    // mask colour, interpolation); the other fields are left empty.
    merge::MergeDetails GetDisplaySettings() const override;
    // Takes those fields, then refreshes and composes again.
    void SetDisplaySettings(const merge::MergeDetails& settings) override;
    void ShowFrame(std::int32_t index) override;
    MergeRequest RequestOf(std::int32_t index) override { return BuildRequest(index); }
    void UseComposedFrame(const std::function<void(const ImageBuffer*, const MergeRequest*)>& use) override;

    // ---- Playback --------------------------------------------------------------------
    void SetPlayTimerDelay(int ms);
    int GetPlayTimerDelay() const { return playback.playTimerDelay; }
    bool GetLoop() const { return playback.loop; }
    void SetLoop(bool loop) { playback.loop = loop; }
    bool GetAutoFollow() const override { return playback.autoFollow; }
    void SetAutoFollow(bool follow) { playback.autoFollow = follow; }
    int NextFrame() const;
    int PrevFrame() const;
    void StepForward();
    void StepBackward();
    // Before and after every paint, and from Redraw: asks for the next frame
    // in advance (advance) and keeps the play timer running while playing.
    void ContinuePlayback(bool advance);
    bool TimerRunning() const { return timerId != 0; }
    // The play timer's step (the timer message runs it).
    void OnPlayTimer();

    // ---- Display settings (the display commands change them, then Redraw or Refresh) -
    DisplayStyle style;
    const DisplayStyle& Style() const { return style; }

    // ---- ZoomView --------------------------------------------------------------------
    bool preCreateWindow(ui::CreateStruct& cs) override;
    int OnCreate(ui::CreateStruct& cs) override;
    void OnDestroy() override;
    void onTimer(std::uintptr_t id) override;
    bool UseBackBuffer() const override { return GetTool() != nullptr; }
    ui::ColorRef GetBackgroundColor() const override;
    void DrawContent(ui::DC& dc, const ui::Rect& box) override;
    ui::Size ScrollBarThickness() const override;
    void UpdateTemporaryTool() override;

    SVComp* GetCompositionObject() const { return composition; }
    bool HasFrames() const;

private:
    // True when the tint last drawn differs from the settings now (and
    // notes them as drawn).
    bool TintChanged();
    // The snapshot of a mask for requests, by the mask's address: its id and
    // revision tell pictures of an edited mask apart.
    struct MaskSnapshot {
        std::uint64_t id = 0;
        std::uint64_t revision = 0;
        std::shared_ptr<const img::Bitmap> bits;
    };
    const MaskSnapshot& SnapshotOf(const img::Bitmap& mask);
    // One step of playback in that direction; the mode turns round at a bounce.
    void Step(int direction);
    void StartTimer();
    void StopTimer();
    void RegisterCommands();

    int displayMode = 0;
    SVComp* composition;  // not owned
    const Profile* profile;
    Cache& cache;
    ViewBackBuffer slot;
    std::unique_ptr<PreviewMaskEditor> maskEditor;
    PlaybackSettings playback;
    int playMode = 0;
    std::uintptr_t timerId = 0;
    bool tintInverse = false;
    img::Bgra tintColour{0, 0, 0, 0};
    float tintOpacity = -1.0f;
    std::map<const img::Bitmap*, MaskSnapshot> masks;
    std::uint64_t maskRevision = 0;
    // Last: its thread delivers into the slot, so it goes first.
    std::unique_ptr<Merger> merger;
};

// The preview of the program's main frame, or null (no frame, or a frame
// without one).
SVView* PreviewOf(const Sorvane& app);
// The same while a sequence is loaded, else null: what the time and display
// commands act on.
SVView* LoadedPreviewOf(const Sorvane& app);

// An update handler's tip for a control (a tool button, a panel's box); a
// menu item keeps its own text with its key.
void SetControlTip(ui::CmdUI& c, const char* text);

}  // namespace SV
