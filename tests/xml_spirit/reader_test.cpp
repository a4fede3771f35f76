#include "xml/spirit/spirit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tree_text.h"

using xml_test::tree_text;

namespace {

struct parse_case {
    const char* what;
    std::string text;
    bool accepted;
    std::string tree; // what the document holds afterwards, see tree_text
};

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::string nested(int depth)
{
    return repeat("<e>", depth) + repeat("</e>", depth);
}

std::string nested_tree(int depth)
{
    return depth == 1 ? "e" : "e{" + nested_tree(depth - 1) + "}";
}

std::string with_content_model(const std::string& model)
{
    return "<!DOCTYPE a [<!ELEMENT a " + model + ">]><a/>";
}

const std::vector<parse_case>& cases()
{
    static const std::vector<parse_case> table = {
        // Elements and what surrounds the root.
        {"short root", "<a/>", true, "a"},
        {"start and end tag", "<a></a>", true, "a"},
        {"unclosed document keeps what was read", "<a><b k='v'/><c>", false, "a{b[k=v];c}"},
        {"tag broken off after its name", "<a><b k='v'/><c", false, "a{b[k=v];c}"},
        {"second root", "<a/><b/>", false, "a"},
        {"character data after the root", "<a/>text", false, "a"},
        {"misc around the root", " \n<!-- c --><?pi x?>\t<a/> <!-- d --><?e?>\r\n", true, "a"},
        {"empty text", "", false, ""},
        {"only white space", "  \n", false, ""},
        {"byte-order mark", "\xEF\xBB\xBF<a/>", false, ""},
        {"mismatched end tag", "<a></b>", false, "a"},
        {"end tag compared case-sensitively", "<a><b></B></a>", false, "a{b}"},
        {"end tag with a longer name", "<a></ab>", false, "a"},
        {"white space inside tags", "<a  x = '1'\n/><!---->", true, "a[x=1]"},
        {"end tag with trailing space", "<a><b></b  ></a >", true, "a{b}"},
        {"content is dropped", "<a>text<![CDATA[<x>&]]>&amp;&#65;<b/>more&#x42;</a>", true,
         "a{b}"},
        {"writer layout reads back", "<?xml version=\"1.0\" ?>\n<r k=\"v\">\n  <c/>\n  <c/>\n</r>\n",
         true, "r[k=v]{c;c}"},

        // Declarations and processing instructions.
        {"declaration with version only", "<?xml version=\"1.0\"?><a/>", true, "a"},
        {"full declaration",
         "<?xml version='1.0' encoding=\"UTF-8\" standalone='yes' ?>\n<a/>", true, "a"},
        {"any version string", "<?xml version='2.x_:-'?><a/>", true, "a"},
        {"declaration after a space is a refused PI", " <?xml version=\"1.0\"?><a/>", false, ""},
        {"bad standalone value", "<?xml version='1.0' standalone='maybe'?><a/>", false, ""},
        {"encoding must start with a letter", "<?xml version='1.0' encoding='8bit'?><a/>", false,
         ""},
        {"xml-stylesheet target", "<?xml-stylesheet href='s.css'?><a><?xml-stylesheet?></a>", true,
         "a"},
        {"XmL target", "<?XmL?><a/>", false, ""},
        {"xml target inside content", "<a><?xml x?></a>", false, "a"},
        {"PI with a longer xml name", "<a><?xmlfoo bar?></a>", true, "a"},

        // Attributes and values.
        {"both quote styles", "<a x='1' y=\"2\"/>", true, "a[x=1,y=2]"},
        {"quotes of the other kind inside", "<a x='\"' y=\"'\"/>", true, "a[x=\",y=']"},
        {"unquoted value", "<a x=1/>", false, "a"},
        {"attributes without white space", "<a x=\"1\"y=\"2\"/>", false, "a[x=1]"},
        {"bare ampersand in a value", "<a x=\"&\"/>", false, "a"},
        {"bare less-than in a value", "<a x=\"<\"/>", false, "a"},
        {"repeated attribute keeps the last", "<a x='1' x='2'/>", true, "a[x=2]"},
        {"references decoded in values",
         "<a v='p&amp;q&lt;r&gt;s&#65;&#x42;&f;'/>", true, "a[v=p&q<r&gt;sAB&f;]"},
        {"quot and apos", "<a v=\"&quot;&apos;\"/>", true, "a[v=\"']"},
        {"reference number modulo 256", "<a v='&#321;&#x141;'/>", true, "a[v=AA]"},
        {"euro sign keeps its low byte", "<a v='&#8364;'/>", true, "a[v=\xAC]"},
        {"zero reference gives a zero byte", "<a v='x&#0;y'/>", true,
         std::string("a[v=x\0y]", 8)},
        {"largest 32-bit reference", "<a v='&#4294967295;&#xFFFFFFFF;'/>", true, "a[v=\xFF\xFF]"},
        {"leading zeros", "<a v='&#0000000000065;'/>", true, "a[v=A]"},
        {"line ends and tabs stay in values", "<a v='1\n2\t3\r4'/>", true, "a[v=1\n2\t3\r4]"},
        {"UTF-8 in a value", "<a v='\xC3\xA9'/>", true, "a[v=\xC3\xA9]"},

        // Character references.
        {"references in content", "<a>&#65;&#x41;&undeclared;</a>", true, "a"},
        {"empty decimal reference", "<a>&#;</a>", false, "a"},
        {"empty hexadecimal reference", "<a>&#x;</a>", false, "a"},
        {"empty reference in a value", "<a v='&#;'/>", false, "a"},
        {"eleven digits in content", "<a>&#12345678901;</a>", true, "a"},
        {"2^32 in a value", "<a v='&#4294967296;'/>", false, "a"},
        // 10^10 wraps round to 2^32 multiples plus 1410065408, whose low byte is
        // zero: it must be refused, not turned into a NUL.
        {"10^10 in a value", "<a v='&#10000000000;'/>", false, "a"},
        {"hexadecimal overflow in a value", "<a v='&#x100000041;'/>", false, "a"},
        {"overflow in an entity value", "<!DOCTYPE a [<!ENTITY e '&#x100000000;'>]><a/>", false,
         ""},

        // Character data, comments, CDATA sections.
        {"]]> in content", "<a>]]></a>", false, "a"},
        {"]] without > in content", "<a>]]</a>", true, "a"},
        {"]]> ends a CDATA section", "<a><![CDATA[ ]] ]]></a>", true, "a"},
        {"double hyphen in a comment", "<a><!-- x -- y --></a>", false, "a"},
        {"comment ending in three hyphens", "<a><!-- x ---></a>", false, "a"},
        {"control bytes in character data", "<a>\x01\x02\x7F</a>", true, "a"},
        {"byte 0xE9 in data, value and comment", "<a v='\xE9'>\xE9<!-- \xE9 --></a>", true,
         "a[v=\xE9]"},
        {"UTF-8 letter in a comment", "<!-- caf\xC3\xA9 --><a><!-- \xC3\xA9 --></a>", true, "a"},
        {"byte 0xFF in a comment", "<a><!-- \xFF --></a>", false, "a"},
        {"byte 0xFE in a PI", "<a><?p \xFE?></a>", false, "a"},
        {"byte 0xFF in a CDATA section", "<a><![CDATA[\xFF]]></a>", false, "a"},
        {"byte 0x01 in a comment", "<a><!-- \x01 --></a>", false, "a"},
        {"byte 0xE9 in a tag name", "<a\xE9/>", false, "a"},
        {"UTF-8 letter in a tag name", "<a><b\xC3\xA9/></a>", false, "a{b}"},
        {"byte 0xE9 in an attribute name", "<a x\xE9='1'/>", false, "a"},

        // Document type declarations.
        {"ATTLIST with IDREFS and NMTOKENS",
         "<!DOCTYPE a [<!ATTLIST a r IDREFS #IMPLIED t NMTOKENS #REQUIRED i ID #IMPLIED\n"
         " e ENTITIES #IMPLIED f ENTITY #IMPLIED n NMTOKEN 'x' c CDATA #FIXED 'y'>]><a/>",
         true, "a"},
        {"ATTLIST with enumerations",
         "<!DOCTYPE a [<!ATTLIST a k (x | y|z) 'x' n NOTATION ( p|q ) #IMPLIED>]><a/>", true, "a"},
        {"SYSTEM id, entity, mixed content",
         "<!DOCTYPE a SYSTEM \"a.dtd\" [\n  <!ENTITY e \"x\">\n"
         "  <!ELEMENT a (#PCDATA | b)*>\n]>\n<a/>",
         true, "a"},
        {"PUBLIC id", "<!DOCTYPE a PUBLIC '-//X//Y//EN' 'a.dtd'><a/>", true, "a"},
        {"declared entity is not expanded, default not added",
         "<!DOCTYPE a [<!ENTITY e \"&#65;\"><!ATTLIST a d CDATA \"x&amp;y\">]><a w=\"&e;\"/>", true,
         "a[w=&e;]"},
        {"parameter entities, comments and PIs in the subset",
         "<!DOCTYPE a [ %p; <!ENTITY % p 'v%q;'><!-- c --><?pi x?>]><a/>", true, "a"},
        {"unparsed entity and notations",
         "<!DOCTYPE a [<!NOTATION n PUBLIC 'p'><!NOTATION m SYSTEM 's'>"
         "<!ENTITY u SYSTEM 'u.bin' NDATA n>]><a/>",
         true, "a"},
        {"element declarations",
         "<!DOCTYPE a [<!ELEMENT a EMPTY><!ELEMENT b ANY><!ELEMENT c (#PCDATA)>"
         "<!ELEMENT d ((b|c),d?)+><!ELEMENT e (b, (c | d)*, e?)>]><a/>",
         true, "a"},
        {"choice and sequence mixed in one group", with_content_model("(b|c,d)"), false, ""},
        {"mixed content with names needs )*", with_content_model("(#PCDATA|b)"), false, ""},
        {"DOCTYPE after the root", "<a/><!DOCTYPE a>", false, "a"},
        {"conditional section in the subset", "<!DOCTYPE a [<![INCLUDE[]]>]><a/>", false, ""},
        {"bad public id character", "<!DOCTYPE a PUBLIC 'x{' 's'><a/>", false, ""},

        // Nesting.
        {"1000 nested elements", nested(1000), true, nested_tree(1000)},
        {"1001 nested elements", nested(1001), false, nested_tree(1000)},
        {"1000 nested groups",
         with_content_model(repeat("(", 1000) + "x" + repeat(")", 1000)), true, "a"},
        {"1001 nested groups",
         with_content_model(repeat("(", 1001) + "x" + repeat(")", 1001)), false, ""},
    };
    return table;
}

} // namespace

