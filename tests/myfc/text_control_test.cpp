// The text control on a real frame: the field opened by a click, typed into through
// the layer's input, applied by Enter or by the focus going, dropped by Escape.

#include "frame_fixture.h"

#include "myfc/text_control.h"
#include "platform/ui/menu.h"
#include "platform/ui/scripted_ui_services.h"
#include "platform/ui/window_class.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <stdexcept>

using namespace My;
using namespace My::testing;

namespace {

struct Number : TextControl {
    std::string value = "12";
    std::vector<std::string> applied;
    bool fails = false;
    bool getText(std::string& text) override {
        text = value;
        return true;
    }
    void setText(const std::string& text) override {
        applied.push_back(text);
        if (fails) throw std::runtime_error("not a number");
        value = text;
        invalidate();
    }
};

// Something else on the frame that takes the keyboard focus when pressed.
struct Focusable : Widget {
    bool canFocus() const override { return true; }
};

struct TextScene : FrameTest {
    Number number;
    Number other;
    Focusable sink;

    void SetUp() override {
        FrameTest::SetUp();
        frame.add(number);
        frame.add(other);
        frame.add(sink);
        ASSERT_TRUE(frame.open({200, 60}));
        number.setBounds({10, 10, 110, 30});
        other.setBounds({10, 32, 110, 52});
        sink.setBounds({150, 10, 190, 50});
        frame.updateWindow();
    }
    void type(const std::string& keys) {
        // Letters by their virtual keys, which are the capitals.
        for (char c : keys) ui::input::typeKey(std::toupper(static_cast<unsigned char>(c)));
        ui::loop::runPending();
    }
    ui::Point onText(const TextControl& c, ui::Point origin) {
        const ui::Rect r = c.getTextRect();
        return origin + ui::Point(r.left + 2, (r.top + r.bottom) / 2);
    }
};

TEST_F(TextScene, TypedTextAndEnterApplyOnce) {
    frame.click(onText(number, {10, 10}));
    ASSERT_TRUE(number.isEditing());
    EXPECT_EQ(number.getEdit()->text(), "12");
    type("345");  // the whole text was selected, so it is replaced
    EXPECT_EQ(number.getEdit()->text(), "345");
    ui::input::typeKey(ui::vk::Return);
    ui::loop::runPending();
    EXPECT_EQ(number.applied, (std::vector<std::string>{"345"}));
    EXPECT_FALSE(number.isEditing());
    EXPECT_EQ(number.value, "345");
}

TEST_F(TextScene, EscapeKeepsTheValue) {
    frame.click(onText(number, {10, 10}));
    type("99");
    ui::input::typeKey(ui::vk::Escape);
    ui::loop::runPending();
    EXPECT_TRUE(number.applied.empty());
    EXPECT_FALSE(number.isEditing());
    EXPECT_EQ(number.value, "12");
}

TEST_F(TextScene, TheFocusGoingElsewhereApplies) {
    frame.click(onText(number, {10, 10}));
    type("7");
    frame.click({170, 30});  // takes the focus
    EXPECT_EQ(number.applied, (std::vector<std::string>{"7"}));
    EXPECT_FALSE(number.isEditing());

    // A click on another control's text opens its field, which applies the first.
    frame.click(onText(number, {10, 10}));
    type("8");
    frame.click(onText(other, {10, 32}));
    EXPECT_EQ(number.applied, (std::vector<std::string>{"7", "8"}));
    EXPECT_TRUE(other.isEditing());
    ui::input::typeKey(ui::vk::Escape);
    ui::loop::runPending();
}

TEST_F(TextScene, AFailingSetTextLeavesNoFieldBehind) {
    number.fails = true;
    frame.click(onText(number, {10, 10}));
    type("x");
    ui::input::typeKey(ui::vk::Return);
    ui::loop::runPending();
    EXPECT_EQ(number.applied, (std::vector<std::string>{"x"}));
    EXPECT_FALSE(number.isEditing());
    EXPECT_EQ(number.value, "12");
    // The field's window is gone too, once its handler returned.
    for (ui::Window* w : frame.ui::Window::children()) EXPECT_NE(w->className(), ui::EditClassName);
}

TEST_F(TextScene, DisablingDropsTheEdit) {
    frame.click(onText(number, {10, 10}));
    type("5");
    number.setEnabled(false);
    EXPECT_FALSE(number.isEditing());
    EXPECT_TRUE(number.applied.empty());
    ui::loop::runPending();
    // Disabled: a click does not open a field.
    frame.click(onText(number, {10, 10}));
    EXPECT_FALSE(number.isEditing());
}

TEST_F(TextScene, AnEmptyValueStillHasAClickableArea) {
    number.value.clear();
    number.invalidate();
    frame.updateWindow();
    ui::DC measure;
    const ui::Size three = measure.getTextExtent("   ");
    const ui::Size one = measure.getTextExtent(" ");
    EXPECT_EQ(number.getTextRect().width(), three.cx);
    EXPECT_EQ(number.preferredSize(), ui::Size(one.cx + 8, one.cy + 4));
}

}  // namespace

