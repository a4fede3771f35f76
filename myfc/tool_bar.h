#pragma once
// Tool bars: a row or a column of picture buttons that send menu commands. The bar lays
// its buttons out at one cell size, with gaps for separators, and draws a raised frame
// around each run of adjacent buttons; it owns its buttons. A tool button shows its
// glyph (the grayed one when disabled or indeterminate), sunken on a light face while
// pressed or checked, sends its command to the main window when clicked and takes its
// enabled state, its check and its tool-tip text from the command's update handler,
// at every idle update and right after each click.

#include "myfc/button.h"
#include "myfc/container.h"
#include "myfc/glyph.h"
#include "myfc/widget.h"
#include "platform/ui/command.h"

#include <cstdint>
#include <string>
#include <vector>

namespace My {

class ToolBar;

class ToolButton : public Button {
public:
    // Loads the picture and the mask named by the picture's name and "_MASK", takes the
    // command's string as tool tip, and adds itself to the bar.
    ToolButton(ToolBar* bar, std::uint32_t command, const char* pictureName);
    ~ToolButton() override;

    void click() override;
    ui::Rect bounds() const override;
    bool isEnabled() const override;
    std::string tooltipText() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;
    void onUpdateUI() override;

    void setEnabled(bool on);
    // 0 unchecked, 1 checked, 2 indeterminate.
    void setCheck(std::int32_t value);
    void setTooltip(const std::string& text);

    std::uint32_t getCommand() const { return command; }
    std::int32_t getCheck() const { return check; }
    std::int32_t getOffset() const { return offset; }

private:
    friend class ToolBar;

    ToolBar* bar;  // not owned
    std::uint32_t command;
    std::int32_t offset = 0;
    SysColorGlyph glyph;
    GrayedGlyph grayedGlyph;
    bool enabled = true;
    std::int32_t check = 0;
    std::string tooltip;
};

// The update object of a tool button.
class ToolButtonCmdUI : public ui::CmdUI {
public:
    explicit ToolButtonCmdUI(ToolButton& target);

    void enable(bool on = true) override;
    void setCheck(int check = 1) override;
    void setRadio(bool on = true) override;
    void setText(const std::string& text) override;

private:
    ToolButton& button;
};

class ToolBar : public Widget, public Container {
public:
    enum Orientation : std::int32_t { Horizontal = 0, Vertical = 1 };

    // One row of a bar's table; command 0 is a separator.
    struct ButtonRow {
        std::uint32_t command;
        const char* pictureName;
    };

    explicit ToolBar(std::int32_t orientation);
    ~ToolBar() override;

    // Replaces every button by those of the table.
    void setButtons(const ButtonRow* rows, std::size_t count);
    void setButtonSize(std::int32_t width, std::int32_t height);
    // Places the cells along the bar and invalidates it.
    void arrangeButtons();

    ui::Size preferredSize() const override;
    void draw(ui::DC& dc, const ui::Rect& clip) override;

    std::int32_t getOrientation() const { return orientation; }
    std::int32_t getButtonWidth() const { return buttonWidth; }
    std::int32_t getButtonHeight() const { return buttonHeight; }
    std::int32_t getLength() const { return length; }
    // Null entries are separators.
    const std::vector<ToolButton*>& getButtons() const { return buttons; }
    // The frame rectangles of the runs of adjacent buttons, as `draw` draws them.
    std::vector<ui::Rect> runFrames() const;

private:
    void deleteButtons();

    std::vector<ToolButton*> buttons;  // owned
    std::int32_t orientation;
    std::int32_t buttonWidth = 0;
    std::int32_t buttonHeight = 0;
    std::int32_t length = 0;
    std::int32_t separatorSize = 6;
};

}  // namespace My
