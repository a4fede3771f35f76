#pragma once
// The pixel aspect ratio of footage: the width of a pixel over its height, as
// a rational number. Two ratios are equal when their values are (2:2 equals
// 1:1).

#include <cstdint>

struct XmlArchive;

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
// read (xml::attribute_not_found), and a "den" of 0, which is no ratio,
// throws xml::attribute_parse_error. Used through serialize_child.
void serialize_fields(XmlArchive& ar, PixelAspectRatio& value);
