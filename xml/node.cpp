#include "xml/node.h"

#include <memory>

namespace xml {

ambiguous::~ambiguous() = default;
const char* ambiguous::what() const noexcept { return message_.c_str(); }

attribute_not_found::~attribute_not_found() = default;
const char* attribute_not_found::what() const noexcept { return "attribute not found"; }

attribute_parse_error::~attribute_parse_error() = default;
const char* attribute_parse_error::what() const noexcept { return "attribute parse error"; }

bad_attribute::~bad_attribute() = default;
const char* bad_attribute::what() const noexcept { return message_.c_str(); }

void node::throw_bad_attribute(const std::string& name, const std::string& text, const std::string& expected) const
{
    // A hostile text may be long: enough of it to recognise.
    constexpr std::size_t shown = 40;
    const std::string quoted = text.size() > shown ? text.substr(0, shown) + "..." : text;
    throw bad_attribute("attribute parse error: \"" + name + "\" of <" + this->name() + "> is \"" + quoted +
                        "\", not " + expected);
}

std::string filter::describe() const { return "tag = " + tag; }

bool filter::accepts(const node&) const { return true; }

node::node(const node& other)
{
    if (!other.is_null()) {
        id_ = other.document_->duplicate(other.id_);
        document_ = other.document_;
    }
}

node::node(node&& other) noexcept
    : document_(std::exchange(other.document_, nullptr)), id_(std::exchange(other.id_, nullptr))
{
}

node& node::operator=(const node& other)
{
    if (this == &other)
        return *this;
    // Take the duplicate first: when it fails this handle is unchanged.
    document* doc = nullptr;
    node_id id = nullptr;
    if (!other.is_null()) {
        id = other.document_->duplicate(other.id_);
        doc = other.document_;
    }
    drop();
    document_ = doc;
    id_ = id;
    return *this;
}

node& node::operator=(node&& other) noexcept
{
    if (this != &other) {
        drop();
        document_ = std::exchange(other.document_, nullptr);
        id_ = std::exchange(other.id_, nullptr);
    }
    return *this;
}

node::~node() { drop(); }

void node::drop() noexcept
{
    if (document_ && !document_->is_null(id_))
        document_->release(id_);
    document_ = nullptr;
    id_ = nullptr;
}

bool node::is_null() const { return document_ == nullptr || document_->is_null(id_); }

std::string node::name() const { return is_null() ? std::string() : document_->name(id_); }

std::vector<std::string> node::attribute_names() const
{
    std::vector<std::string> names;
    if (is_null())
        return names;
    std::unique_ptr<name_iterator> it(document_->attributes(id_));
    for (it->first(); !it->at_end(); it->next())
        names.push_back(it->current());
    return names;
}

bool node::get_attribute(const std::string& name, std::string& value) const
{
    return !is_null() && document_->get_attribute(id_, name, value);
}

void node::set_attribute(const std::string& name, const std::string& value)
{
    if (!is_null())
        document_->set_attribute(id_, name, value);
}

node node::append_child(const std::string& name)
{
    if (is_null())
        return node();
    return node(document_, document_->append_child(id_, name));
}

std::vector<node> node::collect(const filter& f) const
{
    std::vector<node> found;
    if (is_null())
        return found;
    std::unique_ptr<node_iterator> it(f.tag.empty() ? document_->children(id_)
                                                    : document_->children_named(id_, f.tag));
    for (it->first(); !it->at_end(); it->next())
        found.emplace_back(document_, it->current());
    return found;
}

node node::child(filter f, node default_node) const
{
    std::vector<node> found = collect(f);
    if (found.empty())
        return default_node;
    if (found.size() > 1)
        throw ambiguous("Node is ambiguous (" + f.describe() + ")");
    return std::move(found.front());
}

node node::child(filter f) const { return child(std::move(f), node()); }

void node::clear(bool attributes, bool children)
{
    if (!is_null())
        document_->clear(id_, attributes, children);
}

void node::remove()
{
    if (is_null())
        return;
    document_->remove(id_);
    drop();
}

} // namespace xml
