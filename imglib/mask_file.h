#pragma once
// A segment's mask as a file of its own: "Import Mask..." and "Export Mask..."
// move masks in and out of the program as 1-bit BMP files (set bit = white).
// Also the copy of a rectangle of bits between two masks, with which an
// imported mask of another size is fitted to the composition.

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "imglib/image.h"
#include "imglib/io_error.h"

namespace img {

// Fills mask from the 1-bit BMP file at path. Every size in the headers is
// checked against the file's length before anything is allocated, and the
// file is decoded into a mask of its own: on any failure the caller's mask is
// left exactly as it was. Raises img::unsupported (signature, compression,
// bits per pixel, negative width), img::bad (zero or out-of-range height,
// headers that contradict each other) or img::io_error "could not open BMP
// image for reading or read error" (a file that cannot be opened, pixel data
// past its end), always with path as the file name.
void ReadMaskBitmap(const std::string& path, Bitmap& mask);

// The writer for masks: headers, black-and-white palette and the rows bottom
// first, each padded to 4 bytes (a copy is written when the mask is stored
// otherwise).
void WriteMaskBitmap(std::ostream& out, const Bitmap& mask);

// Runs writer(stream, object) on a binary stream over path and returns the
// final write position. The file is replaced only once complete: a writer
// that fails, or a file that cannot be created, leaves any previous file
// intact and raises (the stream's failure for a file that cannot be made).
std::uint64_t WriteBinaryStream(const std::string& path, const std::function<void(std::ostream&)>& writer);

template <class T, class Writer>
std::uint64_t WriteBinaryFile(const std::string& path, const T& object, Writer writer)
{
    return WriteBinaryStream(path, [&](std::ostream& out) { writer(out, object); });
}

// Edges of a rectangle of bits (right and bottom exclusive) and a point.
struct MaskRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
struct MaskPoint {
    int x = 0, y = 0;
};

// Copies source bits starting at `from` into the rectangle `to` of the
// destination, clipped to both masks; bits outside stay as they are.
void CopyMaskRegion(Bitmap& destination, const MaskRect& to, const Bitmap& source, const MaskPoint& from);

} // namespace img
