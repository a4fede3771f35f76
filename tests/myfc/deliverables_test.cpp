// Two deliverables, two builds of the toolkit, as the program and the time-line
// library have: controls and events cross between them by pointer and are told
// apart by their kind, and neither build exports the toolkit, so neither can
// stand in for the other.

#include "control_fixture.h"
#include "deliverable/other_deliverable.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace My;
using namespace My::testing;

namespace {

TEST(Deliverables, EventsAndControlsCrossBetweenTheTwoBuilds) {
    Log log;
    OtherLog other;
    Root root("root", log);
    root.setBounds({0, 0, 100, 100});
    Control* probe = otherMakeProbe(&other, {10, 10, 30, 30});
    Container* box = otherMakeBox({40, 40, 90, 90});
    Probe inside("inside", log);
    inside.setBounds({5, 5, 25, 25});
    root.add(*probe);
    root.add(*box);
    box->add(inside);
    log.clear();

    // made and routed here, handled there; the default press behaviour there takes the
    // capture through this build's root
    LeftDownEvent down(1, {15, 15});
    root.handle(down);
    EXPECT_EQ(other, (OtherLog{"other.down(5,5)"}));
    EXPECT_EQ(root.capturedChild(), probe);
    LeftUpEvent up(0, {15, 15});
    root.handle(up);
    EXPECT_EQ(root.capturedChild(), nullptr);

    // routed by the other build's container to this build's control
    log.clear();
    MouseMoveEvent move(0, {50, 50});
    root.handle(move);
    EXPECT_EQ(log, (Log{"inside.enter(5,5)", "inside.move(5,5)"}));

    // a broadcast made there reaches the controls of both builds, parents first
    log.clear();
    other.clear();
    otherSendUpdateUI(&root);
    EXPECT_EQ(log, (Log{"root.updateui", "inside.updateui"}));
    EXPECT_EQ(other, (OtherLog{"other.updateui"}));

    // destroyed there, they leave this build's tree and detach this build's child
    otherFree(box);
    otherFree(probe);
    EXPECT_TRUE(root.getChildren().empty());
    EXPECT_EQ(inside.getParent(), nullptr);
}

TEST(Deliverables, NeitherBuildExportsTheToolkit) {
    for (const char* symbol : {"_ZN2My9Container6handleERNS_5EventE", "_ZN2My7ControlD2Ev",
                               "_ZTIN2My5EventE", "_ZTVN2My9ContainerE"})
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol), nullptr) << symbol;
    EXPECT_NE(dlsym(RTLD_DEFAULT, "otherMakeProbe"), nullptr);
}

}  // namespace
