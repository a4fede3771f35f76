#pragma once
// The project file's vocabulary over the XML archive: the archive itself,
// required and optional attributes, single, optional and repeated child
// elements, and the keyword tables of the two motion enumerations, which
// are stored as words.
//
// The archive is XmlArchive (xml/archive.h): these are names for what it
// already does, plus the required forms and the keyword reading it lacks.

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

#include "segm/tracking_params.h"
#include "xml/archive.h"

namespace xml {

using archive = ::XmlArchive;

// Reading: value = the attribute (xml::attribute_not_found when it or the
// element is missing, xml::attribute_parse_error when unreadable: for a
// number or a bool xml::bad_attribute, when its text is not wholly one,
// xml::node::read_checked). Writing: always set.
template <class T>
void attribute(archive& ar, const std::string& name, T& value)
{
    if (ar.loading) {
        if constexpr (xml::detail::is_checked_v<T>)
            value = ar.current.read_checked<T>(name);
        else
            value = ar.current.read_attribute<T>(name);
        return;
    }
    ar.current.write_attribute(name, value);
}

// Reading: the attribute, or the default when missing; a number or a bool
// whose text is not wholly one is refused (xml::bad_attribute), a keyword
// that is not known gives the default. Writing: left out when equal to the
// default.
template <class T>
void optional_attribute(archive& ar, const std::string& name, T& value, const T& default_value)
{
    serialize_value(ar, name, value, default_value);
}
inline void optional_attribute(archive& ar, const std::string& name, std::string& value,
                               const std::string& default_value)
{
    serialize_attribute(ar, name, value, default_value);
}

// Unsigned numbers as the project file keeps them: the whole text is the
// number, so one with a minus sign is refused (the stream would wrap "-1"
// to 4294967295); the optional form gives the default only when the
// attribute is missing.
void unsigned_attribute(archive& ar, const std::string& name, unsigned& value);
void optional_unsigned_attribute(archive& ar, const std::string& name, unsigned& value,
                                 unsigned default_value);

// Record forms of one child element (serialize_fields of T) and of a list.
template <class T>
void element(archive& ar, const std::string& name, T& value)
{
    serialize_child(ar, name, value);
}
template <class T>
void optional_element(archive& ar, const std::string& name, T& value, const T& default_value)
{
    serialize_child(ar, name, value, default_value);
}
template <class T>
void element_list(archive& ar, const std::string& name, std::vector<T>& values)
{
    serialize_children(ar, name, values);
}

// Extracts one white-space delimited word and stores the position of the
// first table entry equal to it byte for byte. No match: the value stays and
// the stream's fail state is set. The second form takes a table ended by a
// null entry.
std::istream& ReadKeyword(std::istream& in, int& value, const char* const* table, std::size_t count);
std::istream& ReadKeyword(std::istream& in, int& value, const char* const* table);

// Keywords by value: "affine", "affine", "translation", "rigid",
// "rigid+zoom" (null-terminated); "fastest", "fast", "normal", "intensive".
extern const char* const transform_class_keywords[];
extern const char* const motion_estimation_keywords[];
inline constexpr std::size_t motion_estimation_keyword_count = 4;

// An enumeration attribute stored as a keyword; read with the default when
// missing or not in the table; left out when equal to the default. A value
// outside the table is never written as garbage: writing it throws
// std::invalid_argument.
void optional_keyword(archive& ar, const std::string& name, segm::TransformClass& value,
                      segm::TransformClass default_value);
void optional_keyword(archive& ar, const std::string& name, segm::MotionEstimation& value,
                      segm::MotionEstimation default_value);

} // namespace xml
