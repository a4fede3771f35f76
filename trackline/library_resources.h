#pragma once
// The library's own pictures. They live under a resource root of their own, and the
// library looks there first whenever it loads something by name, so that a picture the
// program also has under the same name (the slider thumb, the brackets) is never taken
// from the program, nor one of the library's offered to the program: the library's
// module is never registered in the program's search.

#include "platform/ui/bitmap.h"
#include "platform/ui/resources.h"

#include <string_view>

namespace trackline {

// The library's resource module.
const ui::ResourceModule& libraryResources();

// While it lives, loads by name (glyphs among them) search the library's pictures
// first; the module searched first before it comes back after.
class LibraryResourceScope {
public:
    LibraryResourceScope();
    ~LibraryResourceScope();
    LibraryResourceScope(const LibraryResourceScope&) = delete;
    LibraryResourceScope& operator=(const LibraryResourceScope&) = delete;

private:
    const ui::ResourceModule* previous;
};

// A picture of the library's own; a null bitmap when it has none of that name.
ui::Bitmap loadLibraryBitmap(std::string_view name);

}  // namespace trackline
