// Window adapters with real windows of the layer: input injected as the display
// would give it, the handler calls of the controls and the window class's own
// processing in one log, pixels read back from the windows' surfaces.

#include "control_fixture.h"
#include "pixel_fixture.h"
#include "tests/platform/ui/window_fixture.h"

#include "myfc/client_dc.h"
#include "myfc/window.h"
#include "platform/ui/dc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace My;
using namespace My::testing;

namespace {

// The window class's own processing shows in the log as "proc:<message>".
Log* procLog = nullptr;
std::intptr_t loggedProc(ui::Window& w, ui::Message& m) {
    static const std::vector<std::uint32_t> logged = {
        ui::msg::LButtonDown, ui::msg::LButtonUp, ui::msg::MouseMove, ui::msg::SetCursor,
        ui::msg::KeyDown, ui::msg::KeyUp, ui::msg::HScroll, ui::msg::RButtonDown};
    if (procLog && std::find(logged.begin(), logged.end(), m.id) != logged.end())
        procLog->push_back("proc:" + uitest::messageName(m.id));
    return ui::defWindowProc(w, m);
}
constexpr const char* LoggedClass = "MyfcTestLogged";

// A frame root whose handlers log; painting goes through the back buffer.
using Frame = Logged<CustomWindow<ui::Window>>;

// A nested adapter that takes its place from a widget part, as the in-place edit
// and the time line's scroll bars do.
template <class T> class Placed : public Window<T>, public virtual Widget {
public:
    ui::Rect bounds() const override { return Widget::bounds(); }
    bool isVisible() const override { return Widget::isVisible(); }
    ui::Font* font() const override { return Widget::font(); }
    void setStyle(std::uint32_t s) { this->style = s; }
    std::uint32_t getStyle() const { return this->style; }
};
using Field = Logged<Placed<ui::EditControl>>;

class Bar : public Placed<ui::ScrollBarControl> {
public:
    explicit Bar(Log& l) : log(l) {}
    void onHScroll(int code, int position, ui::Window* from) override {
        log.push_back("bar.hscroll" + std::to_string(code) + "," + std::to_string(position) +
                      (from ? " from a bar" : ""));
    }
    Log& log;
};

// A control that paints a filled square of its colour while `drawing` is set.
class Swatch : public Probe {
public:
    Swatch(std::string n, Log& l, ui::ColorRef c) : Probe(std::move(n), l), colour(c) {}
    void draw(ui::DC& dc, const ui::Rect&) override {
        if (drawing) dc.fillSolidRect(ui::Rect(ui::Point(), size()), colour);
    }
    ui::ColorRef colour;
    bool drawing = true;
};

struct Adapter : uitest::WindowTest {
    Log log;
    Frame frame{"root", log};
    Probe a{"a", log};
    Box b{"b", log};
    Probe c{"c", log};
    Probe d{"d", log};

    static void SetUpTestSuite() {
        ui::WindowClass wc;
        wc.name = LoggedClass;
        wc.procedure = loggedProc;
        ui::registerClass(wc);
    }

    void SetUp() override {
        uitest::WindowTest::SetUp();
        procLog = &log;
        // The scene of the routing tables, in a 200x200 window at (100, 100).
        addScene(frame, a, b, c, d);
    }
    void create() {
        ASSERT_TRUE(frame.create(LoggedClass, "", ui::ws::Visible, {100, 100, 300, 300}, nullptr));
        ui::loop::runPending();
        log.clear();
    }
    void TearDown() override {
        frame.destroyWindow();
        procLog = nullptr;
        uitest::WindowTest::TearDown();
    }

