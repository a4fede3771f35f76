#include "xml/archive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string text_of(const xml::spirit& doc)
{
    std::ostringstream out;
    doc.write(out);
    return out.str();
}

// Writes through the archive, then reads the record back from the written
// text, the way a saved document is opened again.
template <class Write, class Read>
void round_trip(Write&& write, Read&& read, std::string* saved = nullptr)
{
    xml::spirit out;
    out.create("Root");
    XmlArchive w(out.root(), false);
    write(w);
    const std::string text = text_of(out);
    if (saved)
        *saved = text;
    xml::spirit in;
    in.parse(text);
    XmlArchive r(in.root(), true);
    read(r);
}

std::string attribute(const xml::node& n, const std::string& name)
{
    std::string value = "(absent)";
    n.get_attribute(name, value);
    return value;
}

} // namespace

TEST(TypedAttributes, WrittenTextsAreShortAndExact)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    struct Case {
        const char* name;
        std::string expected;
    };
    root.write_attribute("d1", 0.1);
    root.write_attribute("d2", 12.0);
    root.write_attribute("d3", 1.0 / 3.0);
    root.write_attribute("d4", 1e-5);
    root.write_attribute("d5", -0.0);
    root.write_attribute("i", -42);
    root.write_attribute("u", 4294967295u);
    root.write_attribute("b1", true);
    root.write_attribute("b0", false);
    root.write_attribute("s", std::string(" two words "));
    root.write_attribute("c", "chars");
    for (const Case& c : {Case{"d1", "0.1"}, Case{"d2", "12"}, Case{"d3", "0.3333333333333333"},
                          Case{"d4", "1e-05"}, Case{"d5", "-0"}, Case{"i", "-42"}, Case{"u", "4294967295"},
                          Case{"b1", "1"}, Case{"b0", "0"}, Case{"s", " two words "}, Case{"c", "chars"}})
        EXPECT_EQ(attribute(root, c.name), c.expected) << c.name;
    root.write_attribute("d1", 2.5); // replaces
    EXPECT_EQ(attribute(root, "d1"), "2.5");

    xml::node null_node;
    EXPECT_THROW(null_node.write_attribute("x", 1), xml::attribute_not_found);
    EXPECT_THROW(root.write_attribute("1x", 1), xml::invalid_name);
}

TEST(TypedAttributes, DoublesReadBackBitForBit)
{
    const double values[] = {0.1,
                             1.0 / 3.0,
                             -123456.789e-300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    for (double v : values) {
        root.write_attribute("v", v);
        const double back = root.read_attribute_or("v", 7.0);
        EXPECT_EQ(std::signbit(back), std::signbit(v)) << v;
        EXPECT_EQ(back, v);
    }
    root.write_attribute("v", std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(root.read_attribute_or("v", 7.0)));
}

TEST(TypedAttributes, ReadingAcceptsTheStreamFormsAndFallsBack)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    struct Case {
        const char* text;
        int as_int;
        double as_double;
    };
    const Case cases[] = {
        {"12", 12, 12.0},      {"  7", 7, 7.0},      {"12abc", 12, 12.0}, {"1.5", 1, 1.5},
        {"1.000000e+01", 1, 10.0}, {"abc", -1, -1.0}, {"", -1, -1.0},     {"99999999999", -1, 99999999999.0},
    };
    for (const Case& c : cases) {
        root.set_attribute("v", c.text);
        EXPECT_EQ(root.read_attribute_or("v", -1), c.as_int) << c.text;
        EXPECT_EQ(root.read_attribute_or("v", -1.0), c.as_double) << c.text;
        EXPECT_EQ(root.read_attribute_or<std::string>("v", "d"), c.text);
    }
    root.set_attribute("f", "0.25");
    EXPECT_EQ(root.read_attribute_or("f", 1.0f), 0.25f);
    EXPECT_EQ(root.read_attribute_or("absent", 3u), 3u);
    EXPECT_EQ(xml::node().read_attribute_or("v", 4), 4);
}

