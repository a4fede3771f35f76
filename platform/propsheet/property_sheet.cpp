#include "platform/propsheet/property_sheet.h"

#include "platform/ui/colour.h"
#include "platform/ui/dc.h"
#include "platform/ui/gdi_objects.h"
#include "platform/ui/message_loop.h"

#include <algorithm>

PropertyEditor* CreatePropertyEditor(propsheet::RowControls& controls) {
    return new propsheet::PropertySheet(controls);
}

void FreePropertyEditor(PropertyEditor* editor) { delete editor; }

namespace propsheet {

namespace {

// Frees a row's control: the widget first (it refers to the model's control),
// then the model's control through the descriptor that made it.
void freeRow(PropertySheet::Row& row) {
    row.widget.reset();
    if (row.control && row.property) row.property->DestroyControl(row.control);
    row.control = nullptr;
}

bool acceptedByAll(const Property& property, const ObjectList& objects) {
    for (EditableObject* object : objects)
        if (!property.Accepts(object)) return false;
    return true;
}

}  // namespace

PropertySheet::PropertySheet(RowControls& c) : controls(c) {}

PropertySheet::~PropertySheet() {
    for (Row& r : rows) freeRow(r);
    for (auto& batch : retired)
        for (Row& r : batch) freeRow(r);
}

// ---- Showing --------------------------------------------------------------------------

void PropertySheet::show(EditableObject* object) {
    ObjectList list;
    if (object) list.push_back(object);
    showObjects(list);
}

void PropertySheet::showObjects(const ObjectList& list) {
    if (closed) return;
    if (list == objects && !rows.empty()) {
        refresh();
        return;
    }
    retireRows();
    objects = list;
    selected = -1;
    top = 0;
    if (!objects.empty()) {
        // Every object of the list carries the rows of the first one's class
        // that accept all of them.
        build(objects.front()->GetProperties(), -1, 0, "");
    }
    layout();
    updateStates();
    invalidate();
}

void PropertySheet::build(const PropertyMap& map, int parent, int depth, const std::string& prefix) {
    for (const auto& [caption, property] : map) {
        if (!property || !acceptedByAll(*property, objects)) continue;
        const int index = int(rows.size());
        rows.emplace_back();
        Row& r = rows.back();
        r.caption = caption;
        r.path = prefix.empty() ? caption : prefix + "/" + caption;
        r.property = property;
        r.depth = depth;
        r.parent = parent;
        r.group = property->GetGroupFlag();
        if (!r.group) {
            r.control = property->CreateControl(objects);
            if (r.control) {
                r.widget = controls.create(*r.control);
                if (r.widget) {
                    add(r.widget->widget());
                    r.widget->applyFont(font());
                }
            }
        }
        const std::string path = r.path;  // `r` moves when the vector grows
        if (PropertyMap* children = property->GetChildren()) {
            const std::size_t before = rows.size();
            build(*children, index, depth + 1, path);
            rows[std::size_t(index)].hasChildren = rows.size() > before;
        }
    }
}

void PropertySheet::retireRows() {
    if (rows.empty()) return;
    for (Row& r : rows) {
        if (!r.widget) continue;
        r.widget->cancel();
        My::Widget& w = r.widget->widget();
        w.setVisible(false);
        remove(w);
    }
    retired.push_back(std::move(rows));
    rows.clear();
    shown.clear();
    ui::loop::postTask([this, token = std::weak_ptr<int>(alive)] {
        if (!token.lock()) return;
        for (auto& batch : retired)
            for (Row& r : batch) freeRow(r);
        retired.clear();
    });
}

void PropertySheet::close() {
    if (closed) return;
    retireRows();
    objects.clear();
    selected = -1;
    closed = true;
    invalidate();
}

// ---- Refreshing -----------------------------------------------------------------------

void PropertySheet::refresh() {
    invalidate();
    scheduleRefresh();
}

void PropertySheet::scheduleRefresh() {
    if (refreshPending || closed) return;
    refreshPending = true;
    ui::loop::postTask([this, token = std::weak_ptr<int>(alive)] {
        if (!token.lock()) return;
        refreshPending = false;
        updateStates();
        invalidate();
    });
}

void PropertySheet::updateStates() {
    for (Row& r : rows) {
        if (!r.control) continue;
        r.property->UpdateControlState(objects, r.control);
        if (r.widget && r.placed) {
            r.widget->setMode(r.control->GetState());
            r.widget->widget().invalidate();
        }
    }
}

std::string PropertySheet::shownHint() const {
    if (selected < 0 || selected >= rowCount()) return {};
    return row(selected).property->GetHint(objects);
}

// ---- Rows and geometry -------------------------------------------------------------------

int PropertySheet::findRow(const std::string& path) const {
    for (int i = 0; i < rowCount(); ++i)
        if (row(i).path == path) return i;
    return -1;
}

void PropertySheet::select(int index) {
    if (index < -1 || index >= rowCount()) index = -1;
    if (index == selected) return;
    selected = index;
    invalidate();
}

void PropertySheet::setExpanded(int index, bool expanded) {
    if (index < 0 || index >= rowCount() || !row(index).hasChildren) return;
    Row& r = rows[std::size_t(index)];
    if (r.expanded == expanded) return;
    r.expanded = expanded;
    // A selection that folds away goes to the folded row.
    for (int p = selected; p >= 0; p = row(p).parent)
        if (row(p).parent == index && !expanded) {
            selected = index;
            break;
        }
    layout();
    invalidate();
}

ui::Rect PropertySheet::hintArea() const {
    const ui::Size s = size();
    if (s.cy < HintMinimumHeight) return {0, s.cy, s.cx, s.cy};
    return {0, s.cy - HintHeight, s.cx, s.cy};
}

int PropertySheet::visibleRowCount() const {
    const int height = hintArea().top;
    return height > 0 ? height / RowHeight : 0;
}

int PropertySheet::maxTop() const { return std::max(0, int(shown.size()) - visibleRowCount()); }

ui::Rect PropertySheet::scrollArea() const {
    const ui::Size s = size();
    if (maxTop() == 0) return {s.cx, 0, s.cx, 0};
    return {s.cx - ScrollWidth, 0, s.cx, hintArea().top};
}

ui::Rect PropertySheet::rowsArea() const {
    const ui::Rect strip = scrollArea();
    return {0, 0, strip.isEmpty() ? size().cx : strip.left, hintArea().top};
}

ui::Rect PropertySheet::rowRect(int index) const {
    const auto at = std::find(shown.begin(), shown.end(), index);
    if (at == shown.end()) return {};
    const int y = int(at - shown.begin() - top) * RowHeight;
    return {0, y, rowsArea().right, y + RowHeight};
}

ui::Rect PropertySheet::thumbRect() const {
    const ui::Rect strip = scrollArea();
    if (strip.isEmpty() || shown.empty()) return {};
    const int total = int(shown.size());
    const int h = strip.height();
    const int thumb = std::max(8, h * visibleRowCount() / total);
    const int room = h - thumb;
    const int y = maxTop() > 0 ? room * top / maxTop() : 0;
    return {strip.left + 1, y, strip.right - 1, y + thumb};
}

void PropertySheet::scrollTo(int first) {
    first = std::clamp(first, 0, maxTop());
    if (first == top) return;
    top = first;
    layout();
    invalidate();
}

void PropertySheet::layout() {
    shown.clear();
    for (int i = 0; i < rowCount(); ++i) {
        bool open = true;
        for (int p = row(i).parent; p >= 0; p = row(p).parent)
            if (!row(p).expanded) open = false;
        if (open) shown.push_back(i);
    }
    top = std::clamp(top, 0, maxTop());
    const ui::Rect area = rowsArea();
    const int split = area.width() / 2;
    for (Row& r : rows) r.placed = false;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        Row& r = rows[std::size_t(shown[k])];
        const int y = (int(k) - top) * RowHeight;
        if (!r.widget || int(k) < top || y + RowHeight > area.bottom) continue;
        r.widget->widget().setBounds({split + 1, y, area.right, y + RowHeight - 1});
        r.placed = true;
    }
    for (Row& r : rows) {
        if (!r.widget) continue;
        My::Widget& w = r.widget->widget();
        if (!r.placed) w.setBounds({});
        w.setVisible(r.placed);
        // A widget in state 2 hides itself again.
        if (r.placed && r.control) r.widget->setMode(r.control->GetState());
    }
}

