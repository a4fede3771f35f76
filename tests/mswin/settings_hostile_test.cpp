// Settings files that a program other than ours, or an accident, left behind:
// very many keys, values of the wrong size, and paths that are not files.

#include "mswin/registry_store.h"

#include "temp_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using mswin::hkey;
using mswin::reg_type;

class SettingsHostile : public ::testing::Test {
protected:
    test_support::temp_home home;
    std::string file() const { return mswin::settings_folder() + "/user.xml"; }
};

TEST_F(SettingsHostile, AHundredThousandKeysAndValuesLoadInOrder)
{
    // Written in descending order, so that no key can simply go at the end.
    constexpr int count = 100000;
    std::string text = "<registry>";
    for (int i = count; i-- > 0;)
        text += "<k" + std::to_string(i) + "/>";
    text += "<many";
    for (int i = count; i-- > 0;)
        text += " v" + std::to_string(i) + "=\"dword:" + std::to_string(i) + "\"";
    text += "/></registry>";
    std::filesystem::create_directories(mswin::settings_folder());
    test_support::write_file(file(), text);

    mswin::reg_info info;
    ASSERT_EQ(mswin::reg_query_info(mswin::hkey_current_user(), info), 0);
    EXPECT_EQ(info.subkeys, unsigned(count) + 1);
    std::vector<std::string> names;
    ASSERT_EQ(mswin::reg_list_subkeys(mswin::hkey_current_user(), names), 0);
    ASSERT_EQ(names.size(), std::size_t(count) + 1);
    EXPECT_EQ(names[0], "k0");
    EXPECT_EQ(names[1], "k1");
    EXPECT_EQ(names[2], "k10");
    EXPECT_EQ(names.back(), "many");

    hkey many;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "MANY", many), 0);
    EXPECT_EQ(mswin::reg_get_dword(many, "V12345"), 12345u);
    ASSERT_EQ(mswin::reg_delete_value(many, "v99999"), 0);
    EXPECT_EQ(mswin::reg_get_dword(many, "v99998"), 99998u);
    EXPECT_EQ(mswin::reg_get_dword(many, "v99999", 7), 7u);
}

TEST_F(SettingsHostile, FixedSizeValuesOfAnotherSizeAreRefusedOnWriting)
{
    hkey k;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_current_user(), "sizes", k), 0);
    EXPECT_EQ(mswin::reg_set_value(k, "d", reg_type::dword, std::string(3, '\1')), EINVAL);
    EXPECT_EQ(mswin::reg_set_value(k, "d", reg_type::dword, std::string(5, '\1')), EINVAL);
    EXPECT_EQ(mswin::reg_set_value(k, "q", reg_type::qword, std::string(4, '\1')), EINVAL);
    ASSERT_EQ(mswin::reg_set_value(k, "q", reg_type::qword, std::string(8, '\xFF')), 0);
    // What was written reads back in a later process's load.
    const std::string saved = test_support::read_file(file());
    test_support::write_file(file(), saved + " "); // a new identity: loaded again
    std::string data;
    ASSERT_EQ(mswin::reg_query_value(k, "q", nullptr, &data), 0);
    EXPECT_EQ(data, std::string(8, '\xFF'));
    EXPECT_EQ(mswin::reg_query_value(k, "d", nullptr, &data), ENOENT);
}

TEST_F(SettingsHostile, AFileThatIsNotARegularFileIsRefusedAndLeftAlone)
{
    std::filesystem::create_directories(mswin::settings_folder());
    struct not_a_file {
        const char* what;
        void (*make)(const std::string& path);
    };
    const not_a_file cases[] = {
        {"FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
    };
    for (const not_a_file& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(file());
        c.make(file());
        const auto before = std::filesystem::symlink_status(file()).type();
        hkey k;
        try {
            mswin::reg_create_key(mswin::hkey_current_user(), "x", k);
            ADD_FAILURE() << "no error";
        } catch (const mswin::settings_file_error& e) {
            EXPECT_NE(std::string(e.what()).find(file()), std::string::npos) << e.what();
        }
        EXPECT_EQ(std::filesystem::symlink_status(file()).type(), before);
    }
    std::filesystem::remove_all(file());
}

} // namespace
