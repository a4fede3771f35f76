#include "app/fill_tool.h"

#include "app/mask_editor.h"
#include "imglib/mask_paint.h"
#include "myviews/zoom_view.h"
#include "platform/ui/cursor.h"

namespace SV {

CFillTool::CFillTool(ViewMaskEditor& editor)
    : editor_(editor), cursor_(ui::loadCursor("FILLTOOL", ui::Point{4, 17})) {}

bool CFillTool::OnSetCursor(ui::Window*, int, std::uint32_t) {
    ui::setCursor(cursor_);
    return true;
}

bool CFillTool::Fill(int x, int y, bool value) {
    ZoomView& view = editor_.view().zoomView();
    const views::FloatPoint p = view.ClientToImage(x, y);
    const auto [w, h] = editor_.GetImageSize();
    // Truncated towards zero: a click less than a pixel before the image is on its edge.
    if (!(p.x > -1.0f && p.y > -1.0f && p.x < float(w) && p.y < float(h))) return false;
    const int px = static_cast<int>(p.x), py = static_cast<int>(p.y);
    if (px >= int(w) || py >= int(h)) return false;
    ui::WaitCursor wait;
    img::FloodFill(editor_.GetWorkingMask(), px, py, value);
    view.InvalidateContent();
    editor_.Commit();
    return true;
}

}  // namespace SV
