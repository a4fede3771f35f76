#pragma once
// One segment's row of the time graph: the time range as a bar with a bracket at
// each end, the frames already tracked as a darker band inside it and the mask
// button at the key frame. A click makes the segment active; a click on the mask
// button opens or closes its key mask in the mask editor; a double click starts or
// stops its tracking; dragging a bracket changes the range (drawn as it moves, the
// preview showing the frame at the dragged end, handed to the segment once, on
// release, after which the row shows the segment's range again, whatever the
// segment made of it); dragging the row up or down moves the segment in the segment order.
//
// A row is bound to a segment index or unbound (-1); an unbound row, or any row of
// an empty control, has no area and refuses everything. While bound the row is its
// segment's listener; it lets go of it before it is bound again and when it goes.

#include "connect/span.h"
#include "myfc/container.h"
#include "trackline/toolkit_additions.h"
#include "sv/model/model_interfaces.h"

class SVTrackline;
class TimeGraph;

class SegmentControl : public My::Container, public SV::Segment::EventListener {
public:
    SegmentControl(SVTrackline& owner, TimeGraph& graph);
    ~SegmentControl() override;

    // Binds the row to the segment of that index (registering as its listener and
    // reading its range), or unbinds it with -1.
    void bind(int index);
    // Clears the listener of the segment this row registered with and forgets it. At a
    // change of the segments every segment the row knew is still alive (the model
    // keeps a removed one in its undo step); otherwise (detaching, closing, going)
    // only a segment the composition still holds is called.
    void release(bool onlyHeld = true);
    int getSegmentIndex() const { return segmentIndex; }
    bool isUnbound() const;
    // The bound segment; null while unbound.
    SV::Segment* segment() const;

    // Clamped to [0, length]; a change repaints the row.
    void setSpanPreview(int first, int last);
    My::Span getSpanPreview() const { return spanPreview; }
    // Hands the previewed range to the segment, unless it already has it.
    void commitSpan();
    // The bar with both brackets, the full height of the row.
    ui::Rect hitRect() const;
    // The mask button's part of the hit rectangle.
    ui::Rect maskButtonRect() const;
    // Re-reads the segment's range.
    virtual void reloadSpan();

    // ---- SV::Segment::EventListener ---------------------------------------------------
    void OnTimeSpanChanged() override;
    void OnDataChanged() override;
    void OnStateChanged() override;

    // ---- My::Control ------------------------------------------------------------------
    ui::Rect bounds() const override;
    std::string tooltipText() const override;
    // The row draws itself and its brackets; the brackets draw nothing of their own.
    void paint(ui::DC& dc, const ui::Rect& clip) override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void endDrag(std::uint32_t flags, ui::Point& point) override;

    // The handles at the ends of the bar.
    class Control : public My::Control {
    public:
        Control(SegmentControl& row) : row(row) {}
        void onLeftDown(std::uint32_t flags, ui::Point& point) override;
        bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        // Where the pointer's x in the row's coordinates puts the dragged end.
        double draggedFrame(int x) const;
        int rowX(const ui::Point& point) const { return My::toParent(*this, point).x; }
        virtual int grab() const = 0;

        SegmentControl& row;
        int pressX = 0;
        int grabX = 0;
    };
    class LeftBracket : public Control {
    public:
        using Control::Control;
        ui::Rect bounds() const override;
        std::string tooltipText() const override { return "Segment Back End"; }
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        int grab() const override;
    };
    class RightBracket : public Control {
    public:
        using Control::Control;
        ui::Rect bounds() const override;
        std::string tooltipText() const override { return "Segment Front End"; }
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        int grab() const override;
    };

    LeftBracket& leftBracket() { return backEnd; }
    RightBracket& rightBracket() { return frontEnd; }

private:
    int xOf(double frame) const;
    int keyFrame() const;
    int maskWidth() const;

    SVTrackline& owner;
    TimeGraph& graph;
    int segmentIndex = -1;
    SV::Segment* listened = nullptr;  // the segment this row is the listener of
    LeftBracket backEnd{*this};
    RightBracket frontEnd{*this};
    My::Span spanPreview;
};
