/*
 * Writes frame lists into XML through FrameRecord and reads them back while the files on disk are
 * moved, deleted or left without a base document. The write and read helpers each build a document
 * and an archive of their own, so the XML text is all that passes from one to the other. The tests
 * look at three results: the paths in that text, the resolved list, and the wording of the error.
 * Reading needs real files, which the fixture creates before each test and removes afterwards. The
 * last test sends pixel ratios through the same kind of archive and needs no files.
 */
#include "connect/frame_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "connect/pixel_ratio.h"
#include "xml/archive.h"

namespace fs = std::filesystem;

namespace {

class FrameFolder : public ::testing::Test {
protected:
    // Builds before/frames with three files under a directory named after the process id, so test
    // processes running at the same time do not share files.
    void SetUp() override
    {
        top_ = fs::path(SV_TEST_BINARY_DIR) / ("frame_record_" + std::to_string(::getpid()));
        // Tests in one process share this name, and a run that died may have left it behind, so it
        // is emptied before use.
        fs::remove_all(top_);
        fs::create_directories(top_ / "before" / "frames");
        // Reading fails on a path that does not exist, so the frames must be real files; one byte
        // of content is enough here.
        for (const char* name : {"a.tga", "b.tga", "c.tga"})
            std::ofstream(top_ / "before" / "frames" / name) << "x";
    }
    void TearDown() override { fs::remove_all(top_); }

    std::string in(const std::string& folder, const std::string& rel) const
    {
        // An empty rel leaves a trailing separator: in("before", "") ends in "before/". The base
        // path in the expected error texts depends on this.
        return (top_ / folder / rel).string();
    }
    std::vector<std::string> frames(const std::string& folder) const
    {
        // The order matters, because the tests compare whole vectors with this list.
        return {in(folder, "frames/a.tga"), in(folder, "frames/b.tga"), in(folder, "frames/c.tga")};
    }

    // The frame list written into a "Sequence" element of a document saved
    // as document_file, as text.
    static std::string write(std::vector<std::string> files, const std::string& document_file)
    {
        xml::spirit doc;
        doc.create("Root");
        XmlArchive ar(doc.root(), false);
        // FrameRecord takes a pointer to the list, so write receives its files by value and
        // callers can pass a temporary.
        FrameRecord record(&files, document_file);
        serialize_child(ar, "Sequence", record);
        std::ostringstream out;
        doc.write(out);
        return out.str();
    }
    // Exceptions from parsing or from resolving the paths pass through to the caller; error_of
    // relies on that.
    static void read(const std::string& text, std::vector<std::string>& files, const std::string& document_file)
    {
        xml::spirit doc;
        doc.parse(text);
        XmlArchive ar(doc.root(), true);
        FrameRecord record(&files, document_file);
        serialize_child(ar, "Sequence", record);
    }
    // Returns the message of a failed read, or a marker text when nothing was thrown. An exception
    // not derived from std::runtime_error escapes and fails the test.
    static std::string error_of(const std::string& text, std::vector<std::string>& files,
                                const std::string& document_file)
    {
        try {
            read(text, files, document_file);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no exception)";
    }

    fs::path top_;
};

} // namespace

TEST_F(FrameFolder, AListReadsBackAfterItsFolderIsMoved)
{
    const std::string text = write(frames("before"), in("before", "project.svp"));
    // Relative throughout: the directory to the document, the frames to it.
    EXPECT_NE(text.find("<Sequence path=\"frames/\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Frame path=\"a.tga\""), std::string::npos) << text;
    EXPECT_EQ(text.find("abs="), std::string::npos) << text;

    // The frames move together with the document, and the read below names the document at its new
    // place. An absolute path in the text would still point into "before" and fail.
    fs::rename(top_ / "before", top_ / "after");
    // The old entry shows that a successful read replaces the list and does not append to it.
    std::vector<std::string> files{"old"};
    read(text, files, in("after", "project.svp"));
    EXPECT_EQ(files, frames("after"));
}

TEST_F(FrameFolder, AMissingFrameNamesItselfAndLeavesTheListAlone)
{
    const std::string text = write(frames("before"), in("before", "project.svp"));
    fs::remove(top_ / "before" / "frames" / "b.tga");
    std::vector<std::string> files{"kept"};
    const std::string directory = in("before", "frames/");
    // a.tga resolves before b.tga fails, yet the caller's list keeps its old entry: a partly read
    // list must not reach it. The base of a frame is the frame directory.
    EXPECT_EQ(error_of(text, files, in("before", "project.svp")),
              "path does not exist - " + directory + "b.tga\n(base path is " + directory +
                  ", relative path is b.tga)");
    EXPECT_EQ(files, std::vector<std::string>{"kept"});

    // With the whole directory gone the error names the directory, not the first frame, and the
    // base becomes the document's folder.
    fs::remove_all(top_ / "before" / "frames");
    EXPECT_EQ(error_of(text, files, in("before", "project.svp")),
              "path does not exist - " + directory + "\n(base path is " + in("before", "") +
                  ", relative path is frames/)");
}

