#include "connect/pixel_ratio.h"

#include "xml/archive.h"

void serialize_fields(XmlArchive& ar, PixelAspectRatio& value)
{
    if (!ar.loading) {
        ar.current.write_attribute("num", value.num);
        ar.current.write_attribute("den", value.den);
        return;
    }
    const int num = ar.current.read_attribute<int>("num");
    const unsigned den = ar.current.read_attribute<unsigned>("den");
    if (den == 0)
        throw xml::attribute_parse_error();
    value = PixelAspectRatio(num, den);
}