    // Screen point of a client point of the frame.
    static ui::Point screen(int x, int y) { return {100 + x, 100 + y}; }
    Log take() {
        ui::loop::runPending();
        Log out;
        out.swap(log);
        return out;
    }
    // The same without the set-cursor queries that come before every mouse message
    // and after every enter and leave.
    Log takeInput() {
        Log out = take();
        std::erase_if(out, [](const std::string& e) {
            return e == "proc:SETCURSOR" || e.find(".cursor(") != std::string::npos;
        });
        return out;
    }
};

// ---- Routing from real messages ------------------------------------------------------

TEST_F(Adapter, MovesGiveEnterAndLeavePairsAndTheWindowsLeaveReport) {
    create();
    struct Step {
        ui::Point at;  // screen
        Log expected;
    };
    const std::vector<Step> steps = {
        // the first move into the window enters, then moves
        {screen(50, 50), {"c.enter(5,5)", "c.move(5,5)"}},
        {screen(52, 50), {"c.move(7,5)"}},
        // from a nested child to a sibling of its container
        {screen(15, 15), {"c.leave", "a.enter(5,5)", "a.move(5,5)"}},
        // onto the root's own area: the root enters too, and its moves run the default
        {screen(5, 5), {"a.leave", "root.enter(5,5)", "root.move(5,5)", "proc:MOUSEMOVE"}},
        // out of the window: one leave, from the platform's report
        {{20, 20}, {"root.leave"}},
        // back in where two overlap: the later child is on top, and it enters again
        {screen(25, 25), {"d.enter(5,5)", "d.move(5,5)"}},
        {{20, 20}, {"d.leave"}},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        ui::input::mouseMove(steps[i].at);
        EXPECT_EQ(takeInput(), steps[i].expected) << "step " << i;
    }
    EXPECT_FALSE(frame.isTracking());
}

TEST_F(Adapter, APressOnTheRootsOwnAreaCapturesUntilTheReleaseAndRunsTheDefault) {
    create();
    ui::input::mouseMove(screen(150, 10));
    take();
    ui::input::mouseButton(ui::MouseButton::Left, true, screen(150, 10));
    EXPECT_EQ(takeInput(), (Log{"root.down(150,10)", "proc:LBUTTONDOWN"}));
    EXPECT_EQ(ui::Window::capture(), &frame);
    EXPECT_TRUE(frame.hasCapture());
    // captured: moves outside the window still reach the root (which is asked
    // whether they start a drag), and leaving the client area is reported
    ui::input::mouseMove({30, 30});
    EXPECT_EQ(takeInput(), (Log{"root.move(-70,-70)", "root.begindrag(150,10)(-70,-70)",
                                "proc:MOUSEMOVE", "root.leave"}));
    ui::input::mouseButton(ui::MouseButton::Left, false, {30, 30});
    EXPECT_EQ(takeInput(), (Log{"root.up(-70,-70)", "proc:LBUTTONUP"}));
    EXPECT_EQ(ui::Window::capture(), nullptr);
    EXPECT_FALSE(frame.hasCapture());
}

TEST_F(Adapter, TheCaptureHolderGetsEverythingInItsOwnCoordinatesAndDragsAcrossTheWindow) {
    create();
    c.takesDrag = true;
    ui::input::mouseMove(screen(50, 50));
    take();
    ui::input::mouseButton(ui::MouseButton::Left, true, screen(50, 50));
    EXPECT_EQ(takeInput(), (Log{"c.down(5,5)"}));
    EXPECT_EQ(ui::Window::capture(), &frame);
    EXPECT_TRUE(c.hasCapture());

    struct Step {
        ui::Point at;
        Log expected;
    };
    // c's origin is (45, 45) in the window, the window's at (100, 100)
    const std::vector<Step> moves = {
        {screen(15, 15), {"c.move(-30,-30)", "c.begindrag(5,5)(-30,-30)", "c.drag(-30,-30)"}},
        {{0, 0}, {"c.move(-145,-145)", "c.drag(-145,-145)", "c.leave"}},
    };
    for (std::size_t i = 0; i < moves.size(); ++i) {
        ui::input::mouseMove(moves[i].at);
        EXPECT_EQ(takeInput(), moves[i].expected) << "move " << i;
    }

    // the set-cursor query asks the capture holder alone, once; unanswered, the
    // window's own handling decides
    ui::sendMessage(&frame, ui::msg::SetCursor, frame.handle(), ui::ht::Client);
    EXPECT_EQ(take(), (Log{"c.cursor(-145,-145)", "proc:SETCURSOR"}));
    c.setsCursor = true;
    ui::sendMessage(&frame, ui::msg::SetCursor, frame.handle(), ui::ht::Client);
    EXPECT_EQ(take(), (Log{"c.cursor(-145,-145)"}));

    ui::input::mouseButton(ui::MouseButton::Left, false, {0, 0});
    EXPECT_EQ(takeInput(), (Log{"c.up(-145,-145)", "c.drag(-145,-145)", "c.enddrag(-145,-145)"}));
    EXPECT_EQ(ui::Window::capture(), nullptr);
    EXPECT_FALSE(c.isDragging());
}

TEST_F(Adapter, KeysGoToTheFocusedControlOrEndInTheDefaultProcessing) {
    create();
    frame.setActiveWindow();
    take();
    // the window gained the focus with no control focused: the root took it
    EXPECT_EQ(ui::Window::focus(), &frame);
    EXPECT_TRUE(frame.hasFocus());
    ui::input::typeKey('A');
    EXPECT_EQ(take(), (Log{"root.keydown65", "proc:KEYDOWN", "root.keyup65", "proc:KEYUP"}));

    // a press on a control that can take the focus moves it there
    a.focusable = true;
    ui::input::click(screen(15, 15));
    // (a click without a move first: the press itself changes the hover child)
    EXPECT_EQ(takeInput(), (Log{"root.leave", "a.enter(5,5)", "a.down(5,5)", "root.unfocus",
                                "a.focus", "a.up(5,5)"}));
    ui::input::typeKey('B');
    EXPECT_EQ(take(), (Log{"a.keydown66", "a.keyup66"}));

    // the same control again changes nothing; null sends only the unfocus
    frame.setFocusedChild(&a);
    EXPECT_EQ(take(), Log{});
    frame.setFocusedChild(nullptr);
    EXPECT_EQ(take(), Log{"a.unfocus"});
    EXPECT_EQ(ui::Window::focus(), &frame);

    // losing the window's focus unfocuses the control and clears the record
    frame.setFocusedChild(&a);
    take();
    // (to a child window, so that the frame stays active)
    ui::Window other;
    ASSERT_TRUE(other.create("", "", ui::ws::Child | ui::ws::Visible, {190, 190, 200, 200}, &frame));
    other.setFocus();
    EXPECT_EQ(take(), Log{"a.unfocus"});
    EXPECT_EQ(frame.focusedChild(), nullptr);
    // and gaining it back focuses the root
    frame.ui::Window::setFocus();
    EXPECT_EQ(take(), Log{"root.focus"});
    other.destroyWindow();
}

TEST_F(Adapter, UpdateUIAndActivationReachTheWholeTreeParentsFirst) {
    create();
    ui::sendMessage(&frame, ui::msg::IdleUpdateCmdUI, 1, 0);
    EXPECT_EQ(take(), (Log{"root.updateui", "a.updateui", "b.updateui", "c.updateui", "d.updateui"}));
    ui::Window other;
    ASSERT_TRUE(other.create("", "", ui::ws::Visible, {400, 400, 420, 420}, nullptr));
    frame.setActiveWindow();
    take();
    other.setActiveWindow();
    Log got = take();
    std::erase_if(got, [](const std::string& e) { return e.find("activate") == std::string::npos; });
    EXPECT_EQ(got, (Log{"root.deactivate", "a.deactivate", "b.deactivate", "c.deactivate",
                        "d.deactivate"}));
    other.destroyWindow();
}

TEST_F(Adapter, AControlDeletedInItsOwnHandlerDoesNotBreakTheDispatch) {
    auto doomed = std::make_unique<Probe>("x", log);
    doomed->setBounds({150, 150, 190, 190});
    frame.add(*doomed);
    create();
    // deleted on its own press, before the default behaviour takes the capture
    doomed->onEvent = [&](const std::string& what) {
        if (what.rfind("down", 0) == 0) doomed.reset();
    };
    ui::input::mouseMove(screen(160, 160));
    ui::input::mouseButton(ui::MouseButton::Left, true, screen(160, 160));
    ui::input::mouseMove(screen(165, 165));
    ui::input::mouseButton(ui::MouseButton::Left, false, screen(165, 165));
    const Log got = takeInput();
    EXPECT_EQ(doomed, nullptr);
    // its removal cleared the hover child without a leave, so the root's own area
    // is where the mouse already was
    EXPECT_EQ(got, (Log{"x.enter(10,10)", "x.move(10,10)", "x.down(10,10)",
                        "root.move(165,165)", "proc:MOUSEMOVE",
                        "root.up(165,165)", "proc:LBUTTONUP"}));
    EXPECT_EQ(ui::Window::capture(), nullptr);

    // deleted on the release while it holds the capture: the capture goes with it
    auto held = std::make_unique<Probe>("y", log);
    held->setBounds({150, 150, 190, 190});
    frame.add(*held);
    held->onEvent = [&](const std::string& what) {
        if (what.rfind("up", 0) == 0) held.reset();
    };
    ui::input::mouseMove(screen(160, 160));
    ui::input::mouseButton(ui::MouseButton::Left, true, screen(160, 160));
    take();
    EXPECT_EQ(ui::Window::capture(), &frame);
    ui::input::mouseButton(ui::MouseButton::Left, false, screen(160, 160));
    take();
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(frame.capturedChild(), nullptr);
    EXPECT_EQ(ui::Window::capture(), nullptr);
}

TEST_F(Adapter, TheToolTipFollowsTheControlUnderTheMouse) {
    a.tip = "A";
    create();
    ASSERT_NE(frame.tipCtrl(), nullptr);
    WindowTipCtrl& tips = *frame.tipCtrl();
    ui::input::mouseMove(screen(15, 15));
    take();
    EXPECT_EQ(tips.toolText(&frame, 0), "A");
    EXPECT_EQ(tips.toolRect(&frame, 0), ui::Rect(10, 10, 30, 30));
    EXPECT_TRUE(tips.isActive());
    ui::input::mouseMove(screen(150, 10));
    take();
    EXPECT_EQ(tips.toolCount(), 1);
    EXPECT_EQ(tips.toolText(&frame, 0), "");
    EXPECT_FALSE(tips.isActive());
    ui::input::mouseMove({20, 20});
    take();
    EXPECT_EQ(tips.toolCount(), 0);
}

TEST_F(Adapter, AControlAsksItsHostForItsOwnRectangleOnly) {
    create();
    // c lies at (45, 45)-(65, 65) of the window, the window at (100, 100) of the screen
    EXPECT_EQ(c.clientToScreen({1, 2}), ui::Point(146, 147));
    EXPECT_EQ(c.screenToClient({146, 147}), ui::Point(1, 2));
    EXPECT_EQ(c.windowRect(), ui::Rect(45, 45, 65, 65));

    c.invalidate();
    EXPECT_EQ(frame.updateRegion(), ui::Region(ui::Rect(45, 45, 65, 65)));
    EXPECT_FALSE(frame.erasePending()) << "controls never ask for an erase";
    c.invalidate({2, 3, 4, 5});
    EXPECT_EQ(frame.updateRegion(), ui::Region(ui::Rect(45, 45, 65, 65)));
    c.update();
    EXPECT_TRUE(frame.updateRegion().isEmpty()) << "update paints at once";

    // the cursor is chosen again only while the mouse is over the control
    ui::input::mouseMove(screen(150, 150));
    take();
    c.updateCursor();
    EXPECT_EQ(take(), Log{});
    ui::input::mouseMove(screen(50, 50));
    take();
    c.updateCursor();
    EXPECT_EQ(take(), (Log{"c.cursor(5,5)", "b.cursor(5,5)", "root.cursor(5,5)", "proc:SETCURSOR"}));
}

// ---- Nested windows -------------------------------------------------------------------

struct Nested : Adapter {
    Field field{"field", log};
    void SetUp() override {
        Adapter::SetUp();
        field.setStyle(ui::ws::Child | ui::ws::Visible | ui::es::AutoHScroll);
        field.setBounds({100, 10, 180, 30});
        frame.add(field);
    }
};

TEST_F(Nested, ANestedEditIsCreatedPlacedAndTypesWhatNoControlTakes) {
    create();
    ASSERT_TRUE(field.exists());
    EXPECT_EQ(field.ui::Window::parent(), &frame);
    EXPECT_EQ(field.rectInParent(), ui::Rect(100, 10, 180, 30));
    EXPECT_TRUE(field.isPlaced());
    EXPECT_EQ(field.window(), &field);
    EXPECT_EQ(field.getParent(), &frame);

    field.focusable = true;
    frame.setActiveWindow();
    field.setFocus();
    take();
    EXPECT_EQ(ui::Window::focus(), &field);
    ui::input::typeKey('Q');
    take();
    EXPECT_EQ(field.windowText(), "q");
}

TEST_F(Nested, MovingOntoTheNestedWindowLeavesTheHostAndEntersTheField) {
    create();
    ui::input::mouseMove(screen(95, 15));
    take();
    // the nested window's own first move enters it; the host's leave report follows
    ui::input::mouseMove(screen(110, 15));
    EXPECT_EQ(takeInput(), (Log{"field.enter(10,5)", "field.move(10,5)", "root.leave"}));
    ui::input::mouseMove(screen(95, 15));
    EXPECT_EQ(takeInput(),
              (Log{"root.enter(95,15)", "root.move(95,15)", "proc:MOUSEMOVE", "field.leave"}));
}

TEST_F(Nested, AMovedContainerMovesItsWindowOnceAtItsNextPaint) {
    frame.remove(field);
    b.add(field);
    field.setBounds({10, 30, 40, 45});
    create();
    EXPECT_EQ(field.rectInParent(), ui::Rect(50, 70, 80, 85));
    const auto before = field.rectInParent();
    b.setBounds({60, 40, 110, 90});
    b.setBounds({70, 50, 120, 100});
    EXPECT_FALSE(field.isPlaced());
    EXPECT_EQ(field.rectInParent(), before);
    // one paint of the host moves it, straight to where the last change put it
    const ui::Rect last(80, 80, 110, 95);
    frame.updateWindow();
    EXPECT_TRUE(field.isPlaced());
    EXPECT_EQ(field.rectInParent(), last);
}

TEST_F(Nested, ANestedWindowHiddenBeforeItExistsIsCreatedHidden) {
    frame.remove(field);
    b.add(field);
    b.setVisible(false);
    b.visibilityChanged();
    EXPECT_EQ(field.getStyle() & ui::ws::Visible, 0u);
    b.setVisible(true);
    create();
    ASSERT_TRUE(field.exists());
    EXPECT_FALSE(field.isWindowVisible());
    // shown through the same event once it exists
    b.visibilityChanged();
    EXPECT_TRUE(field.isWindowVisible());
}

TEST_F(Nested, AScrollBarChildsNotificationGoesBackToTheBar) {
    frame.remove(field);
    Bar bar(log);
    bar.setBounds({0, 188, 188, 200});
    frame.add(bar);
    create();
    ASSERT_TRUE(bar.exists());
    ui::sendMessage(&frame, ui::msg::HScroll, ui::makeLong(ui::sb::LineRight, 0),
                    std::intptr_t(bar.handle()));
    EXPECT_EQ(take(), Log{"bar.hscroll1,0"});
    ui::sendMessage(&frame, ui::msg::HScroll, ui::makeLong(ui::sb::ThumbTrack, 7), 0);
    EXPECT_EQ(take(), Log{"proc:HSCROLL"});
    frame.remove(bar);
}

TEST_F(Nested, ANestedWindowsBoundsAreItsWindowRectangleInItsParentsCoordinates) {
    create();
    Window<ui::Window> plain;
    b.add(plain);
    EXPECT_EQ(plain.bounds(), ui::Rect()) << "no window yet";
    ASSERT_TRUE(plain.create("", "", ui::ws::Child | ui::ws::Visible, {20, 30, 60, 70}, &frame));
    // b's origin is (40, 40) in the host
    EXPECT_EQ(plain.bounds(), ui::Rect(-20, -10, 20, 30));
    EXPECT_EQ(plain.origin(), ui::Point(0, 0));
    EXPECT_EQ(plain.windowRect(), ui::Rect(0, 0, 40, 40));
    EXPECT_EQ(plain.size(), ui::Size(40, 40));
    b.remove(plain);
}

TEST_F(Nested, AFailedCreationMakesNoTipNoNestedWindowAndNoBuffer) {
    ui::WindowClass refuses;
    refuses.name = "MyfcTestRefuses";
    refuses.procedure = [](ui::Window& w, ui::Message& m) -> std::intptr_t {
        return m.id == ui::msg::Create ? -1 : ui::defWindowProc(w, m);
    };
    ui::registerClass(refuses);
    EXPECT_FALSE(frame.create("MyfcTestRefuses", "", ui::ws::Visible, {100, 100, 300, 300}, nullptr));
    EXPECT_EQ(frame.tipCtrl(), nullptr);
    EXPECT_FALSE(field.exists());
    EXPECT_EQ(frame.bufferSize(), ui::Size(0, 0));
    // and without a window every query of the root is neutral
    EXPECT_EQ(frame.window(), nullptr);
    EXPECT_EQ(frame.windowRect(), ui::Rect());
    EXPECT_EQ(frame.bounds(), ui::Rect());
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.font(), nullptr);
}

