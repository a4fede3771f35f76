// The productions of the reader's grammar, written with Spirit (classic).
//
// The text is taken byte by byte; each byte is widened to a 16-bit code by
// sign extension before it is tested against a character set, so bytes from
// 0x80 upward are 0xFF80 to 0xFFFF: in Char up to 0xFFFD, in no name class,
// never equal to a literal. Digits, letters and white space are tested
// without the C library's locale, so a program that sets its locale parses as
// one that does not.

#include "xml/spirit/grammar.h"

// GCC 12 reports the optional character inside Spirit's match<char> as maybe
// used uninitialized when it inlines the literal parsers; it is only read
// after it was set.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <boost/spirit/include/classic_core.hpp>
#include <boost/spirit/include/classic_rule.hpp>

#include <limits>

#include "xml/spirit/charsets.h"

namespace xml::detail {
namespace {

namespace sc = boost::spirit::classic;

// --- single characters ------------------------------------------------------

bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_ascii_digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool is_ascii_alpha(char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int hex_value(char c) noexcept
{
    if (is_ascii_digit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Char: 0x09, 0x0A, 0x0D, 0x20 to 0xD7FF, 0xE000 to 0xFFFD.
struct xml_char_parser : sc::char_parser<xml_char_parser> {
    bool test(char c) const noexcept
    {
        const char16_t w = widen(c);
        return w == 0x09 || w == 0x0A || w == 0x0D || (w >= 0x20 && w <= 0xD7FF) ||
               (w >= 0xE000 && w <= 0xFFFD);
    }
};

struct pubid_char_parser : sc::char_parser<pubid_char_parser> {
    bool test(char c) const noexcept
    {
        if (is_ascii_alpha(c) || is_ascii_digit(c))
            return true;
        switch (c) {
        case ' ': case '\r': case '\n': case '-': case '\'': case '(': case ')': case '+':
        case ',': case '.': case '/': case ':': case '=': case '?': case ';': case '!':
        case '*': case '#': case '@': case '$': case '_': case '%':
            return true;
        default:
            return false;
        }
    }
};

struct version_char_parser : sc::char_parser<version_char_parser> {
    bool test(char c) const noexcept
    {
        return is_ascii_alpha(c) || is_ascii_digit(c) || c == '_' || c == '.' || c == ':' ||
               c == '-';
    }
};

struct ascii_alpha_parser : sc::char_parser<ascii_alpha_parser> {
    bool test(char c) const noexcept { return is_ascii_alpha(c); }
};

struct ascii_alnum_parser : sc::char_parser<ascii_alnum_parser> {
    bool test(char c) const noexcept { return is_ascii_alpha(c) || is_ascii_digit(c); }
};

struct ascii_digit_parser : sc::char_parser<ascii_digit_parser> {
    bool test(char c) const noexcept { return is_ascii_digit(c); }
};

struct ascii_xdigit_parser : sc::char_parser<ascii_xdigit_parser> {
    bool test(char c) const noexcept { return hex_value(c) >= 0; }
};

// --- runs -------------------------------------------------------------------

// The common shape of the run parsers below: consume as far as the predicate
// allows; match when at least min_length bytes went.
template <class Derived>
struct run_parser : sc::parser<Derived> {
    template <class ScannerT>
    typename sc::parser_result<Derived, ScannerT>::type parse(const ScannerT& scan) const
    {
        const auto start = scan.first;
        std::ptrdiff_t length = 0;
        while (!scan.at_end() && static_cast<const Derived&>(*this).accepts(scan)) {
            ++scan.first;
            ++length;
        }
        if (length < static_cast<const Derived&>(*this).min_length) {
            scan.first = start;
            return scan.no_match();
        }
        return scan.create_match(static_cast<std::size_t>(length), sc::nil_t(), start, scan.first);
    }
};

// S: one or more of space, tab, carriage return, line feed.
struct space_parser : run_parser<space_parser> {
    static constexpr std::ptrdiff_t min_length = 1;
    template <class ScannerT>
    bool accepts(const ScannerT& scan) const { return is_space(*scan.first); }
};

// One or more bytes other than the (up to three) excluded ones: the runs of
// attribute values, entity values and system literals.
struct excluded_run : run_parser<excluded_run> {
    static constexpr std::ptrdiff_t min_length = 1;
    excluded_run(char a, char b, char c) : a_(a), b_(b), c_(c) {}
    explicit excluded_run(char a) : a_(a), b_(a), c_(a) {}
    template <class ScannerT>
    bool accepts(const ScannerT& scan) const
    {
        const char c = *scan.first;
        return c != a_ && c != b_ && c != c_;
    }

private:
    char a_, b_, c_;
};

// CharData: ([^<&] - "]]>")*, so it stops before "<", "&" or the start of "]]>".
struct char_data_parser : run_parser<char_data_parser> {
    static constexpr std::ptrdiff_t min_length = 0;
    template <class ScannerT>
    bool accepts(const ScannerT& scan) const
    {
        const char c = *scan.first;
        if (c == '<' || c == '&')
            return false;
        if (c != ']')
            return true;
        auto p = scan.first;
        return !(++p != scan.last && *p == ']' && ++p != scan.last && *p == '>');
    }
};

// Name: (Letter | "_" | ":") NameChar*.
struct name_parser : sc::parser<name_parser> {
    template <class ScannerT>
    typename sc::parser_result<name_parser, ScannerT>::type parse(const ScannerT& scan) const
    {
        const xml_charsets& sets = charsets();
        if (scan.at_end() || !sets.starts_name(*scan.first))
            return scan.no_match();
        const auto start = scan.first;
        ++scan.first;
        while (!scan.at_end() && sets.continues_name(*scan.first))
            ++scan.first;
        return scan.create_match(static_cast<std::size_t>(scan.first - start), sc::nil_t(),
                                 start, scan.first);
    }
};

// Nmtoken: NameChar+.
struct nmtoken_parser : run_parser<nmtoken_parser> {
    static constexpr std::ptrdiff_t min_length = 1;
    template <class ScannerT>
    bool accepts(const ScannerT& scan) const { return charsets().continues_name(*scan.first); }
};

// nocase("xml"): the three letters in any case.
struct nocase_xml_parser : sc::parser<nocase_xml_parser> {
    template <class ScannerT>
    typename sc::parser_result<nocase_xml_parser, ScannerT>::type parse(const ScannerT& scan) const
    {
        const auto start = scan.first;
        for (const char wanted : {'x', 'm', 'l'}) {
            if (scan.at_end() || (*scan.first | 0x20) != wanted) {
                scan.first = start;
                return scan.no_match();
            }
            ++scan.first;
        }
        return scan.create_match(3, sc::nil_t(), start, scan.first);
    }
};

// CharRef in an attribute or entity value: "&#" decimal ";" or "&#x" hex ";",
// its number accumulated into 32 bits. A number that does not fit fails the
// reference, and with it the parse, rather than wrapping round to another
// character.
struct char_ref_value_parser : sc::parser<char_ref_value_parser> {
    template <class ScannerT>
    struct result {
        using type = typename sc::match_result<ScannerT, std::uint32_t>::type;
    };

    template <class ScannerT>
    typename sc::parser_result<char_ref_value_parser, ScannerT>::type
    parse(const ScannerT& scan) const
    {
        const auto start = scan.first;
        auto fail = [&] {
            scan.first = start;
            return scan.no_match();
        };
        if (scan.at_end() || *scan.first != '&')
            return fail();
        ++scan.first;
        if (scan.at_end() || *scan.first != '#')
            return fail();
        ++scan.first;
        std::uint32_t radix = 10;
        if (!scan.at_end() && *scan.first == 'x') {
            radix = 16;
            ++scan.first;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        constexpr std::uint32_t max = std::numeric_limits<std::uint32_t>::max();
        while (!scan.at_end()) {
            const int digit = radix == 10 ? (is_ascii_digit(*scan.first) ? *scan.first - '0' : -1)
                                          : hex_value(*scan.first);
            if (digit < 0)
                break;
            const auto d = static_cast<std::uint32_t>(digit);
            if (value > (max - d) / radix)
                return fail();
            value = value * radix + d;
            ++digits;
            ++scan.first;
        }
        if (digits == 0 || scan.at_end() || *scan.first != ';')
            return fail();
        ++scan.first;
        return scan.create_match(static_cast<std::size_t>(scan.first - start), value, start,
                                 scan.first);
    }
};

// Counts how deep its subject nests within itself and refuses the text past
// the limit, before the recursion can exhaust the stack.
template <class SubjectT>
struct nesting_limit : sc::unary<SubjectT, sc::parser<nesting_limit<SubjectT>>> {
    using self_t = nesting_limit<SubjectT>;
    using base_t = sc::unary<SubjectT, sc::parser<self_t>>;

    template <class ScannerT>
    struct result {
        using type = typename sc::parser_result<SubjectT, ScannerT>::type;
    };

    nesting_limit(const SubjectT& subject, int& depth) : base_t(subject), depth_(&depth) {}

    template <class ScannerT>
    typename sc::parser_result<self_t, ScannerT>::type parse(const ScannerT& scan) const
    {
        if (++*depth_ > max_nesting)
            throw stream_parse_error();
        auto hit = this->subject().parse(scan);
        --*depth_;
        return hit;
    }

private:
    int* depth_;
};

template <class SubjectT>
nesting_limit<SubjectT> limit_nesting(const sc::parser<SubjectT>& subject, int& depth)
{
    return nesting_limit<SubjectT>(subject.derived(), depth);
}

const xml_char_parser xml_char_p{};
const pubid_char_parser pubid_char_p{};
const version_char_parser version_char_p{};
const ascii_alpha_parser ascii_alpha_p{};
const ascii_alnum_parser ascii_alnum_p{};
const ascii_digit_parser ascii_digit_p{};
const ascii_xdigit_parser ascii_xdigit_p{};
const space_parser s_p{};
const char_data_parser char_data_p{};
const name_parser name_p{};
const nmtoken_parser nmtoken_p{};
const nocase_xml_parser nocase_xml_p{};
const char_ref_value_parser char_ref_value_p{};

} // namespace

xml_grammar::xml_grammar(parse_context& context) : context_(context)
{
    using sc::ch_p;
    using sc::str_p;
    parse_context* ctx = &context_;
    const auto& s = s_p;
    const auto suffix = ch_p('?') | '*' | '+';

    // Action points.
    auto start_tag = [ctx](const char* f, const char* l) { ctx->start_tag(f, l); };
    auto empty_close = [ctx](const char*, const char*) { ctx->empty_close(); };
    auto end_tag = [ctx](const char* f, const char* l) { ctx->end_tag(f, l); };
    auto attribute_name = [ctx](const char* f, const char* l) { ctx->attribute_named(f, l); };
    auto value_text = [ctx](const char* f, const char* l) { ctx->value_text(f, l); };
    auto value_entity = [ctx](const char* f, const char* l) { ctx->value_entity(f, l); };
    auto value_char = [ctx](std::uint32_t v) { ctx->value_char(v); };
    auto attribute_end = [ctx](const char*, const char*) { ctx->attribute_end(); };

    // Document, prolog and markup outside elements.
    document_ = prolog_ >> element_ >> *misc_;
    prolog_ = !xml_decl_ >> *misc_ >> !(doctypedecl_ >> *misc_);
    xml_decl_ = str_p("<?xml") >> version_info_ >> !encoding_decl_ >> !sd_decl_ >> !s >> "?>";
    version_info_ = s >> "version" >> eq_ >>
                    (('\'' >> version_num_ >> '\'') | ('"' >> version_num_ >> '"'));
    eq_ = !s >> '=' >> !s;
    version_num_ = +version_char_p;
    encoding_decl_ = s >> "encoding" >> eq_ >>
                     (('"' >> enc_name_ >> '"') | ('\'' >> enc_name_ >> '\''));
    enc_name_ = ascii_alpha_p >> *(ascii_alnum_p | '.' | '_' | '-');
    sd_decl_ = s >> "standalone" >> eq_ >>
               (('\'' >> (str_p("yes") | "no") >> '\'') | ('"' >> (str_p("yes") | "no") >> '"'));
    misc_ = comment_ | pi_ | s;
    comment_ = str_p("<!--") >> *((xml_char_p - '-') | ('-' >> (xml_char_p - '-'))) >> "-->";
    pi_ = str_p("<?") >> pi_target_ >> !(s >> *(xml_char_p - "?>")) >> "?>";
    pi_target_ = name_p - nocase_xml_p;

    // Elements and content.
    // start_tag counts the open elements and refuses one too many.
    element_ = ch_p('<') >> name_p[start_tag] >> *(s >> attribute_) >> !s >>
               (str_p("/>")[empty_close] | ('>' >> content_ >> etag_));
    attribute_ = (name_p[attribute_name] >> eq_ >> att_value_)[attribute_end];
    att_value_ = ('"' >> *(value_reference_with_actions_ |
                           excluded_run('<', '&', '"')[value_text]) >> '"') |
                 ('\'' >> *(value_reference_with_actions_ |
                            excluded_run('<', '&', '\'')[value_text]) >> '\'');
    value_reference_with_actions_ = entity_ref_[value_entity] | char_ref_value_p[value_char];
    etag_ = str_p("</") >> name_p[end_tag] >> !s >> '>';
    content_ = char_data_p >>
               *((element_ | content_reference_ | cd_sect_ | pi_ | comment_) >> char_data_p);
    cd_sect_ = str_p("<![CDATA[") >> *(xml_char_p - "]]>") >> "]]>";
    content_reference_ = entity_ref_ | content_char_ref_;
    // In content the number is only matched: any count of digits will do.
    content_char_ref_ = (str_p("&#") >> +ascii_digit_p >> ';') |
                        (str_p("&#x") >> +ascii_xdigit_p >> ';');

    // References and quoted values.
    entity_ref_ = '&' >> name_p >> ';';
    pe_reference_ = '%' >> name_p >> ';';
    value_reference_ = entity_ref_ | char_ref_value_p;
    att_value_plain_ = ('"' >> *(excluded_run('<', '&', '"') | value_reference_) >> '"') |
                       ('\'' >> *(excluded_run('<', '&', '\'') | value_reference_) >> '\'');
    entity_value_ =
        ('"' >> *(excluded_run('%', '&', '"') | pe_reference_ | value_reference_) >> '"') |
        ('\'' >> *(excluded_run('%', '&', '\'') | pe_reference_ | value_reference_) >> '\'');
    system_literal_ = ('"' >> !excluded_run('"') >> '"') | ('\'' >> !excluded_run('\'') >> '\'');
    pubid_literal_ = ('"' >> *pubid_char_p >> '"') | ('\'' >> *(pubid_char_p - '\'') >> '\'');

    // Document type declaration.
    doctypedecl_ = str_p("<!DOCTYPE") >> s >> name_p >> !(s >> external_id_) >> !s >>
                   !('[' >> *(markupdecl_ | decl_sep_) >> ']' >> !s) >> '>';
    decl_sep_ = pe_reference_ | s;
    markupdecl_ = elementdecl_ | attlist_decl_ | entity_decl_ | notation_decl_ | pi_ | comment_;
    elementdecl_ = str_p("<!ELEMENT") >> s >> name_p >> s >> contentspec_ >> !s >> '>';
    contentspec_ = str_p("EMPTY") | "ANY" | mixed_ | children_;
    mixed_ = ('(' >> !s >> "#PCDATA" >> *(!s >> '|' >> !s >> name_p) >> !s >> ")*") |
             ('(' >> !s >> "#PCDATA" >> !s >> ')');
    children_ = cp_group_ >> !suffix;
    cp_ = (name_p | cp_group_) >> !suffix;
    // choice and seq share their opening: "(" S? cp, then either one or more
    // "|" cp or any number of "," cp. Matching the shared part once accepts
    // the same text as trying choice and then seq from the start, without
    // reparsing nested groups, which would take time exponential in their
    // depth.
    cp_group_ = '(' >> limit_nesting(!s >> cp_ >>
                                         (+(!s >> '|' >> !s >> cp_) | *(!s >> ',' >> !s >> cp_)) >>
                                         !s >> ')',
                                     group_depth_);
    attlist_decl_ = str_p("<!ATTLIST") >> s >> name_p >> *att_def_ >> !s >> '>';
    att_def_ = s >> name_p >> s >> att_type_ >> s >> default_decl_;
    att_type_ = str_p("CDATA") | tokenized_type_ | enumerated_type_;
    tokenized_type_ = sc::longest_d[str_p("ID") | "IDREF" | "IDREFS" | "ENTITY" | "ENTITIES" |
                                    "NMTOKEN" | "NMTOKENS"];
    enumerated_type_ = notation_type_ | enumeration_;
    notation_type_ = str_p("NOTATION") >> s >> '(' >> !s >> name_p >>
                     *(!s >> '|' >> !s >> name_p) >> !s >> ')';
    enumeration_ = '(' >> !s >> nmtoken_p >> *(!s >> '|' >> !s >> nmtoken_p) >> !s >> ')';
    default_decl_ = str_p("#REQUIRED") | "#IMPLIED" | (!(str_p("#FIXED") >> s) >> att_value_plain_);
    entity_decl_ = ge_decl_ | pe_decl_;
    ge_decl_ = str_p("<!ENTITY") >> s >> name_p >> s >> entity_def_ >> !s >> '>';
    pe_decl_ = str_p("<!ENTITY") >> s >> '%' >> s >> name_p >> s >> pe_def_ >> !s >> '>';
    entity_def_ = entity_value_ | (external_id_ >> !ndata_decl_);
    pe_def_ = entity_value_ | external_id_;
    external_id_ = (str_p("SYSTEM") >> s >> system_literal_) |
                   (str_p("PUBLIC") >> s >> pubid_literal_ >> s >> system_literal_);
    ndata_decl_ = s >> "NDATA" >> s >> name_p;
    notation_decl_ = str_p("<!NOTATION") >> s >> name_p >> s >> (external_id_ | public_id_) >>
                     !s >> '>';
    public_id_ = str_p("PUBLIC") >> s >> pubid_literal_;
}

xml_grammar::outcome xml_grammar::apply(const char* first, const char* last) const
{
    const auto info = sc::parse(first, last, document_);
    return {info.hit, info.full};
}

} // namespace xml::detail
