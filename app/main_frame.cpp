#include "app/main_frame.h"

#include "app/app_resources.h"
#include "app/mask_editor.h"
#include "platform/desktop_lock.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_class.h"
#include "platform/ui/window_dc.h"
#include "sv/model/composition.h"

namespace SV {

namespace {

const char* const FrameClass = "SorvaneFrame";
const char* const LayoutSection = "Layout";
// A stored bar size outside this range is no size anyone dragged.
constexpr int LargestStoredBar = 8192;

}  // namespace

std::unique_ptr<AppFrame> CreateMainFrame(Sorvane& app) { return std::make_unique<MainFrame>(app); }

MainFrame::MainFrame(Sorvane& a)
    : app(a),
      composition(a.GetComposition()),
      toolPanelBar(this),
      rightPanelBar(this),
      bottomPanelBar(this),
      rightSplitter(this),
      bottomSplitter(this),
      cornerGrip(this),
      rightGrip(this),
      bottomGrip(this),
      infoPanel(this),
      afterEffectsPanel(this),
      timeControlsPanel(this, a.GetComposition()),
      propertyPanel(this, a.GetComposition()),
      tracklinePanel(this, a.GetComposition()),
      toolsPanel(this),
      view(a.GetComposition(), &a.profile()) {
    RegisterProgramResources();
    view.SetMaskEditor(MakePreviewMaskEditor(view));
    tinyFont = ui::Font::create(-8, ui::fw::Normal, "TinyFont");
    fontChanged();

    rightPanelBar.addPanel(afterEffectsPanel);
    displayModePanel = std::make_unique<DisplayModePanel>(this, a.GetComposition(), &view, &view);
    rightPanelBar.addPanel(*displayModePanel);
    rightPanelBar.addPanel(timeControlsPanel);
    rightPanelBar.addPanel(propertyPanel);
    toolPanelBar.addPanel(toolsPanel);
    bottomPanelBar.addPanel(tracklinePanel);

    // Read once the bars hold their panels, so that a stored size below what
    // they need is raised now, not only at the next change of the layout.
    const Profile& p = app.profile();
    const bool rightVisible = p.getInt(LayoutSection, "RightBarVisible", 1) != 0;
    const bool bottomVisible = p.getInt(LayoutSection, "BottomBarVisible", 1) != 0;
    const int rightSize = p.getInt(LayoutSection, "RightBarSize", 200, 0, LargestStoredBar);
    const int bottomSize = p.getInt(LayoutSection, "BottomBarSize", 200, 0, LargestStoredBar);
    SetBarLayout(rightSize, bottomSize, rightVisible, bottomVisible);

    commands().on(ToggleRightBar, [this] {
        SetBarLayout(barState.rightBarSize, barState.bottomBarSize, !barState.rightBarVisible,
                     barState.bottomBarVisible);
    });
    commands().onUpdate(ToggleRightBar, [this](ui::CmdUI& c) { c.setCheck(barState.rightBarVisible ? 1 : 0); });
    commands().on(ToggleTrackline, [this] {
        SetBarLayout(barState.rightBarSize, barState.bottomBarSize, barState.rightBarVisible,
                     !barState.bottomBarVisible);
    });
    commands().onUpdate(ToggleTrackline, [this](ui::CmdUI& c) { c.setCheck(barState.bottomBarVisible ? 1 : 0); });
}

MainFrame::~MainFrame() {
    if (exists()) My::CustomWindow<ui::FrameWindow>::destroyWindow();
    const Profile& p = app.profile();
    p.writeInt(LayoutSection, "RightBarVisible", barState.rightBarVisible ? 1 : 0);
    p.writeInt(LayoutSection, "BottomBarVisible", barState.bottomBarVisible ? 1 : 0);
    p.writeInt(LayoutSection, "RightBarSize", barState.rightBarSize);
    p.writeInt(LayoutSection, "BottomBarSize", barState.bottomBarSize);
    // The panels go before the rest of the tree.
    displayModePanel.reset();
}

bool MainFrame::LoadFrame() {
    setActiveView(&view);
    if (!loadFrame(res::MainFrame, ui::ws::OverlappedWindow)) return false;
    showWindow(ui::sw::ShowMaximized);
    updateWindow();
    try {
        // Lets the plug-in find this window by its title and bring it to the front.
        announcement = std::make_unique<platform::desktop_announcement>(
            "sorvane", windowText(), [this, token = std::weak_ptr<int>(alive)] {
                ui::loop::postTask([this, token] {
                    if (token.lock() && exists()) {
                        ui::FrameWindow::showWindow(ui::sw::Restore);
                        setActiveWindow();
                    }
                });
                return true;
            });
    } catch (const std::exception&) {
        announcement.reset();  // the plug-in then starts a copy of its own
    }
    return true;
}

bool MainFrame::preCreateWindow(ui::CreateStruct& cs) {
    if (!ui::FrameWindow::preCreateWindow(cs)) return false;
    cs.style = ui::ws::OverlappedWindow | ui::ws::Maximize | ui::ws::ClipChildren;
    cs.exStyle &= ~ui::wsx::ClientEdge;
    if (!ui::findClass(FrameClass)) {
        ui::WindowClass c;
        c.name = FrameClass;
        c.style = ui::cs::DblClks | ui::cs::HRedraw | ui::cs::VRedraw;
        c.cursor = ui::loadCursor(ui::StdCursor::Arrow);
        c.icon = "#128";
        ui::registerClass(c);
    }
    cs.className = FrameClass;
    return true;
}

int MainFrame::onCreate(ui::CreateStruct& cs) {
    if (My::CustomWindow<ui::FrameWindow>::onCreate(cs) == -1) return -1;
    if (!view.create("", "", ui::ws::Child | ui::ws::Visible | ui::ws::Border, ui::Rect(), this, ViewId)) return -1;
    if (!statusBar.create(this, ui::StatusBarStyle, ui::id::StatusBarWindow)) return -1;
    statusBar.setIndicators({ui::id::Separator});
    statusBar.send(ui::msg::SetFont, reinterpret_cast<std::uintptr_t>(&tinyFont), 1);
    if (app.profile().getInt(LayoutSection, "StatusBar", 1) == 0) statusBar.showWindow(ui::sw::Hide);
    setMessageText(ui::id::IdleMessage);
    recalcLayout(true);
    if (composition) {
        const SVActionQueue& q = composition->GetUndoQueue();
        app.SetHistoryMenus(q.UndoHistory(), q.RedoHistory());
    }
    UpdateTitle();
    return 0;
}

void MainFrame::onDestroy() {
    // From here on no request of the plug-in and no posted message reaches the frame.
    app.FrameClosing();
    announcement.reset();
    const bool statusShown = statusBarShown();
    My::CustomWindow<ui::FrameWindow>::onDestroy();
    app.profile().writeInt(LayoutSection, "StatusBar", statusShown ? 1 : 0);
}

void MainFrame::onSize(std::uint32_t type, int cx, int cy) {
    My::CustomWindow<ui::FrameWindow>::onSize(type, cx, cy);
    AutoHideOnResize(barState, availableRect());
    recalcLayout(true);
}

void MainFrame::onSetFocus(ui::Window*) {
    if (view.exists()) view.setFocus();
}

void MainFrame::onClose() {
    app.OnFileClose();
    if (composition && !composition->IsEmpty()) return;
    ui::FrameWindow::onClose();
}

std::intptr_t MainFrame::windowProc(ui::Message& m) {
    if (m.id == ui::msg::App) {
        if (auto* message = reinterpret_cast<SVMessage*>(m.wParam)) {
            std::unique_ptr<SVMessage> owned(message);
            owned->Execute();
        } else {
            app.DrainAppQueue();
        }
        return 1;
    }
    return My::CustomWindow<ui::FrameWindow>::windowProc(m);
}

bool MainFrame::onCursor(std::uint32_t, ui::Point&) {
    const ui::Cursor* c = ui::loadCursor(busyCursor ? ui::StdCursor::AppStarting : ui::StdCursor::Arrow);
    if (ui::currentCursor() != c) ui::setCursor(c);
    return true;
}

std::string MainFrame::getMessageString(std::uint32_t id) const {
    // The AVI coders' prompts name the compressor of the item.
    if (id >= cmd::AviCoderFirst && id < cmd::AviCoderFirst + 100) return app.AviCoderPrompt(id);
    return ui::FrameWindow::getMessageString(id);
}

// ---- Layout --------------------------------------------------------------------------

ui::Rect MainFrame::frameClientRect() const { return exists() ? clientRect() : ui::Rect(); }

bool MainFrame::statusBarShown() const {
    return statusBar.exists() && (statusBar.style() & ui::ws::Visible) != 0;
}

int MainFrame::toolBarWidth() const { return toolPanelBar.bounds().width(); }

ui::Rect MainFrame::availableRect() const {
    ui::Rect r = clientAboveStatus();
    if (toolPanelBar.isVisible()) r.left += toolBarWidth();
    return r;
}

BarLimits MainFrame::currentLimits() const {
    BarLimits l;
    l.windowExists = exists();
    if (l.windowExists) l.available = availableRect();
    const int extra = 2 * SVView::Margin + layout::SplitterThickness;
    if (composition) l.fit = {int(composition->GetWidth()) + extra, int(composition->GetHeight()) + extra};
    else l.fit = {extra, extra};
    l.rightPreferred = rightPanelBar.preferredSize().cx;
    l.bottomPreferred = bottomPanelBar.preferredSize().cy;
    return l;
}

void MainFrame::SetBarLayout(int rightSize, int bottomSize, bool rightVisible, bool bottomVisible) {
    if (ApplyBarLayout(barState, rightSize, bottomSize, rightVisible, bottomVisible, currentLimits()))
        recalcLayout(true);
}

void MainFrame::recalcLayout(bool notify) {
    invalidate();
    if (!exists()) return;
    ui::Rect r = clientRect();
    if (statusBarShown()) {
        statusBar.moveWindow({r.left, r.bottom - layout::StatusBarHeight, r.right, r.bottom});
        statusBar.showWindow(ui::sw::ShowNA);
        r.bottom -= layout::StatusBarHeight;
    }
    if (toolPanelBar.isVisible()) r.left += toolBarWidth();
    if (barState.rightBarVisible) r.right -= barState.rightBarSize;
    r.right -= layout::SplitterThickness;
    if (barState.bottomBarVisible) r.bottom -= barState.bottomBarSize;
    r.bottom -= layout::SplitterThickness;
    // A window smaller than its bars leaves the view no room (nothing at all,
    // never a negative size).
    if (r.isEmpty()) r = {r.left, r.top, r.left, r.top};
    if (view.exists()) {
        view.moveWindow(r);
        view.showWindow(ui::sw::ShowNA);
    }
    if (notify) {
        toolPanelBar.boundsChanged();
        rightPanelBar.visibilityChanged();
        if (rightPanelBar.isVisible()) rightPanelBar.boundsChanged();
        rightSplitter.boundsChanged();
        bottomPanelBar.visibilityChanged();
        if (bottomPanelBar.isVisible()) bottomPanelBar.boundsChanged();
        bottomSplitter.boundsChanged();
    }
    updateWindow();
}

// ---- Title and cursor ----------------------------------------------------------------

void MainFrame::UpdateTitle() {
    if (!exists() || !composition) return;
    const std::string title = FrameTitle(*composition);
    setWindowText(title);
    if (announcement) announcement->set_title(title);
}

void MainFrame::SetBusyCursor(bool busy) {
    busyCursor = busy;
    if (exists()) ui::restoreCursor();
}

}  // namespace SV
