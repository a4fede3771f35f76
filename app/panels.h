#pragma once
// Panels and the panel bars of the main frame. A panel is a widget with a
// 12-pixel title bar and its content below; a bar stacks its panels along
// their dock sides like nested docking: each panel takes a strip of its size
// from what is left, in the order of adding, and a panel docked to no side
// takes the rest. The bars hold no rectangles of their own: they compute them
// from the frame's client area, its status bar and its bar state each time
// they are asked, so a hidden bar keeps its place but is neither drawn nor
// reached by the mouse.
//
// Each of the frame's panels has its own file; a placeholder panel (a fixed
// content size, nothing in it) stands in for one where only the bars matter.

#include "app/bar_layout.h"
#include "myfc/container.h"
#include "myfc/widget.h"

#include <list>
#include <string>

namespace SV {

// What the bars, splitters and grips read of the main frame, and the one way
// they change it.
class FrameLayout {
public:
    virtual ~FrameLayout() = default;
    // The frame's own container, to which bars, splitters and grips add themselves.
    virtual My::Container& frameContainer() = 0;
    // The client rectangle; empty while the window does not exist.
    virtual ui::Rect frameClientRect() const = 0;
    // The status bar's window exists and is visible.
    virtual bool statusBarShown() const = 0;
    virtual BarState& bars() = 0;
    virtual const BarState& bars() const = 0;
    // The width of the tool strip at the left edge.
    virtual int toolBarWidth() const = 0;
    virtual void SetBarLayout(int rightSize, int bottomSize, bool rightVisible, bool bottomVisible) = 0;

    // The client rectangle less the status bar.
    ui::Rect clientAboveStatus() const;
};

class PanelBar;

namespace dock {
constexpr int None = 0;
constexpr int Left = 1;
constexpr int Right = 2;
constexpr int Top = 3;
constexpr int Bottom = 4;
}  // namespace dock

class Panel : public My::Widget, public My::Container {
public:
    static constexpr int TitleHeight = 12;

    explicit Panel(FrameLayout* owner) : owner(owner) {}

    void setTitle(const std::string& text);
    const std::string& getTitle() const { return title; }
    void setDock(int side);
    int getDock() const { return dock; }
    PanelBar* getBar() const { return bar; }
    // contentSize with the title bar's height added: what the bars use.
    ui::Size panelSize() const;
    // The size the content wants, without the title bar.
    virtual ui::Size contentSize() const = 0;

    void draw(ui::DC& dc, const ui::Rect& clip) override;

protected:
    FrameLayout* owner;

private:
    friend class PanelBar;
    PanelBar* bar = nullptr;
    std::string title;
    int dock = dock::None;
};

class PanelBar : public My::Container {
public:
    explicit PanelBar(FrameLayout* owner) : owner(owner) {}

    void addPanel(Panel& panel);
    ui::Size preferredSize() const;
    void layout() override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    const std::list<Panel*>& getPanels() const { return panels; }

protected:
    // The bar's bottom edge above the bottom bar and its splitter.
    int bottomAboveBottomBar() const;

    FrameLayout* owner;
    std::list<Panel*> panels;
};

class ToolPanelBar : public PanelBar {
public:
    explicit ToolPanelBar(FrameLayout* owner);
    ui::Rect bounds() const override;
    bool isVisible() const override { return true; }
};

class RightPanelBar : public PanelBar {
public:
    explicit RightPanelBar(FrameLayout* owner);
    ui::Rect bounds() const override;
    bool isVisible() const override;
};

class BottomPanelBar : public PanelBar {
public:
    explicit BottomPanelBar(FrameLayout* owner);
    ui::Rect bounds() const override;
    bool isVisible() const override;
};

// A panel of a fixed content size and nothing in it yet.
class PlaceholderPanel : public Panel {
public:
    PlaceholderPanel(FrameLayout* owner, const std::string& title, int side, ui::Size content);
    ui::Size contentSize() const override { return content_; }

private:
    ui::Size content_;
};

}  // namespace SV
