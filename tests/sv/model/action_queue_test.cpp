/*
 * Drives the undo queue with small counting actions and checks what it reports: size, redo depth,
 * modified flag, menu texts and histories. Every action adds to an integer owned by the test, so
 * that integer shows which actions are in effect, while a file-wide count of live actions shows
 * whether the queue frees what it is given. Tests that check this count close the queue's scope
 * first, because the queue deletes its remaining actions when it is destroyed.
 */
#include "sv/model/action_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Counts how many actions are alive, so that leaks and double deletes show.
int g_alive = 0;

// An action whose effect is a sum: Do adds delta_ to the caller's integer and Undo takes it off
// again. It can also refuse or throw, and both happen before the integer is touched, so a failed
// Do has nothing to undo. The integer must outlive any Do or Undo call.
class Step : public Action {
public:
    Step(std::string name, int* value, int delta, bool refuse = false, bool throws = false)
        : name_(std::move(name)), value_(value), delta_(delta), refuse_(refuse), throws_(throws)
    {
        // Only this constructor adds to the count while the destructor always subtracts, so a Step
        // made by copying would throw the count off.
        ++g_alive;
    }
    ~Step() override { --g_alive; }
    bool Do() override
    {
        if (throws_)
            throw std::runtime_error("cannot");
        if (refuse_)
            return false;
        *value_ += delta_;
        return true;
    }
    void Undo() override { *value_ -= delta_; }
    std::string GetName() const override { return name_; }

private:
    std::string name_;
    int* value_;
    int delta_;

public:
    // Public so that a test can turn an action already in the queue into one that refuses its next
    // Do.
    bool refuse_;

private:
    bool throws_;
};

struct Script {
    const char* ops;  // d = do, u = undo, r = redo, s = mark saved
    bool modified;
    int redo_depth;
    std::size_t size;
};

class UndoScripts : public ::testing::TestWithParam<Script> {};

TEST_P(UndoScripts, GiveTheExpectedState)
{
    const Script& s = GetParam();
    int value = 0;
    int expected = 0;
    {
        ActionQueue q;
        q.SetLimit(1000);
        int n = 0;
        for (const char* op = s.ops; *op; ++op) {
            switch (*op) {
            case 'd': q.Do(new Step("A" + std::to_string(n++), &value, 1)); break;
            case 'u': q.Undo(); break;
            case 'r': q.Redo(); break;
            case 's': q.MarkSaved(); break;
            }
        }
        EXPECT_EQ(q.IsModified(), s.modified) << s.ops;
        EXPECT_EQ(q.GetRedoDepth(), s.redo_depth) << s.ops;
        EXPECT_EQ(q.GetSize(), s.size) << s.ops;
        // Size counts done and undone actions together, so size less redo depth is the number in
        // effect, and each adds 1. For "dddsuu" that is 3 - 2 = 1.
        expected = static_cast<int>(q.GetSize()) - q.GetRedoDepth();
        EXPECT_EQ(value, expected) << s.ops;
    }
    EXPECT_EQ(g_alive, 0);
}

// Modified compares the current position with the saved one, which starts at no actions done. In
// "dsusr" the second save moves the mark from one action done to none, so the redo leaves the
// queue modified, and one more undo in "dsusru" clears it.
INSTANTIATE_TEST_SUITE_P(ActionQueue, UndoScripts, ::testing::Values(
    Script{"", false, 0, 0},
    Script{"d", true, 0, 1},
    Script{"du", false, 1, 1},
    Script{"dur", true, 0, 1},
    Script{"dud", true, 0, 1},        // the undone action is gone
    Script{"dsu", true, 1, 1},
    Script{"dsur", false, 0, 1},
    Script{"dusr", true, 0, 1},
    Script{"dsusr", true, 0, 1},
    Script{"dsusru", false, 1, 1},
    Script{"dssu", true, 1, 1},
    Script{"uuu", false, 0, 0},
    Script{"rrr", false, 0, 0},
    Script{"dddsuu", true, 2, 3},
    Script{"dddsuurr", false, 0, 3}));

