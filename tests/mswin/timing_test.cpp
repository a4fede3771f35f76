#include "mswin/timing.h"

#include <gtest/gtest.h>

#include <utility>

using namespace mswin;

namespace {

// Spends some CPU time on the calling thread, so that measured figures are
// above zero.
void burn(std::uint64_t units = 20000) // 2 ms
{
    const std::uint64_t until = thread_cpu_time() + units;
    volatile unsigned sink = 0;
    while (thread_cpu_time() < until)
        for (int i = 0; i < 1000; ++i)
            sink = sink + i;
}

void expect_zero(const timing_node& n)
{
    EXPECT_EQ(n.calls_count, 0u);
    EXPECT_EQ(n.node_time, 0u);
    EXPECT_EQ(n.subtree_time, 0u);
    EXPECT_EQ(n.node_count, 0);
    EXPECT_EQ(n.subtree_count, 0);
}

// Own figures plus the children's subtree figures give the subtree figures
// (below the root, which is never measured).
void expect_consistent(const timing_node& n)
{
    if (n.name == "root") {
        for (const auto& entry : n.children)
            expect_consistent(*entry.second);
        return;
    }
    std::uint64_t time = n.node_time;
    std::int64_t count = n.node_count;
    for (const auto& entry : n.children) {
        time += entry.second->subtree_time;
        count += entry.second->subtree_count;
        expect_consistent(*entry.second);
    }
    EXPECT_EQ(time, n.subtree_time) << n.name;
    EXPECT_EQ(count, n.subtree_count) << n.name;
}

} // namespace

TEST(TimingTree, ANewTreeIsABareRoot)
{
    timing_tree tree;
    EXPECT_EQ(tree.root->name, "root");
    EXPECT_TRUE(tree.root->children.empty());
    EXPECT_EQ(tree.current, tree.root.get());
    expect_zero(*tree.root);
    EXPECT_EQ(counter_frequency(), 1000000000);
}

TEST(TimingTree, AScopeMeasuresAChildOfTheRoot)
{
    timing_tree tree;
    {
        timing_scope scope(tree, "processing");
        EXPECT_EQ(tree.current->name, "processing");
        burn();
    }
    EXPECT_EQ(tree.current, tree.root.get());
    const timing_node& n = *tree.root->children.at("processing");
    EXPECT_EQ(n.calls_count, 1u);
    EXPECT_GT(n.node_time, 0u);
    EXPECT_EQ(n.node_time, n.subtree_time);
    EXPECT_GT(n.node_count, 0);
    EXPECT_EQ(n.node_count, n.subtree_count);
    expect_zero(*tree.root);
}

TEST(TimingTree, NestedScopesSplitOwnAndSubtreeFigures)
{
    timing_tree tree;
    for (int run = 0; run < 2; ++run) {
        timing_scope a(tree, "A");
        burn();
        {
            timing_scope b(tree, "B");
            burn();
            timing_scope again(tree, "B"); // its own node, below B
        }
        burn();
    }
    const timing_node& a = *tree.root->children.at("A");
    const timing_node& b = *a.children.at("B");
    EXPECT_EQ(tree.root->children.size(), 1u);
    EXPECT_EQ(a.calls_count, 2u);
    EXPECT_EQ(b.calls_count, 2u);
    EXPECT_EQ(b.children.at("B")->calls_count, 2u);
    EXPECT_GT(a.node_time, 0u);
    EXPECT_EQ(a.subtree_time, a.node_time + b.subtree_time);
    EXPECT_EQ(a.subtree_count, a.node_count + b.subtree_count);
    expect_consistent(*tree.root);
    expect_zero(*tree.root);
}

TEST(TimingTree, InactiveAndMovedScopesMeasureOnce)
{
    timing_tree tree;
    {
        timing_scope none(nullptr, "x");
        EXPECT_FALSE(none.active());
    }
    EXPECT_TRUE(tree.root->children.empty());

    auto make = [&tree] { return timing_scope(tree, "handed"); };
    {
        timing_scope first(tree, "moved");
        timing_scope second(std::move(first));
        EXPECT_FALSE(first.active());
        EXPECT_TRUE(second.active());
        timing_scope third = make();
    }
    EXPECT_EQ(tree.root->children.at("moved")->calls_count, 1u);
    EXPECT_EQ(tree.root->children.at("moved")->children.at("handed")->calls_count, 1u);
    EXPECT_EQ(tree.current, tree.root.get());
}

TEST(TimingTree, AssignmentCopiesEveryNodeAndIsSafeOnItself)
{
    timing_tree source;
    {
        timing_scope a(source, "A");
        timing_scope b(source, "B");
        burn(1000);
    }
    timing_scope open(source, "open");
    timing_tree copy;
    copy = source;
    EXPECT_EQ(copy.current, copy.root.get());
    const timing_node& a = *copy.root->children.at("A");
    EXPECT_EQ(a.subtree_time, source.root->children.at("A")->subtree_time);
    EXPECT_EQ(a.children.at("B")->node_count, source.root->children.at("A")->children.at("B")->node_count);
    EXPECT_NE(&a, source.root->children.at("A").get());

    timing_tree& alias = copy;
    copy = alias;
    EXPECT_EQ(copy.root->children.at("A")->children.at("B")->calls_count, 1u);

    // A node assigned from one of its own children.
    timing_node& node_a = *copy.root->children.at("A");
    node_a = *node_a.children.at("B");
    EXPECT_EQ(node_a.name, "B");
    EXPECT_TRUE(node_a.children.empty());
}

TEST(TimingTree, OpenScopesNeverLeaveWrappedFigures)
{
    timing_tree tree;
    timing_scope a(tree, "A");
    {
        timing_scope b(tree, "B");
        burn();
    }
    const timing_node& node_a = *tree.root->children.at("A");
    // While A runs, its completed figures are still those before the run.
    EXPECT_EQ(node_a.node_time, 0u);
    EXPECT_EQ(node_a.node_count, 0);

    const timing_tree saved = tree.snapshot();
    EXPECT_EQ(saved.current, saved.root.get());
    const timing_node& snap_a = *saved.root->children.at("A");
    EXPECT_EQ(snap_a.calls_count, 1u);
    EXPECT_GE(snap_a.subtree_time, snap_a.children.at("B")->subtree_time);
    expect_consistent(*saved.root);
    // The tree being measured is left as it was.
    EXPECT_EQ(tree.current, &node_a);
    EXPECT_EQ(node_a.calls_count, 0u);
}

TEST(TimingTree, ResetLeavesAFreshRoot)
{
    timing_tree tree;
    { timing_scope a(tree, "A"); }
    tree.reset();
    EXPECT_TRUE(tree.root->children.empty());
    EXPECT_EQ(tree.current, tree.root.get());
    expect_zero(*tree.root);
}
