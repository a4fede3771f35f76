#include "sv/model/action_queue.h"

ActionQueue::~ActionQueue()
{
    for (Action* a : actions_)
        delete a;
}

void ActionQueue::drop_oldest()
{
    delete actions_.back();
    actions_.pop_back();
}

void ActionQueue::SetLimit(unsigned n)
{
    while (actions_.size() > n)
        drop_oldest();
    limit_ = n;
    if (redo_depth_ > static_cast<int>(n))
        redo_depth_ = static_cast<int>(n);
    Changed();
}

void ActionQueue::Clear()
{
    while (!actions_.empty())
        drop_oldest();
    redo_depth_ = 0;
    Changed();
}

bool ActionQueue::Do(Action* action)
{
    std::unique_ptr<Action> owned(action);
    if (!owned)
        return false;
    if (!owned->Do())
        return false;
    counter_ += owned->weight;
    for (; redo_depth_ > 0; --redo_depth_) {
        delete actions_.front();
        actions_.pop_front();
    }
    actions_.push_front(owned.release());
    if (actions_.size() > limit_)
        drop_oldest();
    Changed();
    return true;
}

void ActionQueue::Undo()
{
    if (!CanUndo())
        return;
    Action* a = actions_[static_cast<std::size_t>(redo_depth_)];
    a->Undo();
    ++redo_depth_;
    counter_ -= a->weight;
    Changed();
}

void ActionQueue::Redo()
{
    if (!CanRedo())
        return;
    Action* a = actions_[static_cast<std::size_t>(redo_depth_ - 1)];
    // A redo whose Do fails leaves the queue as it was: the action stays
    // undone and the counter is untouched.
    if (!a->Do())
        return;
    --redo_depth_;
    counter_ += a->weight;
    Changed();
}

void ActionQueue::MarkSaved()
{
    counter_ = 0;
    for (std::size_t i = 0; i < actions_.size(); ++i)
        actions_[i]->weight = static_cast<int>(i) < redo_depth_ ? 1 : -1;
    Changed();
}

void ActionQueue::Touch()
{
    ++counter_;
}

std::string ActionQueue::UndoText() const
{
    if (!CanUndo())
        return "Undo\tCtrl+Z";
    return "Undo " + actions_[static_cast<std::size_t>(redo_depth_)]->GetName() + "\tCtrl+Z";
}

std::string ActionQueue::RedoText() const
{
    if (!CanRedo())
        return "Redo\tCtrl+Shift+Z";
    return "Redo " + actions_[static_cast<std::size_t>(redo_depth_ - 1)]->GetName() + "\tCtrl+Shift+Z";
}

std::vector<std::string> ActionQueue::UndoHistory() const
{
    std::vector<std::string> items;
    for (std::size_t i = static_cast<std::size_t>(redo_depth_); i < actions_.size(); ++i)
        items.push_back(actions_[i]->GetName());
    if (items.empty())
        items.push_back("(Empty)");
    return items;
}

std::vector<std::string> ActionQueue::RedoHistory() const
{
    std::vector<std::string> items;
    for (int i = redo_depth_ - 1; i >= 0; --i)
        items.push_back(actions_[static_cast<std::size_t>(i)]->GetName());
    if (items.empty())
        items.push_back("(Empty)");
    return items;
}

SVActionQueue::~SVActionQueue() = default;

void SVActionQueue::Changed()
{
    if (!view_)
        return;
    view_->UpdateTitle();
    view_->SetHistoryMenus(UndoHistory(), RedoHistory());
}