TEST_F(FrameFolder, WithoutBaseTheDirectoryIsAbsolute)
{
    // An empty document name means there is no base to be relative to, so the directory is stored
    // in full and marked with abs.
    const std::string text = write(frames("before"), "");
    const std::string directory = in("before", "frames/");
    EXPECT_NE(text.find("<Sequence abs=\"1\" path=\"" + directory + "\">"), std::string::npos) << text;
    std::vector<std::string> files;
    read(text, files, "");
    EXPECT_EQ(files, frames("before"));

    // A relative directory read without base.
    const std::string relative = write(frames("before"), in("before", "p.svp"));
    EXPECT_EQ(error_of(relative, files, ""), "absolute path expected");

    // The message for an absolute path has no second line, since no base took part in resolving
    // it.
    fs::remove_all(top_ / "before");
    EXPECT_EQ(error_of(text, files, ""), "path does not exist - " + directory);
}

TEST_F(FrameFolder, AnEmptyListWritesNothing)
{
    const std::string text = write({}, in("before", "p.svp"));
    EXPECT_NE(text.find("<Sequence/>"), std::string::npos) << text;

    std::vector<std::string> files{"kept"};
    // An element without a path leaves the list alone when there is no base, but empties it when a
    // document name is given, as the second read shows.
    read(text, files, "");
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    read(text, files, in("before", "p.svp"));
    EXPECT_TRUE(files.empty());
}

TEST_F(FrameFolder, FramesOnAnotherDriveAreStoredAbsolute)
{
    // One object serves all the calls, so a later Set must also reset the flag that an earlier one
    // left true.
    StoredPath p;
    p.Set("D:\\shots\\a.tga", "/work/plates/");
    EXPECT_TRUE(p.absolute);
    EXPECT_EQ(p.text, "D:\\shots\\a.tga");
    p.Set("/work/shots/a.tga", "");
    EXPECT_TRUE(p.absolute);
    // From /work/plates/ one step up reaches /work, and shots/a.tga follows, which gives
    // ../shots/a.tga.
    p.Set("/work/shots/a.tga", "/work/plates/");
    EXPECT_FALSE(p.absolute);
    EXPECT_EQ(p.text, "../shots/a.tga");
}

TEST_F(FrameFolder, ListsMadeOnWindowsResolveWithBackslashes)
{
    const std::string text = "<?xml version=\"1.0\" ?>\n<Root>\n  <Sequence path=\"before\\frames\\\">\n"
                             "    <Frame path=\"a.tga\"/>\n    <Frame path=\".\\c.tga\"/>\n  </Sequence>\n</Root>\n";
    std::vector<std::string> files;
    // The base is the folder of doc.svp, the parent of "before". The expected paths have forward
    // slashes, and the leading ".\" of the second frame is gone.
    read(text, files, (top_ / "doc.svp").string());
    EXPECT_EQ(files, (std::vector<std::string>{in("before", "frames/a.tga"), in("before", "frames/c.tga")}));
}

TEST(PixelAspect, RatiosCompareByValueAndAreRequiredWhenPresent)
{
    EXPECT_EQ(PixelAspectRatio(2, 2), PixelAspectRatio());
    EXPECT_FALSE(PixelAspectRatio(-1, 1) == PixelAspectRatio(1, 1));
    EXPECT_DOUBLE_EQ(PixelAspectRatio(12, 11).value(), 12.0 / 11.0);

    xml::spirit doc;
    doc.create("Root");
    XmlArchive w(doc.root(), false);
    PixelAspectRatio same(3, 3), wide(12, 11);
    // 3/3 equals the default 1/1 by value, so no element is written for it, while 12/11 is
    // written.
    serialize_child(w, "Same", same, PixelAspectRatio());
    serialize_child(w, "PixelAspectRatio", wide, PixelAspectRatio());
    EXPECT_TRUE(doc.root().child("Same").is_null());
    EXPECT_EQ(doc.root().child("PixelAspectRatio").read_attribute<unsigned>("den"), 11u);

    XmlArchive r(doc.root(), true);
    // 5/7 is neither the stored ratio nor the default, so the checks below prove that both objects
    // were assigned. The missing element yields the default.
    PixelAspectRatio back(5, 7), absent(5, 7);
    serialize_child(r, "PixelAspectRatio", back, PixelAspectRatio());
    serialize_child(r, "Same", absent, PixelAspectRatio());
    EXPECT_EQ(back.num, 12);
    EXPECT_EQ(back.den, 11u);
    EXPECT_EQ(absent.num, 1);

    doc.root().append_child("NoDen").set_attribute("num", "4");
    // The default stands in for a missing element only; an element that lacks its denominator is
    // an error.
    EXPECT_THROW(serialize_child(r, "NoDen", back, PixelAspectRatio()), xml::attribute_not_found);
    EXPECT_EQ(r.current.name(), "Root"); // the failed read left the archive where it was
    xml::node zero = doc.root().append_child("Zero");
    zero.set_attribute("num", "4");
    zero.set_attribute("den", "0");
    // A zero denominator is refused, and the target keeps the 12 it had before both failed reads.
    EXPECT_THROW(serialize_child(r, "Zero", back, PixelAspectRatio()), xml::attribute_parse_error);
    EXPECT_EQ(back.num, 12);
}
