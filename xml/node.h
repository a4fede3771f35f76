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
#include <limits>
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

// An attribute of outside data (a project, a message) that is no value of
// its type, or no value its reader takes: "attribute parse error: " and what
// was wrong, naming the attribute, its element and its text.
class bad_attribute : public attribute_parse_error {
public:
    explicit bad_attribute(std::string message) : message_(std::move(message)) {}
    ~bad_attribute() override;
    const char* what() const noexcept override;

private:
    std::string message_;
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

// The types read_checked takes: numbers and bool.
template <class T>
inline constexpr bool is_checked_v = is_number_v<T> || std::is_same_v<T, bool>;

// Reads the whole text as one number or bool, as outside data must be read:
// white space around it is skipped, but nothing else may follow ("13abc"
// and "1.5" are no whole numbers), the value must lie within T's range (no
// unsigned number from "-1"), a floating-point number must be finite (no
// "nan", no "inf"), and bool is "0" or "1". False leaves the value and sets
// `expected` to what the text should have been.
template <class T>
bool parse_whole(const std::string& text, T& value, std::string& expected)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    const char* begin = text.data() + first;
    const char* end = text.data() + last;
    if constexpr (std::is_same_v<T, bool>) {
        expected = "0 or 1";
        if (end - begin != 1 || (*begin != '0' && *begin != '1'))
            return false;
        value = *begin == '1';
        return true;
    } else {
        static_assert(is_number_v<T>);
        if constexpr (std::is_integral_v<T>)
            expected = "a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
                       std::to_string(std::numeric_limits<T>::max());
        else
            expected = "a finite number";
        T parsed{};
        const auto result = std::from_chars(begin, end, parsed);
        if (begin == end || result.ec != std::errc() || result.ptr != end)
            return false;
        if constexpr (std::is_floating_point_v<T>)
            if (!std::isfinite(parsed))
                return false;
        value = parsed;
        return true;
    }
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

    // Numbers and bools of outside data, read strictly (detail::parse_whole):
    // the attribute's value, or the default when the handle is null or the
    // attribute absent; a text that is no value of T throws
    // xml::bad_attribute, which names the attribute, the element and the
    // text.
    template <class T>
        requires detail::is_checked_v<T>
    T read_checked_or(const std::string& name, const T& default_value) const
    {
        std::string text;
        if (!get_attribute(name, text))
            return default_value;
        return checked_value(name, text, default_value);
    }
    // The same for a required attribute: xml::attribute_not_found when the
    // handle is null or the attribute absent.
    template <class T>
        requires detail::is_checked_v<T>
    T read_checked(const std::string& name) const
    {
        std::string text;
        if (!get_attribute(name, text))
            throw attribute_not_found();
        return checked_value(name, text, T{});
    }

    // xml::bad_attribute for this element's attribute `name` holding `text`,
    // which should have been `expected` ("a finite number").
    [[noreturn]] void throw_bad_attribute(const std::string& name, const std::string& text,
                                          const std::string& expected) const;

private:
    template <class T>
    T checked_value(const std::string& name, const std::string& text, T value) const
    {
        std::string expected;
        if (!detail::parse_whole(text, value, expected))
            throw_bad_attribute(name, text, expected);
        return value;
    }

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
