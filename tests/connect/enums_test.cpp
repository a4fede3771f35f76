#include "connect/enums.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "xml/archive.h"

namespace {

template <class E>
std::string written(E value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

template <class E>
void expect_words(const std::vector<std::string>& words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const E value = static_cast<E>(i);
        EXPECT_EQ(written(value), words[i]);
        std::istringstream in(words[i]);
        E back = static_cast<E>(words.size() - 1 - i);
        in >> back;
        EXPECT_FALSE(in.fail()) << words[i];
        EXPECT_EQ(back, value) << words[i];
    }
}

} // namespace

TEST(InterchangeWords, EveryValueWritesAndReadsItsWord)
{
    expect_words<ExportModel>(
        {"Auto", "Translation", "Rigid", "RigidScale", "Affine1", "Affine2", "Affine3", "CornerPin"});
    expect_words<TaskType>({"Tracking", "Compensation"});
    expect_words<AlphaInterpretation>({"Straight", "Premul", "InvStraight", "InvPremul"});
    expect_words<Alignment>({"No", "TopLeftCorner", "TopRightCorner", "BottomLeftCorner", "BottomRightCorner"});
    EXPECT_STREQ(xml_word(TT_Compensation), "Compensation");
    EXPECT_EQ(xml_word(static_cast<Alignment>(9)), nullptr);
}

TEST(InterchangeWords, ReadingTakesOneWholeCaseSensitiveWord)
{
    struct Case {
        const char* text;
        bool ok;
        ExportModel value;
        const char* rest;
    };
    const Case cases[] = {
        {"RigidScale", true, EM_RigidScale, ""},
        {"Rigid Scale", true, EM_Rigid, " Scale"},
        {"  CornerPin", true, EM_CornerPin, ""},
        {"rigidscale", false, EM_Affine3, ""},
        {"Affine", false, EM_Affine3, ""},
        {"Affine10", false, EM_Affine3, ""},
        {"", false, EM_Affine3, ""},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        ExportModel value = EM_Affine3;
        in >> value;
        EXPECT_EQ(!in.fail(), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        if (c.ok) {
            in.clear();
            std::string rest(std::istreambuf_iterator<char>(in), {});
            EXPECT_EQ(rest, c.rest) << c.text;
        }
    }
    std::istringstream premul("   Premul");
    AlphaInterpretation alpha = AI_Straight;
    premul >> alpha;
    EXPECT_EQ(alpha, AI_Premul);
}

TEST(InterchangeWords, StreamsWithoutBufferOrWithExceptionsFail)
{
    std::istream no_buffer(nullptr);
    TaskType task = TT_Compensation;
    no_buffer >> task;
    EXPECT_TRUE(no_buffer.bad());
    EXPECT_EQ(task, TT_Compensation);

    std::istringstream in("Sideways");
    in.exceptions(std::ios_base::failbit);
    Alignment alignment = AL_No;
    EXPECT_THROW(in >> alignment, std::ios_base::failure);
}

TEST(InterchangeWords, TypedAccessorsStoreTheWords)
{
    xml::spirit doc;
    doc.create("Root");
    xml::node root = doc.root();
    root.write_attribute("model", EM_Affine2);
    root.write_attribute("task", TT_Compensation);
    std::string text;
    root.get_attribute("model", text);
    EXPECT_EQ(text, "Affine2");
    EXPECT_EQ(root.read_attribute_or("model", EM_Auto), EM_Affine2);
    EXPECT_EQ(root.read_attribute_or("task", TT_Tracking), TT_Compensation);
    root.set_attribute("model", "Affine");
    EXPECT_EQ(root.read_attribute_or("model", EM_Rigid), EM_Rigid);
    EXPECT_EQ(root.read_attribute_or("missing", AL_BottomLeftCorner), AL_BottomLeftCorner);
}