TEST(TypedAttributes, CheckedReadsTakeOnlyWholeValuesAndNameWhatIsWrong)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    // Each text as int, unsigned and double; nullopt: refused.
    struct Case {
        const char* text;
        std::optional<int> as_int;
        std::optional<unsigned> as_unsigned;
        std::optional<double> as_double;
    };
    const std::optional<int> no_int;
    const std::optional<unsigned> no_unsigned;
    const std::optional<double> no_double;
    const Case cases[] = {
        {"12", 12, 12u, 12.0},
        {"-3", -3, no_unsigned, -3.0},
        {"13abc", no_int, no_unsigned, no_double},
        {" 7\t", 7, 7u, 7.0},
        {"7 8", no_int, no_unsigned, no_double},
        {"+7", no_int, no_unsigned, no_double},
        {"", no_int, no_unsigned, no_double},
        {" ", no_int, no_unsigned, no_double},
        {"1.5", no_int, no_unsigned, 1.5},
        {"1e-05", no_int, no_unsigned, 1e-05},
        {"0x10", no_int, no_unsigned, no_double},
        {"-1", -1, no_unsigned, -1.0},
        {"4294967295", no_int, 4294967295u, 4294967295.0},
        {"4294967296", no_int, no_unsigned, 4294967296.0},
        {"nan", no_int, no_unsigned, no_double},
        {"inf", no_int, no_unsigned, no_double},
        {"-inf", no_int, no_unsigned, no_double},
        {"1e999", no_int, no_unsigned, no_double},
    };
    const auto checked = [&](auto value) -> std::optional<decltype(value)> {
        try {
            return root.read_checked_or("v", value);
        } catch (const xml::attribute_parse_error&) {
            return std::nullopt;
        }
    };
    for (const Case& c : cases) {
        root.set_attribute("v", c.text);
        EXPECT_EQ(checked(-9), c.as_int) << c.text;
        EXPECT_EQ(checked(9u), c.as_unsigned) << c.text;
        EXPECT_EQ(checked(-9.0), c.as_double) << c.text;
    }
    root.set_attribute("b", "true");
    EXPECT_THROW(root.read_checked_or("b", false), xml::bad_attribute);
    root.set_attribute("b", "1");
    EXPECT_TRUE(root.read_checked<bool>("b"));
    EXPECT_EQ(root.read_checked_or("absent", 4), 4);
    EXPECT_EQ(xml::node().read_checked_or("v", 5), 5);
    EXPECT_THROW(root.read_checked<int>("absent"), xml::attribute_not_found);

    // The error names the attribute, its element and its text, cut short.
    xml::node child = root.append_child("Frames");
    child.set_attribute("count", "-1");
    child.set_attribute("long", std::string(100, '7') + "x");
    try {
        (void)child.read_checked<unsigned>("count");
        ADD_FAILURE();
    } catch (const xml::bad_attribute& e) {
        EXPECT_STREQ(e.what(), "attribute parse error: \"count\" of <Frames> is \"-1\", "
                               "not a whole number from 0 to 4294967295");
    }
    try {
        (void)child.read_checked<int>("long");
        ADD_FAILURE();
    } catch (const xml::bad_attribute& e) {
        EXPECT_NE(std::string(e.what()).find("is \"" + std::string(40, '7') + "...\", not"), std::string::npos)
            << e.what();
    }
}

TEST(TypedAttributes, RequiredReadsThrowTheirErrors)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.set_attribute("n", "17");
    root.set_attribute("b", "1");
    root.set_attribute("bad", "x1");
    root.set_attribute("two", "2");
    EXPECT_EQ(root.read_attribute<int>("n"), 17);
    EXPECT_EQ(root.read_attribute<unsigned>("n"), 17u);
    EXPECT_TRUE(root.read_attribute<bool>("b"));
    EXPECT_THROW(root.read_attribute<int>("missing"), xml::attribute_not_found);
    EXPECT_THROW(xml::node().read_attribute<int>("n"), xml::attribute_not_found);
    EXPECT_THROW(root.read_attribute<int>("bad"), xml::attribute_parse_error);
    EXPECT_THROW(root.read_attribute<bool>("two"), xml::attribute_parse_error);
}

TEST(Archive, StringAttributesLeaveOutTheirDefault)
{
    std::string saved;
    std::string name = "take", same = "root", back_name, back_same = "x";
    round_trip(
        [&](XmlArchive& ar) {
            serialize_attribute(ar, "name", name, "root");
            serialize_attribute(ar, "same", same, "root");
        },
        [&](XmlArchive& ar) {
            serialize_attribute(ar, "name", back_name, "root");
            serialize_attribute(ar, "same", back_same, "root");
        },
        &saved);
    EXPECT_EQ(back_name, "take");
    EXPECT_EQ(back_same, "root");
    EXPECT_EQ(saved.find("same="), std::string::npos) << saved;

    XmlArchive null_writer(xml::node(), false);
    EXPECT_THROW(serialize_attribute(null_writer, "name", name, "root"), xml::attribute_not_found);
    XmlArchive null_reader(xml::node(), true);
    serialize_attribute(null_reader, "name", name, "dflt");
    EXPECT_EQ(name, "dflt");
}

