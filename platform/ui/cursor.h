#pragma once
// Cursors: the platform's standard cursors by their numeric ids and cursors of our own from
// picture resources, the current cursor (what the set-cursor query chose last), and the
// wait cursor the framework shows during long operations. On a display the current cursor
// is shown over the layer's top-level windows; headless it is only recorded, so tests read
// which cursor a window chose.

#include "platform/ui/geometry.h"

#include <string>

namespace ui {

// The platform's ids of the standard cursors.
enum class StdCursor : int {
    Arrow = 32512,
    IBeam = 32513,
    Wait = 32514,
    Cross = 32515,
    UpArrow = 32516,
    SizeNWSE = 32642,
    SizeNESW = 32643,
    SizeWE = 32644,
    SizeNS = 32645,
    SizeAll = 32646,
    No = 32648,
    Hand = 32649,
    AppStarting = 32650,
    Help = 32651,
};

class Cursor {
public:
    // A standard cursor.
    explicit Cursor(StdCursor kind) : kind_(kind), name_() {}
    // A cursor of our own: a picture resource found by name, with its hot spot.
    Cursor(std::string name, Point hotSpot) : kind_(StdCursor::Arrow), name_(std::move(name)), hotSpot_(hotSpot) {}

    bool isStandard() const { return name_.empty(); }
    StdCursor kind() const { return kind_; }
    const std::string& name() const { return name_; }
    Point hotSpot() const { return hotSpot_; }

private:
    StdCursor kind_;
    std::string name_;
    Point hotSpot_;
};

// The one object of a standard cursor (shared, never freed).
const Cursor* loadCursor(StdCursor kind);
// The one object of a named cursor of our own (shared, never freed), with its hot spot as
// given the first time the name is asked for.
const Cursor* loadCursor(const std::string& name, Point hotSpot = {});
// Makes cursor current; returns the previous one. Null hides the cursor.
const Cursor* setCursor(const Cursor* cursor);
const Cursor* currentCursor();

// The framework's wait cursor: shown from construction to destruction (nests), after
// which the set-cursor query of the window under the mouse chooses again.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
// Asks the window under the mouse for its cursor again (the framework's restore).
void restoreCursor();

}  // namespace ui
