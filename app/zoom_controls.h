#pragma once
// The preview's zoom in a panel: a field that shows the zoom in percent, takes
// a typed zoom and offers a list of preset zooms; zoom-in and zoom-out
// buttons; a slider on a logarithmic scale. Each acts on the view it was given
// and does nothing while the composition has no frames (or there is no view).

#include "myfc/container.h"
#include "myfc/glyph.h"
#include "myfc/small_controls.h"
#include "myfc/text_control.h"
#include "myfc/widget.h"

#include <optional>
#include <string>

class SVComp;
class ZoomView;

namespace ui {
class Cursor;
class Menu;
}

namespace SV {

// A fraction as shown in the zoom and opacity fields: x 100 rounded half away
// from zero, then "%".
std::string PercentText(double fraction);
// The fraction a typed percentage names: a number, optionally followed by one
// word that must be exactly "%"; nothing may follow. None for any other text.
std::optional<double> ParsePercentText(const std::string& text);

// The preset zooms of the field's list (1 to 5), a separator and "Fit on
// Screen"; the preset equal to the current zoom as a float is checked.
void BuildZoomMenu(ui::Menu& menu, float current);

// The view and the composition the zoom controls act on.
struct ZoomTarget {
    ZoomView* view = nullptr;          // not owned
    const SVComp* composition = nullptr;  // not owned
    // A view to act on and frames in it.
    ZoomView* active() const;
};

class ZoomTextEdit : public My::TextControl {
public:
    explicit ZoomTextEdit(ZoomTarget target) : target(target) {}
    bool getText(std::string& text) override;
    void setText(const std::string& text) override;
    void onUpdateUI() override;

private:
    ZoomTarget target;
};

class ZoomEdit : public My::Widget, public My::Container {
public:
    static constexpr unsigned FitOnScreen = 1000;

    explicit ZoomEdit(ZoomTarget target);

    ui::Size preferredSize() const override;
    void layout() override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    std::string tooltipText() const override { return "Zoom"; }

    ZoomTextEdit& textPart() { return text; }
    const ui::Rect& dropDownRect() const { return dropDown; }
    // Opens the list; runs the chosen item.
    void dropDownList();

private:
    ZoomTarget target;
    ZoomTextEdit text;
    My::Glyph glyph;
    ui::Rect dropDown;
    const ui::Cursor* hand;
};

class ZoomIn : public SmallButton {
public:
    explicit ZoomIn(ZoomTarget target) : SmallButton("ZoomIn", "ZoomInMask"), target(target) {}
    void click() override;
    std::string tooltipText() const override { return "Zoom In (Ctrl++)"; }

private:
    ZoomTarget target;
};

class ZoomOut : public SmallButton {
public:
    explicit ZoomOut(ZoomTarget target) : SmallButton("ZoomOut", "ZoomOutMask"), target(target) {}
    void click() override;
    std::string tooltipText() const override { return "Zoom Out (Ctrl+-)"; }

private:
    ZoomTarget target;
};

class ZoomSlider : public SmallSlider {
public:
    explicit ZoomSlider(ZoomTarget target) : target(target) {}
    double value() const override;
    void setValue(double p) override;
    void onUpdateUI() override { invalidate(); }
    std::string tooltipText() const override { return "Zoom"; }

    double minZoom = 0.25;
    double maxZoom = 16.0;

private:
    ZoomTarget target;
};

}  // namespace SV
