#pragma once
// Profiling: a timing_tree collects measurements in a tree of named phases; a
// phase that runs inside another becomes a child of that phase's node. A
// timing_scope measures one run of a phase, from its construction to its
// destruction. Every node counts its completed runs and accumulates the CPU
// time of the measuring thread (in 100-nanosecond units) and the elapsed time
// of a monotonic counter (in counter ticks, counter_frequency() per second),
// each for the node alone and for the node with everything below it.
//
// Nothing is locked: the scopes of one tree are begun and ended on one thread,
// in strict nesting (the one started last ends first).

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace mswin {

// CPU time (user plus system) of the calling thread, in 100-nanosecond units.
std::uint64_t thread_cpu_time();
// The monotonic counter, in ticks.
std::int64_t performance_counter();
// Ticks of performance_counter() per second.
std::int64_t counter_frequency();

class timing_node {
public:
    explicit timing_node(std::string node_name = "root") : name(std::move(node_name)) {}
    timing_node(const timing_node& other);
    // Copies the name, the run count and the six time and counter fields, and
    // replaces the children by copies of the other's. Safe when the other is
    // this node or lies below it.
    timing_node& operator=(const timing_node& other);
    ~timing_node() = default;

    // The child of that name, made (with all counters 0) when there is none.
    timing_node* child(const std::string& child_name);

    std::string name;
    std::uint32_t calls_count = 0;
    std::uint64_t node_time = 0;    // own thread CPU time, without the children
    std::uint64_t subtree_time = 0; // thread CPU time with the children
    std::uint64_t time_start = 0;   // thread CPU time when the running scope started
    std::int64_t node_count = 0;    // own elapsed ticks, without the children
    std::int64_t subtree_count = 0; // elapsed ticks with the children
    std::int64_t count_start = 0;   // counter when the running scope started
    std::map<std::string, std::unique_ptr<timing_node>> children;

    // Time of the children's completed runs inside this node's running run.
    // It leaves the own figures when the run ends, so that they never hold a
    // partial (or negative) figure while the run is open.
    std::uint64_t open_children_time = 0;
    std::int64_t open_children_count = 0;
};

class timing_tree {
public:
    timing_tree();
    timing_tree(const timing_tree& other);
    // reset, then a copy of the other's nodes and counts; current is this
    // tree's own root. Safe for self-assignment.
    timing_tree& operator=(const timing_tree& other);
    ~timing_tree() = default;

    // Discards every node and leaves a fresh root.
    void reset();

    // The figures as they would stand if every running scope ended now: the
    // saved form of a tree that is being measured. The copy's current is its
    // root. Called on the measuring thread (the CPU time read is the
    // caller's).
    timing_tree snapshot() const;

    std::unique_ptr<timing_node> root;
    timing_node* current;
};

class timing_scope {
public:
    // Starts a run of the phase in the tree; a null tree gives an inactive
    // scope that measures nothing.
    timing_scope(timing_tree* tree, const std::string& name);
    timing_scope(timing_tree& tree, const std::string& name);
    // Takes the other's run over; the other becomes inactive.
    timing_scope(timing_scope&& other) noexcept;
    timing_scope(const timing_scope&) = delete;
    timing_scope& operator=(const timing_scope&) = delete;
    timing_scope& operator=(timing_scope&&) = delete;
    // Ends the run.
    ~timing_scope();

    bool active() const { return saved_ != nullptr; }

private:
    void start(const std::string& name);

    timing_tree* tree_;
    timing_node* saved_ = nullptr;
};

} // namespace mswin
