#pragma once
// The image library's own BMP and TGA codec. Stream functions work on binary
// streams (exceptions on bad and fail); decoders produce 32-bit images or
// 1-bit masks and raise img::unsupported / img::bad (io_error.h) for files
// they refuse. Every size in a header is checked against the limits and the
// length of the stream before anything is allocated. Data that ends early
// raises detail::data_ended, a std::ios_base::failure ("file ends inside the
// pixel data"), as the stream itself would: the header checks below then
// answer false (they read only the headers, so a file cut off in its palette
// or pixels passes them), and the decoders end the read.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "imglib/image.h"
#include "imglib/io_error.h"

namespace img {

struct ImageInfo; // image_file.h

// Stream level.
void ReadBmp(std::istream& in, ImageBuffer<Bgra>& image);
void ReadBmp(std::istream& in, Bitmap& mask);   // 1-bit only; set bits = light colour
void WriteBmp(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha); // 32 or 24 bits
void WriteBmp(std::ostream& out, const Bitmap& mask);                         // 1 bit
void ReadTga(std::istream& in, ImageBuffer<Bgra>& image);
void WriteTga(std::ostream& out, const ImageBuffer<Bgra>& image, bool alpha); // 32 or 24 bits

// A wider BMP decoder for the general image reader: also 4 and 16 bits and
// bit-field layouts, which the codec above refuses. Pixels without an alpha
// channel read as opaque.
void ReadBmpAny(std::istream& in, ImageBuffer<Bgra>& image);

// Header checks: false instead of an exception. info may be null.
bool BmpInfo(const std::string& file_name, ImageInfo* info);
bool TgaInfo(const std::string& file_name, ImageInfo* info);

// 1: name ends in ".BMP", 2: ".TGA" (any case), 0 otherwise.
int FormatOfName(const std::string& file_name);

// File level. Writers replace the file only once it is complete (a failure
// leaves any existing file untouched) and return the bytes written; a file
// that cannot be opened or written raises std::ios_base::failure.
void ReadBmpFile(const std::string& file_name, ImageBuffer<Bgra>& image);
void ReadBmpFile(const std::string& file_name, Bitmap& mask);
void ReadTgaFile(const std::string& file_name, ImageBuffer<Bgra>& image);
std::uint64_t WriteBmpFile(const std::string& file_name, const ImageBuffer<Bgra>& image, bool alpha);
std::uint64_t WriteBmpFile(const std::string& file_name, const Bitmap& mask);
std::uint64_t WriteTgaFile(const std::string& file_name, const ImageBuffer<Bgra>& image, bool alpha);

} // namespace img
