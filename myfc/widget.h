#pragma once
// A widget is a control that stores its own rectangle, visibility, enabled state
// and font. A font flows down the tree: a widget without one of its own answers
// its parent's. Classes that are both widgets and containers derive from both;
// the virtual bases leave them one control part.

#include "myfc/control.h"

namespace My {

class Widget : public virtual Control {
public:
    Widget() = default;

    ui::Rect bounds() const override;
    bool isVisible() const override;
    bool isEnabled() const override;
    ui::Font* font() const override;

    // The size the widget would like; layout code asks for it.
    virtual ui::Size preferredSize() const;
    // May change the rectangle that `setBounds` is about to store.
    virtual void adjustBounds(ui::Rect& rect);
    // After the size (not merely the position) changed.
    virtual void resized(std::int32_t width, std::int32_t height);
    virtual void visibleChanged(bool visible);
    virtual void enabledChanged(bool enabled);

    void setBounds(const ui::Rect& rect);
    void setVisible(bool visible);
    void setEnabled(bool enabled);
    // Sends no event; callers whose descendants must measure again call `fontChanged`.
    void setFont(ui::Font* font);

protected:
    ui::Rect rect;
    bool visible = true;
    bool enabled = true;
    ui::Font* ownFont = nullptr;  // not owned
};

}  // namespace My
