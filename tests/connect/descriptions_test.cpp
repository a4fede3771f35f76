#include "connect/descriptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using SV::FrameList;

namespace {

// One document with the root "Message", written or read through an archive.
struct Doc {
    xml::spirit doc;
    Doc() { doc.create("Message"); }
    explicit Doc(const std::string& text) { doc.parse(text); }
    XmlArchive writer() { return XmlArchive(doc.root(), false); }
    XmlArchive reader() { return XmlArchive(doc.root(), true); }
    std::string text()
    {
        std::ostringstream out;
        doc.write(out);
        std::string s = out.str();
        return s.substr(s.find('\n') + 1); // without the declaration
    }
};

class DescriptionsOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/sv-descriptions-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    FrameList frames(int count, const std::string& stem)
    {
        FrameList list;
        for (int i = 0; i < count; ++i) {
            list.push_back(dir_ + "/" + stem + std::to_string(i) + ".png");
            std::ofstream(list.back()) << "x";
        }
        return list;
    }
    std::string dir_;
};

SV::Project write_project(FrameList* underlay, FrameList* overlay, My::Span trimming, const std::string& name = "")
{
    return SV::Project(name, 0, 0, 30, PixelAspectRatio(), underlay, overlay, 0, trimming, 0, nullptr,
                       types::basic_affine<double>(), 0, TT_Tracking, EM_Auto);
}

} // namespace

TEST(PossibleActionsXml, OnlyTrueFlagsAreWrittenAndOnlyOneReadsAsTrue)
{
    SV::PossibleActions cleared;
    Doc none;
    auto w = none.writer();
    SV::possible_actions_xml(w, cleared);
    EXPECT_EQ(none.text(), "<Message/>\n");

    SV::PossibleActions some;
    some.underlay = some.project = some.still_overlay = true;
    Doc d;
    auto w2 = d.writer();
    SV::possible_actions_xml(w2, some);
    EXPECT_EQ(d.text(), "<Message Project=\"1\" StillOverlay=\"1\" Underlay=\"1\"/>\n");

    Doc r("<Message Underlay=\"1\" Overlay=\"true\" StillOverlay=\"0\" Transformations=\"1\" Project=\"x\"/>");
    SV::PossibleActions read;
    read.overlay = read.project = true;
    auto ar = r.reader();
    SV::possible_actions_xml(ar, read);
    EXPECT_TRUE(read.underlay);
    EXPECT_FALSE(read.overlay);
    EXPECT_FALSE(read.still_overlay);
    EXPECT_TRUE(read.transformations);
    EXPECT_FALSE(read.project);
}

TEST(SequenceXml, DefaultsAreLeftOutAndRatiosCompareAsRatios)
{
    struct Case {
        unsigned framerate;
        PixelAspectRatio aspect;
        int start;
        const char* text;
    };
    const Case cases[] = {
        {25, {1, 1}, 0, "<Message Framerate=\"25\"/>\n"},
        {30, {1, 1}, 0, "<Message/>\n"},
        {30, {2, 2}, 0, "<Message/>\n"},
        {30, {648, 720}, -3, "<Message StartFrame=\"-3\">\n  <PixelAspectRatio den=\"720\" num=\"648\"/>\n</Message>\n"},
    };
    for (const Case& c : cases) {
        FrameList none;
        SV::Sequence s;
        s.frames = &none;
        s.framerate = c.framerate;
        s.pixel_aspect = c.aspect;
        s.start_frame = c.start;
        Doc d;
        auto w = d.writer();
        SV::sequence_xml(w, s);
        EXPECT_EQ(d.text(), c.text);
    }
}

