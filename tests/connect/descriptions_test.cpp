#include "connect/descriptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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

    Doc r("<Message Underlay=\"1\" StillOverlay=\"0\" Transformations=\"1\"/>");
    SV::PossibleActions read;
    read.overlay = read.project = true;
    auto ar = r.reader();
    SV::possible_actions_xml(ar, read);
    EXPECT_TRUE(read.underlay);
    EXPECT_FALSE(read.overlay);
    EXPECT_FALSE(read.still_overlay);
    EXPECT_TRUE(read.transformations);
    EXPECT_FALSE(read.project);

    // Any other text is refused, naming the flag, not read as false.
    for (const char* text : {"true", "x", "2", "1 0"}) {
        Doc bad("<Message Underlay=\"1\"/>");
        bad.doc.root().set_attribute("Overlay", text);
        auto bad_reader = bad.reader();
        try {
            SV::possible_actions_xml(bad_reader, read);
            ADD_FAILURE() << text;
        } catch (const xml::bad_attribute& e) {
            EXPECT_EQ(e.what(), "attribute parse error: \"Overlay\" of <Message> is \"" + std::string(text) +
                                    "\", not 0 or 1");
        }
    }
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

TEST_F(DescriptionsOnDisk, BadValuesOfASequenceAreRefusedNamingThem)
{
    frames(1, "f");
    ASSERT_EQ(::mkfifo((dir_ + "/pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir_ + "/folder.png");
    const std::string folder = "<Message path=\"" + dir_ + "/\" abs=\"1\">";
    const std::string whole_number = "not a whole number from 0 to 4294967295";
    const std::pair<std::string, std::string> cases[] = {
        {"<Message><PixelAspectRatio num=\"1\" den=\"0\"/></Message>",
         "attribute parse error: invalid pixel aspect ratio (1 : 0) in <PixelAspectRatio>"},
        // The ratios a project file refuses.
        {"<Message><PixelAspectRatio num=\"-4\" den=\"3\"/></Message>",
         "attribute parse error: invalid pixel aspect ratio (-4 : 3) in <PixelAspectRatio>"},
        {"<Message><PixelAspectRatio num=\"4\" den=\"4294967295\"/></Message>",
         "attribute parse error: invalid pixel aspect ratio (4 : 4294967295) in <PixelAspectRatio>"},
        {"<Message><PixelAspectRatio num=\"4\" den=\"3x\"/></Message>",
         "attribute parse error: \"den\" of <PixelAspectRatio> is \"3x\", " + whole_number},
        {"<Message><PixelAspectRatio den=\"1\"/></Message>", "attribute not found"},
        {"<Message><PixelAspectRatio/><PixelAspectRatio/></Message>", "Node is ambiguous (tag = PixelAspectRatio)"},
        // A negative rate no longer wraps to four thousand million.
        {"<Message Framerate=\"-1\"/>", "attribute parse error: \"Framerate\" of <Message> is \"-1\", " + whole_number},
        {"<Message Framerate=\"25fps\"/>", "attribute parse error: \"Framerate\" of <Message> is \"25fps\", " + whole_number},
        {"<Message StartFrame=\"1.5\"/>", "attribute parse error: \"StartFrame\" of <Message> is \"1.5\", "
                                           "not a whole number from -2147483648 to 2147483647"},
        {folder + "<Frame path=\"pipe.png\"/></Message>", "path is not a file - " + dir_ + "/pipe.png"},
        {folder + "<Frame path=\"folder.png\"/></Message>", "path is not a file - " + dir_ + "/folder.png"},
    };
    for (const auto& [text, error] : cases) {
        Doc d(text);
        SV::Sequence s;
        auto ar = d.reader();
        try {
            SV::sequence_xml(ar, s);
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_EQ(e.what(), error) << text;
        }
    }
    // A rate of 0 is no rate: the default, as in a project file.
    Doc zero(folder + "<Frame path=\"f0.png\"/></Message>");
    zero.doc.root().set_attribute("Framerate", "0");
    SV::Sequence s;
    auto ar = zero.reader();
    SV::sequence_xml(ar, s);
    EXPECT_EQ(s.framerate, 30u);
    EXPECT_EQ(*s.frames, FrameList{dir_ + "/f0.png"});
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
