#pragma once
// The mask editor: the editing state in which the user paints the key mask
// of one segment in the preview ("Edit Mask"). It holds a working copy of
// the segment's 1-bit mask, the brush and the paint bucket, and the keys
// that choose the tools while a segment is edited (B brush, G paint
// bucket, space hand), and hands the working copy to the segment after
// every stroke or fill, as one undoable change.
//
// A stroke that something else ends before its button comes up (a
// temporary tool, the end of editing for the preview, a rendering or the
// following of the tracking, an undo, a mask import) is handed to the
// segment first, so no bit the user saw painted is lost; a mask changed
// from outside (undo, import) is copied into the working mask again.
//
// The preview view owns exactly one editor (MakePreviewMaskEditor makes
// it for SVView); the editor knows the view through MaskEditorView, and the
// view selects the editor's tools with its brush and paint bucket commands.

#include "app/brush_tool.h"
#include "app/fill_tool.h"
#include "imglib/image.h"
#include "app/sv_view.h"
#include "platform/ui/accelerator.h"
#include "sv/model/services.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class SVSegment;
class ZoomView;

namespace SV {

// What the editor and its tools need of the preview view.
class MaskEditorView {
public:
    virtual ~MaskEditorView() = default;
    // Coordinates, the current tool, the mouse-inside flag, the window.
    virtual ZoomView& zoomView() = 0;
    // 0 preview, 1 mask editing (the view tints with the working mask).
    virtual void SetDisplayMode(int mode) = 0;
    // Brings the screen up to date; force repaints an unchanged frame.
    virtual void Redraw(bool force) = 0;
};

class ViewMaskEditor : public PreviewMaskEditor {
public:
    static constexpr std::uint32_t CmdBrush = 32892;
    static constexpr std::uint32_t CmdFill = 32894;
    static constexpr std::uint32_t CmdHand = 32886;

    explicit ViewMaskEditor(MaskEditorView& view);
    ~ViewMaskEditor() override;
    ViewMaskEditor(const ViewMaskEditor&) = delete;
    ViewMaskEditor& operator=(const ViewMaskEditor&) = delete;

    // ---- MaskEditor (the model calls these) ------------------------------------------
    SVSegment* GetEditedSegment() const override { return segment_; }
    // Ends the editing of another segment first; copies the key mask, shows
    // the mask-editing display and takes the brush.
    void Attach(SVSegment* segment) override;
    // Hands a stroke in progress to the segment (unless the segment is being
    // deleted), then leaves the view without a tool, in the preview display.
    void Detach() override;
    // Copies the key mask again and repaints, unless the change is the
    // editor's own commit.
    void Reload() override;
    void CommitStroke() override;

    // ---- PreviewMaskEditor (the view asks these) ----------------------------------------
    const img::Bitmap* WorkingMask() const override { return segment_ ? &workingMask_ : nullptr; }
    Tool* BrushTool() override { return &brush_; }
    Tool* FillTool() override { return &fill_; }

    // The working mask to the segment: one undoable "Change Mask".
    void Commit();
    bool IsCommitting() const { return committing_; }
    // The edited segment's composition size; 0 x 0 while none is edited.
    std::pair<std::uint32_t, std::uint32_t> GetImageSize() const;
    img::Bitmap& GetWorkingMask() { return workingMask_; }
    const img::Bitmap& GetWorkingMask() const { return workingMask_; }
    MaskEditorView& view() const { return view_; }
    CBrushTool& brush() { return brush_; }
    CFillTool& fill() { return fill_; }
    // B, G and space; in force only while a segment is edited.
    const ui::AcceleratorTable& accelerators() const { return accelerators_; }
    // Told the tables to put ahead of the frame's keys: this editor's while
    // it edits, none otherwise. By default the application's.
    std::function<void(std::vector<const ui::AcceleratorTable*>)> setPriorityKeys;

private:
    void copyKeyMask();

    MaskEditorView& view_;
    SVSegment* segment_ = nullptr;
    img::Bitmap workingMask_;
    CBrushTool brush_;
    CFillTool fill_;
    ui::AcceleratorTable accelerators_;
    bool committing_ = false;
};

// The editor of the program's preview, owning what it needs to reach the view.
std::unique_ptr<ViewMaskEditor> MakePreviewMaskEditor(SVView& view);

}  // namespace SV
