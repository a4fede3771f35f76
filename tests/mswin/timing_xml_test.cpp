#include "mswin/timing_xml.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

namespace {

std::string saved_text(mswin::timing_tree& tree)
{
    xml::spirit doc;
    doc.create("TimingTree");
    XmlArchive ar(doc.root(), false);
    mswin::timing_tree_xml(ar, tree);
    std::ostringstream out;
    doc.write(out);
    return out.str();
}

void load(const std::string& text, mswin::timing_tree& tree)
{
    xml::spirit doc;
    doc.parse(text);
    XmlArchive ar(doc.root(), true);
    mswin::timing_tree_xml(ar, tree);
}

mswin::timing_node& add(mswin::timing_node& parent, const std::string& name, std::uint32_t calls,
                        std::uint64_t own, std::uint64_t sub, std::int64_t own_count, std::int64_t sub_count)
{
    mswin::timing_node& n = *parent.child(name);
    n.calls_count = calls;
    n.node_time = own;
    n.subtree_time = sub;
    n.node_count = own_count;
    n.subtree_count = sub_count;
    return n;
}

} // namespace

TEST(TimingXml, ANewTreeWritesOnlyTheFrequency)
{
    mswin::timing_tree tree;
    EXPECT_EQ(saved_text(tree), "<?xml version=\"1.0\" ?>\n<TimingTree frequency=\"1000000000\"/>\n");
}

TEST(TimingXml, FiguresRoundTripExactlyAndLeavesOmitSubtreeFigures)
{
    mswin::timing_tree tree;
    mswin::timing_node& b = add(*tree.root, "b", 2, 15000000, 15000001, 7, 9);
    add(b, "leaf", 1, 1, 1, 2, 2);
    add(*tree.root, "a", 1, 123456789012345, 123456789012345, 5, 5);
    const std::string text = saved_text(tree);
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?>\n"
                    "<TimingTree frequency=\"1000000000\">\n"
                    "  <node calls_count=\"1\" name=\"a\" node_count=\"5\" node_time=\"12345678.9012345\"/>\n"
                    "  <node calls_count=\"2\" name=\"b\" node_count=\"7\" node_time=\"1.5\" "
                    "subtree_count=\"9\" subtree_time=\"1.5000001\">\n"
                    "    <node calls_count=\"1\" name=\"leaf\" node_count=\"2\" node_time=\"1e-07\"/>\n"
                    "  </node>\n"
                    "</TimingTree>\n");
    mswin::timing_tree back;
    load(text, back);
    EXPECT_EQ(saved_text(back), text);
    const mswin::timing_node& leaf = *back.root->children.at("b")->children.at("leaf");
    EXPECT_EQ(leaf.subtree_time, 1u);
    EXPECT_EQ(leaf.subtree_count, 2);
    EXPECT_EQ(back.root->children.at("b")->subtree_time, 15000001u);
}

TEST(TimingXml, ReadingMergesIntoTheTreeAndNeedsNames)
{
    mswin::timing_tree tree;
    add(*tree.root, "kept", 3, 0, 0, 0, 0);
    load("<T><node name=\"x\" calls_count=\"1\"/><node name=\"x\" calls_count=\"4\" node_time=\"1e300\"/>"
         "<node name=\"y\" node_time=\"-1\" node_count=\"3\"/></T>",
         tree);
    EXPECT_EQ(tree.root->children.at("kept")->calls_count, 3u);
    EXPECT_EQ(tree.root->children.at("x")->calls_count, 4u);
    EXPECT_EQ(tree.root->children.at("x")->node_time, 0u);
    EXPECT_EQ(tree.root->children.at("y")->node_time, 0u);
    EXPECT_EQ(tree.root->children.at("y")->subtree_count, 3);
    EXPECT_THROW(load("<T><node name=\"z\"/><node calls_count=\"1\"/></T>", tree), xml::attribute_not_found);
    EXPECT_TRUE(tree.root->children.count("z"));
}

TEST(TimingXml, FiguresThatAreNoNumbersAreRefusedNamingThem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<T><node name=\"a\" calls_count=\"-1\"/></T>",
         "attribute parse error: \"calls_count\" of <node> is \"-1\", not a whole number from 0 to 4294967295"},
        {"<T><node name=\"a\" node_count=\"3x\"/></T>", "attribute parse error: \"node_count\" of <node> is \"3x\""},
        {"<T><node name=\"a\" subtree_count=\"1.5\"/></T>",
         "attribute parse error: \"subtree_count\" of <node> is \"1.5\""},
        {"<T><node name=\"a\" node_time=\"junk\"/></T>",
         "attribute parse error: \"node_time\" of <node> is \"junk\", not a finite number"},
        {"<T><node name=\"a\" subtree_time=\"nan\"/></T>",
         "attribute parse error: \"subtree_time\" of <node> is \"nan\", not a finite number"},
    };
    for (const auto& [text, error] : cases) {
        mswin::timing_tree tree;
        try {
            load(text, tree);
            ADD_FAILURE() << text;
        } catch (const xml::bad_attribute& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(error)), error) << text;
        }
    }
}

TEST(TimingXml, SavingWhileScopesRunWritesTheFiguresSoFar)
{
    mswin::timing_tree tree;
    mswin::timing_scope outer(tree, "processing");
    { mswin::timing_scope inner(tree, "image loading"); }
    mswin::timing_tree back;
    load(saved_text(tree), back);
    const mswin::timing_node& p = *back.root->children.at("processing");
    const mswin::timing_node& l = *p.children.at("image loading");
    EXPECT_EQ(p.calls_count, 1u);
    EXPECT_EQ(l.calls_count, 1u);
    EXPECT_EQ(p.subtree_count, p.node_count + l.subtree_count);
    EXPECT_LT(p.node_time, 10000000u); // no wrapped-around figure
    EXPECT_EQ(tree.current->name, "processing");
}

TEST(TimingXml, WritingOnANullElementFails)
{
    mswin::timing_tree tree;
    XmlArchive ar(xml::node(), false);
    EXPECT_THROW(mswin::timing_tree_xml(ar, tree), xml::attribute_not_found);
}
