#include "xml/spirit/spirit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tree_text.h"

using xml_test::tree_text;

namespace {

// Stands in for xml::node: root() builds whatever handle type it is given
// from (document pointer, id).
struct probe_handle {
    probe_handle(xml::document* d, xml::node_id i) : doc(d), id(i) {}
    xml::document* doc;
    xml::node_id id;
};

std::vector<std::string> attribute_names(xml::spirit& doc, xml::node_id id)
{
    std::vector<std::string> names;
    std::unique_ptr<xml::name_iterator> it(doc.attributes(id));
    for (it->first(); !it->at_end(); it->next())
        names.push_back(it->current());
    return names;
}

std::vector<xml::node_id> visit(xml::node_iterator* raw)
{
    std::unique_ptr<xml::node_iterator> it(raw);
    std::vector<xml::node_id> ids;
    for (it->first(); !it->at_end(); it->next())
        ids.push_back(it->current());
    return ids;
}

} // namespace

TEST(XmlDocument, NewDocumentIsEmptyAndItsRootIsNull)
{
    xml::spirit doc;
    EXPECT_EQ(doc.root_id(), nullptr);
    const probe_handle root = doc.root<probe_handle>();
    EXPECT_EQ(root.doc, static_cast<xml::document*>(&doc));
    EXPECT_TRUE(doc.is_null(root.id));
    doc.clear(); // nothing to do on an empty document
    EXPECT_EQ(doc.root_id(), nullptr);
}

TEST(XmlDocument, CreateMakesALoneRootAndReplacesTheOldTree)
{
    xml::spirit doc;
    doc.create("first");
    doc.append_child(doc.root_id(), "child");
    doc.create("_x:y-z.9");
    EXPECT_EQ(tree_text(doc), "_x:y-z.9");
    const probe_handle root = doc.root<probe_handle>();
    EXPECT_FALSE(doc.is_null(root.id));
    EXPECT_EQ(doc.name(root.id), "_x:y-z.9");
}

TEST(XmlDocument, InvalidNamesAreRefusedEverywhereAndLeaveNothingBehind)
{
    const std::vector<std::string> bad = {"", "1a", "a b", "-a", ".a", "\xC3\xA9", "a\xE9",
                                          "a\x80", "a\xFF", "a>", "a=b", std::string("a\0b", 3)};
    for (const std::string& name : bad) {
        SCOPED_TRACE(name);
        xml::spirit doc;
        doc.create("keep");
        doc.set_attribute(doc.root_id(), "k", "v");
        EXPECT_THROW(doc.append_child(doc.root_id(), name), xml::invalid_name);
        EXPECT_THROW(doc.set_attribute(doc.root_id(), name, "v"), xml::invalid_name);
        EXPECT_EQ(tree_text(doc), "keep[k=v]");
        EXPECT_THROW(doc.create(name), xml::invalid_name);
        EXPECT_EQ(doc.root_id(), nullptr); // the old tree went before the check
    }
}

TEST(XmlDocument, ExceptionTextsAndTheirFamily)
{
    try {
        xml::spirit doc;
        doc.create("1a");
        FAIL();
    } catch (const xml::exception& e) {
        EXPECT_STREQ(e.what(), "tag or attribute name is invalid");
    }
    try {
        xml::spirit doc;
        doc.parse("<a>");
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_NE(dynamic_cast<const xml::stream_parse_error*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "stream parse error");
    }
    const xml::invalid_name copied = xml::invalid_name(xml::invalid_name());
    EXPECT_STREQ(copied.what(), "tag or attribute name is invalid");
}

TEST(XmlDocument, AttributesKeepByteOrderAndReplaceInPlace)
{
    xml::spirit doc;
    doc.create("a");
    const xml::node_id root = doc.root_id();
    for (const char* name : {"alpha", "Zeta", "ab", "a", "_"})
        doc.set_attribute(root, name, name);
    EXPECT_EQ(attribute_names(doc, root),
              (std::vector<std::string>{"Zeta", "_", "a", "ab", "alpha"}));

    doc.set_attribute(root, "ab", "new");
    EXPECT_EQ(attribute_names(doc, root).size(), 5u);
    std::string value = "untouched";
    EXPECT_TRUE(doc.get_attribute(root, "ab", value));
    EXPECT_EQ(value, "new");
    value = "untouched";
    EXPECT_FALSE(doc.get_attribute(root, "missing", value));
    EXPECT_EQ(value, "untouched");
}

TEST(XmlDocument, ChildIteratorsWalkInDocumentOrder)
{
    xml::spirit doc;
    doc.create("r");
    const xml::node_id r = doc.root_id();
    const xml::node_id b1 = doc.append_child(r, "b");
    const xml::node_id c = doc.append_child(r, "c");
    const xml::node_id b2 = doc.append_child(r, "b");

    EXPECT_EQ(visit(doc.children(r)), (std::vector<xml::node_id>{b1, c, b2}));
    EXPECT_EQ(visit(doc.children_named(r, "b")), (std::vector<xml::node_id>{b1, b2}));
    EXPECT_EQ(visit(doc.children_named(r, "c")), (std::vector<xml::node_id>{c}));
    EXPECT_TRUE(visit(doc.children_named(r, "B")).empty());
    EXPECT_TRUE(visit(doc.children_named(r, "")).empty());
    EXPECT_TRUE(visit(doc.children(c)).empty());
    EXPECT_EQ(doc.duplicate(c), c);
    doc.release(c);

    std::unique_ptr<xml::name_iterator> none(doc.attributes(c));
    none->first();
    EXPECT_TRUE(none->at_end());
}

TEST(XmlDocument, ClearOfAnElementHonoursItsTwoFlags)
{
    struct flags {
        bool attributes, children;
        const char* after;
    };
    for (const flags f : {flags{false, false, "r[k=v]{c{g}}"}, flags{true, false, "r{c{g}}"},
                          flags{false, true, "r[k=v]"}, flags{true, true, "r"}}) {
        xml::spirit doc;
        doc.create("r");
        doc.set_attribute(doc.root_id(), "k", "v");
        doc.append_child(doc.append_child(doc.root_id(), "c"), "g");
        doc.clear(doc.root_id(), f.attributes, f.children);
        EXPECT_EQ(tree_text(doc), f.after);
    }
}

TEST(XmlDocument, RemoveTakesOutOneSubtreeAndKeepsSiblingOrder)
{
    xml::spirit doc;
    doc.create("r");
    const xml::node_id r = doc.root_id();
    doc.append_child(r, "a");
    const xml::node_id b = doc.append_child(r, "b");
    doc.append_child(doc.append_child(b, "deep"), "deeper");
    doc.append_child(r, "c");
    doc.remove(b);
    EXPECT_EQ(tree_text(doc), "r{a;c}");
    doc.remove(r); // the root goes only with the document's own clear
    EXPECT_EQ(tree_text(doc), "r{a;c}");
}

TEST(XmlDocument, VeryDeepTreesBuiltInCodeAreFreedWithoutRecursion)
{
    // Far deeper than the reader accepts: deleting must not recurse per level.
    for (bool by_clear : {true, false}) {
        xml::spirit doc;
        doc.create("r");
        xml::node_id at = doc.root_id();
        for (int i = 0; i < 300000; ++i)
            at = doc.append_child(at, "d");
        if (by_clear) {
            doc.clear(doc.root_id(), false, true);
            EXPECT_EQ(tree_text(doc), "r");
        }
    } // the destructor frees the other one
}
