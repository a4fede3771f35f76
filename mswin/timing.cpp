#include "mswin/timing.h"

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace mswin {

namespace {

constexpr std::int64_t nanoseconds_per_second = 1000000000;

std::int64_t nanoseconds(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * nanoseconds_per_second + ts.tv_nsec;
}

// Copies the fields (the children not).
void copy_fields(timing_node& to, const timing_node& from)
{
    to.name = from.name;
    to.calls_count = from.calls_count;
    to.node_time = from.node_time;
    to.subtree_time = from.subtree_time;
    to.time_start = from.time_start;
    to.node_count = from.node_count;
    to.subtree_count = from.subtree_count;
    to.count_start = from.count_start;
    to.open_children_time = from.open_children_time;
    to.open_children_count = from.open_children_count;
}

// Ends the run of n, whose parent node is parent (null for the root level),
// with the readings given.
void stop_run(timing_node& n, timing_node* parent, std::uint64_t now_time, std::int64_t now_count)
{
    // A scope ended on another thread than the one that began it would read
    // a smaller CPU time; count nothing rather than wrap around.
    const std::uint64_t dt = now_time > n.time_start ? now_time - n.time_start : 0;
    const std::int64_t dc = now_count > n.count_start ? now_count - n.count_start : 0;
    n.node_time += dt - std::min(dt, n.open_children_time);
    n.subtree_time += dt;
    n.node_count += dc - std::min(dc, n.open_children_count);
    n.subtree_count += dc;
    n.open_children_time = 0;
    n.open_children_count = 0;
    ++n.calls_count;
    if (parent) {
        parent->open_children_time += dt;
        parent->open_children_count += dc;
    }
}

// The chain of nodes from the root down to target; empty when target is not
// in the tree.
bool find_chain(timing_node* from, const timing_node* target, std::vector<timing_node*>& chain)
{
    chain.push_back(from);
    if (from == target)
        return true;
    for (auto& entry : from->children)
        if (find_chain(entry.second.get(), target, chain))
            return true;
    chain.pop_back();
    return false;
}

} // namespace

std::uint64_t thread_cpu_time()
{
    return static_cast<std::uint64_t>(nanoseconds(CLOCK_THREAD_CPUTIME_ID)) / 100;
}

std::int64_t performance_counter() { return nanoseconds(CLOCK_MONOTONIC); }

std::int64_t counter_frequency() { return nanoseconds_per_second; }

timing_node::timing_node(const timing_node& other)
{
    copy_fields(*this, other);
    for (const auto& entry : other.children)
        children.emplace(entry.first, std::make_unique<timing_node>(*entry.second));
}

timing_node& timing_node::operator=(const timing_node& other)
{
    if (this == &other)
        return *this;
    // Copy first: the other may be one of the nodes about to be destroyed.
    timing_node copy(other);
    copy_fields(*this, copy);
    children = std::move(copy.children);
    return *this;
}

timing_node* timing_node::child(const std::string& child_name)
{
    auto found = children.find(child_name);
    if (found == children.end())
        found = children.emplace(child_name, std::make_unique<timing_node>(child_name)).first;
    return found->second.get();
}

timing_tree::timing_tree() : root(std::make_unique<timing_node>("root")), current(root.get()) {}

timing_tree::timing_tree(const timing_tree& other) : timing_tree() { *this = other; }

timing_tree& timing_tree::operator=(const timing_tree& other)
{
    if (this == &other)
        return *this;
    auto copy = std::make_unique<timing_node>(*other.root);
    root = std::move(copy);
    current = root.get();
    return *this;
}

void timing_tree::reset()
{
    root = std::make_unique<timing_node>("root");
    current = root.get();
}

timing_tree timing_tree::snapshot() const
{
    timing_tree copy(*this);
    if (current == root.get())
        return copy;
    std::vector<timing_node*> chain;
    if (!find_chain(root.get(), current, chain))
        return copy;
    // The same chain in the copy, by names.
    std::vector<timing_node*> open{copy.root.get()};
    for (std::size_t i = 1; i < chain.size(); ++i)
        open.push_back(open.back()->children.at(chain[i]->name).get());
    const std::uint64_t now_time = thread_cpu_time();
    const std::int64_t now_count = performance_counter();
    for (std::size_t i = open.size() - 1; i >= 1; --i)
        stop_run(*open[i], i >= 2 ? open[i - 1] : nullptr, now_time, now_count);
    return copy;
}

timing_scope::timing_scope(timing_tree* tree, const std::string& name) : tree_(tree)
{
    if (tree_)
        start(name);
}

timing_scope::timing_scope(timing_tree& tree, const std::string& name) : tree_(&tree) { start(name); }

timing_scope::timing_scope(timing_scope&& other) noexcept
    : tree_(other.tree_), saved_(std::exchange(other.saved_, nullptr))
{
}

void timing_scope::start(const std::string& name)
{
    timing_node* parent = tree_->current;
    timing_node* n = parent->child(name);
    saved_ = parent;
    tree_->current = n;
    n->open_children_time = 0;
    n->open_children_count = 0;
    n->time_start = thread_cpu_time();
    n->count_start = performance_counter();
}

timing_scope::~timing_scope()
{
    if (!saved_)
        return;
    timing_node* n = tree_->current;
    const std::uint64_t now_time = thread_cpu_time();
    const std::int64_t now_count = performance_counter();
    // The root is never measured: its own figures stay 0.
    stop_run(*n, saved_ == tree_->root.get() ? nullptr : saved_, now_time, now_count);
    tree_->current = saved_;
    saved_ = nullptr;
}

} // namespace mswin
