#include "sv/project/xml_access.h"

#include <gtest/gtest.h>

#include <sstream>

#include "connect/enums.h"
#include "xml/spirit/spirit.h"

namespace {

struct Doc {
    xml::spirit document;
    Doc() { document.create("E"); }
    xml::archive reading() { return xml::archive(document.root(), true); }
    xml::archive writing() { return xml::archive(document.root(), false); }
    void set(const std::string& name, const std::string& text) { document.root().set_attribute(name, text); }
    std::string get(const std::string& name)
    {
        std::string text;
        return document.root().get_attribute(name, text) ? text : "<absent>";
    }
};

TEST(XmlAccess, RequiredAndOptionalAttributes)
{
    Doc d;
    d.set("n", "12");
    d.set("trailing", "12abc");
    d.set("letters", "abc");
    d.set("b", "true");
    xml::archive ar = d.reading();
    int n = 0;
    xml::attribute(ar, "n", n);
    EXPECT_EQ(n, 12);
    // Outside data: a text that is not wholly a number is refused, also
    // where the attribute could have been left out.
    int v = 5;
    EXPECT_THROW(xml::attribute(ar, "trailing", v), xml::attribute_parse_error);
    EXPECT_THROW(xml::optional_attribute(ar, "trailing", v, 7), xml::bad_attribute);
    EXPECT_THROW(xml::optional_attribute(ar, "letters", v, 7), xml::bad_attribute);
    xml::optional_attribute(ar, "absent", v, 7);
    EXPECT_EQ(v, 7);
    EXPECT_THROW(xml::attribute(ar, "letters", v), xml::attribute_parse_error);
    EXPECT_THROW(xml::attribute(ar, "missing", v), xml::attribute_not_found);
    bool b = true;
    EXPECT_THROW(xml::attribute(ar, "b", b), xml::attribute_parse_error);
    EXPECT_THROW(xml::optional_attribute(ar, "b", b, false), xml::bad_attribute);
    try {
        xml::attribute(ar, "missing", v);
    } catch (const xml::exception& e) {
        EXPECT_STREQ(e.what(), "attribute not found");
    }
}

TEST(XmlAccess, UnsignedAttributesRefuseNegativeText)
{
    Doc d;
    d.set("neg", "-1");
    d.set("big", "4294967296");
    d.set("units", "42 px");
    d.set("ok", "42");
    xml::archive ar = d.reading();
    unsigned u = 9;
    EXPECT_THROW(xml::unsigned_attribute(ar, "neg", u), xml::attribute_parse_error);
    EXPECT_THROW(xml::unsigned_attribute(ar, "big", u), xml::attribute_parse_error);
    EXPECT_THROW(xml::unsigned_attribute(ar, "units", u), xml::attribute_parse_error);
    EXPECT_THROW(xml::unsigned_attribute(ar, "none", u), xml::attribute_not_found);
    xml::unsigned_attribute(ar, "ok", u);
    EXPECT_EQ(u, 42u);
    // A negative count is refused, not taken as the default.
    EXPECT_THROW(xml::optional_unsigned_attribute(ar, "neg", u, 30u), xml::bad_attribute);
    xml::optional_unsigned_attribute(ar, "none", u, 30u);
    EXPECT_EQ(u, 30u);
}

TEST(XmlAccess, KeywordTables)
{
    struct Case {
        const char* text;
        int expected;
        bool ok;
    };
    const Case cases[] = {
        {"affine", 0, true}, {"translation", 2, true}, {"rigid", 3, true}, {"rigid+zoom", 4, true},
        {"  rigid  trailing", 3, true}, {"Affine", -1, false}, {"", -1, false}, {"rigid+", -1, false},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        int value = -1;
        const bool ok = static_cast<bool>(xml::ReadKeyword(in, value, xml::transform_class_keywords));
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(XmlAccess, MotionEnumerationsAsWords)
{
    Doc d;
    xml::archive out = d.writing();
    segm::TransformClass model = static_cast<segm::TransformClass>(1);
    segm::MotionEstimation method = segm::Normal;
    xml::optional_keyword(out, "MotionModel", model, segm::Affine);
    xml::optional_keyword(out, "MotionEstimation", method, segm::Normal);
    EXPECT_EQ(d.get("MotionModel"), "affine");
    EXPECT_EQ(d.get("MotionEstimation"), "<absent>");

    xml::archive in = d.reading();
    xml::optional_keyword(in, "MotionModel", model, segm::RigidScale);
    EXPECT_EQ(model, segm::Affine); // value 1 reads back as 0
    d.set("MotionModel", "Affine");
    xml::optional_keyword(in, "MotionModel", model, segm::Translation);
    EXPECT_EQ(model, segm::Translation);
    d.set("MotionEstimation", "intensive ");
    xml::optional_keyword(in, "MotionEstimation", method, segm::Normal);
    EXPECT_EQ(method, segm::Intensive);

    model = static_cast<segm::TransformClass>(9);
    EXPECT_THROW(xml::optional_keyword(out, "MotionModel", model, segm::Affine), std::invalid_argument);
}

TEST(XmlAccess, InterchangeKeywordsAreCaseSensitive)
{
    Doc d;
    d.set("a", "Premul ");
    d.set("b", "premul");
    xml::archive ar = d.reading();
    AlphaInterpretation a = AI_Straight;
    xml::attribute(ar, "a", a);
    EXPECT_EQ(a, AI_Premul);
    EXPECT_THROW(xml::attribute(ar, "b", a), xml::attribute_parse_error);
    xml::optional_attribute(ar, "b", a, AI_InvStraight);
    EXPECT_EQ(a, AI_InvStraight);
}

TEST(XmlAccess, ElementForms)
{
    xml::spirit document;
    document.create("R");
    xml::archive out(document.root(), false);
    My::Span empty;
    xml::optional_element(out, "Opt", empty, My::Span());
    xml::element(out, "Req", empty);
    types::basic_affine<double> skew;
    skew.xy = 0.5;
    xml::optional_element(out, "Skew", skew, types::basic_affine<double>());
    std::vector<types::basic_affine<double>> none;
    xml::element_list(out, "T", none);
    EXPECT_TRUE(document.root().child(xml::filter("Opt")).is_null());
    EXPECT_TRUE(document.root().child(xml::filter("Req")).attribute_names().empty());
    EXPECT_EQ(document.root().child(xml::filter("Skew")).attribute_names(), std::vector<std::string>{"xy"});
    EXPECT_TRUE(document.root().children(xml::filter("T")).empty());

    for (int i = 0; i < 3; ++i)
        document.root().append_child("T");
    std::vector<types::basic_affine<double>> five(5);
    xml::archive in(document.root(), true);
    xml::element_list(in, "T", five);
    EXPECT_EQ(five.size(), 3u);
}

} // namespace
