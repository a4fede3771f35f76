#include "mswin/path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace mswin;

namespace {

std::string runtime_error_text(auto&& call)
{
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

class PathFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::path(SV_TEST_BINARY_DIR) / ("path_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        std::ofstream(dir_ / "sub" / "take.svp") << "x";
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string at(const std::string& rel) const { return (dir_ / rel).string(); }
    fs::path dir_;
};

} // namespace

TEST_F(PathFiles, ExistenceTellsFilesFromDirectories)
{
    EXPECT_TRUE(file_exists(at("sub/take.svp")));
    EXPECT_TRUE(path_exists(at("sub/take.svp")));
    EXPECT_FALSE(file_exists(at("sub")));
    EXPECT_TRUE(path_exists(at("sub")));
    EXPECT_FALSE(file_exists(at("sub/none.svp")));
    EXPECT_FALSE(path_exists(at("sub/none.svp")));
}

TEST_F(PathFiles, APathHoldingANulByteNamesNothing)
{
    // Cut at the NUL it would name the existing directory.
    const std::string with_nul = at("sub") + std::string(1, '\0') + "take.svp";
    EXPECT_FALSE(path_exists(with_nul));
    EXPECT_FALSE(file_exists(with_nul));
    EXPECT_EQ(full_path(with_nul), "");
    EXPECT_EQ(runtime_error_text([&] {
                  std::string n = "a" + std::string(1, '\0');
                  make_path(nullptr, nullptr, &n, nullptr);
              }),
              "path holds a NUL byte");
    std::string p = "/a/b.txt";
    EXPECT_EQ(runtime_error_text([&] { set_extension(p, std::string("x\0y", 3)); }), "path holds a NUL byte");
    EXPECT_EQ(p, "/a/b.txt");
}

TEST(PathSplit, PartsKeepTheirSeparatorsAndDots)
{
    struct Case {
        const char* path;
        const char* drive;
        const char* dir;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"/data/take.svp", "", "/data/", "take", ".svp"},
        {"take.svp", "", "", "take", ".svp"},
        {"/data/", "", "/data/", "", ""},
        {"/data.d/take", "", "/data.d/", "take", ""},
        {"a.b.c", "", "", "a.b", ".c"},
        {"name.", "", "", "name", "."},
        {"C:\\data\\Take.SVP", "C:", "\\data\\", "Take", ".SVP"}, // made on Windows
        {"..\\shots/a.tga", "", "..\\shots/", "a", ".tga"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        std::string drive = "?", dir = "?", name = "?", ext = "?";
        split_path_parts(c.path, &drive, &dir, &name, &ext);
        EXPECT_EQ(drive, c.drive) << c.path;
        EXPECT_EQ(dir, c.dir) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
        EXPECT_EQ(split_path(c.path), c.name) << c.path;
    }
    std::string only_ext;
    split_path_parts("/x/y.z", nullptr, nullptr, nullptr, &only_ext);
    EXPECT_EQ(only_ext, ".z");
}

TEST(PathSplit, LongPartsAreNotCutShort)
{
    const std::string dir = "/" + std::string(300, 'd') + "/";
    std::string got;
    split_path_parts(dir + "f.x", nullptr, &got, nullptr, nullptr);
    EXPECT_EQ(got, dir);
}

TEST(PathJoin, MakePathSuppliesTheMissingPunctuation)
{
    const std::string drive = "C", dir = "/work", name = "a", ext = "tga", dotted = ".tga";
    EXPECT_EQ(make_path(nullptr, &dir, &name, &ext), "/work/a.tga");
    EXPECT_EQ(make_path(nullptr, &dir, &name, &dotted), "/work/a.tga");
    EXPECT_EQ(make_path(&drive, &dir, &name, nullptr), "C:/work/a");
    EXPECT_EQ(make_path(nullptr, nullptr, nullptr, nullptr), "");
    const std::string dir_with_sep = "/work/";
    EXPECT_EQ(make_path(nullptr, &dir_with_sep, &name, nullptr), "/work/a");
}

TEST(PathJoin, MakePathChecksTheLimitsInOrder)
{
    const std::string ok_drive(3, 'c'), long_drive(4, 'c');
    const std::string ok_dir(256, 'd'), long_dir(257, 'd');
    const std::string ok_name(256, 'n'), long_name(257, 'n');
    const std::string ok_ext(256, 'e'), long_ext(257, 'e');
    EXPECT_NO_THROW(make_path(&ok_drive, &ok_dir, &ok_name, &ok_ext));
    EXPECT_EQ(runtime_error_text([&] { make_path(&long_drive, &long_dir, nullptr, nullptr); }), "drive too long");
    EXPECT_EQ(runtime_error_text([&] { make_path(nullptr, &long_dir, &long_name, nullptr); }), "path too long");
    EXPECT_EQ(runtime_error_text([&] { make_path(nullptr, nullptr, &long_name, &long_ext); }), "file name too long");
    EXPECT_EQ(runtime_error_text([&] { make_path(nullptr, nullptr, nullptr, &long_ext); }), "extension too long");
}

TEST(PathExtension, SetExtensionReplacesAddsAndRemoves)
{
    std::string p = "/work/a.tga";
    set_extension(p, "png");
    EXPECT_EQ(p, "/work/a.png");
    set_extension(p, ".bmp");
    EXPECT_EQ(p, "/work/a.bmp");
    set_extension(p, "");
    EXPECT_EQ(p, "/work/a");

    std::string q = "/w/a.x";
    EXPECT_NO_THROW(set_extension(q, std::string(255, 'e')));
    EXPECT_EQ(q, "/w/a." + std::string(255, 'e'));
    std::string r = "/w/a.x";
    EXPECT_EQ(runtime_error_text([&] { set_extension(r, std::string(256, 'e')); }), "too long extension");
    EXPECT_EQ(r, "/w/a.x");
}

TEST(PathExtension, HasExtensionIgnoresCaseAndTheDot)
{
    EXPECT_TRUE(has_extension("/w/take.SVP", ".svp"));
    EXPECT_TRUE(has_extension("/w/take.SVP", "svp"));
    EXPECT_FALSE(has_extension("/w/take", "svp"));
    EXPECT_FALSE(has_extension("/w/take.svpx", "svp"));
    EXPECT_FALSE(has_extension("/w.svp/take", "svp"));
    EXPECT_TRUE(has_extension("/w/take.", ""));
    EXPECT_FALSE(has_extension("/w/take", ""));
    EXPECT_FALSE(has_extension("/w/take.svp", ""));
    EXPECT_FALSE(has_extension("/w/take.", "svp"));
}

TEST(PathDirectory, DirectoryOfGivesTheParentWithASeparator)
{
    EXPECT_EQ(directory_of("/a/b.svp"), "/a/");
    EXPECT_EQ(directory_of("/a/b/"), "/a/");
    EXPECT_EQ(directory_of("/a/b"), "/a/");
    EXPECT_EQ(directory_of(""), "");
    EXPECT_EQ(directory_of("take.svp"), "");
    EXPECT_EQ(directory_of("C:\\a\\b.svp"), "C:\\a\\");
}

TEST(PathNames, NormaliseTurnsBackslashesAndKeepsCase)
{
    std::string p = "C:\\Work\\Shots/A.TGA";
    normalize_path(p);
    EXPECT_EQ(p, "C:/Work/Shots/A.TGA");
}

TEST(PathNames, AbsoluteMeansARootOrADrive)
{
    EXPECT_FALSE(is_absolute_path(""));
    EXPECT_TRUE(is_absolute_path("/"));
    EXPECT_TRUE(is_absolute_path("\\x"));
    EXPECT_FALSE(is_absolute_path("a"));
    EXPECT_TRUE(is_absolute_path("c:x"));
    EXPECT_FALSE(is_absolute_path("ab/c"));
    EXPECT_FALSE(is_absolute_path("1:x"));
}

TEST(PathNames, SameDriveComparesDrivesExactly)
{
    EXPECT_FALSE(same_drive("C:\\a", "c:\\b"));
    EXPECT_TRUE(same_drive("C:\\a", "C:/b"));
    EXPECT_TRUE(same_drive("/a", "/b/c"));
    EXPECT_FALSE(same_drive("/a", "C:\\b"));
}

TEST(PathRelative, RelativePathClimbsFromTheBase)
{
    struct Case {
        const char* target;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"/Work/Shots/a.tga", "/Work/Plates", "../Shots/a.tga"},
        {"/Work/Plates/a.tga", "/Work/Plates/", "a.tga"},
        {"/Work/Plates/sub/a.tga", "/Work/Plates", "sub/a.tga"},
        {"/work/Plates/a.tga", "/Work/Plates", "../../work/Plates/a.tga"}, // case counts
        {"/Work/PlatesX/a.tga", "/Work/Plates", "../PlatesX/a.tga"},
        {"/Work/Plates/", "/Work/Plates", ""},
        {"\\Work\\Shots\\a.tga", "/Work/Plates", "../Shots/a.tga"}, // made on Windows
        {"D:\\x\\a.tga", "C:\\Work", "D:/x/a.tga"},                  // another drive
        {"other/a.tga", "data", "../other/a.tga"},
        {"", "/Work", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relative_path(c.target, c.base), c.expected) << c.target << " from " << c.base;
}

TEST(PathRelative, AbsolutePathResolvesAgainstTheBase)
{
    struct Case {
        const char* relative;
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {"../Shots/a.tga", "/Work/Plates/", "/Work/Shots/a.tga"},
        {"..\\Shots\\a.tga", "/Work/Plates", "/Work/Shots/a.tga"},
        {"./a.tga", "/work", "/work/a.tga"},
        {"a.tga", "/work", "/work/a.tga"},
        {"", "/Work/Plates", "/Work/Plates"},
        {"/abs/a.tga", "/work", "/abs/a.tga"},
        {"C:\\x\\a.tga", "/work", "C:\\x\\a.tga"},
        // Above the root of an absolute base stays at the root; above a
        // relative base the rest is kept.
        {"../../../a.tga", "/w/p", "/a.tga"},
        {"../../../a.tga", "w/p", "../a.tga"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(absolute_path(c.relative, c.base), c.expected) << c.relative << " against " << c.base;
}

TEST(PathRelative, RelativeAndAbsoluteAreInverse)
{
    const char* targets[] = {"/a/b/c/f.tga", "/a/x/f.tga", "/q/f.tga", "/a/b/f.tga"};
    for (const char* t : targets)
        EXPECT_EQ(absolute_path(relative_path(t, "/a/b"), "/a/b"), t);
}

TEST(PathFull, FullPathIsAbsoluteAndResolvesDots)
{
    const std::string cwd = current_directory();
    ASSERT_FALSE(cwd.empty());
    EXPECT_EQ(full_path("x/./y/../z.txt"), cwd + "/x/z.txt");
    EXPECT_EQ(full_path("/a//b/../c/"), "/a/c/");
    EXPECT_EQ(full_path("/.."), "/");
    EXPECT_EQ(full_path("\\a\\b"), "/a/b");
    EXPECT_EQ(full_path(""), "");
}
