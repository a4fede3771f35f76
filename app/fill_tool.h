#pragma once
// The paint bucket of the mask editor: a left click sets the 4-connected
// region of unset pixels around the click, a right click clears the region
// of set pixels around it; each click is one commit of the working mask
// (also a click that changes nothing). The fill keeps its spans on a stack
// of its own (img::FloodFill), so a fill of a whole frame or of a long
// winding region needs no deep call stack. Click positions are truncated
// towards zero, so a click less than a pixel left of or above the image
// still counts as column or row 0.

#include "myviews/tool.h"

namespace ui {
class Cursor;
}

namespace SV {

class ViewMaskEditor;

class CFillTool : public Tool {
public:
    explicit CFillTool(ViewMaskEditor& editor);
    const char* className() const override { return "CFillTool"; }

    void OnLButtonDown(std::uint32_t flags, int x, int y) override { Fill(x, y, true); }
    void OnRButtonDown(std::uint32_t flags, int x, int y) override { Fill(x, y, false); }
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;

    // Fills at a client point with the value; false when the point lies
    // outside the image (nothing happens then).
    bool Fill(int x, int y, bool value);

private:
    ViewMaskEditor& editor_;
    const ui::Cursor* cursor_;
};

}  // namespace SV
