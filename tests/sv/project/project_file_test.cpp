#include "sv/project/project_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "fixture.h"
#include "xml/spirit/spirit.h"

namespace {

using namespace project_test;

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string error_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

// Three 13 x 5 frames, a live overlay of two images, one segment keyed at 1.
SV::CompositionRecord small_record(const fs::path& root)
{
    SV::CompositionRecord r;
    r.project_path = (root / "base.svp").string();
    r.frames = make_frames(root / "shots", "f", 3);
    r.width = 13;
    r.height = 5;
    r.current_frame = 1;
    r.display_frame = 1;
    r.overlay.images = make_frames(root / "over", "o", 2, 7, 9);
    r.overlay.trimming = My::Span(0, 2);
    r.overlay.visible_first = 1;
    r.overlay.transforms = {affine(1)};
    r.segments.resize(1);
    SV::SegmentRecord& s = r.segments[0];
    s.key_frame = 1;
    s.time_span = My::Span(0, 3);
    s.mask = asymmetric_mask();
    s.backward = {affine(2)};
    s.forward = {types::basic_affine<double>()};
    return r;
}

TEST(ProjectFile, BadFilesGiveTheirErrors)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    const std::string text = SV::WriteProjectText(record);
    fs::create_directories(dir.path() / "shots/folder.bmp");

    std::string wrong_mask;
    SV::EncodeBitmap(img::Bitmap(5, 13), wrong_mask);
    std::string good_mask;
    SV::EncodeBitmap(asymmetric_mask(), good_mask);
    std::string huge_mask = good_mask;
    huge_mask.replace(32, 16, "0000ea600000ea60");
    std::string deep = "<TimingTree>";
    for (int i = 0; i < 100; ++i)
        deep += "<node name=\"n\">";
    for (int i = 0; i < 100; ++i)
        deep += "</node>";
    deep += "</TimingTree><OldTimingTree";
    std::string many_forward;
    for (int i = 0; i < 3; ++i)
        many_forward += "<ForwardTransform/>";
    std::string many_transforms;
    for (int i = 0; i < 4; ++i)
        many_transforms += "<Transform/>";

