#include "xml/node.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names_of(const std::vector<xml::node>& nodes)
{
    std::vector<std::string> names;
    for (const xml::node& n : nodes)
        names.push_back(n.name());
    return names;
}

// Forwards to an XML document but hands out ids of its own, opened by
// duplicate and closed by release, as the settings key tree does; counts what
// is open.
class counting_document : public xml::document {
public:
    explicit counting_document(xml::spirit& doc) : doc_(doc) {}

    xml::node root() { return xml::node(this, open(doc_.root_id())); }
    int open_ids() const { return static_cast<int>(open_.size()); }

    xml::node_id duplicate(xml::node_id id) override { return open(target(id)); }
    void release(xml::node_id id) override
    {
        EXPECT_EQ(open_.erase(id), 1u);
        delete static_cast<int*>(id);
    }
    bool is_null(xml::node_id id) override { return id == nullptr; }
    std::string name(xml::node_id id) override { return doc_.name(target(id)); }
    xml::name_iterator* attributes(xml::node_id id) override { return doc_.attributes(target(id)); }
    bool get_attribute(xml::node_id id, const std::string& n, std::string& v) override
    {
        return doc_.get_attribute(target(id), n, v);
    }
    void set_attribute(xml::node_id id, const std::string& n, const std::string& v) override
    {
        doc_.set_attribute(target(id), n, v);
    }
    xml::node_iterator* children(xml::node_id id) override { return wrap(doc_.children(target(id))); }
    xml::node_iterator* children_named(xml::node_id id, const std::string& n) override
    {
        return wrap(doc_.children_named(target(id), n));
    }
    xml::node_id append_child(xml::node_id id, const std::string& n) override
    {
        return open(doc_.append_child(target(id), n));
    }
    void clear(xml::node_id id, bool a, bool c) override { doc_.clear(target(id), a, c); }
    void remove(xml::node_id id) override { doc_.remove(target(id)); }

private:
    struct iterator : xml::node_iterator {
        iterator(counting_document& owner, xml::node_iterator* inner) : owner(owner), inner(inner) {}
        ~iterator() override { delete inner; }
        void first() override { inner->first(); }
        xml::node_id current() const override { return owner.open(inner->current()); }
        void next() override { inner->next(); }
        bool at_end() const override { return inner->at_end(); }
        counting_document& owner;
        xml::node_iterator* inner;
    };

    xml::node_iterator* wrap(xml::node_iterator* inner) { return new iterator(*this, inner); }
    xml::node_id open(xml::node_id element)
    {
        auto* key = new int(0);
        open_[key] = element;
        return key;
    }
    xml::node_id target(xml::node_id id) const { return open_.at(id); }

    xml::spirit& doc_;
    std::map<xml::node_id, xml::node_id> open_;
    friend struct iterator;
};

} // namespace

TEST(NodeHandle, ANullHandleReadsNothingAndWritesNothing)
{
    xml::node n;
    EXPECT_TRUE(n.is_null());
    std::string value = "kept";
    EXPECT_FALSE(n.get_attribute("a", value));
    EXPECT_EQ(value, "kept");
    EXPECT_NO_THROW(n.set_attribute("a", "b"));
    EXPECT_TRUE(n.append_child("c").is_null());
    EXPECT_TRUE(n.children().empty());
    EXPECT_TRUE(n.child("c").is_null());
    EXPECT_EQ(n.name(), "");

    xml::spirit empty;
    EXPECT_TRUE(empty.root().is_null());
    const xml::node null_root = empty.root();
    xml::node copy(null_root);
    EXPECT_TRUE(copy.is_null());
    EXPECT_EQ(copy.doc(), nullptr);
}

TEST(NodeHandle, AttributesAreReadReplacedAndChecked)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.set_attribute("b", "1");
    root.set_attribute("a", "2");
    root.set_attribute("b", "3");
    std::string value;
    EXPECT_TRUE(root.get_attribute("b", value));
    EXPECT_EQ(value, "3");
    value = "kept";
    EXPECT_FALSE(root.get_attribute("missing", value));
    EXPECT_EQ(value, "kept");
    EXPECT_EQ(root.attribute_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_THROW(root.set_attribute("1bad", "x"), xml::invalid_name);
    EXPECT_THROW(root.append_child("a b"), xml::invalid_name);
}

