#pragma once
// A value shown as a line of link-like text (dark blue, dotted underline, a hand cursor)
// and edited in place: a click on the text opens a real edit field exactly over it, the
// field grows and shrinks with what is typed, Enter or the loss of the keyboard focus
// applies the new text, Escape throws it away. The control knows no value type: a
// subclass gives the text of its value (`getText`) and applies an edited text
// (`setText`, which may throw; a failure ends the edit silently and the old value shows
// again). A disabled or hidden control drops an open edit.
//
// The field is a window of the platform's edit class, a child of the host window and of
// the control in the tree, created for one edit and gone when it ends. An edit can end
// inside the field's own message handling (Enter, Escape, the focus going): the field
// then leaves the tree and hides at once, and is destroyed only once its handler has
// returned, never under it. The keyboard focus going to another window or control
// applies the text; a pop-up menu opening over the field leaves it open, and the field
// has the focus again when the menu is gone.

#include "myfc/container.h"
#include "myfc/widget.h"
#include "myfc/window.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ui {
class Cursor;
}

namespace My {

class TextControl;

class InplaceEdit : public Window<ui::EditControl>, public virtual Widget {
public:
    explicit InplaceEdit(TextControl* owner);
    ~InplaceEdit() override;

    // Place, visibility, enabled state and font are the owner's stored values.
    ui::Rect bounds() const override { return Widget::bounds(); }
    bool isVisible() const override { return Widget::isVisible(); }
    bool isEnabled() const override { return Widget::isEnabled(); }
    ui::Font* font() const override { return Widget::font(); }
    bool canFocus() const override { return true; }

    bool preCreateWindow(ui::CreateStruct& cs) override;
    std::intptr_t windowProc(ui::Message& message) override;

    std::string text() const;
    void applyFont(ui::Font* font);

    // The owner let go of the field: no handler reaches it any more.
    void detach() { owner = nullptr; }
    // Inside one of the field's own message handlers.
    bool isHandling() const { return depth > 0; }

private:
    TextControl* owner;  // not owned
    int depth = 0;
};

class TextControl : public Container, public virtual Widget {
public:
    TextControl();
    ~TextControl() override;

    virtual bool getText(std::string& text) = 0;
    virtual void setText(const std::string& text) = 0;

    void beginEdit();
    void commitEdit();
    void cancelEdit();
    void endEdit();
    ui::Rect textRectFor(const std::string& text);
    void updatePreferredSize();
    void setPreferredSize(std::int32_t width, std::int32_t height);

    std::string tooltipText() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    bool onCursor(std::uint32_t flags, ui::Point& point) override;
    void onFont() override;
    void layout() override;
    ui::Size preferredSize() const override;
    void visibleChanged(bool visible) override;
    void enabledChanged(bool enabled) override;
    bool canFocus() const override { return false; }

    bool isEditing() const { return edit != nullptr; }
    InplaceEdit* getEdit() const { return edit.get(); }
    bool isTruncated() const { return truncated; }
    const ui::Rect& getTextRect() const { return textRect; }

    // The dark blue of the text and its underline.
    static constexpr std::uint32_t LinkColor = 0x800000;

protected:
    const ui::Cursor* cursor;
    std::unique_ptr<InplaceEdit> edit;
    std::int32_t preferredWidth = -1;
    std::int32_t preferredHeight = -1;
    bool truncated = false;
    ui::Rect textRect;
};

}  // namespace My