TEST(SequenceXml, ABrokenPixelAspectIsRefused)
{
    const std::pair<const char*, const char*> cases[] = {
        {"<Message><PixelAspectRatio num=\"1\" den=\"0\"/></Message>", "attribute parse error"},
        {"<Message><PixelAspectRatio den=\"1\"/></Message>", "attribute not found"},
        {"<Message><PixelAspectRatio/><PixelAspectRatio/></Message>",
         "Node is ambiguous (tag = PixelAspectRatio)"},
    };
    for (const auto& [text, error] : cases) {
        Doc d(text);
        SV::Sequence s;
        auto ar = d.reader();
        try {
            SV::sequence_xml(ar, s);
            ADD_FAILURE() << text;
        } catch (const xml::exception& e) {
            EXPECT_STREQ(e.what(), error) << text;
        }
    }
}

TEST_F(DescriptionsOnDisk, ASequenceReadsBackIntoItsOwnList)
{
    FrameList list = frames(3, "f");
    SV::Sequence s;
    s.frames = &list;
    s.framerate = 24;
    s.pixel_aspect = PixelAspectRatio(768, 720);
    s.start_frame = 5;
    Doc d;
    auto w = d.writer();
    SV::sequence_xml(w, s);

    Doc r(d.text());
    SV::Sequence read;
    auto ar = r.reader();
    SV::sequence_xml(ar, read);
    EXPECT_EQ(read.frames, &read.own_frames);
    EXPECT_EQ(read.own_frames, list);
    EXPECT_EQ(read.framerate, 24u);
    EXPECT_EQ(read.pixel_aspect.num, 768);
    EXPECT_EQ(read.pixel_aspect.den, 720u);
    EXPECT_EQ(read.start_frame, 5);

    SV::Sequence copy = read;
    EXPECT_EQ(copy.frames, &copy.own_frames);
    EXPECT_EQ(*copy.frames, list);
}

TEST_F(DescriptionsOnDisk, AStillOverlayLastsAsLongAsTheUnderlay)
{
    FrameList underlay = frames(100, "u");
    FrameList still = frames(1, "s");
    {
        SV::Project p = write_project(&underlay, &still, My::Span(0, 100));
        EXPECT_EQ(SV::overlay_length(p.overlay), 100);
        Doc d;
        auto w = d.writer();
        SV::project_xml(w, p);
        const std::string text = d.text();
        EXPECT_EQ(text.find("Trimming"), std::string::npos);
        EXPECT_EQ(text.find("Name="), std::string::npos);
        EXPECT_NE(text.find("<Dim/>"), std::string::npos);
    }
    SV::Project p = write_project(&underlay, &still, My::Span(10, 100));
    Doc d;
    auto w = d.writer();
    SV::project_xml(w, p);
    EXPECT_NE(d.text().find("<Trimming first=\"10\" last=\"100\"/>"), std::string::npos) << d.text();

    // Read back from a project file beside the frames: the name comes from the file.
    std::string text = d.text();
    SV::Project read;
    read.base_path = dir_ + "/x.svp";
    Doc r(text);
    auto ar = r.reader();
    SV::project_xml(ar, read);
    EXPECT_EQ(read.name, "x");
    EXPECT_EQ(*read.underlay, underlay);
    EXPECT_EQ(*read.overlay.frames, still);
    EXPECT_EQ(read.overlay.trimming, My::Span(10, 100));
}

TEST(ProjectXml, AProjectWithoutOverlayReadsAsAnEmptyOne)
{
    Doc r("<Message type=\"Project\" Name=\"shot\" Framerate=\"25\"><Dim sx=\"720\" sy=\"576\"/></Message>");
    SV::Project p;
    auto ar = r.reader();
    SV::project_xml(ar, p);
    EXPECT_EQ(p.name, "shot");
    EXPECT_EQ(p.framerate, 25u);
    EXPECT_EQ(p.dim.sx, 720u);
    EXPECT_EQ(p.dim.sy, 576u);
    EXPECT_TRUE(p.underlay->empty());
    EXPECT_TRUE(p.overlay.frames->empty());
    EXPECT_EQ(p.overlay.source_offset, 0);
    EXPECT_EQ(p.overlay.trimming, My::Span(0, 0));
}
