#include "app/sv_view.h"

#include "app/sorvane.h"
#include "platform/ui/colour.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/draw_image.h"
#include "platform/ui/input.h"
#include "platform/ui/window_class.h"
#include "sv/merge/merge_details.h"
#include "sv/model/app_message.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace SV {

namespace {

const char* const ViewClass = "SorvaneView";
constexpr int FlatBarThickness = 12;

// Names every mask snapshot the views hand to the cache for the program's
// whole run, so a picture of an older mask is never found for a newer one.
std::uint64_t NextMaskKey() {
    static std::atomic<std::uint64_t> key{0};
    return ++key;
}

// Runs on the user-interface thread after the worker delivered the frame the
// view waits for.
class DeliveryMessage : public SVMessage {
public:
    DeliveryMessage(std::weak_ptr<int> alive, SVView* view) : alive_(std::move(alive)), view_(view) {}
    void Execute() override {
        if (alive_.lock()) view_->InvalidateContent();
    }

private:
    std::weak_ptr<int> alive_;
    SVView* view_;
};

}  // namespace

// ---- ViewBackBuffer ----------------------------------------------------------------------

ViewBackBuffer::~ViewBackBuffer() {
    std::lock_guard<std::mutex> guard(lock);
    current.Release();
}

void ViewBackBuffer::TakePicture(ImageRef& ref, const MergeRequest& request) {
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        const bool same = current && ref && &current.Image() == &ref.Image();
        if (!same) {
            current.Swap(ref);
            painted = false;
        }
        currentRequest = request;
        if (repaintOnDelivery && request == wanted) {
            repaintOnDelivery = false;
            post = true;
            ++delivered;
        }
    }
    // The window is touched on its own thread only.
    if (post) PostAppMessage(new DeliveryMessage(alive, &view));
}

// ---- Construction ----------------------------------------------------------------------

SVView::SVView(SVComp* c, const Profile* p, Cache& k) : composition(c), profile(p), cache(k), slot(*this) {
    minZoom = 0.01f;
    maxZoom = 100.0f;
    SetMargin(Margin);
    if (profile) {
        style = LoadDisplayStyle(*profile);
        playback = LoadPlaybackSettings(*profile);
    } else {
        style.background = WorkspaceColour();
    }
    RegisterCommands();
    merger = std::make_unique<Merger>(slot, cache);
    if (composition) composition->SetPreview(this, nullptr);
}

SVView::~SVView() {
    if (exists()) destroyWindow();
    merger->Stop();
    if (composition) composition->SetPreview(nullptr, nullptr);
    // The editor's tools go with it: the view lets go of them first.
    SetTemporaryTool(nullptr);
    SetTool(nullptr);
    maskEditor.reset();
    if (profile) {
        SaveDisplayStyle(*profile, style);
        SavePlaybackSettings(*profile, playback);
    }
}

void SVView::SetMaskEditor(std::unique_ptr<PreviewMaskEditor> editor) {
    maskEditor = std::move(editor);
    if (composition) composition->SetPreview(this, maskEditor.get());
}

bool SVView::HasFrames() const { return composition && !composition->IsEmpty(); }

// ---- Commands ---------------------------------------------------------------------------

void SVView::RegisterCommands() {
    ui::CommandMap& map = commands();
    auto withFrames = [this](ui::CmdUI& c) { c.enable(HasFrames()); };
    map.on(CmdHand, [this] { SetTool(&panTool); });
    map.onUpdate(CmdHand, [this](ui::CmdUI& c) {
        c.enable(HasFrames());
        c.setCheck(GetTool() == &panTool ? 1 : 0);
        SetControlTip(c, "Hand (H)");
    });
    map.on(CmdZoom, [this] { SetTool(&zoomTool); });
    map.onUpdate(CmdZoom, [this](ui::CmdUI& c) {
        c.enable(HasFrames());
        c.setCheck(GetTool() == &zoomTool ? 1 : 0);
        SetControlTip(c, "Zoom (Z)");
    });
    auto editing = [this] { return maskEditor && maskEditor->GetEditedSegment(); };
    map.on(CmdBrush, [this, editing] {
        if (editing()) SetTool(maskEditor->BrushTool());
    });
    map.onUpdate(CmdBrush, [this, editing](ui::CmdUI& c) {
        c.enable(editing());
        c.setCheck(editing() && GetTool() == maskEditor->BrushTool() ? 1 : 0);
        SetControlTip(c, "Brush (B)");
    });
    map.on(CmdFill, [this, editing] {
        if (editing()) SetTool(maskEditor->FillTool());
    });
    map.onUpdate(CmdFill, [this, editing](ui::CmdUI& c) {
        c.enable(editing());
        c.setCheck(editing() && GetTool() == maskEditor->FillTool() ? 1 : 0);
        SetControlTip(c, "Paint Bucket (G)");
    });
    map.on(CmdViewZoomIn, [this] { ZoomBy(2.0f, ClientCentre()); });
    map.onUpdate(CmdViewZoomIn, withFrames);
    map.on(CmdViewZoomOut, [this] { ZoomBy(0.5f, ClientCentre()); });
    map.onUpdate(CmdViewZoomOut, withFrames);
    map.on(CmdViewFit, [this] { FitToWindow(); });
    map.onUpdate(CmdViewFit, withFrames);
    map.on(CmdViewActualPixels, [this] { SetZoom(1.0f); });
    map.onUpdate(CmdViewActualPixels, [this](ui::CmdUI& c) {
        c.enable(HasFrames());
        c.setCheck(zoom == 1.0f ? 1 : 0);
    });
}