TEST(NodeHandle, ChildrenAreListedByTagInDocumentOrder)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.append_child("Frame").set_attribute("n", "1");
    root.append_child("Other");
    root.append_child("Frame").set_attribute("n", "2");

    std::list<xml::node> found;
    found.push_back(root); // appended after what the list holds
    root.children(std::back_inserter(found), xml::filter("Frame"));
    ASSERT_EQ(found.size(), 3u);
    std::vector<std::string> ns;
    for (auto it = std::next(found.begin()); it != found.end(); ++it)
        ns.push_back(it->read_attribute_or<std::string>("n", ""));
    EXPECT_EQ(ns, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(names_of(root.children()), (std::vector<std::string>{"Frame", "Other", "Frame"}));
    EXPECT_TRUE(root.children(xml::filter("None")).empty());
}

TEST(NodeHandle, SingleChildOrDefaultOrAmbiguous)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    xml::node dim = root.append_child("Dim");
    root.append_child("Frame");
    root.append_child("Frame");

    EXPECT_EQ(root.child("Dim").id(), dim.id());
    EXPECT_TRUE(root.child("Missing").is_null());
    EXPECT_EQ(root.child("Missing", dim).id(), dim.id());

    struct Case {
        const char* tag;
        const char* text;
    };
    for (const Case& c : {Case{"Frame", "Node is ambiguous (tag = Frame)"}, Case{"", "Node is ambiguous (tag = )"}}) {
        try {
            root.child(c.tag);
            ADD_FAILURE() << "no exception for " << c.tag;
        } catch (const xml::exception& e) {
            EXPECT_NE(dynamic_cast<const xml::ambiguous*>(&e), nullptr);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // An empty tag takes the only child whatever its tag.
    dim.append_child("Anything");
    EXPECT_EQ(dim.child("").name(), "Anything");
}

TEST(NodeHandle, AppendAlwaysAddsAndRemoveKeepsSiblingOrder)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.append_child("A");
    xml::node middle = root.append_child("A");
    middle.append_child("Deep");
    root.append_child("C");
    EXPECT_EQ(root.children("A").size(), 2u);
    middle.remove();
    EXPECT_TRUE(middle.is_null());
    EXPECT_EQ(names_of(root.children()), (std::vector<std::string>{"A", "C"}));
    root.set_attribute("x", "1");
    root.clear(true, false);
    EXPECT_TRUE(root.attribute_names().empty());
    EXPECT_EQ(root.children().size(), 2u);
    root.clear(false, true);
    EXPECT_TRUE(root.children().empty());
}

TEST(NodeHandle, ExceptionsCarryTheirTexts)
{
    EXPECT_STREQ(xml::attribute_not_found().what(), "attribute not found");
    EXPECT_STREQ(xml::attribute_parse_error().what(), "attribute parse error");
    const xml::ambiguous original("Node is ambiguous (tag = X)");
    const xml::ambiguous copy(original);
    EXPECT_STREQ(copy.what(), "Node is ambiguous (tag = X)");
    EXPECT_EQ(xml::filter("X").describe(), "tag = X");
}

TEST(NodeHandle, CopiesStartWithAFreshStream)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.set_attribute("v", "junk");
    EXPECT_EQ(root.read_attribute_or("v", 5), 5); // leaves the stream failed
    xml::node copy(root);
    copy.set_attribute("v", "7");
    EXPECT_EQ(copy.read_attribute_or("v", 5), 7);
    xml::node assigned;
    assigned = root;
    EXPECT_EQ(assigned.read_attribute_or("v", 5), 7);
}

TEST(NodeHandle, EveryIdIsGivenBackExactlyOnce)
{
    xml::spirit doc;
    doc.create("Root");
    counting_document keys(doc);
    {
        xml::node root = keys.root();
        EXPECT_EQ(keys.open_ids(), 1);
        root.append_child("A");
        root.append_child("A");
        EXPECT_EQ(keys.open_ids(), 1);
        {
            xml::node copy(root);
            xml::node other = root.children().front();
            EXPECT_EQ(keys.open_ids(), 3);
            other = copy; // gives back its own, takes a duplicate
            EXPECT_EQ(keys.open_ids(), 3);
            std::vector<xml::node> list = root.children("A");
            EXPECT_EQ(keys.open_ids(), 5);
            EXPECT_THROW(root.child("A"), xml::ambiguous);
            EXPECT_EQ(keys.open_ids(), 5);
            other = xml::node();
            EXPECT_EQ(keys.open_ids(), 4);
        }
        EXPECT_EQ(keys.open_ids(), 1);
    }
    EXPECT_EQ(keys.open_ids(), 0);
}