TEST(ActionQueue, KeepsAtMostTheLimitAndDropsTheOldest)
{
    int value = 0;
    {
        ActionQueue q;
        q.SetLimit(1000);
        for (int i = 0; i < 1001; ++i)
            q.Do(new Step("A" + std::to_string(i), &value, 1));
        EXPECT_EQ(q.GetSize(), 1000u);
        // Index 0 is the newest action. With 1001 added and 1000 kept, A0 is the one dropped, so
        // the last index holds A1.
        EXPECT_EQ(q.GetAction(0).GetName(), "A1000");
        EXPECT_EQ(q.GetAction(999).GetName(), "A1");
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(ActionQueue, LimitBelowTheRedoDepthLowersIt)
{
    int value = 0;
    ActionQueue q;
    q.SetLimit(10);
    for (int i = 0; i < 5; ++i)
        q.Do(new Step("A", &value, 1));
    q.Undo();
    q.Undo();
    q.Undo();
    // Two actions are done and three undone here. Dropping the oldest down to two leaves only
    // undone ones, so the redo depth must fall from 3 to 2 to stay within the size.
    q.SetLimit(2);
    EXPECT_EQ(q.GetSize(), 2u);
    EXPECT_EQ(q.GetRedoDepth(), 2);
}

TEST(ActionQueue, RefusedAndThrowingActionsLeaveTheQueueAlone)
{
    int value = 0;
    {
        ActionQueue q;
        q.SetLimit(10);
        q.Do(new Step("A", &value, 1));
        q.Do(new Step("B", &value, 1));
        q.Undo();
        q.MarkSaved();
        // The queue owns an action from the call on, even if it is refused or throws: the count of
        // 2 below covers just A and B. B also stays available for redo, which a successful Do
        // would have discarded.
        EXPECT_FALSE(q.Do(new Step("refused", &value, 1, true)));
        EXPECT_THROW(q.Do(new Step("throws", &value, 1, false, true)), std::runtime_error);
        EXPECT_EQ(q.GetRedoDepth(), 1);
        EXPECT_EQ(q.GetSize(), 2u);
        EXPECT_FALSE(q.IsModified());
        EXPECT_EQ(g_alive, 2);
    }
    EXPECT_EQ(g_alive, 0);
}

TEST(ActionQueue, RedoThatCannotBeDoneLeavesTheQueueAsItWas)
{
    int value = 0;
    ActionQueue q;
    q.SetLimit(10);
    // The queue owns this action; the pointer stays usable because undoing keeps the action for
    // redo.
    auto* a = new Step("A", &value, 1);
    q.Do(a);
    q.Undo();
    a->refuse_ = true;
    q.Redo();
    EXPECT_EQ(q.GetRedoDepth(), 1);
    EXPECT_FALSE(q.IsModified());
    EXPECT_EQ(value, 0);
}

TEST(ActionQueue, MenuTextsAndHistories)
{
    int value = 0;
    ActionQueue q;
    q.SetLimit(10);
    EXPECT_EQ(q.UndoText(), "Undo\tCtrl+Z");
    EXPECT_EQ(q.RedoText(), "Redo\tCtrl+Shift+Z");
    q.Do(new Step("Create Segment", &value, 1));
    q.Do(new Step("Move Segment", &value, 1));
    q.Do(new Step("Delete Segment", &value, 1));
    q.Undo();
    EXPECT_EQ(q.UndoText(), "Undo Move Segment\tCtrl+Z");
    EXPECT_EQ(q.RedoText(), "Redo Delete Segment\tCtrl+Shift+Z");
    // The undo history runs from the newest action back, so its first entry is the one named in
    // the undo text.
    EXPECT_EQ(q.UndoHistory(), (std::vector<std::string>{"Move Segment", "Create Segment"}));
    EXPECT_EQ(q.RedoHistory(), (std::vector<std::string>{"Delete Segment"}));
    q.Clear();
    EXPECT_EQ(q.UndoHistory(), (std::vector<std::string>{"(Empty)"}));
    EXPECT_EQ(q.RedoHistory(), (std::vector<std::string>{"(Empty)"}));
}

class RecordingView : public HistoryView {
public:
    void UpdateTitle() override { ++titles; }
    void SetHistoryMenus(const std::vector<std::string>& u, const std::vector<std::string>& r) override
    {
        undo = u;
        redo = r;
    }
    int titles = 0;
    std::vector<std::string> undo, redo;
};

TEST(SVActionQueue, RefreshesTitleAndMenusOnEveryChange)
{
    int value = 0;
    // Declared before the queue, so it is destroyed after the queue that calls it.
    RecordingView view;
    SVActionQueue q;
    q.SetView(&view);
    q.SetLimit(1000);
    q.Do(new Step("Create Segment", &value, 1));
    q.Undo();
    q.Undo();  // nothing to undo: no notification
    EXPECT_EQ(view.titles, 3);
    EXPECT_EQ(view.undo, (std::vector<std::string>{"(Empty)"}));
    EXPECT_EQ(view.redo, (std::vector<std::string>{"Create Segment"}));
}

} // namespace
