#pragma once
// Light-weight controls: rectangles drawn inside a host window instead of each
// having a window of its own. A control sits in a parent container; containers
// nest; the root of every tree is a window adapter (window.h), a real window that
// is also a container. Coordinates of a control are local, (0, 0) at its
// top-left corner; its bounds are in its parent's local coordinates, and its
// origin is where its top-left corner lies in the host window's client area.
//
// The default mouse behaviour of every control: a left press gives the focus to
// the control (or to its nearest ancestor that can take it), takes the capture
// and notes the press point; moves with the button down ask `beginDrag` until it
// agrees, then call `drag`; the release calls `drag` once more and `endDrag`, and
// always gives the capture back. Entering a control registers the host's tool
// tip for it; leaving removes it.
//
// A control outside any tree, or in a tree without a host window, answers its
// queries with neutral values (origin (0, 0), empty rectangles, no window, no
// tool-tip control, empty tip text, no font), and its invalidation, update,
// capture, focus, cursor and tool-tip requests do nothing.

#include "myfc/event.h"
#include "platform/ui/geometry.h"

#include <cstdint>
#include <list>
#include <string>

namespace ui {
class DC;
struct Font;
class Window;
}  // namespace ui

namespace My {

class Container;
class Control;
class WindowTipCtrl;

// The single entry point for events.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void handle(Event& event) = 0;
};

// A container's list of children; a control keeps its own entry to be unlinked
// in constant time.
using ChildList = std::list<Control*>;

class Control : public virtual EventListener {
public:
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    virtual ui::Point origin() const;
    virtual ui::Rect windowRect() const;
    virtual ui::Window* window() const;
    virtual WindowTipCtrl* tipCtrl() const;
    // Draws the control: pen, brush and font saved around `draw`, own font selected.
    virtual void paint(ui::DC& dc, const ui::Rect& clip);
    virtual ~Control();
    virtual ui::Rect bounds() const;
    virtual bool isVisible() const;
    virtual bool isEnabled() const;
    virtual ui::Size size() const;
    virtual bool canFocus() const;
    virtual std::string tooltipText() const;
    virtual ui::Font* font() const;
    virtual void setCapture();
    virtual void releaseCapture();
    virtual bool hasCapture() const;
    virtual void setFocus();
    virtual bool hasFocus() const;
    // Called by whoever moved or resized the control.
    virtual void boundsChanged();
    // Called by whoever showed or hid the control.
    virtual void visibilityChanged();
    virtual void fontChanged();
    // Subclasses draw here in local coordinates; `clip` is the part to draw.
    virtual void draw(ui::DC& dc, const ui::Rect& clip);
    virtual void onActivate(bool active);
    virtual void onKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t keyFlags);
    virtual void onKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t keyFlags);
    virtual void onLeftDoubleClick(std::uint32_t flags, ui::Point& point);
    virtual void onLeftDown(std::uint32_t flags, ui::Point& point);
    virtual void onLeftUp(std::uint32_t flags, ui::Point& point);
    virtual void onMouseMove(std::uint32_t flags, ui::Point& point);
    virtual void onMouseEnter(std::uint32_t flags, ui::Point& point);
    virtual void onMouseLeave();
    virtual void onRightDoubleClick(std::uint32_t flags, ui::Point& point);
    virtual void onRightDown(std::uint32_t flags, ui::Point& point);
    virtual void onRightUp(std::uint32_t flags, ui::Point& point);
    // True when the control has set the cursor.
    virtual bool onCursor(std::uint32_t flags, ui::Point& point);
    // True starts a drag; there is no built-in distance threshold.
    virtual bool beginDrag(std::uint32_t flags, ui::Point& pressAt, ui::Point& point);
    virtual void endDrag(std::uint32_t flags, ui::Point& point);
    virtual void drag(std::uint32_t flags, ui::Point& point);
    virtual void onUpdateUI();
    virtual void onFocus();
    virtual void onUnfocus();
    virtual void onFont();

    // The dispatch of an event to the handler of its kind.
    void handle(Event& event) override;

    void selectFont(ui::DC& dc) const;
    ui::Point clientToScreen(ui::Point local) const;
    ui::Point screenToClient(ui::Point screen) const;
    // Invalidates without erasing: the rectangle (local), or the whole control.
    void invalidate(const ui::Rect& rect);
    void invalidate();
    void update();
    void updateCursor();
    void updateTooltip();
    static bool isEnabledInTree(const Control* control);

    Container* getParent() const { return parent; }
    bool isMouseInside() const { return mouseInside; }
    bool isLeftPressed() const { return leftPressed; }
    bool isDragging() const { return dragging; }

protected:
    Container* parent = nullptr;  // not owned
    ChildList::iterator position{};  // valid while `parent` is set
    bool mouseInside = false;
    bool leftPressed = false;
    bool dragging = false;
    ui::Point pressPoint;

    friend class Container;
};

}  // namespace My
