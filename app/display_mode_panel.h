#pragma once
// The "Display Mode" panel of the right bar: what the preview shows (underlay,
// overlay, mask: check boxes of the Display menu's commands, so panel and menu
// agree), the background colour, the overlay opacity, the mask's colour,
// opacity and inversion, the display mode buttons and the zoom controls. The
// colour boxes and opacity fields read and write the preview's settings
// directly; without a preview (or frames) they do nothing.

#include "app/panels.h"
#include "app/zoom_controls.h"
#include "myfc/cmd_check_box.h"
#include "myfc/color_box.h"
#include "myfc/labelled_widget.h"
#include "myfc/text_control.h"
#include "myfc/tool_bar.h"

#include <array>
#include <cstdint>

namespace SV {

// The preview's display settings as the panel edits them. Colours are three
// bytes blue, green, red; opacities 0 to 1.
class PreviewDisplay {
public:
    using Bgr = std::array<std::uint8_t, 3>;
    virtual ~PreviewDisplay() = default;
    virtual Bgr backgroundColor() const = 0;
    virtual void setBackgroundColor(Bgr colour) = 0;
    virtual Bgr maskColor() const = 0;
    virtual void setMaskColor(Bgr colour) = 0;
    virtual float overlayOpacity() const = 0;
    virtual void setOverlayOpacity(float opacity) = 0;
    virtual float maskOpacity() const = 0;
    virtual void setMaskOpacity(float opacity) = 0;
    // Invalidates the whole view and redraws it.
    virtual void Refresh() = 0;
    // Composes the picture again.
    virtual void Redraw() = 0;
};

// A colour reference (red in the lowest byte) from the view's bytes and back.
ui::ColorRef ColorFromBgr(const PreviewDisplay::Bgr& bgr);
PreviewDisplay::Bgr BgrFromColor(ui::ColorRef colour);

// The view and the composition the display controls act on.
struct DisplayTarget {
    PreviewDisplay* display = nullptr;   // not owned
    const SVComp* composition = nullptr;  // not owned
    PreviewDisplay* active() const;
};

class BackgroundColorBox : public My::ColorBox {
public:
    explicit BackgroundColorBox(DisplayTarget target) : target(target) {}
    bool getColor(ui::ColorRef& colour) override;
    void setColor(ui::ColorRef colour) override;
    bool isEnabled() const override { return target.active() != nullptr; }
    void onUpdateUI() override { invalidate(); }

private:
    DisplayTarget target;
};

class MaskColorBox : public My::ColorBox {
public:
    explicit MaskColorBox(DisplayTarget target) : target(target) {}
    bool getColor(ui::ColorRef& colour) override;
    void setColor(ui::ColorRef colour) override;
    bool isEnabled() const override { return target.active() != nullptr; }
    void onUpdateUI() override { invalidate(); }

private:
    DisplayTarget target;
};

// An opacity typed as a percentage, clamped to 0..100 %.
class OpacityEdit : public My::TextControl {
public:
    OpacityEdit(DisplayTarget target, bool mask) : target(target), mask(mask) {}
    bool getText(std::string& text) override;
    void setText(const std::string& text) override;
    void onUpdateUI() override;

private:
    DisplayTarget target;
    bool mask;
};

class OverlayOpacityEdit : public OpacityEdit {
public:
    explicit OverlayOpacityEdit(DisplayTarget target) : OpacityEdit(target, false) {}
};

class MaskOpacityEdit : public OpacityEdit {
public:
    explicit MaskOpacityEdit(DisplayTarget target) : OpacityEdit(target, true) {}
};

class DisplayModePanel : public Panel {
public:
    // The preview's settings and zoom may be absent (no preview yet).
    DisplayModePanel(FrameLayout* owner, const SVComp* composition, PreviewDisplay* display = nullptr,
                     ZoomView* zoomView = nullptr);

    ui::Size contentSize() const override;
    void layout() override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;

    static constexpr int rowHeight = 19;
    static constexpr int labelWidth = 75;

    My::CmdCheckBox underlayBox{32780, "EYE", "EYE_MASK"};
    My::CmdCheckBox overlayBox{32781, "EYE", "EYE_MASK"};
    My::CmdCheckBox maskBox{32782, "EYE", "EYE_MASK"};
    BackgroundColorBox backgroundColorBox;
    OverlayOpacityEdit overlayOpacityEdit;
    MaskColorBox maskColorBox;
    MaskOpacityEdit maskOpacityEdit;
    My::CmdCheckBox inverseMaskBox{32816, "MYFC_CHECKBOX", "MYFC_CHECKBOX_MASK"};
    std::array<My::LabelledWidget, 8> rows;
    My::ToolBar modeToolBar{My::ToolBar::Horizontal};
    ZoomIn zoomIn;
    ZoomOut zoomOut;
    ZoomSlider zoomSlider;
    ZoomEdit zoomEdit;
};

}  // namespace SV
