// The mask editor with its brush and paint bucket on a real (headless) view
// window: attaching and detaching, strokes and fills as undoable changes,
// strokes ended by something else, undo reloading the working mask, the
// brush's geometry and sizes, and fills of awkward shapes.

#include "app/mask_editor.h"

#include "myviews/zoom_view.h"
#include "platform/ui/input.h"
#include "platform/ui/message_loop.h"
#include "sv/model/composition.h"
#include "sv/model/segment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const bool offscreen = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return true;
}();

// A view that paints the working mask and records what the editor asks of it.
class EditorView : public ZoomView, public SV::MaskEditorView {
public:
    EditorView() {
        minZoom = 0.01f;
        maxZoom = 100.0f;
    }
    ZoomView& zoomView() override { return *this; }
    void SetDisplayMode(int mode) override { modes.push_back(mode); }
    void Redraw(bool force) override { redraws.push_back(force); }
    void DrawContent(ui::DC& dc, const ui::Rect& box) override { dc.fillSolidRect(box, ui::rgb(200, 200, 200)); }

    std::vector<int> modes;
    std::vector<bool> redraws;
};

class MaskEditing : public ::testing::Test {
public:
    static constexpr std::uint32_t W = 64, H = 48;

    void SetUp() override {
        (void)offscreen;
        ui::clock::useManualClock(true);
        editor.setPriorityKeys = [this](std::vector<const ui::AcceleratorTable*> t) { keys.push_back(t.size()); };
        SV::ModelServices services;
        services.editor = &editor;
        comp = std::make_unique<SVComp>(services);
        comp->StoreFrames({"a.bmp", "b.bmp", "c.bmp"}, W, H);
        comp->StoreWorkArea(My::Span(0, 3));
        comp->GetInterface().CreateSegment(1, false);
        comp->GetInterface().CreateSegment(1, false);
        ASSERT_TRUE(view.create("", "view", ui::ws::Popup | ui::ws::Visible, ui::Rect({100, 100}, ui::Size{300, 200}),
                                nullptr));
        view.SetImageSize(float(W), float(H));
        view.SetZoom(2.0f);
        ui::loop::runPending();
    }
    void TearDown() override {
        if (editor.GetEditedSegment()) editor.Detach();
        comp.reset();
        if (view.exists()) view.destroyWindow();
        ui::loop::runPending();
    }
    SVSegment& segment(int i) { return *comp->GetSegment(i); }
    // Screen point of an image point.
    ui::Point at(float x, float y) { return view.clientToScreen(view.ImageToClient(x, y)); }
    void move(float x, float y) {
        ui::input::mouseMove(at(x, y));
        ui::loop::runPending();
    }
    void button(bool down, ui::MouseButton b = ui::MouseButton::Left) {
        ui::input::mouseButton(b, down, ui::cursorPos());
        ui::loop::runPending();
    }
    void key(int vk, bool down, bool repeat = false) {
        ui::input::key(vk, down, repeat);
        ui::loop::runPending();
    }
    static int count(const img::Bitmap& m) { return int(m.CountSet()); }
    std::string undoText() { return comp->GetUndoQueue().UndoText(); }

    EditorView view;
    SV::ViewMaskEditor editor{view};
    std::unique_ptr<SVComp> comp;
    std::vector<std::size_t> keys;  // sizes of the priority tables handed on
};

