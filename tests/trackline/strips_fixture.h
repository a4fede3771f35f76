#pragma once
// The host fixture with what the tests of the control's frame and strips add: the fake
// composition attached at once, the program's own pictures registered (so a same-named
// picture of the library would be taken from the program if the library looked there),
// time passing in the layer's 50 ms steps so that every tick of a timer runs, and the
// control's native scroll bars read back.
//
// With the fixture's 442 x 150 control the time strips are 430 pixels wide, 400 usable:
// frame f of the 100-frame composition at the fit zoom (4 pixels a frame) starts at
// x = 15 + 4 f. The navigator is rows 0-7, the thumb line 8-20, the ruler 21-36, the time
// graph 37-137 (83 rows of segments in view); the zoom controls and the horizontal bar
// share rows 138-149.

#include "fake_composition.h"
#include "platform/ui/resources.h"
#include "platform/ui/scroll_bar.h"
#include "trackline_fixture.h"

#include <algorithm>
#include <vector>

namespace trackline_testing {

struct StripsFixture : TracklineFixture {
    static constexpr int Bottom = 144;  // the middle of the bottom row

    ui::ResourceModule program{":/sorvane/"};
    FakeComposition composition{100};

    void SetUp() override {
        ui::registerResourceModule(program);
        TracklineFixture::SetUp();
    }
    void TearDown() override {
        TracklineFixture::TearDown();
        ui::unregisterResourceModule(program);
    }

    // Attaches the composition; its log then starts empty.
    void attach() {
        control->SetComposition(&composition);
        paint();
        composition.log.clear();
    }

    // Time passing with the button held, in steps, so that each due tick runs.
    void hold(std::uint32_t ms) {
        for (std::uint32_t t = 0; t < ms; t += 50) wait(50);
    }

    // Zoomed in to 8 pixels a frame (frames 0 to 50 in view), the thumb of the thumb line
    // dragged to 5 pixels beyond the right margin and held there for the time given: the
    // line scrolls right by 5 pixels every 100 ms.
    void holdThumbAtTheRightEdge(std::uint32_t ms) {
        attach();
        control->ZoomIn();
        paint();
        composition.log.clear();
        press({15, 12});
        moveTo({420, 12});
        hold(ms);
    }

    ui::ColorRef pixel(int x, int y) const { return ui::colorOf(frame.surface().pixel(x, y)); }

    // The control's native scroll bars, horizontal first, from the host's child windows.
    std::vector<ui::ScrollBarControl*> scrollBars() const {
        std::vector<ui::ScrollBarControl*> bars;
        for (ui::Window* child : frame.ui::Window::children())
            if (child->className() == ui::ScrollBarClassName) bars.push_back(static_cast<ui::ScrollBarControl*>(child));
        std::sort(bars.begin(), bars.end(), [](ui::Window* a, ui::Window* b) {
            return (a->style() & ui::sbs::Vert) < (b->style() & ui::sbs::Vert);
        });
        return bars;
    }
    ui::ScrollInfo barInfo(int index) const {
        ui::ScrollInfo info;
        info.mask = ui::sif::All;
        const auto bars = scrollBars();
        if (std::size_t(index) < bars.size()) bars[std::size_t(index)]->getScrollInfo(info);
        return info;
    }
};

}  // namespace trackline_testing
