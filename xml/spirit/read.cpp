// The reader: runs the grammar over the text and builds the tree from its
// action points. Only elements and their attributes are kept.

#include <fstream>
#include <string>

#include "xml/spirit/charsets.h"
#include "xml/spirit/element.h"
#include "xml/spirit/grammar.h"
#include "xml/spirit/spirit.h"

namespace xml {
namespace detail {

void parse_context::start_tag(const char* first, const char* last)
{
    if (++depth > max_nesting)
        throw stream_parse_error();
    const std::string name(first, last);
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
    clear();
    detail::parse_context context(this);
    const detail::xml_grammar grammar(context);
    const char* first = text.data();
    const auto outcome = grammar.apply(first, first + text.size());
    if (!outcome.hit || !outcome.full)
        throw stream_parse_error();
}

void spirit::read(const std::string& file_name)
{
    std::ifstream file;
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(file_name, std::ios::in | std::ios::binary);
    // Reading to the end is no failure; a read error just ends the text.
    file.exceptions(std::ios::goodbit);
    std::string text;
    std::streambuf* in = file.rdbuf();
    char buffer[64 * 1024];
    for (;;) {
        const std::streamsize got = in->sgetn(buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    file.close();
    parse(text);
}

} // namespace xml
