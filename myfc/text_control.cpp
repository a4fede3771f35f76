#include "myfc/text_control.h"

#include "myfc/dc_state.h"
#include "myfc/drawing.h"
#include "platform/ui/colour.h"
#include "platform/ui/cursor.h"
#include "platform/ui/dc.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "platform/ui/window_class.h"

namespace My {

namespace {

// How often a field whose focus a modal menu took looks whether the menu is over.
constexpr std::uintptr_t ModalEndTimer = 1;
constexpr std::uint32_t ModalEndPoll = 50;

// Texts are measured off screen: their extent depends only on the font.
struct Measure {
    ui::DC dc;
    explicit Measure(ui::Font* font) {
        if (font) dc.selectFont(*font);
    }
};

}  // namespace

// ---- InplaceEdit -------------------------------------------------------------------

InplaceEdit::InplaceEdit(TextControl* textControl) : owner(textControl) {
    style = ui::ws::Child | ui::ws::Visible | ui::es::AutoHScroll;
}

InplaceEdit::~InplaceEdit() = default;

bool InplaceEdit::preCreateWindow(ui::CreateStruct& cs) {
    cs.exStyle |= ui::wsx::ClientEdge;
    return Window<ui::EditControl>::preCreateWindow(cs);
}

std::intptr_t InplaceEdit::windowProc(ui::Message& m) {
    // Counts the handlers running on this field, so that an edit ending inside one of
    // them leaves the field alive until it has returned.
    struct Depth {
        int& d;
        explicit Depth(int& v) : d(v) { ++d; }
        ~Depth() { --d; }
    } inside(depth);

    switch (m.id) {
    case ui::msg::KeyDown:
        if (owner && m.wParam == std::uintptr_t(ui::vk::Return)) {
            owner->commitEdit();
            return 0;
        }
        if (owner && m.wParam == std::uintptr_t(ui::vk::Escape)) {
            owner->cancelEdit();
            return 0;
        }
        return ui::Window::defaultProc(m);
    case ui::msg::KillFocus:
        if (!owner || !ui::Window::isWindowVisible()) return 0;
        if (m.wParam == 0 && ui::loop::inModalState()) {
            // A pop-up menu (or a dialog) of the layer's services is opening: it takes
            // the focus into no window while it is up. That is no reason to apply the
            // text; the field stays open and takes the focus back once it is over.
            ui::Window::setTimer(ModalEndTimer, ModalEndPoll);
            return 0;
        }
        owner->commitEdit();
        return 0;
    case ui::msg::Timer:
        if (m.wParam != ModalEndTimer) return Window<ui::EditControl>::windowProc(m);
        if (ui::loop::inModalState()) return 0;
        ui::Window::killTimer(ModalEndTimer);
        // Unless the focus went somewhere meanwhile (which would have applied the text).
        if (owner && !ui::Window::focus()) ui::Window::setFocus();
        return 0;
    case ui::msg::ReflectBase + ui::msg::Command:
        if (ui::hiWord(m.wParam) == ui::en::Update) {
            if (owner) {
                TextControl* control = owner;
                control->updatePreferredSize();
                control->layout();
                control->invalidate();
            }
            return 0;
        }
        return Window<ui::EditControl>::windowProc(m);
    default: return Window<ui::EditControl>::windowProc(m);
    }
}

std::string InplaceEdit::text() const { return exists() ? ui::Window::windowText() : std::string(); }

void InplaceEdit::applyFont(ui::Font* f) {
    setFont(f);
    if (exists()) ui::Window::send(ui::msg::SetFont, reinterpret_cast<std::uintptr_t>(f), 1);
}

// ---- TextControl -------------------------------------------------------------------

TextControl::TextControl() : cursor(ui::loadCursor("CURSORHANDCLICK", ui::Point(6, 0))) {}

TextControl::~TextControl() { endEdit(); }

void TextControl::beginEdit() {
    if (edit) return;
    edit = std::make_unique<InplaceEdit>(this);
    add(*edit);
    InplaceEdit& field = *edit;
    field.createWindow();
    if (!edit || !field.exists()) {
        endEdit();
        return;
    }
    if (ui::Font* f = font()) field.applyFont(f);
    field.setMargins(0, 0);
    std::string text;
    if (getText(text)) {
        field.ui::Window::setWindowText(text);
        field.setSel(0, -1);
    }
    static_cast<Control&>(field).setFocus();
    if (!edit) return;  // the focus change ended the edit
    updatePreferredSize();
    layout();
    invalidate();
}

void TextControl::commitEdit() {
    if (!edit) return;
    try {
        const std::string text = edit->text();
        endEdit();
        setText(text);
    } catch (...) {
        // A text that does not parse ends the edit; the old value shows again.
        endEdit();
    }
}

void TextControl::cancelEdit() { endEdit(); }

void TextControl::endEdit() {
    if (!edit) return;
    std::unique_ptr<InplaceEdit> field = std::move(edit);
    field->detach();
    remove(*field);
    if (field->isHandling()) {
        // The edit ended inside the field's own handler: it goes out of sight now and is
        // destroyed once that handler has returned.
        if (field->exists()) field->ui::Window::showWindow(ui::sw::Hide);
        std::shared_ptr<InplaceEdit> later(field.release());
        ui::loop::postTask([later] {
            if (later->exists()) later->ui::Window::destroyWindow();
        });
    } else {
        if (field->exists()) field->ui::Window::destroyWindow();
        field.reset();
    }
    updatePreferredSize();
    invalidate();
}

ui::Rect TextControl::textRectFor(const std::string& text) {
    const ui::Rect full(ui::Point(), size());
    ui::Rect candidate = full;
    candidate.left += 4;
    candidate.right -= 4;
    if (candidate.isEmpty()) return candidate;

    Measure m(font());
    ui::Rect extent = candidate;
    m.dc.drawText(text.empty() ? std::string("   ") : text, extent, ui::dt::CalcRect | ui::dt::SingleLine);
    candidate = extent;
    candidate.offset(0, (full.height() - candidate.height()) / 2);
    const ui::Rect result = ui::Rect::intersection(candidate, full);
    truncated = result != candidate;
    return result;
}

void TextControl::updatePreferredSize() {
    std::string text;
    if (edit)
        text = edit->text();
    else
        getText(text);
    if (text.empty()) text.push_back(' ');
    Measure m(font());
    const ui::Size extent = m.dc.getTextExtent(text);
    if (edit)
        setPreferredSize(extent.cx + 14, extent.cy + 4);
    else
        setPreferredSize(extent.cx + 8, extent.cy + 4);
}

void TextControl::setPreferredSize(std::int32_t width, std::int32_t height) {
    if (width == preferredWidth && height == preferredHeight) return;
    preferredWidth = width;
    preferredHeight = height;
    if (parent) parent->layout();
}

ui::Size TextControl::preferredSize() const {
    const_cast<TextControl*>(this)->updatePreferredSize();
    return {preferredWidth, preferredHeight};
}

std::string TextControl::tooltipText() const {
    std::string text;
    if (truncated && !edit && const_cast<TextControl*>(this)->getText(text)) return text;
    return {};
}

void TextControl::draw(ui::DC& dc, const ui::Rect&) {
    if (edit) return;
    DCStateSaver saver(dc);
    const ui::ColorRef oldColor = dc.textColor();
    std::string text;
    if (!getText(text)) text.clear();
    const bool active = isEnabledInTree(this);
    const ui::ColorRef color = active ? ui::ColorRef(LinkColor) : ui::sysColor(ui::ColorBtnShadow);
    dc.setTextColor(color);
    textRect = textRectFor(text);
    if (!textRect.isEmpty()) {
        ui::Rect r = textRect;
        dc.drawText(text, r, ui::dt::SingleLine | ui::dt::VCenter | ui::dt::EndEllipsis);
        if (active) dottedHLine(dc, textRect.bottom, textRect.left, textRect.right + 1, LinkColor);
    }
    dc.setTextColor(oldColor);
}

void TextControl::layout() {
    if (!edit) return;
    ui::Rect r = textRectFor(edit->text());
    r.right += 8;
    r.inflate(3, 2);
    r = ui::Rect::intersection(r, ui::Rect(ui::Point(), size()));
    if (r.width() < 8) {
        edit->showWindow(false);
        return;
    }
    edit->showWindow(true);
    edit->setBounds(r);
    static_cast<Control&>(*edit).setFocus();
}

void TextControl::onLeftDown(std::uint32_t flags, ui::Point& point) {
    Widget::onLeftDown(flags, point);
    if (!isEnabledInTree(this)) return;
    if (!edit && textRect.contains(point))
        beginEdit();
    else if (parent)
        parent->onLeftDown(flags, point);
}

bool TextControl::onCursor(std::uint32_t, ui::Point& point) {
    if (textRect.contains(point) && !edit && isEnabledInTree(this))
        ui::setCursor(cursor);
    else
        ui::setCursor(ui::loadCursor(ui::StdCursor::Arrow));
    return true;
}

void TextControl::onFont() { updatePreferredSize(); }

void TextControl::visibleChanged(bool nowVisible) {
    if (!nowVisible) endEdit();
}

void TextControl::enabledChanged(bool nowEnabled) {
    if (!nowEnabled) endEdit();
}

}  // namespace My
