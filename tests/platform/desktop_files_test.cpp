#include "platform/desktop_files.h"

#include "mswin/association.h"
#include "tests/mswin/temp_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// Runs a tool with its output collected; the exit status (-1 when it could
// not be started).
int run(const std::vector<std::string>& args, std::string& output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file below a folder with its content (relative path -> content).
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!fs::exists(folder, ec))
        return files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        std::string rel = fs::relative(e.path(), folder).string();
        files[rel] = e.is_directory() ? "<dir>" : read_file(e.path().string());
    }
    return files;
}

const std::vector<std::string> images = {".BMP", ".TGA", ".JPG", ".JPEG", ".GIF", ".TIF", ".TIFF", ".PNG"};

TEST(DesktopFiles, ExecArgumentsAreQuoted)
{
    struct row {
        const char* path;
        const char* quoted;
    };
    const row rows[] = {
        {"/opt/sorvane", "\"/opt/sorvane\""},
        {"/home/a b/sorvane", "\"/home/a b/sorvane\""},
        {"/x\"y", "\"/x\\\"y\""},
        {"/x$y`z\\w", "\"/x\\$y\\`z\\\\w\""},
        {"/100%/s", "\"/100%%/s\""},
        {"/caf\xc3\xa9;(1)", "\"/caf\xc3\xa9;(1)\""},
    };
    for (const row& r : rows)
        EXPECT_EQ(platform::quote_exec_argument(r.path), r.quoted) << r.path;
    EXPECT_THROW(platform::quote_exec_argument("/a\nb"), std::exception);
}

TEST(DesktopFiles, EntriesPassTheValidator)
{
    test_support::temp_home home;
    for (const char* program : {"/opt/sorvane/bin/sorvane", "/home/u/My Apps/S$o`r\"v\\a%ne/sorvane"}) {
        SCOPED_TRACE(program);
        platform::desktop_registration what{program, "", images};
        std::string text = platform::desktop_entry_text(what);
        // The file's own escaping doubles the backslashes of the quoting.
        if (std::string(program).find('\\') != std::string::npos) {
            EXPECT_NE(text.find("\\\\\\\\a%%ne"), std::string::npos) << text;
        }
        std::string file = home.path() + "/kavenor-sorvane.desktop";
        write_file(file, text);
        std::string output;
        EXPECT_EQ(run({"desktop-file-validate", file}, output), 0) << output << text;
        EXPECT_EQ(output, "") << text;
    }
    EXPECT_EQ(platform::image_mime_type("tga"), "image/x-tga");
    EXPECT_EQ(platform::image_mime_type(".JPEG"), "image/jpeg");
    EXPECT_EQ(platform::image_mime_type(".xyz"), "");
    EXPECT_EQ(platform::registered_mime_types({".jpg", ".JPEG", ".xyz"}),
              (std::vector<std::string>{platform::project_mime_type, platform::sequence_mime_type,
                                        "image/jpeg"}));
}

const char* const earlier_list = "# my choices\n"
                                 "[Default Applications]\n"
                                 "application/x-sorvane-project=other.desktop;\n"
                                 "image/png=viewer.desktop;\n"
                                 "text/plain = editor.desktop;\n"
                                 "\n"
                                 "[Added Associations]\n"
                                 "image/png=viewer.desktop;gimp.desktop;\n";

TEST(DesktopFiles, RegisterIntoAHomeAndUnregisterRestoresIt)
{
    test_support::temp_home home;
    const std::string data = home.data();
    const std::string list = home.config() + "/mimeapps.list";
    write_file(list, earlier_list);
    write_file(data + "/applications/viewer.desktop",
               "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/png;\n");
    write_file(data + "/mime/packages/other.xml",
               "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
               "<mime-type type=\"application/x-other\"><comment>Other</comment><glob pattern=\"*.oth\"/>"
               "</mime-type></mime-info>\n");
    const auto packages_before = snapshot(data + "/mime/packages");
    const std::string viewer_before = read_file(data + "/applications/viewer.desktop");

    platform::desktop_registration what{"/opt/sorvane/bin/sorvane", "", images};
    platform::register_desktop_file_types(what);

    const std::string entry = data + "/applications/kavenor-sorvane.desktop";
    std::string output;
    EXPECT_EQ(run({"desktop-file-validate", entry}, output), 0) << output;
    EXPECT_EQ(output, "");
    // The package was read by the database tool: both our patterns are known.
    std::string globs = read_file(data + "/mime/globs2");
    EXPECT_NE(globs.find(":application/x-sorvane-project:*.svp"), std::string::npos) << globs;
    EXPECT_NE(globs.find(":application/x-sorvane-image-sequence:*.ais"), std::string::npos);
    EXPECT_NE(globs.find(":image/x-tga:*.tga"), std::string::npos);
    EXPECT_NE(globs.find(":application/x-other:*.oth"), std::string::npos);
    std::string type_file = read_file(data + "/mime/application/x-sorvane-project.xml");
    EXPECT_NE(type_file.find("Sorvane Project"), std::string::npos);
    EXPECT_NE(read_file(data + "/applications/mimeinfo.cache").find("kavenor-sorvane.desktop"),
              std::string::npos);

    std::string after = read_file(list);
    // Taken over (the earlier choice stays as the next one), offered where
    // another program holds the type, chosen where nothing did.
    EXPECT_NE(after.find("application/x-sorvane-project=kavenor-sorvane.desktop;other.desktop;\n"),
              std::string::npos) << after;
    EXPECT_NE(after.find("image/png=viewer.desktop;\n"), std::string::npos) << after;
    EXPECT_NE(after.find("image/png=viewer.desktop;gimp.desktop;kavenor-sorvane.desktop;\n"),
              std::string::npos) << after;
    EXPECT_NE(after.find("image/bmp=kavenor-sorvane.desktop;\n"), std::string::npos) << after;
    EXPECT_NE(after.find("application/x-sorvane-image-sequence=kavenor-sorvane.desktop;\n"),
              std::string::npos) << after;
    EXPECT_EQ(after.rfind("# my choices\n", 0), 0u);
    EXPECT_NE(after.find("text/plain = editor.desktop;\n"), std::string::npos);

    // Registering at the next start changes nothing.
    const auto data_once = snapshot(data + "/mime/packages");
    platform::register_desktop_file_types(what);
    EXPECT_EQ(read_file(list), after);
    EXPECT_EQ(snapshot(data + "/mime/packages"), data_once);

    platform::unregister_desktop_file_types(images);
    EXPECT_EQ(read_file(list), earlier_list);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(snapshot(data + "/mime/packages"), packages_before);
    EXPECT_EQ(read_file(data + "/applications/viewer.desktop"), viewer_before);
    globs = read_file(data + "/mime/globs2");
    EXPECT_EQ(globs.find("sorvane"), std::string::npos) << globs;
    EXPECT_NE(globs.find("*.oth"), std::string::npos);
    EXPECT_EQ(read_file(data + "/applications/mimeinfo.cache").find("kavenor-sorvane"), std::string::npos);
}

