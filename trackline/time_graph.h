#pragma once
// The time graph: the lower area of the time line. Its top band holds the overlay
// row; below it one 14-pixel row per segment, in the composition's order, scrolls
// vertically. Behind the rows it paints the work area as a lighter column, the
// current frame as a pale column with a red line, the displayed frame as a dotted
// line while it differs from the current one, and a highlight across the active
// segment's row (and the overlay band while the overlay is selected). It owns the
// rows, the pictures they draw with and the drop indicator of a row being dragged
// to a new place in the segment order.
//
// Rows are made on demand and kept: when segments go, the surplus rows are unbound
// (empty, deaf); when segments come back they are reused. A bound row is its
// segment's listener; every row lets go of its segment before it is bound to
// another, when the control releases the rows and when it goes, so no segment
// ever notifies a row that is gone.

#include "myfc/glyph.h"
#include "platform/ui/bitmap.h"
#include "trackline/time_graph_host.h"

#include <array>
#include <climits>
#include <memory>
#include <vector>

class OverlayControl;
class SegmentControl;

class TimeGraph : public TimeGraphHost {
public:
    // y of the first row's top at no vertical scroll, and the top of the rows area.
    static constexpr int FirstRowTop = 20;
    static constexpr int RowsTop = 18;
    static constexpr int RowHeight = 14;
    static constexpr int NoIndicator = INT_MAX;

    enum Pattern {
        DarkOrange,
        LightOrange,
        DarkBlue,
        LightBlue,
        DarkGreen,
        LightGreen,
        PatternCount
    };

    explicit TimeGraph(SVTrackline& owner);
    ~TimeGraph() override;

    // ---- TimeGraphHost ----------------------------------------------------------------
    void rebuildRows() override;
    void releaseRows() override;
    SV::Overlay::EventListener* overlayListener() override;
    My::Control* overlayRow() override;

    // ---- My::Control ------------------------------------------------------------------
    std::string tooltipText() const override { return "Time Graph"; }
    // The graph paints its background, the overlay row and the visible rows in one pass.
    void paint(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    // Rows are reached only inside the rows area, and only while bound.
    My::Control* childAt(std::int32_t x, std::int32_t y) const override;

    // ---- What the rows use ------------------------------------------------------------
    SVTrackline& trackline() const { return owner; }
    // The top of row i in the graph's coordinates.
    int rowTop(int index) const;
    // The first and last row that can be seen; last < first when none.
    int firstVisibleRow() const;
    int lastVisibleRow() const;
    // The insertion position (0 to the segment count) for a pointer at y.
    int rowAtY(int y) const;

    // The row drag: the dragged row, its drop target and the indicator line.
    void dragRow(int index, int y);
    // Ends the drag: the indicator goes and the target is reset; returns the position
    // the row was dropped at, -1 for no change of order.
    int endRowDrag();
    void setDropTarget(int position);
    void showIndicator();
    void hideIndicator();
    int getDraggedRow() const { return draggedRow; }
    int getDropTarget() const { return dropTarget; }
    int getIndicatorY() const { return indicatorY; }
    bool isIndicatorShown() const { return indicatorShown; }
    bool isRowDragActive() const { return rowDragActive; }

    const My::SysColorGlyph& segmentLeftGlyph() const { return segmentLeft; }
    const My::SysColorGlyph& segmentRightGlyph() const { return segmentRight; }
    const My::SysColorGlyph& maskGlyph() const { return mask; }
    const My::SysColorGlyph& maskPressedGlyph() const { return maskPressed; }
    const My::SysColorGlyph& maskGrayedGlyph() const { return maskGrayed; }
    const ui::Bitmap& pattern(Pattern which) const { return patterns[which]; }

    // The rows made so far (bound or not), by index.
    std::size_t rowCount() const { return rows.size(); }
    SegmentControl& row(std::size_t index) const { return *rows[index]; }

private:
    int segmentCount() const;
    int indicatorFor(int position) const;
    void drawIndicator(int y);
    // Fills a band across the graph as highlighted: c2, with c3 in the work column
    // and a pale blue in the current column.
    void fillHighlight(ui::DC& dc, const ui::Rect& band, const ui::Rect& workColumn,
                       const ui::Rect& currentColumn) const;

    My::SysColorGlyph segmentLeft;
    My::SysColorGlyph segmentRight;
    My::SysColorGlyph mask;
    My::SysColorGlyph maskPressed;
    My::SysColorGlyph maskGrayed;
    std::array<ui::Bitmap, PatternCount> patterns;

    std::unique_ptr<OverlayControl> overlay;
    std::vector<std::unique_ptr<SegmentControl>> rows;

    int draggedRow = -1;
    int dropTarget = -1;
    int indicatorY = NoIndicator;
    bool indicatorShown = false;
    bool rowDragActive = false;
};
