#include "trackline/library_resources.h"

namespace trackline {

const ui::ResourceModule& libraryResources() {
    static const ui::ResourceModule module{":/svtrackline/"};
    return module;
}

LibraryResourceScope::LibraryResourceScope() : previous(ui::currentResourceModule()) {
    ui::setCurrentResourceModule(&libraryResources());
}

LibraryResourceScope::~LibraryResourceScope() { ui::setCurrentResourceModule(previous); }

ui::Bitmap loadLibraryBitmap(std::string_view name) { return libraryResources().loadBitmap(name); }

}  // namespace trackline