// ---- The window -------------------------------------------------------------------------

bool SVView::preCreateWindow(ui::CreateStruct& cs) {
    if (!ZoomView::preCreateWindow(cs)) return false;
    cs.style &= ~ui::ws::Border;
    if (!ui::findClass(ViewClass)) {
        ui::WindowClass c;
        c.name = ViewClass;
        c.style = ui::cs::DblClks | ui::cs::HRedraw | ui::cs::VRedraw;
        c.cursor = ui::loadCursor(ui::StdCursor::Arrow);
        ui::registerClass(c);
    }
    cs.className = ViewClass;
    return true;
}

int SVView::OnCreate(ui::CreateStruct& cs) {
    if (ZoomView::OnCreate(cs) == -1) return -1;
    initializeFlatScrollBars();
    setFlatScrollBarThickness(ui::sb::Horz, FlatBarThickness);
    setFlatScrollBarThickness(ui::sb::Vert, FlatBarThickness);
    UpdateScrollBars();
    Redraw(false);
    return 0;
}

void SVView::OnDestroy() {
    uninitializeFlatScrollBars();
    ZoomView::OnDestroy();
    timerId = 0;  // the window's timers go with it
    StopMerging();
}

void SVView::onTimer(std::uintptr_t id) {
    if (id == PlayTimerId) OnPlayTimer();
    else ZoomView::onTimer(id);
}

ui::Size SVView::ScrollBarThickness() const { return {FlatBarThickness, FlatBarThickness}; }

void SVView::UpdateTemporaryTool() {
    const bool ctrl = ui::asyncKeyState(ui::vk::Control) != 0;
    const bool alt = ui::asyncKeyState(ui::vk::Menu) != 0;
    if (ctrl) SetTemporaryTool(alt ? static_cast<Tool*>(&zoomTool) : static_cast<Tool*>(&panTool));
    else SetTemporaryTool(nullptr);
}

ui::ColorRef SVView::GetBackgroundColor() const {
    if (!HasFrames()) return ui::sysColor(ui::ColorAppWorkspace);
    return ColorFromBgr({style.background.b, style.background.g, style.background.r});
}

void SVView::SetImageSize(float width, float height) { ZoomView::SetImageSize(width, height); }

// ---- Requests and the worker -------------------------------------------------------------

const SVView::MaskSnapshot& SVView::SnapshotOf(const img::Bitmap& mask) {
    auto it = masks.find(&mask);
    if (it == masks.end()) {
        MaskSnapshot s;
        s.id = NextMaskKey();
        s.revision = ++maskRevision;
        s.bits = std::make_shared<const img::Bitmap>(mask);
        it = masks.emplace(&mask, std::move(s)).first;
    }
    return it->second;
}

void SVView::MaskChanged(const img::Bitmap& mask) {
    const auto it = masks.find(&mask);
    if (it != masks.end()) {
        cache.ForgetMask(it->second.id);
        masks.erase(it);
    }
    Redraw(false);
}

