#include "mswin/registry.h"
#include "mswin/registry_store.h"

#include "child_process.h"
#include "temp_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace {

using mswin::hkey;
using mswin::reg_type;

std::vector<std::string> names_of(const std::vector<xml::node>& nodes)
{
    std::vector<std::string> out;
    for (const xml::node& n : nodes)
        out.push_back(n.name());
    return out;
}

std::string what_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Win32Error& e) {
        return e.what();
    }
    return "no error";
}

bool ends_with(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class Registry : public ::testing::Test {
protected:
    test_support::temp_home home;
};

TEST_F(Registry, KeysAsElements)
{
    mswin::registry reg(mswin::hkey_current_user());
    {
        xml::node root = reg.root();
        EXPECT_FALSE(root.is_null());
        EXPECT_EQ(root.name(), "");

        // A backslashed path creates every level and keeps the name given.
        xml::node deep = root.append_child("Software\\Kavenor\\Sorvane");
        EXPECT_EQ(deep.name(), "Software\\Kavenor\\Sorvane");
        deep.set_attribute("Path", "/opt/sorvane");
        xml::node software = root.child("Software");
        ASSERT_FALSE(software.is_null());
        EXPECT_EQ(names_of(software.children()), std::vector<std::string>{"Kavenor"});

        // Opening an existing key (in any case) keeps its values.
        xml::node again = root.append_child("SOFTWARE\\kavenor\\sorvane");
        std::string path;
        EXPECT_TRUE(again.get_attribute("path", path));
        EXPECT_EQ(path, "/opt/sorvane");

        // children_named: none for a missing name, exactly one otherwise.
        EXPECT_TRUE(root.child("Missing").is_null());
        EXPECT_EQ(names_of(software.children("Kavenor")), std::vector<std::string>{"Kavenor"});

        // Enumeration yields the subkeys by their own names, in order.
        xml::node s = root.child("Software").child("Kavenor").child("Sorvane");
        s.append_child("y");
        s.append_child("x");
        EXPECT_EQ(names_of(s.children()), (std::vector<std::string>{"x", "y"}));

        // A default value and a named one: two names, one of them empty.
        s.set_attribute("", "default text");
        std::vector<std::string> attrs = s.attribute_names();
        std::sort(attrs.begin(), attrs.end());
        EXPECT_EQ(attrs, (std::vector<std::string>{"", "Path"}));
        std::string value = "kept";
        EXPECT_FALSE(s.get_attribute("Nope", value));
        EXPECT_EQ(value, "kept");
        EXPECT_TRUE(s.get_attribute("", value));
        EXPECT_EQ(value, "default text");

        // The empty text is stored and reads back empty.
        s.set_attribute("Empty", "");
        value = "x";
        EXPECT_TRUE(s.get_attribute("Empty", value));
        EXPECT_EQ(value, "");

        // remove through a node leaves the key.
        xml::node x = s.child("x");
        reg.remove(x.id());
        EXPECT_FALSE(s.child("x").is_null());
    }
    EXPECT_EQ(mswin::registry::open_keys(), 1);  // only the registry's own
}

TEST_F(Registry, CopiesOpenTheirOwnKeys)
{
    mswin::registry reg(mswin::hkey_current_user());
    long before = mswin::registry::open_keys();
    {
        xml::node a = reg.root().append_child("k");
        EXPECT_EQ(mswin::registry::open_keys(), before + 1);
        xml::node b = a;
        EXPECT_EQ(mswin::registry::open_keys(), before + 2);
        std::vector<xml::node> list = reg.root().children();
        EXPECT_EQ(list.size(), 1u);
        EXPECT_EQ(mswin::registry::open_keys(), before + 3);
    }
    EXPECT_EQ(mswin::registry::open_keys(), before);
}

TEST_F(Registry, EachTypeStoredAndReadBackThroughTheFile)
{
    struct row {
        const char* name;
        reg_type type;
        std::string data;      // as written
        std::string stored;    // as read back
        std::string as_text;   // through the element view
    };
    const row rows[] = {
        {"text", reg_type::sz, std::string("hello\0", 6), "hello", "hello"},
        {"no terminator", reg_type::sz, "bare", "bare", "bare"},
        {"zero length", reg_type::sz, "", "", ""},
        {"expand", reg_type::expand_sz, "%HOME%/x", "%HOME%/x", "%HOME%/x"},
        {"multi", reg_type::multi_sz, std::string("a\0b\0\0", 5), std::string("a\0b\0\0", 5),
         std::string("a\0b\0\0", 5)},
        {"dword", reg_type::dword, mswin::dword_bytes(0x01020304), mswin::dword_bytes(0x01020304),
         "16909060"},
        {"qword", reg_type::qword, std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8),
         std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8), "18446744073709551615"},
        {"binary", reg_type::binary, std::string("\0\x01\xfe\xff", 4), std::string("\0\x01\xfe\xff", 4),
         std::string("\0\x01\xfe\xff", 4)},
        {"none", reg_type::none, "", "", ""},
        {"odd <&\"> %41 \t\n\x01\xc3\xa9", reg_type::sz, "<&\"'>%41\t\r\n\x01\xc3\xa9\xfe",
         "<&\"'>%41\t\r\n\x01\xc3\xa9\xfe", "<&\"'>%41\t\r\n\x01\xc3\xa9\xfe"},
        {"", reg_type::sz, "the default", "the default", "the default"},
    };
    hkey key;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_current_user(), "Software\\Types", key), 0);
    for (const row& r : rows)
        ASSERT_EQ(mswin::reg_set_value(key, r.name, r.type, r.data), 0) << r.name;
    ASSERT_EQ(mswin::reg_set_value(key, "custom", static_cast<reg_type>(42), "\x10"), 0);

    // Read them through a second copy of the file, so the file itself must
    // carry everything.
    test_support::temp_home other;
    std::filesystem::create_directories(mswin::settings_folder());
    std::filesystem::copy_file(home.config() + "/Kavenor/Sorvane/user.xml",
                               mswin::settings_folder() + "/user.xml");
    hkey copy;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "software\\types", copy), 0);
    mswin::registry reg(copy);
    xml::node n = reg.root();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reg_type type{};
        std::string data;
        ASSERT_EQ(mswin::reg_query_value(copy, r.name, &type, &data), 0);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(data, r.stored);
        std::string text;
        EXPECT_TRUE(n.get_attribute(r.name, text));
        EXPECT_EQ(text, r.as_text);
    }
    reg_type type{};
    std::string data;
    ASSERT_EQ(mswin::reg_query_value(copy, "CUSTOM", &type, &data), 0);
    EXPECT_EQ(static_cast<int>(type), 42);
    EXPECT_EQ(data, "\x10");
    EXPECT_EQ(mswin::reg_get_dword(copy, "dword"), 0x01020304u);
    EXPECT_EQ(mswin::reg_get_dword(copy, "text", 7), 7u);  // another type: the default
    EXPECT_EQ(mswin::reg_get_string(copy, "dword", "d"), "d");

    // Sizes that do not fit the type are refused.
    EXPECT_EQ(mswin::reg_set_value(copy, "bad", reg_type::dword, "abc"), EINVAL);
    EXPECT_EQ(mswin::reg_set_value(copy, "bad", reg_type::qword, "abcd"), EINVAL);
}

