#pragma once
// Image file handlers: the BMP/TGA handler over the library's own codec and
// the general handler (gdiplus.h) behind it, combined by the multi-format
// reader and writer. The rest of the system builds a DefaultReader or
// DefaultWriter on its stack for one operation.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imglib/image.h"
#include "imglib/io_error.h"

namespace img {

// What Info reports of a file.
struct ImageInfo {
    std::string file_name;
    std::string format;             // "BMP", "TGA", or "???" from the general handler
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits_per_pixel = 0;
    bool uncompressed = false;
};

using ExtensionList = std::vector<std::string>;

// "*.BMP;*.TGA" for the list BMP, TGA.
std::string JoinFilter(const ExtensionList& list);
// Upper-cases the extension (no dot) and looks for an equal entry.
bool HasExtension(const ExtensionList& list, const std::string& extension);
// Appends the entries of other that target does not hold yet.
void MergeExtensions(ExtensionList& target, const ExtensionList& other);

class ImageFormat {
public:
    virtual ~ImageFormat() = default;
    // Replace the list with the upper-case extensions, without dot, handled.
    virtual void Extensions(ExtensionList& list) const = 0;
    // File-dialog pattern; by default the join of Extensions.
    virtual std::string Filter() const;
};

class ImageFileReader : public ImageFormat {
public:
    virtual bool Info(const std::string& file, const std::string& format, ImageInfo* info) = 0;
    virtual bool Info(const std::string& file, ImageInfo* info) = 0;
    // True when the handler can tell its files by their content (Info).
    virtual bool Recognizes() const = 0;
    virtual void Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image) = 0;
    virtual void Read(const std::string& file, ImageBuffer<Bgra>& image) = 0;
};

class ImageFileWriter : public ImageFormat {
public:
    // Write the image in the named format (any case); 32-bit with alpha when
    // alpha is true. Returns the bytes written. An unknown format name raises
    // img::io_error "file format is not supported" before any file is touched.
    virtual std::uint64_t Write(const std::string& file, const std::string& format,
                                const ImageBuffer<Bgra>& image, bool alpha) = 0;
};

class MultiReader : public ImageFileReader {
public:
    void Add(std::unique_ptr<ImageFileReader> handler) { handlers_.push_back(std::move(handler)); }
    void Extensions(ExtensionList& list) const override;
    bool Info(const std::string& file, const std::string& format, ImageInfo* info) override;
    bool Info(const std::string& file, ImageInfo* info) override;
    bool Recognizes() const override;
    // The handlers in order; a handler that recognizes its files is skipped
    // when its Info says no, and one that fails with img::io_error passes the
    // file on. The last handler's errors reach the caller.
    void Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image) override;
    void Read(const std::string& file, ImageBuffer<Bgra>& image) override;

private:
    template <class Ask, class Load>
    void read_with(Ask ask, Load load);
    std::vector<std::unique_ptr<ImageFileReader>> handlers_;
};

class MultiWriter : public ImageFileWriter {
public:
    void Add(std::unique_ptr<ImageFileWriter> handler) { handlers_.push_back(std::move(handler)); }
    void Extensions(ExtensionList& list) const override;
    std::uint64_t Write(const std::string& file, const std::string& format,
                        const ImageBuffer<Bgra>& image, bool alpha) override;

private:
    std::vector<std::unique_ptr<ImageFileWriter>> handlers_;
};

// BMP/TGA handler then the general one.
class DefaultReader : public MultiReader {
public:
    DefaultReader();
};

class DefaultWriter : public MultiWriter {
public:
    DefaultWriter();
};

class BmpTgaReader : public ImageFileReader {
public:
    void Extensions(ExtensionList& list) const override;
    std::string Filter() const override;
    bool Info(const std::string& file, const std::string& format, ImageInfo* info) override;
    bool Info(const std::string& file, ImageInfo* info) override;
    bool Recognizes() const override { return true; }
    void Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image) override;
    // Decodes by content (the header check that accepts the file), the
    // name's extension deciding only which check goes first.
    void Read(const std::string& file, ImageBuffer<Bgra>& image) override;
};

class BmpTgaWriter : public ImageFileWriter {
public:
    void Extensions(ExtensionList& list) const override;
    std::string Filter() const override;
    std::uint64_t Write(const std::string& file, const std::string& format,
                        const ImageBuffer<Bgra>& image, bool alpha) override;
};

} // namespace img
