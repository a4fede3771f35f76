#include "xml/spirit/spirit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ios>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tree_text.h"

using xml_test::tree_text;

namespace {

std::string text_of(const xml::spirit& doc)
{
    std::ostringstream out;
    doc.write(out);
    return out.str();
}

std::string read_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path scratch(const std::string& name)
{
    const auto dir = std::filesystem::path(SV_TEST_BINARY_DIR) / "xml_spirit_scratch";
    std::filesystem::create_directories(dir);
    return dir / name;
}

} // namespace

TEST(XmlWriter, LoneRootGivesTwoLines)
{
    xml::spirit doc;
    doc.create("root");
    EXPECT_EQ(text_of(doc), "<?xml version=\"1.0\" ?>\n<root/>\n");
}

TEST(XmlWriter, EmptyDocumentGivesTheDeclarationAlone)
{
    const xml::spirit doc;
    EXPECT_EQ(text_of(doc), "<?xml version=\"1.0\" ?>\n");
}

TEST(XmlWriter, EscapesOnlyQuoteAmpersandAndLessThan)
{
    xml::spirit doc;
    doc.create("r");
    const xml::node_id child = doc.append_child(doc.root_id(), "c");
    doc.set_attribute(child, "v", "\"&<>' \t\r\n\x80\xFF");
    EXPECT_EQ(text_of(doc), "<?xml version=\"1.0\" ?>\n"
                            "<r>\n"
                            "  <c v=\"&quot;&amp;&lt;>' \t\r\n\x80\xFF\"/>\n"
                            "</r>\n");
}

TEST(XmlWriter, AttributesInNameOrderAndDeeperLevelsIndentedByTwo)
{
    xml::spirit doc;
    doc.create("r");
    const xml::node_id r = doc.root_id();
    doc.set_attribute(r, "b", "2");
    doc.set_attribute(r, "a", "1");
    const xml::node_id p = doc.append_child(r, "p");
    doc.append_child(doc.append_child(p, "q"), "s");
    doc.append_child(r, "t");
    const std::string once = text_of(doc);
    EXPECT_EQ(once, "<?xml version=\"1.0\" ?>\n"
                    "<r a=\"1\" b=\"2\">\n"
                    "  <p>\n"
                    "    <q>\n"
                    "      <s/>\n"
                    "    </q>\n"
                    "  </p>\n"
                    "  <t/>\n"
                    "</r>\n");
    EXPECT_EQ(text_of(doc), once); // writing only reads the tree
}

TEST(XmlWriter, WriteReadWriteIsByteIdenticalForAwkwardValues)
{
    const std::vector<std::string> values = {
        "",       "\"",           "&",          "<",        ">",   "\n",   "\t",  "\r\n",
        "'",      "a\"b&c<d>e",   "&amp;",      "&lt;&gt;", "&#65;", "]]>", "<!-- x -->",
        "line one\nline two\n\ttabbed", "\xC3\xA9t\xC3\xA9", "\x01\x7F\x80\xFE\xFF",
        std::string("nul\0inside", 10), "  leading and trailing  "};
    xml::spirit doc;
    doc.create("values");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const xml::node_id v = doc.append_child(doc.root_id(), "v");
        doc.set_attribute(v, "text", values[i]);
        doc.set_attribute(v, "n", std::to_string(i));
    }
    const std::string first = text_of(doc);

    xml::spirit back;
    back.parse(first);
    EXPECT_EQ(text_of(back), first);
    std::unique_ptr<xml::node_iterator> it(back.children(back.root_id()));
    std::size_t i = 0;
    for (it->first(); !it->at_end(); it->next(), ++i) {
        std::string value;
        ASSERT_TRUE(back.get_attribute(it->current(), "text", value));
        EXPECT_EQ(value, values[i]) << "value " << i;
    }
    EXPECT_EQ(i, values.size());
}

TEST(XmlWriter, FileRoundTripIsBinaryAndComplete)
{
    xml::spirit doc;
    doc.create("r");
    doc.set_attribute(doc.append_child(doc.root_id(), "c"), "v", "a\nb");
    const auto path = scratch("round_trip.xml");
    {
        std::ofstream stale(path, std::ios::binary);
        stale << std::string(1000, 'x'); // truncated by the write
    }
    doc.write(path.string());
    EXPECT_EQ(read_bytes(path), text_of(doc));

    xml::spirit back;
    back.read(path.string());
    EXPECT_EQ(tree_text(back), "r{c[v=a\nb]}");
}

TEST(XmlWriter, UnwritableFileThrowsTheStreamFailure)
{
    xml::spirit doc;
    doc.create("r");
    EXPECT_THROW(doc.write((scratch("no such dir") / "x.xml").string()), std::ios_base::failure);
}

TEST(XmlReaderFile, MissingFileThrowsAndKeepsTheOldTree)
{
    xml::spirit doc;
    doc.create("kept");
    EXPECT_THROW(doc.read(scratch("missing.xml").string()), std::ios_base::failure);
    EXPECT_EQ(tree_text(doc), "kept");
}

TEST(XmlReaderFile, BadFileContentIsAParseError)
{
    const auto path = scratch("broken.xml");
    {
        std::ofstream out(path, std::ios::binary);
        out << "<a><b/>";
    }
    xml::spirit doc;
    EXPECT_THROW(doc.read(path.string()), xml::stream_parse_error);
    EXPECT_EQ(tree_text(doc), "a{b}");
}