TEST_F(MaskEditing, AttachingCopiesTheMaskTakesTheBrushAndASecondAttachEndsTheFirst) {
    img::Bitmap mask(W, H);
    mask.Fill(false);
    mask.Set(3, 4, true);
    segment(0).SetMask(mask);
    segment(0).GetInterface().EditMask();
    EXPECT_EQ(editor.GetEditedSegment(), &segment(0));
    EXPECT_TRUE(editor.GetWorkingMask().Get(3, 4));
    EXPECT_EQ(count(editor.GetWorkingMask()), 1);
    EXPECT_EQ(view.GetTool(), &editor.brush());
    EXPECT_EQ(view.modes, (std::vector<int>{1}));
    EXPECT_EQ(keys, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(segment(0).IsEdited());

    segment(1).GetInterface().EditMask();
    EXPECT_EQ(editor.GetEditedSegment(), &segment(1));
    EXPECT_FALSE(segment(0).IsEdited());
    EXPECT_EQ(count(editor.GetWorkingMask()), 0);
    EXPECT_EQ(view.modes, (std::vector<int>{1, 0, 1}));

    segment(1).GetInterface().EndEditMask();
    EXPECT_EQ(editor.GetEditedSegment(), nullptr);
    EXPECT_EQ(view.GetTool(), nullptr);
    EXPECT_EQ(view.modes.back(), 0);
    EXPECT_EQ(keys.back(), 0u);
}

TEST_F(MaskEditing, AStrokeIsOneUndoableChangeAndUndoReloadsTheWorkingMask) {
    segment(0).GetInterface().EditMask();
    editor.brush().SetRadius(3);
    move(10, 10);
    button(true);
    move(30, 10);
    EXPECT_EQ(count(segment(0).GetMask()), 0);  // nothing committed during the stroke
    button(false);
    const img::Bitmap& m = segment(0).GetMask();
    EXPECT_TRUE(m.Get(10, 10));
    EXPECT_TRUE(m.Get(30, 10));
    EXPECT_FALSE(m.Get(20, 10));  // one disc per mouse message
    EXPECT_EQ(count(m), count(editor.GetWorkingMask()));
    EXPECT_EQ(undoText(), "Undo Change Mask\tCtrl+Z");
    EXPECT_TRUE(view.redraws.empty());  // its own commit reloads nothing

    comp->GetUndoQueue().Undo();
    EXPECT_EQ(count(segment(0).GetMask()), 0);
    EXPECT_EQ(count(editor.GetWorkingMask()), 0);
    EXPECT_EQ(view.redraws, (std::vector<bool>{true}));

    // The right button erases.
    comp->GetUndoQueue().Redo();
    move(10, 10);
    button(true, ui::MouseButton::Right);
    button(false, ui::MouseButton::Right);
    EXPECT_FALSE(segment(0).GetMask().Get(10, 10));
    EXPECT_TRUE(segment(0).GetMask().Get(30, 10));
}

TEST_F(MaskEditing, AStrokeEndedBeforeItsButtonIsCommitted) {
    struct Case {
        const char* what;
        void (*end)(MaskEditing&);
        bool stillEdited;
    };
    const Case cases[] = {
        {"a temporary tool", [](MaskEditing& t) { t.view.SetTemporaryTool(&t.view.GetPanTool()); }, true},
        {"the end of editing", [](MaskEditing& t) { t.segment(0).GetInterface().EndEditMask(); }, false},
        {"the composition's end of editing", [](MaskEditing& t) { t.comp->EndMaskEditing(); }, false},
        {"an undo or an import (CommitStroke)", [](MaskEditing& t) { t.editor.CommitStroke(); }, true},
    };
    for (const Case& c : cases) {
        img::Bitmap blank(W, H);
        blank.Fill(false);
        segment(0).SetMask(blank);
        view.SetTemporaryTool(nullptr);
        segment(0).GetInterface().EditMask();
        move(20, 20);
        button(true);
        move(22, 20);
        c.end(*this);
        EXPECT_TRUE(segment(0).GetMask().Get(20, 20)) << c.what;
        EXPECT_TRUE(segment(0).GetMask().Get(22, 20)) << c.what;
        EXPECT_FALSE(editor.brush().InStroke()) << c.what;
        EXPECT_EQ(segment(0).IsEdited(), c.stillEdited) << c.what;
        button(false);
        if (editor.GetEditedSegment()) editor.Detach();
    }
}

TEST_F(MaskEditing, DeletingTheSegmentMidStrokeKeepsTheStrokeAsAStepOfItsOwn) {
    comp->SetActiveSegment(0);
    SVSegment* s = &segment(0);
    s->GetInterface().EditMask();
    move(20, 20);
    button(true);
    comp->GetInterface().DeleteActiveSegment();
    EXPECT_EQ(editor.GetEditedSegment(), nullptr);
    button(false);
    EXPECT_EQ(comp->GetSegmentCount(), 1);
    EXPECT_EQ(undoText(), "Undo Clear\tCtrl+Z");
    comp->GetUndoQueue().Undo();
    ASSERT_EQ(comp->GetSegmentCount(), 2);
    EXPECT_TRUE(s->GetMask().Get(20, 20));
    EXPECT_EQ(undoText(), "Undo Change Mask\tCtrl+Z");
    comp->GetUndoQueue().Undo();
    EXPECT_FALSE(s->GetMask().Get(20, 20));
}

TEST_F(MaskEditing, TheBrushGeometry) {
    segment(0).GetInterface().EditMask();
    // At zoom 2 and radius 20 the outline's box is 81 x 81 client pixels.
    const ui::Rect r = editor.brush().BrushRect({100, 100});
    EXPECT_EQ(r.width(), 81);
    EXPECT_EQ(r.height(), 81);
    editor.brush().SetRadius(0);
    EXPECT_EQ(editor.brush().GetRadius(), 1);
    editor.brush().SetRadius(200);
    EXPECT_EQ(editor.brush().GetRadius(), 150);
    // Radius 1 paints only pixels whose centre is closer than one pixel.
    editor.brush().SetRadius(1);
    move(20.0f, 20.0f);
    button(true);
    button(false);
    EXPECT_LE(count(segment(0).GetMask()), 4);
    EXPECT_GE(count(segment(0).GetMask()), 1);
    // A stroke that starts outside the image paints nothing until it reaches it.
    editor.brush().SetRadius(2);
    const int before = count(editor.GetWorkingMask());
    move(-10.0f, 20.0f);
    button(true);
    EXPECT_EQ(count(editor.GetWorkingMask()), before);
    move(1.0f, 30.0f);
    EXPECT_GT(count(editor.GetWorkingMask()), before);
    button(false);
}

TEST_F(MaskEditing, HeldSizeKeysSpeedUpUnderAutoRepeatAndAltClicksResize) {
    segment(0).GetInterface().EditMask();
    move(30, 20);
    view.setFocus();
    ui::loop::runPending();
    std::vector<int> radii;
    for (int i = 0; i < 8; ++i) {
        key(ui::vk::Oem6, true, i > 0);  // ] held: the display repeats the key-down
        radii.push_back(editor.brush().GetRadius());
    }
    key(ui::vk::Oem6, false);
    EXPECT_EQ(radii, (std::vector<int>{21, 23, 25, 30, 35, 45, 55, 65}));
    key(ui::vk::Oem4, true);  // [ after a release starts again at 1
    key(ui::vk::Oem4, false);
    EXPECT_EQ(editor.brush().GetRadius(), 64);
    // Keypad plus counts only with Alt.
    key(ui::vk::Add, true);
    key(ui::vk::Add, false);
    EXPECT_EQ(editor.brush().GetRadius(), 64);
    key(ui::vk::Menu, true);
    EXPECT_TRUE(editor.brush().IsResizing());
    key(ui::vk::Add, true);
    key(ui::vk::Add, false);
    EXPECT_EQ(editor.brush().GetRadius(), 65);
    // Alt and the left button grow the brush and paint nothing.
    button(true);
    button(false);
    EXPECT_EQ(editor.brush().GetRadius(), 66);
    EXPECT_EQ(count(segment(0).GetMask()), 0);
    key(ui::vk::Menu, false);
    EXPECT_FALSE(editor.brush().IsResizing());
}

// Rows of a picture: '#' set, '.' clear.
img::Bitmap picture(const std::vector<std::string>& rows) {
    img::Bitmap m(std::uint32_t(rows[0].size()), std::uint32_t(rows.size()));
    m.Fill(false);
    for (std::uint32_t y = 0; y < m.height; ++y)
        for (std::uint32_t x = 0; x < m.width; ++x) m.Set(x, y, rows[y][x] == '#');
    return m;
}

std::vector<std::string> rowsOf(const img::Bitmap& m, std::uint32_t w, std::uint32_t h) {
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            if (m.Get(x, y)) rows[y][x] = '#';
    return rows;
}

TEST_F(MaskEditing, AFillOfAUFillsOnlyItsInsideAndFollowsItsArms) {
    // A U of set pixels standing on the top row; a second U-shaped hole to its
    // right, reached only by going down one arm and up the other.
    const std::vector<std::string> shape = {
        "#...#.######", "#...#.#.##.#", "#...#.#.##.#", "#####.#....#", "......######",
    };
    img::Bitmap mask(W, H);
    mask.Fill(false);
    const img::Bitmap small = picture(shape);
    for (std::uint32_t y = 0; y < small.height; ++y)
        for (std::uint32_t x = 0; x < small.width; ++x) mask.Set(x, y, small.Get(x, y));
    segment(0).SetMask(mask);
    segment(0).GetInterface().EditMask();
    editor.fill().Fill(view.ImageToClient(2.5f, 1.5f).x, view.ImageToClient(2.5f, 1.5f).y, true);
    editor.fill().Fill(view.ImageToClient(7.5f, 1.5f).x, view.ImageToClient(7.5f, 1.5f).y, true);
    EXPECT_EQ(rowsOf(segment(0).GetMask(), 12, 5), (std::vector<std::string>{
                                                       "#####.######", "#####.######", "#####.######",
                                                       "#####.######", "......######"}));
    EXPECT_FALSE(segment(0).GetMask().Get(20, 20));
    // A right click clears the set region around it (4-connected).
    editor.fill().Fill(view.ImageToClient(0.5f, 0.5f).x, view.ImageToClient(0.5f, 0.5f).y, false);
    EXPECT_EQ(rowsOf(segment(0).GetMask(), 12, 5)[0], "......######");
}

TEST_F(MaskEditing, AFillOnItsOwnValueStillCommitsAndOneOutsideDoesNothing) {
    segment(0).GetInterface().EditMask();
    const auto steps = [&] { return comp->GetUndoQueue().UndoText(); };
    // Right click on a clear pixel: nothing changes, one more step all the same.
    ASSERT_TRUE(editor.fill().Fill(view.ImageToClient(5.5f, 5.5f).x, view.ImageToClient(5.5f, 5.5f).y, false));
    EXPECT_EQ(steps(), "Undo Change Mask\tCtrl+Z");
    EXPECT_EQ(count(segment(0).GetMask()), 0);
    comp->GetUndoQueue().Undo();
    EXPECT_FALSE(comp->GetUndoQueue().UndoText() == "Undo Change Mask\tCtrl+Z");
    // Left of column 0 by more than a pixel, or below the last row: nothing.
    const std::string before = steps();
    EXPECT_FALSE(editor.fill().Fill(view.ImageToClient(-1.5f, 5.0f).x, view.ImageToClient(-1.5f, 5.0f).y, true));
    EXPECT_FALSE(editor.fill().Fill(view.ImageToClient(5.0f, float(H) + 0.5f).x,
                                    view.ImageToClient(5.0f, float(H) + 0.5f).y, true));
    EXPECT_EQ(steps(), before);
    // Less than a pixel before the image counts as its edge: the whole frame fills.
    EXPECT_TRUE(editor.fill().Fill(view.ImageToClient(-0.5f, -0.5f).x, view.ImageToClient(-0.5f, -0.5f).y, true));
    EXPECT_EQ(count(segment(0).GetMask()), int(W * H));
}

TEST_F(MaskEditing, TheToolKeysAndTheViewsFaceOfTheEditor) {
    EXPECT_EQ(editor.WorkingMask(), nullptr);
    segment(0).GetInterface().EditMask();
    EXPECT_EQ(editor.WorkingMask(), &editor.GetWorkingMask());
    EXPECT_EQ(editor.BrushTool(), &editor.brush());
    EXPECT_EQ(editor.FillTool(), &editor.fill());
    // B, G and space while editing.
    const auto& entries = editor.accelerators().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, 'B');
    EXPECT_EQ(entries[0].command, SV::ViewMaskEditor::CmdBrush);
    EXPECT_EQ(entries[1].key, 'G');
    EXPECT_EQ(entries[1].command, SV::ViewMaskEditor::CmdFill);
    EXPECT_EQ(entries[2].key, ui::vk::Space);
    EXPECT_EQ(entries[2].command, SV::ViewMaskEditor::CmdHand);
}

}  // namespace
