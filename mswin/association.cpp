#include "mswin/association.h"

#include "mswin/registry.h"

#include <mutex>

namespace mswin {
namespace {

std::mutex g_hook_mutex;
association_hook g_hook;

void notify()
{
    association_hook hook;
    {
        std::lock_guard<std::mutex> lock(g_hook_mutex);
        hook = g_hook;
    }
    if (hook)
        hook();
}

bool normalise(std::string& extension)
{
    if (extension.empty())
        return false;
    if (extension[0] != '.')
        extension.insert(extension.begin(), '.');
    return true;
}

std::string default_value(const xml::node& n) { return n.read_attribute_or<std::string>("", ""); }

void set_default(xml::node& n, const std::string& value) { n.write_attribute("", value); }

} // namespace

association_hook set_association_change_hook(association_hook hook)
{
    std::lock_guard<std::mutex> lock(g_hook_mutex);
    std::swap(g_hook, hook);
    return hook;
}

void register_progid(const std::string& progid, const std::string& description, const std::string& icon)
{
    registry reg(hkey_classes_root());
    xml::node p = reg.root().append_child(progid);
    set_default(p, description);
    xml::node i = p.append_child("DefaultIcon");
    set_default(i, icon);
}

void register_verb(const std::string& progid, const std::string& command, const std::string& verb,
                   const std::string& label, bool make_default)
{
    registry reg(hkey_classes_root());
    xml::node s = reg.root().append_child(progid).append_child("Shell");
    if (make_default)
        set_default(s, verb);
    xml::node v = s.append_child(verb);
    if (!label.empty())
        set_default(v, label);
    xml::node c = v.append_child("command");
    set_default(c, command);
}

void associate_extension(std::string extension, const std::string& progid, const std::string& content_type)
{
    if (!normalise(extension))
        return;
    registry reg(hkey_classes_root());
    xml::node e = reg.root().append_child(extension);
    std::string old = default_value(e);
    if (!content_type.empty())
        e.write_attribute("Content Type", content_type);
    if (old == progid)
        return;
    set_default(e, progid);
    if (!old.empty())
        e.append_child("OpenWithProgids").append_child(old);
    notify();
}

void add_extension_handler(std::string extension, const std::string& progid)
{
    if (!normalise(extension))
        return;
    registry reg(hkey_classes_root());
    xml::node e = reg.root().append_child(extension);
    std::string old = default_value(e);
    if (old.empty()) {
        set_default(e, progid);
        notify();
        return;
    }
    if (old == progid)
        return;
    xml::node o = e.append_child("OpenWithProgids");
    if (o.child(progid, xml::node()).is_null()) {
        o.append_child(progid);
        notify();
    }
}

std::string extension_progid(std::string extension)
{
    if (!normalise(extension))
        return {};
    registry reg(hkey_classes_root());
    xml::node e = reg.root().child(extension, xml::node());
    if (e.is_null())
        return {};
    return default_value(e);
}

void remove_extension_handler(std::string extension, const std::string& progid)
{
    if (!normalise(extension))
        return;
    registry reg(hkey_classes_root());
    xml::node e = reg.root().child(extension, xml::node());
    if (e.is_null())
        return;
    if (default_value(e) == progid) {
        set_default(e, "");
        notify();
    }
    xml::node o = e.child("OpenWithProgids", xml::node());
    if (!o.is_null() && !o.child(progid, xml::node()).is_null()) {
        reg.remove_key(o, progid);
        notify();
    }
}

namespace {
const char* const project_progid = "Sorvane.svp.1";
const char* const sequence_progid = "Sorvane.ais.1";
const char* const image_progid = "Sorvane.image.1";
} // namespace

void register_file_types(const std::string& program, const std::vector<std::string>& image_extensions)
{
    const std::string quoted = "\"" + program + "\"";
    const std::string icon = quoted + ",0";
    const std::string open = quoted + " \"%L\"";
    register_progid(project_progid, "Sorvane Project", icon);
    register_verb(project_progid, open, "open", "", true);
    associate_extension(".svp", project_progid, "text/xml");
    std::string after_effects = extension_progid(".aep");
    if (!after_effects.empty())
        add_extension_handler(".svp", after_effects);
    register_progid(sequence_progid, "Image Sequence", icon);
    register_verb(sequence_progid, open, "open", "", true);
    register_verb(sequence_progid, "notepad.exe \"%L\"", "edit", "Text edit", false);
    add_extension_handler(".ais", sequence_progid);
    register_progid(image_progid, "Raster Image", icon);
    register_verb(image_progid, open, "open", "", true);
    for (const std::string& extension : image_extensions)
        add_extension_handler(extension, image_progid);
}

void unregister_file_types(const std::vector<std::string>& image_extensions)
{
    remove_extension_handler(".svp", project_progid);
    std::string after_effects = extension_progid(".aep");
    if (!after_effects.empty())
        remove_extension_handler(".svp", after_effects);
    remove_extension_handler(".ais", sequence_progid);
    for (const std::string& extension : image_extensions)
        remove_extension_handler(extension, image_progid);
}

} // namespace mswin
