#pragma once
// The base of the zoomable views, in three layers.
//
// `BasicView` routes the window messages the views care about to handlers named after
// them, each doing the window's default processing unless a class overrides it.
// `Workbench` keeps the tool the user chose and a temporary tool that overrides it while
// a modifier key is held, and hands input to the current one: a tool learns that it has
// become current lazily, when input next reaches the view (Activate, Deactivate), and at
// once when a temporary tool comes or goes (OnSuspend on the tool that stops being
// current, OnResume on the one that starts). The cursor is asked for again whenever the
// tool changes while the mouse is over the view. `OffscreenView` paints through a back
// buffer of the client size: the update region is drawn off screen by `Draw` and its box
// copied to the window; nothing erases a background.

#include "myviews/tool.h"
#include "platform/ui/bitmap.h"
#include "platform/ui/dc.h"
#include "platform/ui/message.h"
#include "platform/ui/region.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <memory>

class BasicView : public ui::Window {
public:
    BasicView() = default;

    std::intptr_t windowProc(ui::Message& message) override;

    virtual int OnCreate(ui::CreateStruct& cs);
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual bool OnEraseBkgnd(ui::DC* dc);
    virtual void OnSize(std::uint32_t type, int cx, int cy);
    virtual void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnSysKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnSysKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags);
    virtual void OnLButtonDown(std::uint32_t flags, ui::Point point);
    virtual void OnLButtonUp(std::uint32_t flags, ui::Point point);
    virtual void OnLButtonDblClk(std::uint32_t flags, ui::Point point);
    virtual void OnRButtonDown(std::uint32_t flags, ui::Point point);
    virtual void OnRButtonUp(std::uint32_t flags, ui::Point point);
    virtual void OnRButtonDblClk(std::uint32_t flags, ui::Point point);
    virtual void OnMouseMove(std::uint32_t flags, ui::Point point);
    virtual std::intptr_t OnMouseLeave();
    virtual bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message);
    virtual void OnSetFocus(ui::Window* oldWindow);
    virtual void OnKillFocus(ui::Window* newWindow);
    virtual void OnHScroll(int code, int position, ui::Window* scrollBar);
    virtual void OnVScroll(int code, int position, ui::Window* scrollBar);

protected:
    // The window's own processing of the message being handled.
    std::intptr_t Default() { return defaultProcessing(); }
};

class Workbench : public BasicView {
public:
    Workbench() = default;

    // The temporary tool when one is set, else the chosen one.
    virtual Tool* GetCurrentTool() const;
    virtual Tool* GetTool() const;
    virtual Tool* GetTemporaryTool() const;
    virtual void OnToolChanged() {}
    virtual void OnTemporaryToolChanged() {}

    void SetTool(Tool* tool);
    void SetTemporaryTool(Tool* tool);
    // The view is told it became the active view of its frame.
    virtual void OnActivateView(bool activate);

    bool onCmdMsg(std::uint32_t id, int code, void* extra) override;

    void OnKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnSysKeyDown(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnSysKeyUp(std::uint32_t key, std::uint32_t repeat, std::uint32_t flags) override;
    void OnLButtonDown(std::uint32_t flags, ui::Point point) override;
    void OnLButtonUp(std::uint32_t flags, ui::Point point) override;
    void OnLButtonDblClk(std::uint32_t flags, ui::Point point) override;
    void OnRButtonDown(std::uint32_t flags, ui::Point point) override;
    void OnRButtonUp(std::uint32_t flags, ui::Point point) override;
    void OnRButtonDblClk(std::uint32_t flags, ui::Point point) override;
    void OnMouseMove(std::uint32_t flags, ui::Point point) override;
    std::intptr_t OnMouseLeave() override;
    bool OnSetCursor(ui::Window* window, int hitTest, std::uint32_t message) override;
    void OnSetFocus(ui::Window* oldWindow) override;
    void OnKillFocus(ui::Window* newWindow) override;
    void OnSize(std::uint32_t type, int cx, int cy) override;

    bool IsMouseInside() const { return mouseInside; }
    // Asks for the cursor again when the mouse is over the view.
    void RefreshCursor();

protected:
    // The current tool, after telling a newly current one that it is.
    Tool* TakeCurrentTool();

private:
    Tool* activeTool = nullptr;
    bool mouseInside = false;
    Tool* tool = nullptr;           // not owned
    Tool* temporaryTool = nullptr;  // not owned
};

// Where an off-screen view draws.
class OffscreenManager {
public:
    virtual ~OffscreenManager() = default;
    virtual ui::DC* GetDC() = 0;
    virtual void Resize(int width, int height) = 0;
};

// A bitmap of the view's client size selected in a memory device context.
class OffscreenOwner : public OffscreenManager {
public:
    OffscreenOwner() = default;
    ~OffscreenOwner() override;
    ui::DC* GetDC() override;
    void Resize(int width, int height) override;
    const ui::Bitmap& GetBitmap() const { return bitmap; }

private:
    ui::Bitmap bitmap;
    std::unique_ptr<ui::DC> memDC;
};

class OffscreenView : public Workbench {
public:
    OffscreenView() = default;

    virtual bool UseBackBuffer() const { return true; }
    virtual OffscreenManager* GetOffscreenManager() { return &offscreen; }
    virtual ui::DC* GetBackBufferDC();
    // Draws the region (client coordinates) into the device context.
    virtual void Draw(ui::DC& dc, const ui::Region& region) = 0;

    void OnPaint() override;
    bool OnEraseBkgnd(ui::DC* dc) override;
    void OnSize(std::uint32_t type, int cx, int cy) override;

private:
    OffscreenOwner offscreen;
};