TEST_F(Registry, NamesThatAreNotXmlNamesRoundTrip)
{
    const std::vector<std::string> names = {".svp", "Content Type", "_x", "1abc", "a:b", "\xc3\xa9t\xc3\xa9",
                                            "-", "x_41"};
    {
        mswin::registry reg(mswin::hkey_current_user());
        xml::node root = reg.root();
        for (const std::string& name : names) {
            xml::node k = root.append_child(name);
            k.set_attribute(name, "v:" + name);
        }
    }
    test_support::temp_home other;
    std::filesystem::create_directories(mswin::settings_folder());
    std::filesystem::copy_file(home.config() + "/Kavenor/Sorvane/user.xml",
                               mswin::settings_folder() + "/user.xml");
    mswin::registry reg(mswin::hkey_current_user());
    xml::node root = reg.root();
    EXPECT_EQ(root.children().size(), names.size());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        xml::node k = root.child(name);
        ASSERT_FALSE(k.is_null());
        std::string v;
        EXPECT_TRUE(k.get_attribute(name, v));
        EXPECT_EQ(v, "v:" + name);
    }
}

TEST_F(Registry, BackslashesEmptyComponentsAndValueNames)
{
    mswin::registry reg(mswin::hkey_current_user());
    xml::node root = reg.root();
    xml::node ab = root.append_child("a\\b");
    EXPECT_EQ(ab.name(), "a\\b");
    xml::node a = root.child("a");
    ASSERT_FALSE(a.is_null());
    EXPECT_EQ(names_of(a.children()), std::vector<std::string>{"b"});
    // A value name may hold a backslash; a key name component may not be empty.
    ab.set_attribute("x\\y", "1");
    std::string v;
    EXPECT_TRUE(ab.get_attribute("x\\y", v));
    for (const char* bad : {"a\\\\b", "\\a", "a\\"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(ends_with(what_of([&] { root.append_child(bad); }), "\nas a result of RegCreateKeyEx"));
    }
    EXPECT_TRUE(ends_with(what_of([&] { root.append_child(std::string(256, 'k')); }),
                          "as a result of RegCreateKeyEx"));
    EXPECT_TRUE(root.child("a\\b").is_null() == false);
}

TEST_F(Registry, DeletingKeysWithSubkeysAndClearing)
{
    mswin::registry reg(mswin::hkey_current_user());
    xml::node root = reg.root();
    xml::node p = root.append_child("p");
    p.append_child("c\\grand\\child").set_attribute("v", "1");
    p.append_child("d");
    p.set_attribute("pv", "1");

    // clear(values only) keeps subkeys; clear(subkeys) removes whole subtrees.
    reg.clear(p.id(), true, false);
    EXPECT_TRUE(p.attribute_names().empty());
    EXPECT_EQ(p.children().size(), 2u);
    reg.clear(p.id(), false, true);
    EXPECT_TRUE(p.children().empty());

    // remove_key of a key with subkeys deletes all below it.
    p.append_child("e\\f\\g");
    reg.remove_key(p, "e");
    EXPECT_TRUE(p.child("e").is_null());
    hkey gone;
    EXPECT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "p\\e\\f", gone), ENOENT);
    // Deleting a missing key is an error naming the call.
    EXPECT_TRUE(ends_with(what_of([&] { reg.remove_key(p, "e"); }), "as a result of RegDeleteKey"));

    // A handle to a key that was deleted reports the calls made on it.
    xml::node q = root.append_child("q");
    reg.remove_key(root, "q");
    EXPECT_TRUE(ends_with(what_of([&] { q.set_attribute("v", "1"); }), "as a result of RegSetValueEx"));
    EXPECT_TRUE(ends_with(what_of([&] { xml::node copy = q; }), "as a result of RegOpenKeyEx(duplicate)"));
    EXPECT_TRUE(ends_with(what_of([&] { q.children(); }), "as a result of RegQueryInfoKey"));
    EXPECT_TRUE(ends_with(what_of([&] { q.append_child("z"); }), "as a result of RegCreateKeyEx"));
    std::string v = "kept";
    EXPECT_FALSE(q.get_attribute("v", v));
    EXPECT_EQ(v, "kept");
}

