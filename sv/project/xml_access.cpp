#include "sv/project/xml_access.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace xml {

namespace {

template <class E>
void keyword_attribute(archive& ar, const std::string& name, E& value, E default_value,
                       const char* const* table, std::size_t count)
{
    if (ar.loading) {
        std::string text;
        int read = static_cast<int>(default_value);
        if (ar.current.get_attribute(name, text)) {
            std::istringstream in(text);
            if (!ReadKeyword(in, read, table, count))
                read = static_cast<int>(default_value);
        }
        value = static_cast<E>(read);
        return;
    }
    if (value == default_value)
        return;
    const int index = static_cast<int>(value);
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw std::invalid_argument("\"" + name + "\" value " + std::to_string(index) + " has no keyword");
    ar.current.write_attribute(name, std::string(table[index]));
}

} // namespace

void unsigned_attribute(archive& ar, const std::string& name, unsigned& value)
{
    if (!ar.loading) {
        ar.current.write_attribute(name, value);
        return;
    }
    value = ar.current.read_checked<unsigned>(name);
}

void optional_unsigned_attribute(archive& ar, const std::string& name, unsigned& value,
                                 unsigned default_value)
{
    if (!ar.loading) {
        if (value != default_value)
            ar.current.write_attribute(name, value);
        return;
    }
    value = ar.current.read_checked_or<unsigned>(name, default_value);
}

std::istream& ReadKeyword(std::istream& in, int& value, const char* const* table, std::size_t count)
{
    std::string word;
    if (!(in >> word))
        return in;
    for (std::size_t i = 0; i < count; ++i)
        if (word == table[i]) {
            value = static_cast<int>(i);
            return in;
        }
    in.setstate(in.rdbuf() ? std::ios_base::failbit : std::ios_base::failbit | std::ios_base::badbit);
    return in;
}

std::istream& ReadKeyword(std::istream& in, int& value, const char* const* table)
{
    std::size_t count = 0;
    while (table[count])
        ++count;
    return ReadKeyword(in, value, table, count);
}

const char* const transform_class_keywords[] = {"affine", "affine", "translation", "rigid", "rigid+zoom",
                                                nullptr};
const char* const motion_estimation_keywords[] = {"fastest", "fast", "normal", "intensive"};

void optional_keyword(archive& ar, const std::string& name, segm::TransformClass& value,
                      segm::TransformClass default_value)
{
    keyword_attribute(ar, name, value, default_value, transform_class_keywords, 5);
}

void optional_keyword(archive& ar, const std::string& name, segm::MotionEstimation& value,
                      segm::MotionEstimation default_value)
{
    keyword_attribute(ar, name, value, default_value, motion_estimation_keywords,
                      motion_estimation_keyword_count);
}

} // namespace xml
