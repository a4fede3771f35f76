#pragma once
// A compact picture of a document's tree, taken through the element interface,
// for comparing trees in tests: name, then [attr=value,...] when there are
// attributes, then {child;child...} when there are children. An empty
// document gives "".

#include <memory>
#include <string>

#include "xml/spirit/spirit.h"

namespace xml_test {

inline std::string tree_text(xml::document& doc, xml::node_id id)
{
    std::string text = doc.name(id);
    std::unique_ptr<xml::name_iterator> names(doc.attributes(id));
    names->first();
    if (!names->at_end()) {
        text += '[';
        for (bool first = true; !names->at_end(); names->next(), first = false) {
            std::string value;
            doc.get_attribute(id, names->current(), value);
            text += (first ? "" : ",") + names->current() + "=" + value;
        }
        text += ']';
    }
    std::unique_ptr<xml::node_iterator> children(doc.children(id));
    children->first();
    if (!children->at_end()) {
        text += '{';
        for (bool first = true; !children->at_end(); children->next(), first = false)
            text += (first ? "" : ";") + tree_text(doc, children->current());
        text += '}';
    }
    return text;
}

inline std::string tree_text(xml::spirit& doc)
{
    return doc.root_id() == nullptr ? std::string() : tree_text(doc, doc.root_id());
}

} // namespace xml_test
