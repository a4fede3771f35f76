#include "myfc/widget.h"

#include "myfc/container.h"

namespace My {

ui::Rect Widget::bounds() const { return rect; }
bool Widget::isVisible() const { return visible; }
bool Widget::isEnabled() const { return enabled; }
ui::Font* Widget::font() const { return ownFont ? ownFont : Control::font(); }

ui::Size Widget::preferredSize() const { return {}; }
void Widget::adjustBounds(ui::Rect&) {}
void Widget::resized(std::int32_t, std::int32_t) {}
void Widget::visibleChanged(bool) {}
void Widget::enabledChanged(bool) {}

void Widget::setBounds(const ui::Rect& requested) {
    ui::Rect next = requested;
    adjustBounds(next);
    if (next == rect) return;
    invalidate();
    const ui::Size before = rect.size();
    rect = next;
    boundsChanged();
    if (rect.size() != before) resized(rect.width(), rect.height());
}

void Widget::setVisible(bool value) {
    if (value == visible) return;
    visible = value;
    visibleChanged(value);
    if (parent) parent->invalidate();
}

void Widget::setEnabled(bool value) {
    if (value == enabled) return;
    enabled = value;
    enabledChanged(value);
    invalidate();
}

void Widget::setFont(ui::Font* value) {
    if (value == ownFont) return;
    ownFont = value;
    invalidate();
}

}  // namespace My
