#include "xml/archive.h"

void serialize_attribute(XmlArchive& ar, const std::string& name, std::string& value,
                         const std::string& default_value)
{
    if (ar.loading) {
        std::string text;
        value = ar.current.get_attribute(name, text) ? std::move(text) : default_value;
    } else if (value != default_value) {
        if (ar.current.is_null())
            throw xml::attribute_not_found();
        ar.current.set_attribute(name, value);
    }
}

void serialize_affine(XmlArchive& ar, types::basic_affine<double>& value)
{
    serialize_value(ar, "x", value.x, 0.0);
    serialize_value(ar, "y", value.y, 0.0);
    serialize_value(ar, "xx", value.xx, 1.0);
    serialize_value(ar, "xy", value.xy, 0.0);
    serialize_value(ar, "yx", value.yx, 0.0);
    serialize_value(ar, "yy", value.yy, 1.0);
}

void serialize_dim(XmlArchive& ar, unsigned& sx, unsigned& sy)
{
    serialize_value(ar, "sx", sx, 0u);
    serialize_value(ar, "sy", sy, 0u);
}

void serialize_fields(XmlArchive& ar, My::Span& value)
{
    serialize_value(ar, "first", value.first, 0);
    serialize_value(ar, "last", value.last, 0);
}
