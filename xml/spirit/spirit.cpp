// The document object: its element records, the element interface, the
// iterators it hands out and the library's exceptions.

#include "xml/spirit/spirit.h"

#include <algorithm>
#include <utility>

#include "xml/spirit/charsets.h"
#include "xml/spirit/element.h"

namespace xml {

exception::~exception() = default;

invalid_name::~invalid_name() = default;

const char* invalid_name::what() const noexcept
{
    return "tag or attribute name is invalid";
}

stream_parse_error::~stream_parse_error() = default;

const char* stream_parse_error::what() const noexcept
{
    return "stream parse error";
}

document_too_large::~document_too_large() = default;

const char* document_too_large::what() const noexcept
{
    return "document too large";
}

namespace detail {

void delete_children(element& e) noexcept
{
    // A walk down and back up by the parent links: nothing is allocated, so
    // that running out of memory during a parse can still free what the parse
    // had made, and no depth can exhaust the stack. Each child list is turned
    // round when the walk first enters its element, so that taking children
    // off its back deletes them in document order; an element leaves its
    // parent's list only once its own list is empty, so its destructor has
    // nothing left to do.
    std::reverse(e.children.begin(), e.children.end());
    element* at = &e;
    for (;;) {
        if (!at->children.empty()) {
            at = at->children.back().get();
            std::reverse(at->children.begin(), at->children.end());
            continue;
        }
        if (at == &e)
            return;
        element* parent = at->parent;
        parent->children.pop_back();
        at = parent;
    }
}

element::~element()
{
    if (!children.empty())
        delete_children(*this);
}

namespace {

class attribute_iterator final : public name_iterator {
public:
    explicit attribute_iterator(const element& e) : element_(e), at_(e.attributes.end()) {}
    void first() override { at_ = element_.attributes.begin(); }
    std::string current() const override { return at_->first; }
    void next() override { ++at_; }
    bool at_end() const override { return at_ == element_.attributes.end(); }

private:
    const element& element_;
    std::map<std::string, std::string>::const_iterator at_;
};

using child_list = std::vector<std::unique_ptr<element>>;

class child_iterator final : public node_iterator {
public:
    explicit child_iterator(const element& e) : element_(e), at_(e.children.end()) {}
    void first() override { at_ = element_.children.begin(); }
    node_id current() const override { return to_id(at_->get()); }
    void next() override { ++at_; }
    bool at_end() const override { return at_ == element_.children.end(); }

private:
    const element& element_;
    child_list::const_iterator at_;
};

class named_child_iterator final : public node_iterator {
public:
    named_child_iterator(const element& e, std::string wanted)
        : element_(e), wanted_(std::move(wanted)), at_(e.children.end())
    {
    }
    void first() override { seek(element_.children.begin()); }
    node_id current() const override { return to_id(at_->get()); }
    void next() override { seek(std::next(at_)); }
    bool at_end() const override { return at_ == element_.children.end(); }

private:
    void seek(child_list::const_iterator from)
    {
        at_ = std::find_if(from, element_.children.end(),
                           [this](const std::unique_ptr<element>& c) { return c->name == wanted_; });
    }

    const element& element_;
    std::string wanted_;
    child_list::const_iterator at_;
};

// A new element of that name, or xml::invalid_name before anything is made.
std::unique_ptr<element> make_element(element* parent, const std::string& name)
{
    auto e = std::make_unique<element>(parent, name);
    if (!is_name(e->name))
        throw invalid_name();
    return e;
}

} // namespace
} // namespace detail

using detail::element;
using detail::to_element;
using detail::to_id;

spirit::spirit() noexcept : root_(nullptr) {}

spirit::~spirit()
{
    clear();
}

void spirit::clear()
{
    delete root_;
    root_ = nullptr;
}

void spirit::create(const std::string& name)
{
    clear();
    root_ = detail::make_element(nullptr, name).release();
}

node_id spirit::root_id() const noexcept
{
    return to_id(root_);
}

node_id spirit::duplicate(node_id id)
{
    return id;
}

void spirit::release(node_id) {}

bool spirit::is_null(node_id id)
{
    return id == nullptr;
}

std::string spirit::name(node_id id)
{
    return to_element(id)->name;
}

name_iterator* spirit::attributes(node_id id)
{
    return new detail::attribute_iterator(*to_element(id));
}

bool spirit::get_attribute(node_id id, const std::string& name, std::string& value)
{
    const auto& attributes = to_element(id)->attributes;
    const auto found = attributes.find(name);
    if (found == attributes.end())
        return false;
    value = found->second;
    return true;
}

void spirit::set_attribute(node_id id, const std::string& name, const std::string& value)
{
    auto& attributes = to_element(id)->attributes;
    const auto found = attributes.lower_bound(name);
    if (found != attributes.end() && found->first == name) {
        found->second = value;
        return;
    }
    if (!detail::is_name(name))
        throw invalid_name();
    attributes.emplace_hint(found, name, value);
}

node_iterator* spirit::children(node_id id)
{
    return new detail::child_iterator(*to_element(id));
}

node_iterator* spirit::children_named(node_id id, const std::string& name)
{
    return new detail::named_child_iterator(*to_element(id), name);
}

node_id spirit::append_child(node_id id, const std::string& name)
{
    element* parent = to_element(id);
    auto child = detail::make_element(parent, name);
    parent->children.push_back(std::move(child));
    return to_id(parent->children.back().get());
}

void spirit::clear(node_id id, bool attributes, bool children)
{
    element* e = to_element(id);
    if (attributes)
        e->attributes.clear();
    if (children)
        detail::delete_children(*e);
}

void spirit::remove(node_id id)
{
    element* e = to_element(id);
    element* parent = e->parent;
    if (parent == nullptr)
        return; // the root goes only with the document's own clear
    auto& siblings = parent->children;
    const auto found = std::find_if(siblings.begin(), siblings.end(),
                                    [e](const std::unique_ptr<element>& c) { return c.get() == e; });
    if (found != siblings.end())
        siblings.erase(found); // deletes the element and its subtree
}

} // namespace xml
