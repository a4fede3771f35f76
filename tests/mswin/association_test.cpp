#include "mswin/association.h"
#include "mswin/registry.h"
#include "mswin/registry_store.h"

#include "temp_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using mswin::hkey;

// Reads a value of a key below HKEY_CLASSES_ROOT; "<none>" when the key or
// value is missing.
std::string classes_value(const std::string& key, const std::string& name = "")
{
    hkey k;
    if (mswin::reg_open_key(mswin::hkey_classes_root(), key, k) != 0)
        return "<no key>";
    std::string data;
    if (mswin::reg_query_value(k, name, nullptr, &data) != 0)
        return "<none>";
    return data;
}

bool has_key(const std::string& key)
{
    hkey k;
    return mswin::reg_open_key(mswin::hkey_classes_root(), key, k) == 0;
}

void set_classes_value(const std::string& key, const std::string& name, const std::string& value)
{
    hkey k;
    ASSERT_EQ(mswin::reg_create_key(mswin::hkey_classes_root(), key, k), 0);
    ASSERT_EQ(mswin::reg_set_value(k, name, mswin::reg_type::sz, value), 0);
}

class Association : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = mswin::set_association_change_hook([this] { ++notified; });
    }
    void TearDown() override { mswin::set_association_change_hook(previous_); }

    test_support::temp_home home;
    int notified = 0;

private:
    mswin::association_hook previous_;
};

TEST_F(Association, AssociateTakesOverAndKeepsThePreviousTie)
{
    // No key yet, no point, no content type.
    mswin::associate_extension("svp", "P", "");
    EXPECT_EQ(classes_value(".svp"), "P");
    EXPECT_EQ(classes_value(".svp", "Content Type"), "<none>");
    EXPECT_FALSE(has_key(".svp\\OpenWithProgids"));
    EXPECT_EQ(notified, 1);

    // Tied to Q before: Q is kept as a further ProgID.
    set_classes_value(".aaa", "", "Q");
    notified = 0;
    mswin::associate_extension(".aaa", "P", "T");
    EXPECT_EQ(classes_value(".aaa"), "P");
    EXPECT_EQ(classes_value(".aaa", "Content Type"), "T");
    EXPECT_TRUE(has_key(".aaa\\OpenWithProgids\\Q"));
    EXPECT_EQ(notified, 1);

    // The same again notifies no more but writes the content type again.
    set_classes_value(".aaa", "Content Type", "changed");
    mswin::associate_extension(".aaa", "P", "T");
    EXPECT_EQ(classes_value(".aaa", "Content Type"), "T");
    EXPECT_EQ(notified, 1);
}

TEST_F(Association, AddHandlerOnlyOffersWhenHeld)
{
    set_classes_value(".ais", "", "Q");
    mswin::add_extension_handler(".ais", "P");
    EXPECT_EQ(classes_value(".ais"), "Q");
    EXPECT_TRUE(has_key(".ais\\OpenWithProgids\\P"));
    EXPECT_EQ(notified, 1);
    mswin::add_extension_handler(".ais", "P");
    EXPECT_EQ(notified, 1);

    mswin::add_extension_handler("png", "P");
    EXPECT_EQ(classes_value(".png"), "P");
    EXPECT_EQ(notified, 2);

    // Empty extensions do nothing; looking up creates nothing.
    mswin::add_extension_handler("", "P");
    EXPECT_EQ(mswin::extension_progid(".none"), "");
    EXPECT_FALSE(has_key(".none"));
    EXPECT_EQ(mswin::extension_progid(""), "");
    EXPECT_EQ(mswin::extension_progid("ais"), "Q");
    EXPECT_EQ(notified, 2);
}

TEST_F(Association, RemoveUndoesOnlyItsOwnTie)
{
    set_classes_value(".svp", "", "P");
    set_classes_value(".svp\\OpenWithProgids\\P", "", "");
    set_classes_value(".svp\\OpenWithProgids\\R", "", "");
    mswin::remove_extension_handler(".svp", "P");
    EXPECT_EQ(classes_value(".svp"), "");  // emptied, not deleted
    EXPECT_FALSE(has_key(".svp\\OpenWithProgids\\P"));
    EXPECT_TRUE(has_key(".svp\\OpenWithProgids\\R"));
    EXPECT_EQ(notified, 2);

    set_classes_value(".svp", "", "Q");
    set_classes_value(".svp\\OpenWithProgids\\P", "", "");
    mswin::remove_extension_handler("svp", "P");
    EXPECT_EQ(classes_value(".svp"), "Q");
    EXPECT_FALSE(has_key(".svp\\OpenWithProgids\\P"));

    // Nothing to remove: nothing is created.
    mswin::remove_extension_handler(".zzz", "P");
    EXPECT_FALSE(has_key(".zzz"));
}