    struct Case {
        const char* what;
        std::string text;
        std::string error; // the start of the error text
    };
    const Case cases[] = {
        {"missing CurrentTime", replaced(text, " CurrentTime=\"1\"", ""), "attribute not found"},
        {"unreadable CurrentTime", replaced(text, "CurrentTime=\"1\"", "CurrentTime=\"one\""),
         "attribute parse error"},
        {"bool as a word", replaced(text, "OverlayActive=\"0\"", "OverlayActive=\"true\""), "attribute parse error"},
        {"unreadable ActiveSegment", replaced(text, "ActiveSegment=\"-1\"", "ActiveSegment=\"x\""),
         "attribute parse error"},
        {"missing Param", replaced(text, "<Param ", "<Parameters "), "attribute not found"},
        {"negative radius", replaced(text, "InitialSearchRadius=\"15\"", "InitialSearchRadius=\"-3\""),
         "attribute parse error"},
        {"missing Origin", replaced(text, "Origin=\"1\"", "Origin_=\"1\""), "attribute not found"},
        {"two Dim", replaced(text, "<Dim sx=\"13\" sy=\"5\"/>", "<Dim sx=\"13\" sy=\"5\"/><Dim/>"),
         "Node is ambiguous (tag = Dim)"},
        {"two Underlay", replaced(text, "<Overlay", "<Underlay/><Overlay"), "Node is ambiguous (tag = Underlay)"},
        {"two TimeSpan", replaced(text, "<TimeSpan", "<TimeSpan/><TimeSpan"), "Node is ambiguous (tag = TimeSpan)"},
        {"two Mask", replaced(text, "<Mask", "<Mask/><Mask"), "Node is ambiguous (tag = Mask)"},
        {"two PixelAspectRatio",
         replaced(text, "<Dim", "<PixelAspectRatio num=\"1\" den=\"2\"/><PixelAspectRatio num=\"1\" den=\"2\"/><Dim"),
         "Node is ambiguous (tag = PixelAspectRatio)"},
        {"missing frame", replaced(text, "path=\"f2.bmp\"", "path=\"f9.bmp\""),
         "path does not exist - " + (dir.path() / "shots/f9.bmp").string() + "\n(base path is "},
        {"frame is a folder", replaced(text, "path=\"f2.bmp\"", "path=\"folder.bmp\""),
         "path is not a file - " + (dir.path() / "shots/folder.bmp").string()},
        {"absolute frame missing", replaced(text, "path=\"shots/\"", "path=\"/nonexistent/\" abs=\"1\""),
         "path does not exist - /nonexistent/"},
        {"mask of another size", replaced(text, good_mask, wrong_mask), "incompatible segment mask dimensions (5, 13)"},
        {"mask header too large", replaced(text, good_mask, huge_mask),
         "incompatible segment mask dimensions (60000, 60000)"},
        {"mask not hexadecimal", replaced(text, good_mask, "89504e47zz"), "mask text is not hexadecimal"},
        {"mask not PNG", replaced(text, good_mask, "424d00000000"), "mask is not a PNG image"},
        {"no mask", replaced(text, "encoded=", "unknown="), "incompatible segment mask dimensions (0, 0)"},
        {"origin outside", replaced(text, "Origin=\"1\"", "Origin=\"3\""), "segment origin (3) out of the composition"},
        {"negative origin", replaced(text, "Origin=\"1\"", "Origin=\"-1\""),
         "segment origin (-1) out of the composition"},
        {"zero pixel height", replaced(text, "<Dim", "<PixelAspectRatio num=\"1\" den=\"0\"/><Dim"),
         "attribute parse error: invalid pixel aspect ratio (1 : 0) in <PixelAspectRatio>"},
        {"trailing text", replaced(text, "CurrentTime=\"1\"", "CurrentTime=\"1abc\""),
         "attribute parse error: \"CurrentTime\" of <Sorvane> is \"1abc\", not a whole number"},
        {"negative frame rate", replaced(text, "CurrentTime=\"1\"", "CurrentTime=\"1\" Framerate=\"-25\""),
         "attribute parse error: \"Framerate\" of <Sorvane> is \"-25\", not a whole number from 0"},
        {"negative width", replaced(text, "<Dim sx=\"13\"", "<Dim sx=\"-13\""),
         "attribute parse error: \"sx\" of <Dim> is \"-13\""},
        {"frame span with a fraction", replaced(text, "<TimeSpan", "<TimeSpan first=\"0.5\""),
         "attribute parse error: \"first\" of <TimeSpan> is \"0.5\""},
        {"NaN in a stored transformation", replaced(text, "x=\"2.5\"", "x=\"nan\""),
         "attribute parse error: \"x\" of <BackwardTransform> is \"nan\", not a finite number"},
        {"infinity in the overlay's transformations", replaced(text, "x=\"1.5\"", "x=\"-inf\""),
         "attribute parse error: \"x\" of <Transform> is \"-inf\", not a finite number"},
        {"bool neither 0 nor 1", replaced(text, "OriginalMaskInAllFrames=\"0\"", "OriginalMaskInAllFrames=\"2\""),
         "attribute parse error: \"OriginalMaskInAllFrames\" of <Param> is \"2\", not 0 or 1"},
        {"negative pixel height", replaced(text, "<Dim", "<PixelAspectRatio num=\"1\" den=\"-2\"/><Dim"),
         "attribute parse error"},
        {"pixel width missing", replaced(text, "<Dim", "<PixelAspectRatio den=\"2\"/><Dim"), "attribute not found"},
        {"forward list too long", replaced(text, "<ForwardTransform/>", many_forward),
         "forward transformations (3) exceed the composition's frames (2)"},
        {"backward list too long", replaced(text, "<BackwardTransform", "<BackwardTransform/><BackwardTransform"),
         "backward transformations (2) exceed the composition's frames (1)"},
        {"overlay cache too long", replaced(text, "</Sorvane>", many_transforms + "</Sorvane>"),
         "overlay transformations (5) exceed the composition's frames (3)"},
        {"overlay cache beyond the end", replaced(text, "first=\"1\"", "first=\"3\""),
         "overlay transformations [3, 4) out of the composition"},
        {"timing tree too deep", replaced(text, "<TimingTree", deep), "timing tree nested deeper than 64"},
        {"timing node without name", replaced(text, "<TimingTree", "<TimingTree><node/></TimingTree><OldTimingTree"),
         "attribute not found"},
        {"not well-formed", text.substr(0, text.size() / 2), "stream parse error"},
        {"two roots", text + "<Sorvane/>", "stream parse error"},
        {"overlay image missing", replaced(text, "path=\"o1.bmp\"", "path=\"o7.bmp\""), "path does not exist - "},
    };
    for (const Case& c : cases) {
        const std::string error =
            error_of([&] { SV::ReadProjectText(c.text, (dir.path() / "base.svp").string()); });
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what << ": " << error;
    }
    // The untouched text reads.
    EXPECT_NO_THROW(SV::ReadProjectText(text, (dir.path() / "base.svp").string()));
}