TEST(Archive, AffinesRoundTripExactlyAndLeaveOutDefaults)
{
    types::affine value(0.1, -0.0, 1.0, 1e-17, 0.0, 0.9999999999999999);
    types::affine back(9, 9, 9, 9, 9, 9);
    std::string saved;
    round_trip([&](XmlArchive& ar) { serialize_affine(ar, value); },
               [&](XmlArchive& ar) { serialize_affine(ar, back); }, &saved);
    EXPECT_EQ(back, value);
    EXPECT_TRUE(std::signbit(back.y));
    EXPECT_NE(saved.find("x=\"0.1\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("xx="), std::string::npos) << saved;
    EXPECT_EQ(saved.find("yx="), std::string::npos) << saved;

    // Absent attributes read as the identity's.
    XmlArchive null_reader(xml::node(), true);
    serialize_affine(null_reader, back);
    EXPECT_EQ(back, types::affine());

    // A number that is no number is neither read nor written.
    xml::spirit doc;
    doc.create("Transform");
    doc.root().set_attribute("xy", "nan");
    XmlArchive reader(doc.root(), true);
    EXPECT_THROW(serialize_affine(reader, back), xml::bad_attribute);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        types::affine broken;
        broken.yx = bad;
        xml::spirit out;
        out.create("Transform");
        XmlArchive writer(out.root(), false);
        EXPECT_THROW(serialize_affine(writer, broken), std::invalid_argument) << bad;
    }
}

TEST(Archive, ChildRecordsWithAndWithoutDefaults)
{
    My::Span span(3, 0), unchanged, back_span(5, 5), back_unchanged(7, 7);
    types::affine moved = types::affine::translation(2, 0), back_moved;
    unsigned sx = 720, sy = 0, back_sx = 1, back_sy = 1;
    std::string saved;
    round_trip(
        [&](XmlArchive& ar) {
            serialize_child(ar, "Trimming", span, My::Span());
            serialize_child(ar, "Unchanged", unchanged, My::Span());
            serialize_child(ar, "Initial", moved, types::affine());
            serialize_in_child(ar, "Dim", [&](XmlArchive& a) { serialize_dim(a, sx, sy); });
        },
        [&](XmlArchive& ar) {
            serialize_child(ar, "Trimming", back_span, My::Span());
            serialize_child(ar, "Unchanged", back_unchanged, My::Span(1, 2));
            serialize_child(ar, "Initial", back_moved);
            serialize_in_child(ar, "Dim", [&](XmlArchive& a) { serialize_dim(a, back_sx, back_sy); });
            EXPECT_EQ(ar.current.name(), "Root"); // the archive is back on its element
        },
        &saved);
    EXPECT_EQ(back_span, span);
    EXPECT_EQ(back_unchanged, My::Span(1, 2)); // not written, so read as the default given
    EXPECT_EQ(back_moved, moved);
    EXPECT_EQ(back_sx, 720u);
    EXPECT_EQ(back_sy, 0u);
    EXPECT_EQ(saved.find("Unchanged"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("last="), std::string::npos) << saved;
    EXPECT_EQ(saved.find("sy="), std::string::npos) << saved;
}

TEST(Archive, DuplicateSingleChildIsAmbiguous)
{
    xml::spirit doc;
    doc.create("Root");
    doc.root().append_child("Trimming");
    doc.root().append_child("Trimming");
    XmlArchive ar(doc.root(), true);
    My::Span span;
    try {
        serialize_child(ar, "Trimming", span, My::Span());
        ADD_FAILURE() << "no exception";
    } catch (const xml::ambiguous& e) {
        EXPECT_STREQ(e.what(), "Node is ambiguous (tag = Trimming)");
    }
    EXPECT_EQ(ar.current.name(), "Root");
}

TEST(Archive, ChildListsAreReplacedWhole)
{
    std::vector<types::affine> list{types::affine::translation(1, 2), types::affine(),
                                    types::affine(0, 0, 2, 0.5, -0.5, 2)};
    std::vector<types::affine> back(5, types::affine(7, 7, 7, 7, 7, 7));
    round_trip([&](XmlArchive& ar) { serialize_children(ar, "Affine", list); },
               [&](XmlArchive& ar) { serialize_children(ar, "Affine", back); });
    EXPECT_EQ(back, list);

    xml::spirit doc;
    doc.create("Root");
    XmlArchive ar(doc.root(), true);
    serialize_children(ar, "Affine", back);
    EXPECT_TRUE(back.empty());
}