int PropertySheet::rowAt(ui::Point p) const {
    const ui::Rect area = rowsArea();
    if (!area.contains(p)) return -1;
    const std::size_t k = std::size_t(p.y / RowHeight + top);
    return k < shown.size() ? shown[k] : -1;
}

ui::Rect PropertySheet::foldBox(int index) const {
    const ui::Rect r = rowRect(index);
    if (r.isEmpty() || !row(index).hasChildren) return {};
    const int x = row(index).depth * IndentStep + 1;
    const int y = r.top + (RowHeight - 1 - FoldBoxSize) / 2;
    return {x, y, x + FoldBoxSize, y + FoldBoxSize};
}

// ---- Mouse ------------------------------------------------------------------------------

void PropertySheet::onLeftDown(std::uint32_t flags, ui::Point& point) {
    My::Widget::onLeftDown(flags, point);
    dragTop = top;
    const ui::Rect strip = scrollArea();
    if (!strip.isEmpty() && strip.contains(point)) {
        const ui::Rect thumb = thumbRect();
        if (point.y < thumb.top) scrollTo(top - visibleRowCount());
        else if (point.y >= thumb.bottom) scrollTo(top + visibleRowCount());
        return;
    }
    const int index = rowAt(point);
    if (index < 0) return;
    const ui::Rect box = foldBox(index);
    if (!box.isEmpty() && ui::Rect{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}.contains(point)) {
        setExpanded(index, !row(index).expanded);
        return;
    }
    select(index);
}