TEST_F(Adapter, TheFrameWindowInstanceRoutesAndPaintsLikeAnyOther) {
    Logged<CustomWindow<ui::FrameWindow>> main("main", log);
    Swatch swatch("swatch", log, ui::rgb(10, 20, 30));
    swatch.setBounds({3, 4, 5, 6});
    main.add(swatch);
    ASSERT_TRUE(main.createFrame("", "Sorvane", ui::ws::OverlappedWindow | ui::ws::Visible,
                                 {0, 0, 320, 240}));
    ui::loop::runPending();
    EXPECT_EQ(main.bufferSize(), main.clientRect().size());
    EXPECT_EQ(main.surface().pixel(3, 4), ui::pixelOf(ui::rgb(10, 20, 30)));
    EXPECT_EQ(main.surface().pixel(5, 6), main.backBuffer().pixel(5, 6));
    log.clear();
    ui::sendMessage(&main, ui::msg::IdleUpdateCmdUI, 1, 0);
    EXPECT_EQ(take(), (Log{"main.updateui", "swatch.updateui"}));
    main.destroyWindow();
}

// ---- Painting -------------------------------------------------------------------------

TEST_F(Adapter, TheBackBufferOnlyGrows) {
    create();
    frame.setWindowPos(nullptr, 0, 0, 800, 600, ui::swp::NoMove);
    EXPECT_EQ(frame.bufferSize(), ui::Size(800, 600));
    frame.setWindowPos(nullptr, 0, 0, 640, 900, ui::swp::NoMove);
    EXPECT_EQ(frame.bufferSize(), ui::Size(800, 900));
    const ui::Pixel* pixels = frame.backBuffer().data();
    frame.setWindowPos(nullptr, 0, 0, 300, 200, ui::swp::NoMove);
    frame.setWindowPos(nullptr, 0, 0, 800, 900, ui::swp::NoMove);
    EXPECT_EQ(frame.bufferSize(), ui::Size(800, 900));
    EXPECT_EQ(frame.backBuffer().data(), pixels) << "shrinking and growing back reallocated";
}