TEST_F(Registry, ClassesRootLivesInTheUserTreeAndFilesAreOwnerOnly)
{
    {
        mswin::registry classes(mswin::hkey_classes_root());
        EXPECT_TRUE(classes.root().children().empty());
        classes.root().append_child(".svp").set_attribute("", "Sorvane.svp.1");
    }
    hkey k;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "Software\\Classes\\.svp", k), 0);
    EXPECT_EQ(mswin::reg_get_string(k, ""), "Sorvane.svp.1");
    EXPECT_EQ(k.path_text(), "Software\\Classes\\.svp");

    // The machine tree is a file of its own.
    hkey m;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_local_machine(), "Software\\Kavenor", m), 0);
    ASSERT_EQ(mswin::reg_set_value(m, "x", reg_type::sz, "1"), 0);
    EXPECT_EQ(m.file(), mswin::settings_folder() + "/machine.xml");
    hkey not_there;
    EXPECT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "Software\\Kavenor", not_there), ENOENT);

    struct stat st;
    for (const std::string& folder : {home.config(), home.config() + "/Kavenor", mswin::settings_folder()}) {
        ASSERT_EQ(stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    for (const char* file : {"/user.xml", "/machine.xml", "/user.xml.lock"}) {
        ASSERT_EQ(stat((mswin::settings_folder() + file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(Registry, MalformedFileIsReportedAndNeverOverwritten)
{
    const std::string file = mswin::settings_folder() + "/user.xml";
    const std::vector<std::string> bad = {
        "<registry><unclosed></registry>",
        "<other/>",
        "<registry a=\"nocolon\"/>",
        "<registry a=\"dword:99999999999\"/>",
        "<registry a=\"hex:abc\"/>",
        "<registry a=\"sz:%4\"/>",
        "<registry><_/></registry>",
        "<registry bad_zz=\"sz:x\"/>",
        // Fixed-size types given as bytes of another size.
        "<registry a=\"hex(4):0102\"/>",
        "<registry a=\"hex(4):0102030405\"/>",
        "<registry a=\"hex(11):01020304\"/>",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        test_support::write_file(file, text);
        hkey k;
        try {
            mswin::reg_create_key(mswin::hkey_current_user(), "x", k);
            ADD_FAILURE() << "no error";
        } catch (const mswin::settings_file_error& e) {
            EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
        }
        EXPECT_EQ(test_support::read_file(file), text);
    }
}

TEST_F(Registry, ThreadsWritingAtOnceLoseNothing)
{
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([t] {
            mswin::registry reg(mswin::hkey_current_user());
            xml::node key = reg.root().append_child("Software\\Threads");
            for (int i = 0; i < 10; ++i)
                key.set_attribute("t" + std::to_string(t) + "_" + std::to_string(i), "x");
        });
    }
    for (std::thread& w : writers)
        w.join();
    hkey key;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "Software\\Threads", key), 0);
    std::vector<std::string> names;
    ASSERT_EQ(mswin::reg_list_values(key, names), 0);
    EXPECT_EQ(names.size(), 30u);
}

// The child's half of the race below.
TEST(RegistryChild, WriteManyValues)
{
    const char* who = std::getenv("SV_REGISTRY_CHILD");
    if (who == nullptr)
        GTEST_SKIP() << "runs only as a child of Registry tests";
    hkey key;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_current_user(), "Software\\Race", key), 0);
    for (int i = 0; i < 20; ++i) {
        std::string name = std::string("p") + who + "_" + std::to_string(i);
        ASSERT_EQ(mswin::reg_set_value(key, name, reg_type::sz, name), 0);
    }
}

TEST_F(Registry, ProcessesWritingAtOnceLoseNothing)
{
    constexpr int children = 4;
    std::vector<std::pair<int, int>> running;
    for (int c = 0; c < children; ++c) {
        int fd = -1;
        int pid = test_support::start_child("RegistryChild.WriteManyValues",
                                            {"SV_REGISTRY_CHILD=" + std::to_string(c)}, &fd);
        running.emplace_back(pid, fd);
    }
    for (auto [pid, fd] : running) {
        auto r = test_support::finish_child(pid, fd);
        EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.output;
    }
    hkey key;
    ASSERT_EQ(mswin::reg_open_key(mswin::hkey_current_user(), "Software\\Race", key), 0);
    std::vector<std::string> names;
    ASSERT_EQ(mswin::reg_list_values(key, names), 0);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(children * 20));
    for (int c = 0; c < children; ++c)
        for (int i = 0; i < 20; ++i) {
            std::string name = "p" + std::to_string(c) + "_" + std::to_string(i);
            EXPECT_EQ(mswin::reg_get_string(key, name), name);
        }
}

} // namespace
