#pragma once
// The program's only top-level window: a frame window that is at the same
// time the root of a tree of light controls, so its bars, panels, splitters
// and grips are drawn straight on its client area. It creates two child
// windows of its own, the preview view and the status bar. From the outside
// in, its client area holds the status bar (16 pixels), the bottom bar with
// the time line across the whole width, the tool strip at the left and the
// right bar, a 5-pixel splitter beside each of those two bars (with their
// grips), and the view in what is left.
//
// The frame keeps the bars' sizes and visibility (and saves them in the
// section "Layout" when it goes; values read back are checked, so a damaged
// setting gives the default), shows the project's name in its title, offers
// every command to the view before itself, and runs the messages that other
// threads post to the user-interface thread. Closing the window runs the
// application's close procedure first; the window goes only when no project
// is left.

#include "app/bar_layout.h"
#include "app/panels.h"
#include "app/sorvane.h"
#include "app/splitters.h"
#include "app/display_mode_panel.h"
#include "app/propsheet_panel.h"
#include "app/time_controls.h"
#include "app/sv_view.h"
#include "app/tool_panels.h"
#include "app/trackline_panel.h"
#include "myfc/window.h"
#include "platform/ui/frame_window.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/status_bar.h"

#include <memory>

namespace platform {
class desktop_announcement;
}

namespace SV {

class MainFrame : public My::CustomWindow<ui::FrameWindow>, public AppFrame, public FrameLayout {
public:
    static constexpr std::uint32_t ViewId = 59648;  // the framework's first pane
    static constexpr std::uint32_t ToggleRightBar = 32857;
    static constexpr std::uint32_t ToggleTrackline = 32856;

    explicit MainFrame(Sorvane& app);
    ~MainFrame() override;

    // ---- AppFrame ------------------------------------------------------------------
    ui::FrameWindow& frameWindow() override { return *this; }
    bool LoadFrame() override;
    void UpdateTitle() override;
    void SetBusyCursor(bool busy) override;
    PreviewView* View() override { return &view; }
    RenderView* RenderingView() override { return &view; }
    PropertyPanel* Properties() override { return &propertyPanel; }
    Trackline* TimeLine() override { return tracklinePanel.control(); }

    // ---- FrameLayout ---------------------------------------------------------------
    My::Container& frameContainer() override { return *this; }
    ui::Rect frameClientRect() const override;
    bool statusBarShown() const override;
    BarState& bars() override { return barState; }
    const BarState& bars() const override { return barState; }
    int toolBarWidth() const override;
    void SetBarLayout(int rightSize, int bottomSize, bool rightVisible, bool bottomVisible) override;

    // The limits SetBarLayout applies now.
    BarLimits currentLimits() const;
    // The client area less the status bar and the tool strip.
    ui::Rect availableRect() const;

    // ---- The window ----------------------------------------------------------------
    void recalcLayout(bool notify = true) override;
    std::string getMessageString(std::uint32_t id) const override;
    bool preCreateWindow(ui::CreateStruct& cs) override;
    int onCreate(ui::CreateStruct& cs) override;
    void onDestroy() override;
    void onSize(std::uint32_t type, int cx, int cy) override;
    void onSetFocus(ui::Window* oldWindow) override;
    void onClose() override;
    std::intptr_t windowProc(ui::Message& message) override;
    ui::Font* font() const override { return &tinyFont; }
    bool onCursor(std::uint32_t flags, ui::Point& point) override;

    bool isBusy() const { return busyCursor; }
    SVView& previewView() { return view; }
    ui::StatusBar& statusBarWindow() { return statusBar; }

    Sorvane& app;
    SVComp* composition;

    // Declared in the order they are built: bars first, then the splitters and
    // grips (so the grips lie over the splitters), then the panels.
    ToolPanelBar toolPanelBar;
    RightPanelBar rightPanelBar;
    BottomPanelBar bottomPanelBar;
    RightSplitter rightSplitter;
    BottomSplitter bottomSplitter;
    CornerGrip cornerGrip;
    RightGrip rightGrip;
    BottomGrip bottomGrip;
    InfoPanel infoPanel;
    AfterFXPanel afterEffectsPanel;
    std::unique_ptr<DisplayModePanel> displayModePanel;
    TimeControlsPanel timeControlsPanel;
    PropsheetPanel propertyPanel;
    TracklinePanel tracklinePanel;
    ToolsPanel toolsPanel;

private:
    BarState barState;
    bool busyCursor = false;
    ui::StatusBar statusBar;
    mutable ui::Font tinyFont;
    SVView view;
    std::unique_ptr<platform::desktop_announcement> announcement;
    // Held weakly by the tasks the announcement posts.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace SV
