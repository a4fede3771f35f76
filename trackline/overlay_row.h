#pragma once
// The overlay row: the band at the top of the time graph that shows where the
// overlay lies in time. The whole overlay is a bar starting at its offset, the used
// (trimmed) part a green band with a bracket at each end, the frames whose
// transformations are computed a darker band, and the match frame a thumb. The user
// slides the overlay by dragging its bar, trims it with the brackets and moves the
// match frame with the thumb; each change is drawn while dragging and handed to the
// overlay once, on release.
//
// Grabbing the bar outside the trimmed part slides the overlay under a trimmed part
// that stays where it is: on release that is a new offset and then a new trimming,
// two undoable changes in that order. A trimming that would leave no frame is
// refused: the brackets stop one frame apart. After every release the row shows
// what the overlay then holds.
//
// The row is inactive while the control is empty or the overlay is; an inactive row
// paints nothing and refuses drags.

#include "connect/span.h"
#include "myfc/container.h"
#include "trackline/toolkit_additions.h"
#include "myfc/glyph.h"
#include "platform/ui/bitmap.h"
#include "sv/model/model_interfaces.h"

class SVTrackline;
class TimeGraph;

class OverlayControl : public My::Container, public SV::Overlay::EventListener {
public:
    OverlayControl(SVTrackline& owner, TimeGraph& graph);
    ~OverlayControl() override;

    // The composition's overlay; null while no composition is attached.
    SV::Overlay* overlay() const;
    bool isInactive() const;

    void setOffsetPreview(int offset);
    void setTrimPreview(int first, int last);
    void setMatchPreview(int frame);
    int getOffsetPreview() const { return offsetPreview; }
    My::Span getTrimPreview() const { return trimPreview; }
    int getMatchPreview() const { return matchPreview; }
    // Each hands its preview to the overlay, unless the overlay already has it.
    void commitOffset();
    void commitTrim();
    void commitMatch();
    // The whole overlay's bar, [xOf(offset), xOf(offset + length)], by the overlay's
    // own offset.
    bool onBar(int x) const;
    // The previews become the overlay's values again: after a release the row shows
    // what the overlay holds, also when it refused or narrowed the edit (and told
    // nobody, having changed nothing).
    void reload();

    // ---- SV::Overlay::EventListener ---------------------------------------------------
    void OnOverlayOpen() override;
    void OnOverlayClose() override;
    void OnOffsetChanged() override;
    void OnTrimmingChanged() override;
    void OnOverlayDataChanged() override;
    void OnMatchFrameChanged() override;
    void OnOverlaySelectionChanged() override;

    // ---- My::Control ------------------------------------------------------------------
    ui::Rect bounds() const override;
    std::string tooltipText() const override { return "Overlay"; }
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void endDrag(std::uint32_t flags, ui::Point& point) override;

    // The trimming handles and the match-frame thumb.
    class Control : public My::Control {
    public:
        Control(OverlayControl& row) : row(row) {}
        void onLeftDown(std::uint32_t flags, ui::Point& point) override;
        bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
        void endDrag(std::uint32_t flags, ui::Point& point) override;

    protected:
        // The frame under the pointer moved by where the handle was grabbed.
        int draggedFrame(int x) const;
        int rowX(const ui::Point& point) const { return My::toParent(*this, point).x; }
        virtual int grab() const = 0;
        virtual void commit() = 0;

        OverlayControl& row;
        int pressX = 0;
        int grabX = 0;
    };
    class LeftBracket : public Control {
    public:
        using Control::Control;
        ui::Rect bounds() const override;
        std::string tooltipText() const override { return "Overlay Trimming"; }
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        int grab() const override;
        void commit() override { row.commitTrim(); }
    };
    class RightBracket : public Control {
    public:
        using Control::Control;
        ui::Rect bounds() const override;
        std::string tooltipText() const override { return "Overlay Trimming"; }
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        int grab() const override;
        void commit() override { row.commitTrim(); }
    };
    class MatchThumb : public Control {
    public:
        using Control::Control;
        ui::Rect bounds() const override;
        std::string tooltipText() const override { return "Match Frame"; }
        void drag(std::uint32_t flags, ui::Point& point) override;

    protected:
        int grab() const override;
        void commit() override { row.commitMatch(); }
    };

    LeftBracket& leftBracket() { return left; }
    RightBracket& rightBracket() { return right; }
    MatchThumb& matchThumb() { return thumb; }

private:
    int xOf(double frame) const;
    int length() const;
    int overlayLength() const;

    SVTrackline& owner;
    TimeGraph& graph;
    LeftBracket left{*this};
    RightBracket right{*this};
    MatchThumb thumb{*this};
    My::SysColorGlyph leftGlyph;
    My::SysColorGlyph rightGlyph;
    My::SysColorGlyph thumbGlyph;

    int offsetPreview = -1;
    My::Span trimPreview{-1, -1};
    int matchPreview = -1;
    int pressX = 0;
    int grabX = 0;
    bool shiftTrim = false;
    int trimStartAbs = 0;
    int trimEndAbs = 0;
};
