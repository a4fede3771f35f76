#include "connect/transformations_xml.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "xml/node.h"
#include "xml/spirit/spirit.h"

namespace {

using Affine = types::basic_affine<double>;

std::string write_text(Transformations& t)
{
    xml::spirit doc;
    doc.create("Transformations");
    XmlArchive ar(doc.root(), false);
    transformations_xml(ar, t);
    std::ostringstream out;
    doc.write(out);
    return out.str();
}

Transformations read_text(const std::string& text)
{
    xml::spirit doc;
    doc.parse(text);
    XmlArchive ar(doc.root(), true);
    Transformations t;
    transformations_xml(ar, t);
    return t;
}

TEST(TransformationsXml, DefaultsWriteNothingAndReadBack)
{
    const std::vector<Affine> none;
    Transformations t(0, &none, Affine(), 0.0f, TT_Tracking, EM_Auto);
    EXPECT_EQ(write_text(t), "<?xml version=\"1.0\" ?>\n<Transformations/>\n");
    const Transformations r = read_text("<Transformations/>");
    EXPECT_EQ(r.first, 0);
    EXPECT_EQ(r.initial_transform, Affine());
    ASSERT_EQ(r.transforms, &r.own_transforms);
    EXPECT_TRUE(r.own_transforms.empty());
    EXPECT_EQ(r.export_inaccuracy, 0.0f);
    EXPECT_EQ(r.task, TT_Tracking);
    EXPECT_EQ(r.export_model, EM_Auto);
}

TEST(TransformationsXml, FullRecordInOrderAndBack)
{
    const std::vector<Affine> list = {Affine(123.4567891, 0, 1, 0, 0, 1), Affine(), Affine(1, 2, 0.5, 0.25, -0.125, 2)};
    Transformations t(-7, &list, Affine(0, 3.5, 1, 0, 0, 1), 1.5f, TT_Compensation, EM_RigidScale);
    const std::string text = write_text(t);
    // Attributes in name order; children in list order; an identity is an
    // empty element.
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?>\n"
                    "<Transformations ExportInaccuracy=\"1.5\" ExportModel=\"RigidScale\" Task=\"Compensation\" "
                    "first=\"-7\">\n"
                    "  <InitialTransform y=\"3.5\"/>\n"
                    "  <Transform x=\"123.4567891\"/>\n"
                    "  <Transform/>\n"
                    "  <Transform x=\"1\" xx=\"0.5\" xy=\"0.25\" y=\"2\" yx=\"-0.125\" yy=\"2\"/>\n"
                    "</Transformations>\n");
    const Transformations r = read_text(text);
    EXPECT_EQ(r.first, -7);
    EXPECT_EQ(r.initial_transform, t.initial_transform);
    ASSERT_EQ(r.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((*r.transforms)[i], list[i]) << i;
    EXPECT_EQ(r.export_inaccuracy, 1.5f);
    EXPECT_EQ(r.task, TT_Compensation);
    EXPECT_EQ(r.export_model, EM_RigidScale);
}

TEST(TransformationsXml, ReadingUsesTheRecordsOwnList)
{
    const std::vector<Affine> callers(5);
    xml::spirit doc;
    doc.parse("<T><Transform x=\"2\"/></T>");
    XmlArchive ar(doc.root(), true);
    Transformations t(3, &callers, Affine(), 0.0f, TT_Tracking, EM_Auto);
    transformations_xml(ar, t);
    EXPECT_EQ(t.transforms, &t.own_transforms);
    EXPECT_EQ(t.size(), 1);
    EXPECT_EQ(t.first, 0);
    EXPECT_EQ(callers.size(), 5u);
    // A copy keeps pointing at its own list, not at the original's.
    const Transformations copy = t;
    EXPECT_EQ(copy.transforms, &copy.own_transforms);
    EXPECT_EQ((*copy.transforms)[0].x, 2);
}

TEST(TransformationsXml, UnreadableNumbersAreRefusedNamingThemAndTwoInitialTransformsAreAmbiguous)
{
    // Each error's start: the attribute, its element and its text.
    const std::pair<const char*, const char*> cases[] = {
        {"<T first=\"x\"/>", "attribute parse error: \"first\" of <T> is \"x\", not a whole number"},
        {"<T first=\"2e3\"/>", "attribute parse error: \"first\" of <T> is \"2e3\""},
        {"<T ExportInaccuracy=\"much\"/>", "attribute parse error: \"ExportInaccuracy\" of <T> is \"much\""},
        {"<T ExportInaccuracy=\"nan\"/>",
         "attribute parse error: \"ExportInaccuracy\" of <T> is \"nan\", not a finite number"},
        {"<T><Transform xx=\"two\"/></T>", "attribute parse error: \"xx\" of <Transform> is \"two\""},
        {"<T><Transform yy=\"1.0.0\"/></T>", "attribute parse error: \"yy\" of <Transform> is \"1.0.0\""},
        {"<T><InitialTransform x=\"inf\"/></T>",
         "attribute parse error: \"x\" of <InitialTransform> is \"inf\", not a finite number"},
    };
    for (const auto& [text, error] : cases) {
        try {
            read_text(text);
            ADD_FAILURE() << text;
        } catch (const xml::bad_attribute& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::strlen(error)), error) << text;
        }
    }
    const Transformations r = read_text("<T first=\" -2 \" ExportInaccuracy=\"0.5\" Task=\"Compensation\"/>");
    EXPECT_EQ(r.first, -2);
    EXPECT_EQ(r.export_inaccuracy, 0.5f);
    EXPECT_EQ(r.task, TT_Compensation);
    // A word of another version is no value of this one: the default.
    const Transformations words = read_text("<T Task=\"tracking\" ExportModel=\"Affine\"/>");
    EXPECT_EQ(words.task, TT_Tracking);
    EXPECT_EQ(words.export_model, EM_Auto);
    EXPECT_THROW(read_text("<T><InitialTransform/><InitialTransform/></T>"), xml::ambiguous);
}

} // namespace
