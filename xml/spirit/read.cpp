// The reader: runs the grammar over the text and builds the tree from its
// action points. Only elements and their attributes are kept.

#include <ios>
#include <memory>
#include <string>

#include "platform/regular_file.h"
#include "xml/spirit/charsets.h"
#include "xml/spirit/element.h"
#include "xml/spirit/grammar.h"
#include "xml/spirit/spirit.h"

namespace xml {
namespace detail {

namespace {

// What one allocation costs beyond the bytes asked for: the allocator's own
// header and rounding.
constexpr std::size_t allocation_overhead = 16;

} // namespace

void parse_context::charge(std::size_t bytes)
{
    if (bytes > memory_left)
        throw document_too_large();
    memory_left -= bytes;
}

void parse_context::start_tag(const char* first, const char* last)
{
    if (++depth > max_nesting)
        throw stream_parse_error();
    const std::string name(first, last);
    // The record, its name beyond the string's own buffer, and its slot in
    // the parent's list (twice: a vector grows by doubling).
    charge(sizeof(element) + allocation_overhead + name.size() + 2 * sizeof(std::unique_ptr<element>));
    if (current == nullptr) {
        document->create(name);
        current = to_element(document->root_id());
    } else {
        current = to_element(document->append_child(to_id(current), name));
    }
}

void parse_context::empty_close()
{
    --depth;
    current = current->parent;
}

void parse_context::end_tag(const char* first, const char* last)
{
    const std::string::size_type length = static_cast<std::string::size_type>(last - first);
    if (current->name.size() != length || current->name.compare(0, length, first, length) != 0)
        throw stream_parse_error();
    --depth;
    current = current->parent;
}

void parse_context::attribute_named(const char* first, const char* last)
{
    attribute_name.assign(first, last);
    attribute_value.clear();
}

void parse_context::value_text(const char* first, const char* last)
{
    attribute_value.append(first, last);
}

void parse_context::value_entity(const char* first, const char* last)
{
    // Four of the five predefined entities; "&gt;" and every other reference,
    // declared or not, stay in the value as written.
    const std::string reference(first, last);
    if (reference == "&quot;")
        attribute_value += '"';
    else if (reference == "&amp;")
        attribute_value += '&';
    else if (reference == "&lt;")
        attribute_value += '<';
    else if (reference == "&apos;")
        attribute_value += '\'';
    else
        attribute_value += reference;
}

void parse_context::value_char(std::uint32_t value)
{
    // Values are bytes: the reference contributes its number's low 8 bits.
    attribute_value += static_cast<char>(static_cast<unsigned char>(value & 0xFFu));
}

void parse_context::attribute_end()
{
    // A map node holding two strings, and the bytes of both.
    charge(4 * sizeof(void*) + 2 * sizeof(std::string) + 3 * allocation_overhead + attribute_name.size()
           + attribute_value.size());
    auto& attributes = current->attributes;
    const auto found = attributes.lower_bound(attribute_name);
    if (found != attributes.end() && found->first == attribute_name) {
        found->second = std::move(attribute_value); // a repeated name keeps the last value
    } else {
        if (!is_name(attribute_name))
            throw invalid_name();
        attributes.emplace_hint(found, std::move(attribute_name), std::move(attribute_value));
    }
    attribute_name.clear();
    attribute_value.clear();
}

} // namespace detail

void spirit::parse(const std::string& text)
{
    parse(text, default_memory_limit);
}

void spirit::parse(const std::string& text, std::size_t memory_limit)
{
    clear();
    detail::parse_context context(this, memory_limit);
    const detail::xml_grammar grammar(context);
    const char* first = text.data();
    const auto outcome = grammar.apply(first, first + text.size());
    if (!outcome.hit || !outcome.full)
        throw stream_parse_error();
}

void spirit::read(const std::string& file_name)
{
    std::string text;
    std::string reason;
    if (!platform::read_regular_file(file_name, default_memory_limit, text, reason))
        throw std::ios_base::failure("the file " + file_name + " cannot be read: " + reason);
    parse(text);
}

} // namespace xml
