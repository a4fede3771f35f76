// The settings file: the input becomes user.xml, and the whole tree is read
// through the key functions; one change is written when it reads.
#include "fuzz/fuzz_support.h"
#include "mswin/registry_store.h"

#include <sys/stat.h>
#include <vector>

namespace {

void walk(const mswin::hkey& key, int depth)
{
    mswin::reg_info info;
    if (mswin::reg_query_info(key, info) != 0 || depth > 8)
        return;
    std::vector<std::string> names;
    mswin::reg_list_values(key, names);
    for (const std::string& n : names) {
        mswin::reg_type type{};
        std::string data;
        if (mswin::reg_query_value(key, n, &type, &data) == 0)
            (void)mswin::value_text(type, data);
    }
    mswin::reg_list_subkeys(key, names);
    for (const std::string& n : names) {
        mswin::hkey sub;
        if (mswin::reg_open_key(key, n, sub) == 0)
            walk(sub, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", fuzz::scratch().c_str(), 1);
        ::mkdir((fuzz::scratch() + "/Kavenor").c_str(), 0700);
        ::mkdir(mswin::settings_folder().c_str(), 0700);
        return true;
    }();
    (void)ready;
    const std::string file = mswin::settings_folder() + "/user.xml";
    fuzz::write_input("input", data, size);
    std::rename((fuzz::scratch() + "/input").c_str(), file.c_str());
    try {
        walk(mswin::hkey_current_user(), 0);
        mswin::hkey k;
        if (mswin::reg_create_key(mswin::hkey_current_user(), "Fuzz", k) == 0)
            mswin::reg_set_value(k, "v", mswin::reg_type::dword, mswin::dword_bytes(7));
        walk(mswin::hkey_current_user(), 0);
    } catch (const mswin::settings_file_error&) {
    }
    return 0;
}