TEST(ProjectFile, ChangedOrUnreadableFootageStillOpens)
{
    // The frames are only named by the project: whatever they hold now is
    // found out when they are shown. A frame that is no regular file is
    // refused as before ("frame is a folder" above).
    struct Case {
        const char* what;
        std::function<void(const fs::path& first)> change;
    };
    const Case cases[] = {
        {"first frame of another size",
         [](const fs::path& first) { make_frames(first.parent_path(), "f", 1, 40, 30); }},
        {"first frame not an image", [](const fs::path& first) { write_bytes(first, "not an image"); }},
        {"first frame empty", [](const fs::path& first) { write_bytes(first, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        SV::CompositionRecord record = small_record(dir.path());
        const std::string text = SV::WriteProjectText(record);
        c.change(record.frames.front());
        SV::CompositionRecord read;
        ASSERT_NO_THROW(read = SV::ReadProjectText(text, record.project_path));
        EXPECT_EQ(read.frames, record.frames);
        EXPECT_EQ(read.width, 13u);
        EXPECT_EQ(read.height, 5u);
        ASSERT_EQ(read.segments.size(), 1u);
        EXPECT_EQ(read.segments[0].mask.width, 13u);
    }
}

TEST(ProjectFile, OverlayThatCannotBeReadIsAskedAbout)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    record.overlay_selected = true;
    const std::string text = replaced(SV::WriteProjectText(record), "path=\"o1.bmp\"", "path=\"o7.bmp\"");
    std::string asked;
    SV::ReadOptions options;
    options.ask_without_overlay = [&](const std::string& question) {
        asked = question;
        return true;
    };
    const SV::CompositionRecord read = SV::ReadProjectText(text, record.project_path, options);
    EXPECT_EQ(asked.substr(0, 45), "Overlay loading error:\npath does not exist - ");
    EXPECT_EQ(asked.substr(asked.size() - 31), "\n\nOpen project without overlay?");
    EXPECT_TRUE(read.overlay.images.empty());
    EXPECT_FALSE(read.overlay_selected);
    EXPECT_TRUE(read.overlay.transforms.empty()); // the root's overlay items are ignored
    EXPECT_EQ(read.segments.size(), 1u);

    options.ask_without_overlay = [](const std::string&) { return false; };
    EXPECT_EQ(error_of([&] { SV::ReadProjectText(text, record.project_path, options); }), "operation canceled");
}

TEST(ProjectFile, MovedFolderAndSaveAsElsewhere)
{
    TempDir dir;
    fs::create_directories(dir.path() / "a");
    SV::CompositionRecord record = full_record(dir.path() / "a");
    SV::WriteProjectFile(dir / "a/take.svp", record);
    fs::rename(dir.path() / "a", dir.path() / "b");

    SV::CompositionRecord moved = SV::ReadProjectFile(dir / "b/take.svp");
    ASSERT_EQ(moved.frames.size(), 3u);
    EXPECT_EQ(moved.frames[0], dir / "b/shots/f0.bmp");
    EXPECT_EQ(moved.overlay.images[3], dir / "b/over/o3.bmp");

    fs::create_directories(dir.path() / "c");
    SV::WriteProjectFile(dir / "c/copy.svp", moved);
    EXPECT_EQ(moved.project_path, dir / "c/copy.svp");
    const std::string text = read_bytes(dir / "c/copy.svp");
    EXPECT_NE(text.find("path=\"../b/shots/\""), std::string::npos);
    EXPECT_NE(text.find("path=\"../b/over/\""), std::string::npos);
    const SV::CompositionRecord again = SV::ReadProjectFile(dir / "c/copy.svp");
    EXPECT_EQ(again.frames, moved.frames);
    EXPECT_EQ(again.overlay.images, moved.overlay.images);
}

TEST(ProjectFile, RelativeFileNameIsTakenFromTheCurrentFolder)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    const std::string previous = fs::current_path().string();
    fs::current_path(dir.path());
    SV::WriteProjectFile("rel.svp", record);
    const SV::CompositionRecord back = SV::ReadProjectFile("rel.svp");
    fs::current_path(previous);
    EXPECT_EQ(back.frames, record.frames);
    EXPECT_EQ(back.project_path, dir / "rel.svp");
}

class WriteFault : public ::testing::TestWithParam<const char*> {};

TEST_P(WriteFault, LeavesThePreviousFileAsItWas)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    const std::string file = dir / "base.svp";
    SV::WriteProjectFile(file, record);
    const std::string before = read_bytes(file);
    const auto entries_before = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());

    record.start_frame = 99;
    record.project_path = "previous";
    const std::string failing = GetParam();
    SV::detail::project_write_fault = [&](std::string_view step) {
        if (step == failing)
            throw std::runtime_error("injected " + failing);
    };
    EXPECT_EQ(error_of([&] { SV::WriteProjectFile(file, record); }), "injected " + failing);
    SV::detail::project_write_fault = nullptr;

    EXPECT_EQ(read_bytes(file), before);
    EXPECT_EQ(record.project_path, "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), entries_before)
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteFault, ::testing::Values("write", "sync", "check", "rename"));

