#pragma once
// XmlArchive: the cursor through which one routine both writes and reads a
// record as XML, chosen by the loading flag, and the serializers built on it.
// Values equal to their defaults are not written; absent values read as
// their defaults.
//
// A record type T takes part in serialize_child and serialize_children by an
// overload
//     void serialize_fields(XmlArchive& ar, T& value);
// in the global namespace (found at the point of use, since XmlArchive lives
// there too), which reads or writes T's attributes on ar.current.

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "connect/affine.h"
#include "connect/span.h"
#include "xml/node.h"

struct XmlArchive {
    xml::node current;
    bool loading = false;

    XmlArchive() = default;
    XmlArchive(xml::node element, bool is_loading) : current(std::move(element)), loading(is_loading) {}
};

namespace xml_detail {
// Makes a child the archive's current element and restores the previous one
// when it goes, also when an exception leaves the routine.
class descend {
public:
    descend(XmlArchive& ar, xml::node child) : ar_(ar), saved_(std::move(ar.current))
    {
        ar_.current = std::move(child);
    }
    ~descend() { ar_.current = std::move(saved_); }
    descend(const descend&) = delete;
    descend& operator=(const descend&) = delete;

private:
    XmlArchive& ar_;
    xml::node saved_;
};

// Exact equality for the "left out when default" tests: 0.0 and -0.0 differ,
// so that what is read back is bit for bit what was saved.
template <class T>
bool same_value(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>)
        return a == b && std::signbit(a) == std::signbit(b);
    else
        return a == b;
}
} // namespace xml_detail

// A string attribute. Writing: left out when equal to the default byte for
// byte, else set (xml::attribute_not_found on a null element). Reading: the
// attribute's text, or the default when the element is null or the
// attribute absent.
void serialize_attribute(XmlArchive& ar, const std::string& name, std::string& value,
                         const std::string& default_value);

// A typed attribute (numbers, bool, the interchange enumerations): left out
// when equal to the default. Reading: an absent attribute gives the default.
// The archives read outside data, so a number or a bool whose text is not
// wholly one ("13abc", "-1" for an unsigned number, "nan", "true") is
// refused with xml::bad_attribute naming it (xml::node::read_checked_or);
// an enumeration word that is not known (one of another version) gives the
// default (read_attribute_or). Writing a number that is not finite throws
// std::invalid_argument: it would make a document that no reader takes.
template <class T>
void serialize_value(XmlArchive& ar, const std::string& name, T& value, const T& default_value)
{
    if (ar.loading) {
        if constexpr (xml::detail::is_checked_v<T>)
            value = ar.current.read_checked_or<T>(name, default_value);
        else
            value = ar.current.read_attribute_or<T>(name, default_value);
        return;
    }
    if (xml_detail::same_value(value, default_value))
        return;
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(value))
            throw std::invalid_argument("\"" + name + "\" of <" + ar.current.name() + "> is not a finite number");
    ar.current.write_attribute(name, value);
}

// Runs fields(ar) with the single child of that name as the current element:
// writing appends a new last child; reading takes the child with
// xml::node::child (xml::ambiguous when there are several; a missing child
// gives a null current element).
template <class Fields>
void serialize_in_child(XmlArchive& ar, const std::string& name, Fields&& fields)
{
    xml::node child = ar.loading ? ar.current.child(xml::filter(name)) : ar.current.append_child(name);
    xml_detail::descend guard(ar, std::move(child));
    fields(ar);
}

// A record in a child element, without default: always written; a missing
// child is read as a null element, so each field takes its own default (or
// throws, for a required field).
template <class T>
void serialize_child(XmlArchive& ar, const std::string& name, T& value)
{
    serialize_in_child(ar, name, [&value](XmlArchive& a) { serialize_fields(a, value); });
}

// A record in a child element, with default: not written when equal to the
// default; a missing child reads as the default.
template <class T>
void serialize_child(XmlArchive& ar, const std::string& name, T& value, const T& default_value)
{
    if (!ar.loading) {
        if (!(value == default_value))
            serialize_child(ar, name, value);
        return;
    }
    xml::node child = ar.current.child(xml::filter(name));
    if (child.is_null()) {
        value = default_value;
        return;
    }
    xml_detail::descend guard(ar, std::move(child));
    serialize_fields(ar, value);
}

// One child element of that name per value, in order. Reading collects every
// such child in document order and reads each into a new value; the vector
// is replaced only when all of them have been read.
template <class T>
void serialize_children(XmlArchive& ar, const std::string& name, std::vector<T>& values)
{
    if (!ar.loading) {
        for (T& value : values)
            serialize_child(ar, name, value);
        return;
    }
    std::vector<xml::node> found = ar.current.children(xml::filter(name));
    std::vector<T> read(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        xml_detail::descend guard(ar, std::move(found[i]));
        serialize_fields(ar, read[i]);
    }
    values = std::move(read);
}

// The six numbers of an affine as "x", "y" (default 0), "xx" (1), "xy" (0),
// "yx" (0), "yy" (1) of the current element; each left out when it equals
// its default exactly.
void serialize_affine(XmlArchive& ar, types::basic_affine<double>& value);
inline void serialize_fields(XmlArchive& ar, types::basic_affine<double>& value) { serialize_affine(ar, value); }

// A size as "sx" and "sy" of the current element, each left out when 0 and
// read with default 0.
void serialize_dim(XmlArchive& ar, unsigned& sx, unsigned& sy);

// A frame span as "first" and "last", each left out when 0.
void serialize_fields(XmlArchive& ar, My::Span& value);