TEST_F(Adapter, PaintingGoesThroughTheBackBufferAndNeverErases) {
    frame.remove(a);
    frame.remove(b);
    frame.remove(d);
    Swatch red("red", log, ui::rgb(255, 0, 0));
    Swatch blue("blue", log, ui::rgb(0, 0, 255));
    red.setBounds({2, 2, 6, 6});
    blue.setBounds({4, 4, 8, 8});
    frame.add(red);
    frame.add(blue);
    create();
    const Legend legend = {{'.', ui::pixelOf(ui::rgb(0, 0, 0))},
                           {'r', ui::pixelOf(ui::rgb(255, 0, 0))},
                           {'b', ui::pixelOf(ui::rgb(0, 0, 255))},
                           {'g', ui::pixelOf(ui::rgb(0, 255, 0))}};
    const ui::Rect area(0, 0, 10, 10);
    EXPECT_EQ(picture(frame.surface(), legend, area), (Picture{
        "..........",
        "..........",
        "..rrrr....",
        "..rrrr....",
        "..rrbbbb..",
        "..rrbbbb..",
        "....bbbb..",
        "....bbbb..",
        "..........",
        "..........",
    }));

    // A mark on the surface outside the update rectangle stays; inside it, what the
    // buffer holds comes back: blue no longer draws, yet its pixels are not erased.
    frame.surface().setPixel(9, 9, ui::pixelOf(ui::rgb(0, 255, 0)));
    blue.drawing = false;
    const ui::Rect update(3, 3, 8, 8);
    frame.invalidateRect(&update, true);
    frame.updateWindow();
    EXPECT_EQ(picture(frame.surface(), legend, area), (Picture{
        "..........",
        "..........",
        "..rrrr....",
        "..rrrr....",
        "..rrrrbb..",
        "..rrrrbb..",
        "....bbbb..",
        "....bbbb..",
        "..........",
        ".........g",
    }));
    frame.remove(red);
    frame.remove(blue);
}

TEST_F(Adapter, AClientDCDrawsInTheControlsCoordinatesAndGivesTheOriginBack) {
    create();
    {
        My::ClientDC dc(c);
        EXPECT_EQ(dc.windowOrg(), ui::Point(-45, -45));
        EXPECT_EQ(dc.getSavedOrigin(), ui::Point(0, 0));
        dc.setPixel(0, 0, ui::rgb(1, 2, 3));
        dc.setPixel(19, 19, ui::rgb(4, 5, 6));
    }
    EXPECT_EQ(frame.surface().pixel(45, 45), ui::pixelOf(ui::rgb(1, 2, 3)));
    EXPECT_EQ(frame.surface().pixel(64, 64), ui::pixelOf(ui::rgb(4, 5, 6)));

    // outside any window there is nothing to draw on
    Probe lone("lone", log);
    EXPECT_THROW(My::ClientDC dc(lone), std::logic_error);
}

}  // namespace