TEST(XmlReader, TableOfTexts)
{
    for (const parse_case& c : cases()) {
        SCOPED_TRACE(c.what);
        xml::spirit doc;
        doc.create("old"); // a parse always starts by dropping the old tree
        if (c.accepted) {
            EXPECT_NO_THROW(doc.parse(c.text));
        } else {
            EXPECT_THROW(doc.parse(c.text), xml::stream_parse_error);
        }
        EXPECT_EQ(tree_text(doc), c.tree);
    }
}

TEST(XmlReader, NestedContentModelsTakeLinearTime)
{
    // Trying choice and then seq from the start at every level would take
    // 2^depth steps here.
    const std::string text =
        with_content_model(repeat("(", 900) + "x" + repeat("?)", 900));
    const auto start = std::chrono::steady_clock::now();
    xml::spirit doc;
    doc.parse(text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(XmlReader, ParseReplacesAndAFailedParseKeepsNoneOfTheOldTree)
{
    xml::spirit doc;
    doc.parse("<a><b/></a>");
    doc.parse("<c x='1'/>");
    EXPECT_EQ(tree_text(doc), "c[x=1]");
    EXPECT_THROW(doc.parse("<d"), xml::stream_parse_error);
    EXPECT_EQ(tree_text(doc), "d");
    EXPECT_THROW(doc.parse("junk"), xml::stream_parse_error);
    EXPECT_EQ(tree_text(doc), "");
}

TEST(XmlReader, AttributesOfABrokenElementAreKeptOnlyWhenComplete)
{
    xml::spirit doc;
    EXPECT_THROW(doc.parse("<a x='1' y='2"), xml::stream_parse_error);
    EXPECT_EQ(tree_text(doc), "a[x=1]");
}
