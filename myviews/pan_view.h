#pragma once
// A view of a content rectangle of a given size inside a margin, on a background
// colour, with scroll bars. The extent (content plus the margin on both sides) is
// centred when the client area is larger and scrolled within its ends otherwise; see
// view_math.h for the arithmetic. The thumb follows the bars' 32-bit track position, so
// content wider than 65,535 pixels scrolls all the way. The view brings its hand tool
// and the command that selects it (60001, "Hand (H)").

#include "myviews/view.h"
#include "myviews/view_tools.h"
#include "platform/ui/colour.h"
#include "platform/ui/scroll_bar.h"

#include <cstdint>

class PanView : public OffscreenView {
public:
    static constexpr std::uint32_t CmdPanTool = 60001;

    PanView();
    ~PanView() override;

    bool preCreateWindow(ui::CreateStruct& cs) override;
    int OnCreate(ui::CreateStruct& cs) override;
    void OnSize(std::uint32_t type, int cx, int cy) override;
    void OnHScroll(int code, int position, ui::Window* scrollBar) override;
    void OnVScroll(int code, int position, ui::Window* scrollBar) override;
    void Draw(ui::DC& dc, const ui::Region& region) override;

    // bar: ui::sb::Horz or ui::sb::Vert; may change the record before it is set.
    virtual void AdjustScrollInfo(int bar, ui::ScrollInfo& info) {}
    virtual void OnContentSizeChanged() {}
    virtual void OnScrolled() {}
    virtual ui::ColorRef GetBackgroundColor() const;
    virtual void SetBackgroundColor(ui::ColorRef color);
    virtual bool NoContentClip() const { return true; }
    // Draws the content; dc in client coordinates, box bounds the painted area.
    virtual void DrawContent(ui::DC& dc, const ui::Rect& box) = 0;
    virtual void UpdateScrollBars();
    // The width of the vertical bar and the height of the horizontal one, which the
    // layout of the bars reckons with: the system's by default.
    virtual ui::Size ScrollBarThickness() const;

    ui::Size GetClientSize() const;
    ui::Point ClientToContent(ui::Point p) const;
    ui::Point ContentToClient(ui::Point p) const;
    ui::Rect ClientToContent(const ui::Rect& r) const;
    ui::Rect ContentToClient(const ui::Rect& r) const;
    ui::Rect GetContentRect() const;
    void InvalidateContent();
    void InvalidateOutside();
    void ScrollTo(int x, int y, bool invalidateAll);
    void SetContentSize(int width, int height);
    void SetMargin(int margin);

    ui::Point GetScrollPosition() const { return {scrollX, scrollY}; }
    ui::Size GetContentSize() const { return {contentWidth, contentHeight}; }
    ui::Size GetExtent() const { return {extentWidth, extentHeight}; }
    int GetMargin() const { return margin; }
    PanTool& GetPanTool() { return panTool; }

protected:
    int contentWidth = 0, contentHeight = 0;
    int extentWidth = 0, extentHeight = 0;
    int margin = 0;
    int scrollX = 0, scrollY = 0;
    PanTool panTool;
    ui::ColorRef background;

private:
    void OnScroll(int bar, int code);
    bool ContentEmpty() const { return contentWidth == 0 && contentHeight == 0; }

    bool updatingBars = false;
    bool barsAgain = false;
};
