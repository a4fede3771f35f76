#pragma once
// The property editor: a light control of the toolkit that lists the
// properties of the objects it is shown as rows of a name and a value, and
// hosts one control per row for editing the value. The rows come from the
// objects' property descriptors (sv/model/property.h): a row appears when
// every shown object carries the property, rows with children (groups, the
// parts of a structured value) can be folded, and the row last clicked shows
// its help text at the bottom.
//
// The editor knows the model's controls only as the model declares them; the
// widgets around them belong to the program, which hands the editor a maker
// of them when it creates the editor. Values are never cached: every control
// reads its value from the objects when it draws, and every edit goes through
// the descriptors to the objects' own setters.
//
// Created with CreatePropertyEditor and freed with FreePropertyEditor by the
// same caller, which owns the editor in between. Main thread only.

#include "myfc/container.h"
#include "myfc/widget.h"
#include "sv/model/property.h"

#include <memory>

namespace propsheet {

// One row's control as the editor drives it: a widget of the program around
// one of the model's controls.
class RowControl {
public:
    RowControl() = default;
    RowControl(const RowControl&) = delete;
    RowControl& operator=(const RowControl&) = delete;
    virtual ~RowControl() = default;

    // The widget the editor places in the row's value cell.
    virtual My::Widget& widget() = 0;
    // The user confirms: what is pending is applied (a check box toggles).
    virtual void accept() = 0;
    // The user backs out: an open edit closes without applying.
    virtual void cancel() = 0;
    virtual void applyFont(ui::Font* font) { (void)font; }
    // 0 editable, 1 read-only, 2 hidden.
    virtual void setMode(int mode) { (void)mode; }
};

// The program's maker of row widgets.
class RowControls {
public:
    virtual ~RowControls() = default;
    // Null when the program has no widget for this kind of control (the row
    // then shows its name only).
    virtual std::unique_ptr<RowControl> create(PropertyControl& control) = 0;
};

}  // namespace propsheet

class PropertyEditor : public My::Container, public virtual My::Widget {
public:
    ~PropertyEditor() override = default;

    // The objects shown, in the order they were given.
    virtual const ObjectList& shownObjects() const = 0;
    // Shows several objects at once; a control shows a value only where all
    // of them agree and applies an edit to each.
    virtual void showObjects(const ObjectList& objects) = 0;
    // Shows one object, or empties the editor for null.
    virtual void show(EditableObject* object) = 0;
    // The values, help texts and the rows' states are read again; the states
    // once the change that asked for it has finished (the model asks from
    // inside its setters, before the new value is stored).
    virtual void refresh() = 0;
    // The row's help text shown at the bottom: the selected row's.
    virtual std::string shownHint() const = 0;
    // Drops an open edit and lets go of the rows. Called once, just before
    // the editor is freed; nothing is shown afterwards.
    virtual void close() = 0;
};

// A new, empty editor whose rows get their widgets from `controls`, which
// must outlive it.
PropertyEditor* CreatePropertyEditor(propsheet::RowControls& controls);
// Frees an editor made by CreatePropertyEditor; null is ignored.
void FreePropertyEditor(PropertyEditor* editor);
