#pragma once
// The pixel aspect ratio of footage: the width of a pixel over its height, as
// a rational number. Two ratios are equal when their values are (2:2 equals
// 1:1).

#include <cstdint>

struct XmlArchive;
namespace xml {
class node;
}

struct PixelAspectRatio {
    int num = 1;
    unsigned den = 1;

    constexpr PixelAspectRatio() = default;
    constexpr PixelAspectRatio(int numerator, unsigned denominator) : num(numerator), den(denominator) {}

    // num / den; den is never 0 in a ratio read from a document.
    constexpr double value() const { return static_cast<double>(num) / static_cast<double>(den); }

    friend constexpr bool operator==(const PixelAspectRatio& a, const PixelAspectRatio& b)
    {
        return static_cast<std::int64_t>(a.num) * b.den == static_cast<std::int64_t>(b.num) * a.den;
    }
};

// "num" and "den" of the current element, both written; both required when
// read (xml::attribute_not_found), each wholly a number, and together a
// ratio (checked_pixel_aspect), else xml::bad_attribute, an
// xml::attribute_parse_error. Used through serialize_child, by messages and
// project files alike.
void serialize_fields(XmlArchive& ar, PixelAspectRatio& value);

// The ratio num : den read from `element`, when it is one: a pixel width
// above 0 over a height from 1 to 2147483647. Anything else throws
// xml::bad_attribute "attribute parse error: invalid pixel aspect ratio
// (num : den) in <element>".
PixelAspectRatio checked_pixel_aspect(const xml::node& element, int num, unsigned den);
