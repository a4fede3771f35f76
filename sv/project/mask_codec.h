#pragma once
// A segment's key mask inside a project: the "encoded" attribute of its
// "Mask" element holds the mask's 1-bit PNG file, every byte as two
// lowercase hexadecimal digits, high digit first, with nothing between them.
// An empty mask (0 x 0) is a "Mask" element without "encoded".

#include <string>

#include "imglib/image.h"
#include "sv/project/xml_access.h"

namespace SV {

// The size a decoded mask must have; a mask of any other size is refused
// before its pixels are decoded.
struct MaskSize {
    unsigned width = 0;
    unsigned height = 0;
};

// The hexadecimal text of the mask's PNG file; text is replaced.
// img::io_error for an empty mask.
void EncodeBitmap(const img::Bitmap& mask, std::string& text);

// The mask back from such a text. White space between the digits is
// skipped and either case is accepted; anything else, an odd number of
// digits, a file that is not a PNG file, or (when expected is given) a PNG
// header whose size differs from it throws std::runtime_error before any
// pixel is decoded; the PNG decoder's own errors (img::io_error) pass on.
// The mask is replaced only on success.
void DecodeBitmap(img::Bitmap& mask, const std::string& text, const MaskSize* expected = nullptr);

// Writing: nothing for an empty mask, else "encoded". Reading: "encoded"
// (missing attribute or element: an empty mask), decoded against expected.
xml::archive& SerializeBitmap(xml::archive& ar, img::Bitmap& mask, const MaskSize* expected = nullptr);

// "incompatible segment mask dimensions (" W ", " H ")"
std::string MaskSizeError(unsigned width, unsigned height);

} // namespace SV