void PropertySheet::onLeftDoubleClick(std::uint32_t flags, ui::Point& point) {
    const int index = rowAt(point);
    if (index < 0 || point.x <= foldBox(index).right) {
        onLeftDown(flags, point);
        return;
    }
    // On a name: a row with children folds or unfolds, a value row confirms
    // (a check box toggles).
    My::Widget::onLeftDown(flags, point);
    select(index);
    if (row(index).hasChildren) setExpanded(index, !row(index).expanded);
    else if (row(index).widget) row(index).widget->accept();
}

bool PropertySheet::beginDrag(std::uint32_t, ui::Point& pressAt, ui::Point&) {
    return thumbRect().contains(pressAt);
}

void PropertySheet::drag(std::uint32_t, ui::Point& point) {
    const ui::Rect strip = scrollArea();
    const int room = strip.height() - thumbRect().height();
    if (room <= 0) return;
    const int dy = point.y - pressPoint.y;
    scrollTo(dragTop + (dy * maxTop() + (dy >= 0 ? room / 2 : -room / 2)) / room);
}

void PropertySheet::onFont() {
    for (Row& r : rows)
        if (r.widget) r.widget->applyFont(font());
    invalidate();
}

// ---- Drawing ----------------------------------------------------------------------------

void PropertySheet::draw(ui::DC& dc, const ui::Rect& clip) {
    const ui::Size s = size();
    const ui::ColorRef face = ui::sysColor(ui::ColorBtnFace);
    const ui::ColorRef window = ui::sysColor(ui::ColorWindow);
    const ui::ColorRef shadow = ui::sysColor(ui::ColorBtnShadow);
    const ui::Rect area = rowsArea();
    dc.fillSolidRect(ui::Rect::intersection(clip, {0, 0, s.cx, area.bottom}), window);
    dc.setBkMode(ui::Transparent);
    const int split = area.width() / 2;

    for (std::size_t k = std::size_t(top); k < shown.size(); ++k) {
        const int i = shown[k];
        const Row& r = row(i);
        const int y = int(k - std::size_t(top)) * RowHeight;
        if (y >= area.bottom) break;
        const ui::Rect line{0, y, area.right, y + RowHeight};
        if (ui::Rect::intersection(line, clip).isEmpty()) continue;
        const int indent = r.depth * IndentStep + IndentStep + 2;
        const int nameRight = r.group ? area.right : split;
        if (r.group) dc.fillSolidRect({0, y, area.right, y + RowHeight - 1}, face);
        ui::Rect name{indent, y, nameRight, y + RowHeight - 1};
        if (i == selected) {
            dc.fillSolidRect({indent - 2, y, nameRight, y + RowHeight - 1}, ui::sysColor(ui::ColorHighlight));
            dc.setTextColor(ui::sysColor(ui::ColorHighlightText));
        } else {
            const bool greyed = r.control && r.control->GetState() == StateDisabled;
            dc.setTextColor(ui::sysColor(greyed ? ui::ColorGrayText : ui::ColorWindowText));
        }
        if (name.right > name.left) dc.drawText(r.caption, name, ui::dt::SingleLine | ui::dt::VCenter | ui::dt::EndEllipsis | ui::dt::NoPrefix);
        // Grid: the row's bottom line and, beside a value, the split.
        dc.fillSolidRect({0, y + RowHeight - 1, area.right, y + RowHeight}, face);
        if (!r.group) dc.fillSolidRect({split, y, split + 1, y + RowHeight - 1}, face);
        const ui::Rect box = foldBox(i);
        if (!box.isEmpty()) {
            dc.fillSolidRect(box, window);
            dc.fillSolidRect({box.left, box.top, box.right, box.top + 1}, shadow);
            dc.fillSolidRect({box.left, box.bottom - 1, box.right, box.bottom}, shadow);
            dc.fillSolidRect({box.left, box.top, box.left + 1, box.bottom}, shadow);
            dc.fillSolidRect({box.right - 1, box.top, box.right, box.bottom}, shadow);
            const int cx = box.left + FoldBoxSize / 2;
            const int cy = box.top + FoldBoxSize / 2;
            const ui::ColorRef ink = ui::sysColor(ui::ColorWindowText);
            dc.fillSolidRect({box.left + 2, cy, box.right - 2, cy + 1}, ink);
            if (!r.expanded) dc.fillSolidRect({cx, box.top + 2, cx + 1, box.bottom - 2}, ink);
        }
    }

    const ui::Rect strip = scrollArea();
    if (!strip.isEmpty()) {
        dc.fillSolidRect(ui::Rect::intersection(strip, clip), face);
        dc.fillSolidRect(thumbRect(), shadow);
    }

    const ui::Rect hint = hintArea();
    if (!hint.isEmpty()) {
        dc.fillSolidRect(ui::Rect::intersection(hint, clip), face);
        dc.fillSolidRect({0, hint.top, s.cx, hint.top + 1}, shadow);
        const std::string text = shownHint();
        if (!text.empty()) {
            ui::Rect inner{hint.left + 3, hint.top + 3, hint.right - 3, hint.bottom - 2};
            dc.setTextColor(ui::sysColor(ui::ColorBtnText));
            dc.drawText(text, inner, ui::dt::WordBreak | ui::dt::NoPrefix);
        }
    }
}

}  // namespace propsheet
