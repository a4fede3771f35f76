#pragma once
// The grammar of the XML reader: the productions of XML 1.0 that a document
// entity can hold, over the bytes of one string, with the action points at
// which the reader builds its tree. Internal to the library.

#include <boost/spirit/include/classic_rule.hpp>

#include <cstdint>
#include <string>

#include "xml/spirit/element.h"
#include "xml/spirit/spirit.h"

namespace xml::detail {

// Deeper nesting of elements, or of parentheses in a content model, is
// refused with xml::stream_parse_error: the productions are matched by
// recursive descent, and text from a socket must not be able to exhaust the
// stack.
constexpr int max_nesting = 1000;

// What the actions share during one parse.
struct parse_context {
    parse_context(spirit* doc, std::size_t memory_limit) : document(doc), memory_left(memory_limit) {}

    spirit* document;
    std::size_t memory_left; // what the tree may still take
    element* current = nullptr; // the element whose content is being read
    int depth = 0;              // elements open around the current position
    std::string attribute_name;
    std::string attribute_value;

    // Action points.
    void start_tag(const char* first, const char* last);
    void empty_close();
    void end_tag(const char* first, const char* last);
    void attribute_named(const char* first, const char* last);
    void value_text(const char* first, const char* last);
    void value_entity(const char* first, const char* last);
    void value_char(std::uint32_t value);
    void attribute_end();

    // Takes `bytes` off what is left, or ends the parse with
    // xml::document_too_large.
    void charge(std::size_t bytes);
};

// Built for one parse and dropped after it: two parses share nothing but the
// read-only character classes, so parses on separate threads may run at once.
class xml_grammar {
public:
    using rule = boost::spirit::classic::rule<>;

    explicit xml_grammar(parse_context& context);
    xml_grammar(const xml_grammar&) = delete;
    xml_grammar& operator=(const xml_grammar&) = delete;

    // Whether document matched, and whether the match reached the end.
    struct outcome {
        bool hit;
        bool full;
    };
    outcome apply(const char* first, const char* last) const;

private:
    parse_context& context_;
    int group_depth_ = 0; // open parentheses of a content model

    // Document, prolog and markup outside elements.
    rule document_, prolog_, xml_decl_, version_info_, eq_, version_num_, encoding_decl_,
        enc_name_, sd_decl_, misc_, comment_, pi_, pi_target_;
    // Elements and content.
    rule element_, attribute_, att_value_, value_reference_with_actions_, etag_, content_,
        cd_sect_, content_reference_, content_char_ref_;
    // References and quoted values.
    rule entity_ref_, pe_reference_, value_reference_, att_value_plain_, entity_value_,
        system_literal_, pubid_literal_;
    // Document type declaration.
    rule doctypedecl_, decl_sep_, markupdecl_, elementdecl_, contentspec_, mixed_, children_,
        cp_, cp_group_, attlist_decl_, att_def_, att_type_, tokenized_type_, enumerated_type_,
        notation_type_, enumeration_, default_decl_, entity_decl_, ge_decl_, pe_decl_,
        entity_def_, pe_def_, external_id_, ndata_decl_, notation_decl_, public_id_;
};

} // namespace xml::detail