MergeRequest SVView::BuildRequest(int t) {
    using Affine = types::affine;
    merge::MergeDetails d = GetDisplaySettings();
    if (!composition) return MergeRequest(d, {});
    d.width = composition->GetWidth();
    d.height = composition->GetHeight();

    SVOverlay& overlay = composition->GetOverlay();
    const int start = overlay.GetSourceOffset();
    const My::Span trim = overlay.GetTrimming();
    const bool overlayAt = !overlay.IsEmpty() && t >= start + trim.first && t < start + trim.last;
    const bool motion = overlayAt && overlay.GetVisibleSpan().contains(t);
    const bool compensationTask = composition->GetTask() == TT_Compensation;
    bool compensate = motion && compensationTask;
    if (displayMode == 1) {
        // The view draws the mask itself.
        d.maskVisible = false;
        compensate = false;
    }
    const Affine motionAt = motion ? overlay.GetFrameTransform(t) : Affine();
    Affine inverse;
    if (compensate && motionAt.determinant() != 0) inverse = motionAt.inverse();

    std::string underlay;
    if (t < 0 || t >= composition->GetFrameCount()) {
        d.underlayVisible = false;
    } else {
        underlay = composition->GetFrames()[std::size_t(t)];
        d.underlayAffine = compensate ? inverse : Affine();
    }

    std::shared_ptr<const img::Bitmap> maskBits;
    std::uint64_t maskId = 0, maskRev = 0;
    Affine maskTransform;
    const img::Bitmap* mask = d.maskVisible ? composition->GetMaskAt(t, maskTransform) : nullptr;
    if (!mask) {
        d.maskVisible = false;
    } else {
        d.maskAffine = compensate ? inverse * maskTransform : maskTransform;
        const MaskSnapshot& s = SnapshotOf(*mask);
        maskBits = s.bits;
        maskId = s.id;
        maskRev = s.revision;
    }

    const std::vector<std::string>& images = overlay.GetImages();
    const std::size_t index = overlay.IsStill() ? 0 : std::size_t(t - start);
    if (overlayAt && index < images.size()) {
        d.alpha = overlay.GetAlphaInterpretation();
        d.overlayFrame = images[index];
        const Affine& placement = overlay.GetInitialTransform();
        d.overlayAffine = motion && !compensationTask ? motionAt * placement : placement;
    } else {
        d.overlayVisible = false;
    }
    return MergeRequest(d, std::move(underlay), std::move(maskBits), maskId, maskRev);
}

int SVView::RequestFrame(int t) {
    const MergeRequest request = BuildRequest(t);
    if (merger->Offer(request)) return 3;
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (slot.current && slot.currentRequest == request) return 1;
    }
    if (!merger->IsIdle()) return 2;
    // Idle, and what it made last is no longer on screen.
    merger->Queue(request);
    return 3;
}

bool SVView::TintChanged() {
    if (displayMode != 1) return false;
    if (style.inverseMask == tintInverse && style.maskColour == tintColour && style.maskOpacity == tintOpacity)
        return false;
    tintInverse = style.inverseMask;
    tintColour = style.maskColour;
    tintOpacity = style.maskOpacity;
    return true;
}

int SVView::Redraw(bool force) {
    if (!exists()) return 0;
    if (!HasFrames()) {
        {
            std::lock_guard<std::mutex> guard(slot.lock);
            slot.current.Release();
            slot.repaintOnDelivery = false;
        }
        invalidate(false);
        return 0;
    }
    const int t = composition->GetDisplayFrame();
    if (t == -1) return 0;
    const MergeRequest wanted = BuildRequest(t);
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        slot.repaintOnDelivery = true;
        slot.wanted = wanted;
    }
    const int r = RequestFrame(t);
    if (r == 1) {
        bool painted;
        {
            std::lock_guard<std::mutex> guard(slot.lock);
            slot.repaintOnDelivery = false;
            painted = slot.painted;
        }
        const bool tint = TintChanged();
        if (painted && !tint && !force) ContinuePlayback(true);
        else InvalidateContent();
    }
    return r;
}

void SVView::Refresh() {
    InvalidateOutside();
    Redraw(false);
}

void SVView::SetDisplayMode(int mode) {
    if (mode == displayMode) return;
    displayMode = mode;
    {
        std::lock_guard<std::mutex> guard(slot.lock);
        slot.painted = false;
    }
    Redraw(false);
}

void SVView::InvalidateFrame(int frame) {
    (void)frame;
    Redraw(false);
}

void SVView::StopMerging() { merger->Drain(); }

namespace {

// Waits until the worker is idle, running the workers' messages meanwhile
// (a delivery among them), never under a lock of the view.
void WaitIdle(Merger& merger) {
    using namespace std::chrono_literals;
    MainThreadQueue* messages = GetAppMessageQueue();
    while (!merger.IsIdle()) {
        if (messages) messages->DrainWorkerMessages();
        if (merger.IsIdle()) break;
        std::this_thread::sleep_for(1ms);
    }
    if (messages) messages->DrainWorkerMessages();
}

}  // namespace

void SVView::WithCurrentImage(const std::function<void(const ImageBuffer*)>& reader) {
    WaitIdle(*merger);
    std::lock_guard<std::mutex> guard(slot.lock);
    reader(slot.current ? &slot.current.Image() : nullptr);
}

void SVView::ShowFrame(std::int32_t index) {
    if (!composition) return;
    composition->SetDisplayFrame(index, false);
    Redraw(false);
}

