#pragma once
// Resources by name and by numeric id, per deliverable. Each deliverable (the program, the
// time-line library, the plug-in) has its own module: a root in the Qt resource system such
// as ":/sorvane/", under which each kind of resource has its folder ("bitmaps/", ...) and
// each resource is a file named after it ("bitmaps/LeftBracket.png") or after its id
// ("bitmaps/189.png"). Names match without regard to case, as the platform's do, and "#189"
// names id 189. The framework's resource-handle search becomes: the current module first,
// then the other registered modules in the order they were registered, so that same-named
// pictures of two deliverables never collide.

#include "platform/ui/bitmap.h"

#include <optional>
#include <string>
#include <string_view>

namespace ui {

class ResourceModule {
public:
    // root: a Qt resource path ending in '/', e.g. ":/sorvane/".
    explicit ResourceModule(std::string root);
    const std::string& root() const { return root_; }

    // The resource file of that name or id in a kind's folder ("bitmaps", "cursors", ...),
    // or nothing.
    std::optional<std::string> find(std::string_view folder, std::string_view name) const;
    std::optional<std::string> find(std::string_view folder, int id) const;

    // A picture: PNG with alpha gives premultiplied pixels with their alpha, as a 32-bit
    // picture resource; PNG without alpha gives alpha 0, as a 24-bit one read back in 32
    // bits (so a one-bit mask is black and white with alpha 0). A null bitmap when missing.
    Bitmap loadBitmap(std::string_view name) const;
    Bitmap loadBitmap(int id) const;

private:
    std::string root_;
};

// The modules the search walks. A module must stay alive while registered.
void registerResourceModule(const ResourceModule& module);
void unregisterResourceModule(const ResourceModule& module);
// The module searched first (the first registered, the program, when none was set).
const ResourceModule* currentResourceModule();
void setCurrentResourceModule(const ResourceModule* module);

// The module that holds a resource of that kind, by the search above; null when none does.
const ResourceModule* findResourceModule(std::string_view folder, std::string_view name);
const ResourceModule* findResourceModule(std::string_view folder, int id);

// A picture found by the search; a null bitmap when no module holds it.
Bitmap loadBitmapResource(std::string_view name);
Bitmap loadBitmapResource(int id);

// Reads a picture file (PNG and the other formats Qt reads) by the rules of loadBitmap.
Bitmap loadPicture(const std::string& path);

}  // namespace ui