TEST_F(TextScene, APopupMenuLeavesTheFieldOpenAnotherWindowAppliesIt) {
    ui::ScriptedUiServices dialogs;
    ui::setUiServices(&dialogs);
    frame.click(onText(number, {10, 10}));
    type("4");
    ui::Menu menu;
    menu.appendItem(40100, "Something");
    dialogs.answerPopupMenu(0);
    bool openDuringMenu = false;
    dialogs.onModal = [&] { openDuringMenu = number.isEditing(); };
    ui::uiServices().trackPopupMenu(menu, frame.screen({50, 50}), ui::tpm::ReturnCmd, &frame);
    EXPECT_TRUE(openDuringMenu);
    ui::loop::runPending();
    EXPECT_TRUE(number.isEditing());
    EXPECT_TRUE(number.applied.empty());
    // Once the menu is gone the field has the keyboard again: typing goes on in it.
    ui::clock::advance(100);
    ui::loop::runPending();
    type("2");
    EXPECT_EQ(number.getEdit()->text(), "42");

    // Another window activated takes the focus: the text is applied, once.
    ui::Window other;
    ASSERT_TRUE(other.create("", "other", ui::ws::Popup | ui::ws::Visible, {{500, 500}, ui::Size(50, 50)}, nullptr));
    other.setActiveWindow();
    ui::loop::runPending();
    EXPECT_EQ(number.applied, (std::vector<std::string>{"42"}));
    EXPECT_FALSE(number.isEditing());
    other.destroyWindow();
    ui::setUiServices(nullptr);
}

TEST_F(TextScene, AControlDeletedByItsOwnSetTextFromTheFieldsHandler) {
    // The field's Enter handler applies the text, and applying it deletes the control
    // with its field's owner: the field itself must outlive the handler it runs in.
    struct Doomed : Number {
        std::optional<Doomed>* self = nullptr;
        void setText(const std::string& text) override {
            Number::setText(text);
            self->reset();
        }
    };
    std::optional<Doomed> doomed;
    doomed.emplace();
    doomed->self = &doomed;
    frame.add(*doomed);
    doomed->setBounds({10, 34, 110, 54});
    frame.updateWindow();
    frame.click(onText(*doomed, {10, 34}));
    ASSERT_TRUE(doomed->isEditing());
    type("6");
    ui::input::typeKey(ui::vk::Return);
    ui::loop::runPending();
    EXPECT_FALSE(doomed.has_value());
    for (ui::Window* w : frame.ui::Window::children()) EXPECT_NE(w->className(), ui::EditClassName);
}

TEST_F(TextScene, TypingWidensTheFieldAndThePreferredSize) {
    const int idle = number.preferredSize().cx;
    frame.click(onText(number, {10, 10}));
    ui::input::typeKey(ui::vk::End);  // keep the selected text, type after it
    ui::loop::runPending();
    std::vector<int> fields{number.getEdit()->bounds().width()};
    std::vector<int> preferred{number.preferredSize().cx};
    for (const char* keys : {"1", "2", "3"}) {
        type(keys);
        fields.push_back(number.getEdit()->bounds().width());
        preferred.push_back(number.preferredSize().cx);
    }
    EXPECT_EQ(number.getEdit()->text(), "12123");
    for (std::size_t i = 1; i < fields.size(); ++i) {
        EXPECT_GT(fields[i], fields[i - 1]) << i;
        EXPECT_GT(preferred[i], preferred[i - 1]) << i;
    }
    // While editing, 6 pixels more than the same text idle: room for the field's frame.
    ui::DC measure;
    EXPECT_EQ(idle, measure.getTextExtent("12").cx + 8);
    EXPECT_EQ(preferred.front(), idle + 6);
    EXPECT_EQ(preferred.back(), measure.getTextExtent("12123").cx + 14);
    ui::input::typeKey(ui::vk::Escape);
    ui::loop::runPending();
}

TEST_F(TextScene, ALongTextEndsInAnEllipsisAndShowsWholeInItsTip) {
    number.value = "a rather long value that does not fit";
    number.invalidate();
    frame.updateWindow();
    EXPECT_TRUE(number.isTruncated());
    EXPECT_EQ(number.tooltipText(), number.value);
    frame.click(onText(number, {10, 10}));
    ASSERT_TRUE(number.isEditing());
    EXPECT_EQ(number.tooltipText(), "");  // no tip while editing
    ui::input::typeKey(ui::vk::Escape);
    ui::loop::runPending();

    number.value = "12";
    number.invalidate();
    frame.updateWindow();
    EXPECT_FALSE(number.isTruncated());
    EXPECT_EQ(number.tooltipText(), "");
}
