#include <gtest/gtest.h>

#include "model_fixture.h"

using namespace model_test;

namespace {

struct Messages : ::testing::Test {
    SV::MainThreadQueue queue;
    void SetUp() override { SV::SetAppMessageQueue(&queue); }
    // The World is local to a test body and is gone by now; clearing the pointer keeps it from
    // outliving the queue member.
    void TearDown() override { SV::SetAppMessageQueue(nullptr); }
};

} // namespace

TEST_F(Messages, FileOpenChoosesProjectOrSequenceByExtension)
{
    World w;
    PostAppMessage(new FileOpenMessage("/p/shot.SVP"));
    PostAppMessage(new FileOpenMessage("/p/frame_001.tga"));
    // A nested wait runs only the workers' messages.
    EXPECT_EQ(queue.DrainWorkerMessages(), 0u);
    queue.Drain();
    EXPECT_EQ(w.shell.opened, (std::vector<std::string>{"project /p/shot.SVP", "sequence /p/frame_001.tga"}));
}

TEST_F(Messages, ADataSpanWhileThePreviewIsBusyOnlyUpdatesTheSpan)
{
    World w;
    w.LoadFrames(30);
    SVSegment* s = w.AddSegment(10, 0, 30);
    w.view.play_mode = SV::PreviewView::follow_tracking;
    w.view.idle = false;
    w.comp->SetDisplayFrame(3, false);
    // The data span becomes [10, 12) and 11 is the frame to show, which a busy view holds back, so
    // the display stays at 3.
    PostAppMessage(new SegmentDataSpanMessage(s, 10, 12, 11));
    queue.Drain();
    EXPECT_EQ(s->GetDataSpan(), My::Span(10, 12));
    EXPECT_EQ(w.comp->GetDisplayFrame(), 3);
    EXPECT_EQ(w.view.GetTrackedSegment(), s);
    w.view.idle = true;
    PostAppMessage(new SegmentDataSpanMessage(s, 10, 13, 12));
    queue.Drain();
    EXPECT_EQ(w.comp->GetDisplayFrame(), 12);
}

TEST_F(Messages, MessagesForADeletedSegmentAreDropped)
{
    World w;
    w.LoadFrames(30);
    w.comp->MarkSaved();
    auto* s = new SVSegment(w.comp.get(), 10);
    PostAppMessage(new SegmentDataSpanMessage(s, 5, 20, 5));
    PostAppMessage(new SegmentStatusMessage(s, 3));
    delete s;
    // Read after the delete, so redraws caused by deleting do not count.
    const int redraws = w.view.redraws;
    // Dropped messages still count as drained.
    EXPECT_EQ(queue.Drain(), 2u);
    EXPECT_EQ(w.view.redraws, redraws);
    EXPECT_FALSE(w.comp->IsModified());
}

TEST_F(Messages, CursorAndNoticesReachTheShell)
{
    World w;
    PostAppMessage(new ChangeCursorMessage(true));
    PostAppMessage(new AsyncMessageBox("Object lost"));
    queue.Drain();
    EXPECT_TRUE(w.shell.busy);
    ASSERT_EQ(w.shell.boxes.size(), 1u);
    EXPECT_EQ(w.shell.boxes[0].text, "Object lost");
    EXPECT_EQ(w.shell.boxes[0].icon, SV::MessageIcon::Information);
}
