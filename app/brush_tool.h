#pragma once
// The brush of the mask editor: the left button paints the working mask,
// the right one erases it, with a round brush whose radius is in image
// pixels (1 to 150, 20 at first). Over the view the brush shows as a circle
// outline drawn in not-xor (drawn twice it is gone); holding Alt turns the
// buttons into size controls and thickens the outline. ] and [ (and, with
// Alt, the keypad's plus and minus) change the size by a step that grows
// while the key is held. Each stroke, button down to button up, is one
// commit of the working mask. There is no interpolation between mouse
// positions: each mouse message paints one disc.
//
// Every position is the system's cursor position in the view's client
// coordinates, not the message's.

#include "app/brush_size.h"
#include "myviews/tool.h"
#include "platform/ui/geometry.h"

namespace ui {
class Cursor;
}

namespace SV {

class ViewMaskEditor;

class CBrushTool : public Tool {
public:
    explicit CBrushTool(ViewMaskEditor& editor);
    const char* className() const override { return "CBrushTool"; }

    void Activate() override { OnResume(); }
    void Deactivate() override { OnSuspend(); }
    void OnResume() override;
    // Hides the outline; a stroke in progress is committed.
    void OnSuspend() override;
    void OnMouseEnter(std::uint32_t flags, int x, int y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(std::uint32_t flags, int x, int y) override { press(true); }
    void OnLButtonDblClk(std::uint32_t flags, int x, int y) override { press(true); }
    void OnRButtonDown(std::uint32_t flags, int x, int y) override { press(false); }
    void OnRButtonDblClk(std::uint32_t flags, int x, int y) override { press(false); }
    void OnMouseMove(std::uint32_t flags, int x, int y) override;
    void OnLButtonUp(std::uint32_t flags, int x, int y) override { EndStroke(); }
    void OnRButtonUp(std::uint32_t flags, int x, int y) override { EndStroke(); }
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;
    void DrawOverlay(ui::DC& dc, const ui::Rect& box) override;

    // Clamped to [1, 150]; an outline on screen follows the new size.
    void SetRadius(int radius);
    int GetRadius() const { return size_.Radius(); }
    bool InStroke() const { return stroke_; }
    // A stroke in progress ends and is committed.
    void EndStroke();
    // A stroke in progress ends without a commit (the mask was replaced).
    void DropStroke() { stroke_ = false; }
    bool IsResizing() const { return resizeMode_; }
    bool OutlineDrawn() const { return outlineDrawn_; }
    const ui::Rect& OutlineRect() const { return outlineRect_; }
    // The brush's client rectangle around a client point.
    ui::Rect BrushRect(ui::Point client) const;

private:
    void press(bool paint);
    void dab();
    ui::Point mouse() const;
    void drawOutline(const ui::Rect& rect);
    void showOutline();
    void hideOutline();
    void moveOutline();
    void sizeChanged(bool changed);

    ViewMaskEditor& editor_;
    const ui::Cursor* cursor_;
    BrushSize size_;
    bool resizeMode_ = false;
    bool stroke_ = false;
    bool painting_ = true;
    ui::Rect outlineRect_;
    int outlinePenWidth_ = 1;
    bool outlineDrawn_ = false;
    bool inside_ = true;
    bool suppressed_ = false;
};

}  // namespace SV
