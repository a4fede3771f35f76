#pragma once
// xml::node: a small value handle to one element of any tree that lies behind
// the element interface xml::document (the Markloom document, the settings
// key tree). It tests for null, reads and writes attributes as text, appends
// children, lists the children of one tag and takes the single child of one
// tag. On top of that it offers typed attribute access; numbers are written
// in the shortest text that reads back to the same value, so saving a record
// never changes it.
//
// A handle owns the id it holds: a copy asks the document to duplicate it and
// every handle gives its id back with release exactly once. The document must
// outlive every handle taken from it. Handles are used by one thread at a
// time, like the document itself.

#include <cctype>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <iterator>
#include <utility>
#include <vector>

#include "xml/spirit/spirit.h"

namespace xml {

// "Node is ambiguous (" + the filter's description + ")": several children
// matched where one was expected.
class ambiguous : public exception {
public:
    explicit ambiguous(std::string message) : message_(std::move(message)) {}
    ~ambiguous() override;
    const char* what() const noexcept override;

private:
    std::string message_;
};

// "attribute not found"
class attribute_not_found : public exception {
public:
    ~attribute_not_found() override;
    const char* what() const noexcept override;
};

// "attribute parse error"
class attribute_parse_error : public exception {
public:
    ~attribute_parse_error() override;
    const char* what() const noexcept override;
};

class node;

// Selects child elements by tag; the empty tag matches every child.
class filter {
public:
    filter(std::string tag = {}) : tag(std::move(tag)) {}
    filter(const char* tag) : tag(tag) {}
    virtual ~filter() = default;

    // "tag = " followed by the tag.
    virtual std::string describe() const;
    // Accepts every node; the node operations select by tag alone.
    virtual bool accepts(const node& n) const;

    std::string tag;
};

namespace detail {
template <class T>
inline constexpr bool is_number_v =
    std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
    !std::is_same_v<T, signed char> && !std::is_same_v<T, unsigned char> &&
    !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> &&
    !std::is_same_v<T, char32_t>;

template <class T>
inline constexpr bool is_text_v = std::is_convertible_v<const T&, std::string_view>;

// The shortest text that reads back to the same value: "12", "0.1", "1e-05".
template <class T>
std::string number_text(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The text after leading white space, for the forms a stream does not read
// but to_chars writes ("inf", "-inf", "nan").
template <class T>
bool parse_special_float(const std::string& text, T& value)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    T parsed{};
    const auto result = std::from_chars(begin, end, parsed);
    if (result.ec != std::errc() || std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}
} // namespace detail

class node {
public:
    // A null handle.
    node() = default;
    // Holds the document and takes the id over (no duplicate). Inline: the
    // document library builds root handles from this declaration alone.
    node(document* doc, node_id id) : document_(doc), id_(id) {}
    // A new handle to the same element (duplicate of the id); the stream
    // starts empty, in default formatting.
    node(const node& other);
    // Takes the other's id over; the other becomes null.
    node(node&& other) noexcept;
    // Gives back this handle's id, then holds a duplicate of the other's.
    // The stream keeps its contents and state.
    node& operator=(const node& other);
    node& operator=(node&& other) noexcept;
    ~node();

    bool is_null() const;

    document* doc() const { return document_; }
    node_id id() const { return id_; }

    // The element's tag; empty for a null handle.
    std::string name() const;
    // The attribute names in ascending byte order; none for a null handle.
    std::vector<std::string> attribute_names() const;

    // False and value untouched when the handle is null or the attribute is
    // absent.
    bool get_attribute(const std::string& name, std::string& value) const;
    // Replaces or adds (after the name check: xml::invalid_name). Does
    // nothing on a null handle.
    void set_attribute(const std::string& name, const std::string& value);

    // A new last child of that name (even when one exists); a null handle on
    // a null handle. xml::invalid_name for a bad name.
    node append_child(const std::string& name);

    // Appends one handle per child whose tag matches (every child for an
    // empty tag), in document order; nothing for a null handle.
    template <class Out>
        requires std::output_iterator<Out, node>
    void children(Out out, filter f = {}) const
    {
        for (node& child : collect(f))
            *out++ = std::move(child);
    }
    std::vector<node> children(filter f = {}) const { return collect(f); }

    // The single matching child; a copy of the default when there is none;
    // xml::ambiguous when there are several.
    node child(filter f, node default_node) const;
    node child(filter f) const;

    // Removes the attributes and/or deletes the children of the element.
    void clear(bool attributes, bool children);
    // Deletes the element with its subtree (not the root); the handle gives
    // its id back and becomes null.
    void remove();

    // Typed attribute access.
    //
    // Writes the value as text, replacing an existing value: integers in
    // decimal, floating-point numbers in the shortest text that reads back
    // exactly, bool as "1" or "0", text whole, anything else (the interchange
    // enumerations) through its stream inserter. xml::attribute_not_found on a
    // null handle.
    template <class T>
    void write_attribute(const std::string& name, const T& value)
    {
        if (is_null())
            throw attribute_not_found();
        set_attribute(name, format(value));
    }

    // The attribute's value, or the default when the handle is null, the
    // attribute is absent or its text does not parse as T (leading white
    // space is skipped, text after a valid number ignored: "12abc" is 12).
    // A string is returned whole. Never throws for these reasons.
    template <class T>
    T read_attribute_or(const std::string& name, const T& default_value) const
    {
        std::string text;
        if (!get_attribute(name, text))
            return default_value;
        T value = default_value;
        return parse(text, value) ? value : default_value;
    }
    std::string read_attribute_or(const std::string& name, const char* default_value) const
    {
        return read_attribute_or<std::string>(name, default_value);
    }

    // The attribute's value; xml::attribute_not_found when the handle is null
    // or the attribute is absent, xml::attribute_parse_error when its text
    // does not parse (bool reads the numbers 0 and 1).
    template <class T>
    T read_attribute(const std::string& name) const
    {
        std::string text;
        if (!get_attribute(name, text))
            throw attribute_not_found();
        T value{};
        if (!parse(text, value))
            throw attribute_parse_error();
        return value;
    }

private:
    std::vector<node> collect(const filter& f) const;
    void drop() noexcept;

    template <class T>
    std::string format(const T& value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value ? "1" : "0";
        } else if constexpr (detail::is_number_v<T>) {
            return detail::number_text(value);
        } else if constexpr (detail::is_text_v<T>) {
            return std::string(std::string_view(value));
        } else {
            stream_.str(std::string());
            stream_.clear();
            stream_ << value;
            return stream_.str();
        }
    }

    template <class T>
    bool parse(const std::string& text, T& value) const
    {
        if constexpr (std::is_same_v<T, std::string>) {
            value = text;
            return true;
        } else {
            stream_.clear();
            stream_.str(text);
            T parsed = value;
            if (stream_ >> parsed) {
                value = parsed;
                return true;
            }
            if constexpr (std::is_floating_point_v<T>)
                return detail::parse_special_float(text, value);
            return false;
        }
    }

    document* document_ = nullptr;
    node_id id_ = nullptr;
    mutable std::stringstream stream_;
};

} // namespace xml