TEST(ProjectFile, ReadOnlyFolderLeavesThePreviousFile)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root; the write hook covers the failure";
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    fs::create_directories(dir.path() / "ro");
    const std::string file = dir / "ro/base.svp";
    SV::WriteProjectFile(file, record);
    const std::string before = read_bytes(file);
    ::chmod((dir.path() / "ro").c_str(), 0555);
    record.start_frame = 5;
    const std::string error = error_of([&] { SV::WriteProjectFile(file, record); });
    ::chmod((dir.path() / "ro").c_str(), 0755);
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    EXPECT_EQ(read_bytes(file), before);
}

TEST(ProjectFile, SavingThroughALinkKeepsTheLink)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    fs::create_directories(dir.path() / "real");
    SV::WriteProjectFile(dir / "real/base.svp", record);
    fs::create_symlink(dir.path() / "real/base.svp", dir.path() / "link.svp");
    record.start_frame = 12;
    SV::WriteProjectFile(dir / "link.svp", record);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.svp"));
    EXPECT_NE(read_bytes(dir / "real/base.svp").find("StartFrame=\"12\""), std::string::npos);
}

TEST(ProjectFile, ANumberThatIsNoNumberIsNotSaved)
{
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    SV::WriteProjectFile(dir / "base.svp", record);
    const std::string before = read_bytes(dir / "base.svp");
    record.segments[0].backward[0].xy = std::numeric_limits<double>::quiet_NaN();
    // The reader would refuse the file: the save fails, the previous file stays.
    EXPECT_EQ(error_of([&] { SV::WriteProjectFile(dir / "base.svp", record); }),
              "\"xy\" of <BackwardTransform> is not a finite number");
    EXPECT_EQ(read_bytes(dir / "base.svp"), before);
}

TEST(ProjectFile, ReadingRefusesWhatIsNoProjectFile)
{
    TempDir dir;
    EXPECT_NE(error_of([&] { SV::ReadProjectFile(dir / "missing.svp"); }).find("No such file"), std::string::npos);
    EXPECT_EQ(error_of([&] { SV::ReadProjectFile(dir.path().string()); }).substr(0, 23),
              "not a project file: " + dir.path().string().substr(0, 3));
    // A FIFO would hold a blocking open for ever; a device never ends.
    const std::string fifo = dir / "pipe.svp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero")})
        EXPECT_EQ(error_of([&] { SV::ReadProjectFile(path); }),
                  "not a project file: " + path + " (is not a regular file)");
}

} // namespace

namespace {

TEST(ProjectFile, MasksOfHugeFramesAreBoundedBeforeDecoding)
{
    // A frame that says it is 60000 x 60000, and five segments that would
    // each need a 450 MB mask.
    TempDir dir;
    SV::CompositionRecord record = small_record(dir.path());
    std::string text = SV::WriteProjectText(record);
    text = replaced(text, "<Dim sx=\"13\" sy=\"5\"/>", "<Dim sx=\"60000\" sy=\"60000\"/>");
    text = replaced(text, "</Sorvane>", "<Segment/><Segment/><Segment/><Segment/></Sorvane>");
    EXPECT_EQ(error_of([&] { SV::ReadProjectText(text, record.project_path); }),
              "too many segments (5) for masks of 60000 x 60000");
}

} // namespace