TEST_F(Association, ProgIdsAndVerbs)
{
    mswin::register_progid("X.1", "Thing", "\"/p\",0");
    EXPECT_EQ(classes_value("X.1"), "Thing");
    EXPECT_EQ(classes_value("X.1\\DefaultIcon"), "\"/p\",0");
    mswin::register_verb("X.1", "cmd1", "open", "Open it", true);
    EXPECT_EQ(classes_value("X.1\\Shell"), "open");
    EXPECT_EQ(classes_value("X.1\\Shell\\open"), "Open it");
    EXPECT_EQ(classes_value("X.1\\Shell\\open\\command"), "cmd1");
    // Empty label: the label stays; not default: the default verb stays.
    mswin::register_verb("X.1", "cmd2", "open", "", false);
    mswin::register_verb("X.1", "cmd3", "edit", "", false);
    EXPECT_EQ(classes_value("X.1\\Shell"), "open");
    EXPECT_EQ(classes_value("X.1\\Shell\\open"), "Open it");
    EXPECT_EQ(classes_value("X.1\\Shell\\open\\command"), "cmd2");
    EXPECT_EQ(classes_value("X.1\\Shell\\edit"), "<none>");
    EXPECT_EQ(notified, 0);
}

TEST_F(Association, RegisterAndUnregisterTheProgramsTypes)
{
    set_classes_value(".svp", "", "Other.svp");
    set_classes_value(".aep", "", "AfterEffects.Project");
    set_classes_value(".jpg", "", "Viewer.jpg");
    const std::vector<std::string> images = {".BMP", ".TGA", ".JPG"};
    mswin::register_file_types("/opt/sorvane/bin/sorvane", images);

    EXPECT_EQ(classes_value("Sorvane.svp.1"), "Sorvane Project");
    EXPECT_EQ(classes_value("Sorvane.svp.1\\DefaultIcon"), "\"/opt/sorvane/bin/sorvane\",0");
    EXPECT_EQ(classes_value("Sorvane.svp.1\\Shell\\open\\command"),
              "\"/opt/sorvane/bin/sorvane\" \"%L\"");
    EXPECT_EQ(classes_value(".svp"), "Sorvane.svp.1");
    EXPECT_EQ(classes_value(".svp", "Content Type"), "text/xml");
    EXPECT_TRUE(has_key(".svp\\OpenWithProgids\\Other.svp"));
    EXPECT_TRUE(has_key(".svp\\OpenWithProgids\\AfterEffects.Project"));
    EXPECT_EQ(classes_value(".ais"), "Sorvane.ais.1");
    EXPECT_EQ(classes_value("Sorvane.ais.1\\Shell\\edit"), "Text edit");
    EXPECT_EQ(classes_value("Sorvane.ais.1\\Shell\\edit\\command"), "notepad.exe \"%L\"");
    EXPECT_EQ(classes_value("Sorvane.ais.1\\Shell"), "open");
    EXPECT_EQ(classes_value(".bmp"), "Sorvane.image.1");  // keys match without case
    EXPECT_EQ(classes_value(".jpg"), "Viewer.jpg");
    EXPECT_TRUE(has_key(".jpg\\OpenWithProgids\\Sorvane.image.1"));

    // Registering at every start changes nothing more.
    notified = 0;
    mswin::register_file_types("/opt/sorvane/bin/sorvane", images);
    EXPECT_EQ(notified, 0);

    mswin::unregister_file_types(images);
    EXPECT_EQ(classes_value(".svp"), "");
    EXPECT_FALSE(has_key(".svp\\OpenWithProgids\\AfterEffects.Project"));
    EXPECT_EQ(classes_value(".ais"), "");
    EXPECT_EQ(classes_value(".jpg"), "Viewer.jpg");
    EXPECT_FALSE(has_key(".jpg\\OpenWithProgids\\Sorvane.image.1"));
    EXPECT_EQ(classes_value("Sorvane.svp.1"), "Sorvane Project");  // ProgIDs stay
}

} // namespace
