#pragma once
// The general image handler: JPEG, GIF, TIFF, PNG (and BMP beyond what the
// library's own codec takes) through libjpeg-turbo, giflib, libtiff and
// libpng, delivering 32-bit images with straight alpha. It stands behind the
// BMP/TGA handler in the default reader and writer (image_file.h) and reads
// and writes the masks of project files.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include "imglib/image.h"
#include "imglib/image_file.h"
#include "imglib/io_error.h"

namespace img {

class GdiplusReader : public ImageFileReader {
public:
    // BMP, JPEG, JPG, GIF, TIF, TIFF, PNG.
    void Extensions(ExtensionList& list) const override;
    std::string Filter() const override; // "*.BMP;*.JPEG;*.JPG;*.GIF;*.TIF;*.TIFF;*.PNG"
    // Reads the headers only (a BMP beyond the own codec is decoded); format
    // "???", 32 bits with alpha, else 24.
    bool Info(const std::string& file, const std::string& format, ImageInfo* info) override;
    bool Info(const std::string& file, ImageInfo* info) override;
    bool Recognizes() const override { return false; }
    // Info and Read raise io_error "could not open image file for reading or
    // read error" (the file name, and what the data ended in as detail) for
    // a file that cannot be opened or whose data ends early, and the errors
    // of gdiplus_read (the file name added) for one it cannot decode.
    void Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image) override;
    void Read(const std::string& file, ImageBuffer<Bgra>& image) override;
};

class GdiplusWriter : public ImageFileWriter {
public:
    void Extensions(ExtensionList& list) const override;
    std::string Filter() const override;
    // Format names BMP, JPEG/JPG, GIF, TIFF/TIF, PNG in any case; anything
    // else raises io_error "file format is not supported" (the name as its
    // file name) before the file is touched.
    std::uint64_t Write(const std::string& file, const std::string& format,
                        const ImageBuffer<Bgra>& image, bool alpha) override;
};

// Format index of a writer format name: 0 BMP, 1 JPEG, 2 GIF, 3 TIFF, 4 PNG;
// -1 for any other name.
int GdiplusFormatIndex(const std::string& name);

// Decode a stream (format by content) into the image; has_alpha, when given,
// says whether the file's pixels carry alpha. JPEG and other files without
// alpha read as opaque (alpha 255). Raises io_error "Gdiplus::Bitmap reading
// failure" (with what was wrong as detail) for data it cannot decode. Data
// that ends early raises detail::data_ended ("file ends inside the PNG
// data"), a std::ios_base::failure, when the stream raises failures (its
// exception mask holds failbit or badbit), as the stream itself would; on
// any other stream it is data that cannot be decoded.
void gdiplus_read(std::istream& in, ImageBuffer<Bgra>& image, bool* has_alpha = nullptr);
// Encode the image with the format of the index; without alpha the alpha
// bytes are dropped. Raises io_error "Gdiplus::Bitmap::Save failure".
void gdiplus_write(std::ostream& out, const ImageBuffer<Bgra>& image, int format_index, bool alpha);

// Masks: 1-bit PNG (and the other formats) to and from streams. A 1-bit
// file's bits are taken as they are; other pictures set the pixels whose
// brightness is at least half. ReadMask fails as gdiplus_read does.
void ReadMask(std::istream& in, Bitmap& mask, bool* has_alpha = nullptr);
void WriteMask(std::ostream& out, const Bitmap& mask, int format_index);

} // namespace img