TEST(DesktopFiles, AListThatIsNoRegularFileNeitherBlocksNorIsReplaced)
{
    test_support::temp_home home;
    platform::desktop_registration what{"/usr/bin/sorvane", "sorvane", images};
    // Another program's list in place of a FIFO is only not looked at.
    fs::create_directories(home.data() + "/applications");
    const std::string other = home.data() + "/applications/mimeapps.list";
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
    // The user's own list is written again: one that cannot be read stops
    // the registration and stays as it is.
    fs::create_directories(home.config());
    const std::string own = home.config() + "/mimeapps.list";
    ASSERT_EQ(::mkfifo(own.c_str(), 0600), 0);
    try {
        platform::register_desktop_file_types(what);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read " + own + ": is not a regular file");
    }
    EXPECT_EQ(fs::symlink_status(own).type(), fs::file_type::fifo);
    fs::remove(own);
    platform::register_desktop_file_types(what);
    EXPECT_NE(read_file(own).find("application/x-sorvane-project=kavenor-sorvane.desktop;"), std::string::npos);
    EXPECT_EQ(fs::symlink_status(other).type(), fs::file_type::fifo);
}

TEST(DesktopFiles, EmptyHomeIsEmptyAgainAfterUnregistering)
{
    test_support::temp_home home;
    platform::desktop_registration what{"/usr/bin/sorvane", "sorvane", images};
    platform::register_desktop_file_types(what);
    EXPECT_TRUE(fs::exists(home.data() + "/mime/packages/kavenor-sorvane.xml"));
    std::string list = read_file(home.config() + "/mimeapps.list");
    EXPECT_EQ(list.rfind("[Default Applications]\n", 0), 0u) << list;
    EXPECT_NE(list.find("image/png=kavenor-sorvane.desktop;\n"), std::string::npos);

    // A choice the user makes meanwhile is kept; only our entry goes.
    std::string edited = list;
    edited.replace(edited.find("image/gif=kavenor-sorvane.desktop;"),
                   std::string("image/gif=kavenor-sorvane.desktop;").size(),
                   "image/gif=kavenor-sorvane.desktop;mine.desktop;");
    write_file(home.config() + "/mimeapps.list", edited);

    platform::unregister_desktop_file_types(images);
    EXPECT_FALSE(fs::exists(home.data()));
    EXPECT_EQ(read_file(home.config() + "/mimeapps.list"),
              "[Default Applications]\nimage/gif=mine.desktop;\n");
    // The record of what was displaced is gone as well.
    EXPECT_EQ(read_file(home.config() + "/Kavenor/Sorvane/user.xml").find("Desktop"), std::string::npos);
}

TEST(DesktopFiles, FreshHomeLeavesNothingBehind)
{
    test_support::temp_home home;
    platform::desktop_registration what{"/usr/bin/sorvane", "", images};
    platform::register_all_file_types(what);
    EXPECT_EQ(mswin::extension_progid(".svp"), "Sorvane.svp.1");
    EXPECT_EQ(mswin::extension_progid(".png"), "Sorvane.image.1");
    EXPECT_TRUE(fs::exists(home.data() + "/applications/kavenor-sorvane.desktop"));
    platform::unregister_all_file_types(images);
    EXPECT_EQ(mswin::extension_progid(".svp"), "");
    EXPECT_FALSE(fs::exists(home.data()));
    EXPECT_FALSE(fs::exists(home.config() + "/mimeapps.list"));
}

} // namespace