void SVView::UseComposedFrame(const std::function<void(const ImageBuffer*, const MergeRequest*)>& use) {
    WaitIdle(*merger);
    std::lock_guard<std::mutex> guard(slot.lock);
    if (slot.current) use(&slot.current.Image(), &slot.currentRequest);
    else use(nullptr, nullptr);
}

// ---- Painting ---------------------------------------------------------------------------

void SVView::DrawContent(ui::DC& dc, const ui::Rect& box) {
    if (!HasFrames()) return;
    ContinuePlayback(false);
    ui::Rect client = box;
    const ui::Rect aligned = AlignRectToPixels(client, 100);
    const ui::Rect image = ui::Rect::intersection(
        aligned, ui::Rect(0, 0, std::int32_t(composition->GetWidth()), std::int32_t(composition->GetHeight())));
    if (image.isEmpty()) return;
    if (image != aligned) client = ImageRectToClient(image);
    dc.setStretchBltMode(zoom <= 1.0f ? ui::Halftone : ui::ColorOnColor);
    dc.setBrushOrg({0, 0});

    auto draw = [&](const ImageBuffer& picture, const ui::Rect& source) {
        img::DrawImage(dc, client.left, client.top, client.width(), client.height(), source.left, source.top,
                       source.width(), source.height(), picture, ui::rop::SrcCopy);
    };
    const img::Bitmap* working = maskEditor ? maskEditor->WorkingMask() : nullptr;
    if (displayMode != 1 || !working) {
        std::lock_guard<std::mutex> guard(slot.lock);
        if (slot.current) {
            draw(slot.current.Image(), image);
            slot.painted = true;
        }
    } else {
        tintInverse = style.inverseMask;
        tintColour = style.maskColour;
        tintOpacity = style.maskOpacity;
        ImageBuffer tinted{std::uint32_t(image.width()), std::uint32_t(image.height())};
        bool have = false;
        {
            std::lock_guard<std::mutex> guard(slot.lock);
            if (slot.current) {
                merge::TintMask(slot.current.Image(), *working, image.left, image.top, tintInverse, tintColour,
                                tintOpacity, tinted);
                slot.painted = true;
                have = true;
            }
        }
        if (have) draw(tinted, ui::Rect(0, 0, image.width(), image.height()));
    }
    ContinuePlayback(true);
}

// ---- Display settings -------------------------------------------------------------------

PreviewDisplay::Bgr SVView::backgroundColor() const {
    return {style.background.b, style.background.g, style.background.r};
}

void SVView::setBackgroundColor(Bgr c) { style.background = {c[0], c[1], c[2], 0}; }

PreviewDisplay::Bgr SVView::maskColor() const { return {style.maskColour.b, style.maskColour.g, style.maskColour.r}; }

void SVView::setMaskColor(Bgr c) { style.maskColour = {c[0], c[1], c[2], 0}; }

void SVView::setOverlayOpacity(float opacity) { style.overlayOpacity = merge::ClampOpacity(opacity); }

void SVView::setMaskOpacity(float opacity) { style.maskOpacity = merge::ClampOpacity(opacity); }

merge::MergeDetails SVView::GetDisplaySettings() const {
    merge::MergeDetails d;
    d.underlayVisible = style.showUnderlay;
    d.overlayVisible = style.showOverlay;
    d.maskVisible = style.showMask;
    d.inverse = style.inverseMask;
    d.background = style.background;
    d.overlayOpacity = style.overlayOpacity;
    d.maskColour = style.maskColour;
    d.maskOpacity = style.maskOpacity;
    d.interpolation = style.interpolation;
    return d;
}

void SVView::SetDisplaySettings(const merge::MergeDetails& d) {
    style.showUnderlay = d.underlayVisible;
    style.showOverlay = d.overlayVisible;
    style.showMask = d.maskVisible;
    style.inverseMask = d.inverse;
    style.background = d.background;
    style.overlayOpacity = merge::ClampOpacity(d.overlayOpacity);
    style.maskColour = d.maskColour;
    style.maskOpacity = merge::ClampOpacity(d.maskOpacity);
    style.interpolation = d.interpolation == 0 ? 0 : 1;
    Refresh();
}

// ---- The program's preview --------------------------------------------------------------

SVView* PreviewOf(const Sorvane& app) {
    AppFrame* frame = app.GetMainFrame();
    return frame ? dynamic_cast<SVView*>(frame->View()) : nullptr;
}

SVView* LoadedPreviewOf(const Sorvane& app) {
    const SVComp* comp = app.GetComposition();
    return comp && !comp->IsEmpty() ? PreviewOf(app) : nullptr;
}

void SetControlTip(ui::CmdUI& c, const char* text) {
    if (!c.menuItem()) c.setText(text);
}

}  // namespace SV
