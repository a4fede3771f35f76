#pragma once
// The editor that CreatePropertyEditor makes, with the geometry and the row
// records its tests read.
//
// Layout (local coordinates, w x h): the rows from the top, RowHeight pixels
// each, the last pixel line of a row being its grid line; a row's name from
// its indent to the split (half the width), its value cell from the split
// plus one to the right edge. A row with children has a fold box in its
// indent. Below the rows, when the editor is at least HintMinimumHeight
// high, the help area of HintHeight pixels with the selected row's help
// text. Rows that do not fit scroll: the strip at the right edge (shown only
// then) pages on a click above or below its thumb, and the thumb drags.
//
// A click on a name selects the row; a double click on it folds or unfolds a
// row with children and confirms a value row (its control's accept: a check
// box toggles).
//
// Rows of a group (a descriptor with the group flag) have no value cell and
// read on the face colour. A row whose control is in state 2 shows its name
// in grey (its control hides itself).

#include "platform/propsheet/property_editor.h"

#include <memory>
#include <string>
#include <vector>

namespace propsheet {

class PropertySheet : public PropertyEditor {
public:
    static constexpr int RowHeight = 16;
    static constexpr int IndentStep = 10;
    static constexpr int FoldBoxSize = 9;
    static constexpr int HintHeight = 44;
    static constexpr int HintMinimumHeight = 120;
    static constexpr int ScrollWidth = 8;

    struct Row {
        std::string caption;
        std::string path;  // captions from the top row, joined by '/'
        Property* property = nullptr;
        int depth = 0;
        int parent = -1;  // index of the parent row
        bool group = false;
        bool hasChildren = false;
        bool expanded = true;
        bool placed = false;  // its widget lies in the rows' area now
        PropertyControl* control = nullptr;  // the model's, freed by its descriptor
        std::unique_ptr<RowControl> widget;
    };

    explicit PropertySheet(RowControls& controls);
    ~PropertySheet() override;

    // ---- PropertyEditor -----------------------------------------------------------
    const ObjectList& shownObjects() const override { return objects; }
    void showObjects(const ObjectList& objects) override;
    void show(EditableObject* object) override;
    void refresh() override;
    std::string shownHint() const override;
    void close() override;

    // ---- Rows -----------------------------------------------------------------------
    int rowCount() const { return int(rows.size()); }
    const Row& row(int index) const { return rows[std::size_t(index)]; }
    // The row with this path ("Export/Framerate"), or -1.
    int findRow(const std::string& path) const;
    // The rows on display in order (a folded row's descendants are not).
    const std::vector<int>& shownRows() const { return shown; }
    int selectedRow() const { return selected; }
    void select(int index);
    void setExpanded(int index, bool expanded);
    // The rectangle of a row (also one scrolled away), local.
    ui::Rect rowRect(int index) const;
    // The rectangle of the rows, above the help area, less the scroll strip.
    ui::Rect rowsArea() const;
    ui::Rect hintArea() const;
    ui::Rect scrollArea() const;
    // The strip's thumb; empty without the strip.
    ui::Rect thumbRect() const;
    // The first shown row at the top, as an index into shownRows.
    int scrollTop() const { return top; }
    void scrollTo(int first);
    // The row's states from its descriptor, now.
    void updateStates();

    // ---- Control --------------------------------------------------------------------
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void layout() override;
    void onLeftDown(std::uint32_t flags, ui::Point& point) override;
    void onLeftDoubleClick(std::uint32_t flags, ui::Point& point) override;
    bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point) override;
    void drag(std::uint32_t flags, ui::Point& point) override;
    void onFont() override;
    bool canFocus() const override { return true; }

private:
    void build(const PropertyMap& map, int parent, int depth, const std::string& prefix);
    void retireRows();
    void scheduleRefresh();
    int rowAt(ui::Point point) const;
    ui::Rect foldBox(int index) const;
    int visibleRowCount() const;
    int maxTop() const;

    RowControls& controls;
    ObjectList objects;
    std::vector<Row> rows;
    std::vector<int> shown;
    // Rows let go of while one of their widgets may still be in its handler:
    // out of the tree at once, deleted once the handler has returned.
    std::vector<std::vector<Row>> retired;
    int selected = -1;
    int top = 0;
    bool refreshPending = false;
    bool closed = false;
    int dragTop = 0;
    // Held weakly by the tasks this editor posts.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

}  // namespace propsheet
