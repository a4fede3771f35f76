#pragma once
// Undoable actions and the queue that keeps them, newest first.

#include <deque>
#include <memory>
#include <string>
#include <vector>

// One undoable change. Do performs it (first time and every redo) and returns
// false when nothing was changed; Undo reverts the last Do.
class Action {
public:
    Action() = default;
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    virtual ~Action() = default;

    virtual bool Do() = 0;
    virtual void Undo() = 0;
    virtual std::string GetName() const = 0;

    // Contribution to the modification counter; only MarkSaved changes it.
    int weight = 1;
};

class ActionQueue {
public:
    ActionQueue() = default;
    ActionQueue(const ActionQueue&) = delete;
    ActionQueue& operator=(const ActionQueue&) = delete;
    virtual ~ActionQueue();

    void SetLimit(unsigned n);
    void Clear();
    // Takes ownership of the action whatever happens.
    bool Do(Action* action);
    bool Do(std::unique_ptr<Action> action) { return Do(action.release()); }
    void Undo();
    void Redo();
    void MarkSaved();
    bool IsModified() const { return counter_ > 0; }
    // For changes that bypass actions (a loaded sequence, new tracking results).
    void Touch();

    bool CanUndo() const { return redo_depth_ < static_cast<int>(actions_.size()); }
    bool CanRedo() const { return redo_depth_ > 0; }
    unsigned GetLimit() const { return limit_; }
    int GetRedoDepth() const { return redo_depth_; }
    std::size_t GetSize() const { return actions_.size(); }
    int GetCounter() const { return counter_; }
    // Index 0 is the newest action.
    const Action& GetAction(std::size_t index) const { return *actions_[index]; }

    // "Undo <name>\tCtrl+Z" or "Undo\tCtrl+Z" when there is nothing to undo.
    std::string UndoText() const;
    std::string RedoText() const;
    // The items of "Undo Watch": done actions, the next to undo first;
    // "(Empty)" alone when there are none.
    std::vector<std::string> UndoHistory() const;
    // The items of "Redo Watch": undone actions, the next to redo first.
    std::vector<std::string> RedoHistory() const;

protected:
    // Called after every operation that changed the queue.
    virtual void Changed() {}

private:
    void drop_oldest();

    unsigned limit_ = 1;
    std::deque<Action*> actions_;
    int redo_depth_ = 0;
    int counter_ = 0;
};

class SVComp;

// What the composition's queue refreshes whenever it changes: the main
// window's title and the two history submenus.
class HistoryView {
public:
    virtual ~HistoryView() = default;
    virtual void UpdateTitle() = 0;
    virtual void SetHistoryMenus(const std::vector<std::string>& undo_watch,
                                 const std::vector<std::string>& redo_watch) = 0;
};

class SVActionQueue : public ActionQueue {
public:
    explicit SVActionQueue(SVComp* owner = nullptr) : owner_(owner) {}
    ~SVActionQueue() override;

    SVComp* GetOwner() const { return owner_; }
    // No view (no main window): nothing is refreshed.
    void SetView(HistoryView* view) { view_ = view; }

protected:
    void Changed() override;

private:
    SVComp* owner_;
    HistoryView* view_ = nullptr;
};
