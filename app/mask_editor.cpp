#include "app/mask_editor.h"

#include "app/sorvane.h"
#include "myviews/zoom_view.h"
#include "platform/ui/input.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <cstring>

namespace SV {

namespace {

// The preview as the editor sees it.
class SVViewHost : public MaskEditorView {
public:
    explicit SVViewHost(SVView& view) : view_(view) {}
    ZoomView& zoomView() override { return view_; }
    void SetDisplayMode(int mode) override { view_.SetDisplayMode(mode); }
    void Redraw(bool force) override { view_.Redraw(force); }

private:
    SVView& view_;
};

// The host first, so it is there when the editor is built and still there
// when the editor goes.
class SVViewMaskEditor : private SVViewHost, public ViewMaskEditor {
public:
    explicit SVViewMaskEditor(SVView& view) : SVViewHost(view), ViewMaskEditor(static_cast<SVViewHost&>(*this)) {}
};

}  // namespace

std::unique_ptr<ViewMaskEditor> MakePreviewMaskEditor(SVView& view) {
    return std::make_unique<SVViewMaskEditor>(view);
}

ViewMaskEditor::ViewMaskEditor(MaskEditorView& view)
    : view_(view), workingMask_(0, 0, 4), brush_(*this), fill_(*this),
      accelerators_({{ui::fv::VirtKey, 'B', std::uint16_t(CmdBrush)},
                     {ui::fv::VirtKey, 'G', std::uint16_t(CmdFill)},
                     {ui::fv::VirtKey, ui::vk::Space, std::uint16_t(CmdHand)}}) {
    setPriorityKeys = [](std::vector<const ui::AcceleratorTable*> tables) {
        if (Sorvane* app = Sorvane::instance()) app->SetPriorityAccelerators(std::move(tables));
    };
}

ViewMaskEditor::~ViewMaskEditor() {
    if (segment_ && setPriorityKeys) setPriorityKeys({});
}

void ViewMaskEditor::copyKeyMask() {
    const img::Bitmap& key = segment_->GetMask();
    workingMask_.Resize(key.width, key.height, 4);
    if (workingMask_.stride == key.stride && workingMask_.topdown == key.topdown) {
        if (workingMask_.size) std::memcpy(workingMask_.block, key.block, workingMask_.size);
    } else {
        for (std::uint32_t y = 0; y < key.height; ++y) std::memcpy(workingMask_.rows[y], key.rows[y], key.RowBytes());
    }
}

void ViewMaskEditor::Attach(SVSegment* segment) {
    if (!segment) return;
    if (segment_) Detach();
    segment_ = segment;
    copyKeyMask();
    view_.SetDisplayMode(1);
    view_.zoomView().SetTool(&brush_);
    if (setPriorityKeys) setPriorityKeys({&accelerators_});
}

void ViewMaskEditor::Detach() {
    if (!segment_) return;
    if (brush_.InStroke()) {
        // A segment being deleted is no longer found by its id: its stroke goes with it.
        if (SVSegment::Find(segment_->GetId()) == segment_) brush_.EndStroke();
        else brush_.DropStroke();
    }
    segment_ = nullptr;
    view_.zoomView().SetTool(nullptr);
    view_.SetDisplayMode(0);
    if (setPriorityKeys) setPriorityKeys({});
}

void ViewMaskEditor::Reload() {
    if (!segment_ || committing_) return;
    // The mask was replaced from outside: a stroke still open would hand the
    // old mask back.
    brush_.DropStroke();
    copyKeyMask();
    view_.Redraw(true);
}

void ViewMaskEditor::CommitStroke() {
    if (segment_ && brush_.InStroke()) brush_.EndStroke();
}

void ViewMaskEditor::Commit() {
    if (!segment_) return;
    committing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{committing_};
    segment_->GetInterface().SetMask(workingMask_);
}

std::pair<std::uint32_t, std::uint32_t> ViewMaskEditor::GetImageSize() const {
    const SVComp* comp = segment_ ? segment_->GetComposition() : nullptr;
    if (!comp) return {0, 0};
    return {comp->GetWidth(), comp->GetHeight()};
}

}  // namespace SV
