#include "connect/pixel_ratio.h"

#include "xml/archive.h"

#include <cstdint>
#include <string>

void serialize_fields(XmlArchive& ar, PixelAspectRatio& value)
{
    if (!ar.loading) {
        ar.current.write_attribute("num", value.num);
        ar.current.write_attribute("den", value.den);
        return;
    }
    const int num = ar.current.read_checked<int>("num");
    const unsigned den = ar.current.read_checked<unsigned>("den");
    value = checked_pixel_aspect(ar.current, num, den);
}

PixelAspectRatio checked_pixel_aspect(const xml::node& element, int num, unsigned den)
{
    if (num <= 0 || den == 0 || den > static_cast<unsigned>(INT32_MAX))
        throw xml::bad_attribute("attribute parse error: invalid pixel aspect ratio (" + std::to_string(num) +
                                 " : " + std::to_string(den) + ") in <" + element.name() + ">");
    return PixelAspectRatio(num, den);
}
