#pragma once
// Bringing the running program's preview up to date in a test: the merge
// worker idle, what it posted run, the view painted.

#include "app/sorvane.h"
#include "app/sv_view.h"
#include "myviews/tool.h"
#include "sv/model/segment.h"

namespace apptest {

inline void SettlePreview(SV::Sorvane& app, SV::SVView& view) {
    view.WithCurrentImage([](const SV::ImageBuffer*) {});
    app.RunPending();
    view.updateWindow();
}


// A mask editor as the view sees one: attaching copies the segment's mask
// and switches the view to mask editing.
class StubEditor : public SV::PreviewMaskEditor {
public:
    explicit StubEditor(SV::SVView& view) : view(view) {}
    SVSegment* GetEditedSegment() const override { return segment; }
    void Attach(SVSegment* s) override {
        segment = s;
        working = s->GetMask();
        view.SetDisplayMode(1);
    }
    void Detach() override {
        segment = nullptr;
        view.SetDisplayMode(0);
    }
    void Reload() override {
        if (segment) working = segment->GetMask();
    }
    const img::Bitmap* WorkingMask() const override { return segment ? &working : nullptr; }
    Tool* BrushTool() override { return &brush; }
    Tool* FillTool() override { return &fill; }

    SV::SVView& view;
    SVSegment* segment = nullptr;
    img::Bitmap working;
    Tool brush, fill;
};

}  // namespace apptest
