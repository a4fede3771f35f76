#include "imglib/image_file.h"

#include <cctype>

#include "imglib/bmp_tga.h"
#include "imglib/gdiplus.h"

namespace img {

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::string JoinFilter(const ExtensionList& list)
{
    std::string result;
    for (const std::string& e : list) {
        if (!result.empty())
            result += ';';
        result += "*." + e;
    }
    return result;
}

bool HasExtension(const ExtensionList& list, const std::string& extension)
{
    const std::string u = upper(extension);
    for (const std::string& e : list)
        if (e == u)
            return true;
    return false;
}

void MergeExtensions(ExtensionList& target, const ExtensionList& other)
{
    for (const std::string& e : other) {
        bool found = false;
        for (const std::string& t : target)
            found = found || t == e;
        if (!found)
            target.push_back(e);
    }
}

std::string ImageFormat::Filter() const
{
    ExtensionList list;
    Extensions(list);
    return JoinFilter(list);
}

// --- multi reader and writer -------------------------------------------------

namespace {

template <class Handlers>
void merged_extensions(const Handlers& handlers, ExtensionList& list)
{
    list.clear();
    bool first = true;
    for (const auto& h : handlers) {
        if (first) {
            h->Extensions(list);
            first = false;
        } else {
            ExtensionList more;
            h->Extensions(more);
            MergeExtensions(list, more);
        }
    }
}

} // namespace

void MultiReader::Extensions(ExtensionList& list) const { merged_extensions(handlers_, list); }

bool MultiReader::Info(const std::string& file, const std::string& format, ImageInfo* info)
{
    for (const auto& h : handlers_)
        if (h->Info(file, format, info))
            return true;
    return false;
}

bool MultiReader::Info(const std::string& file, ImageInfo* info)
{
    for (const auto& h : handlers_)
        if (h->Info(file, info))
            return true;
    return false;
}

bool MultiReader::Recognizes() const
{
    for (const auto& h : handlers_)
        if (h->Recognizes())
            return true;
    return false;
}

template <class Ask, class Load>
void MultiReader::read_with(Ask ask, Load load)
{
    if (handlers_.empty())
        throw io_error("no image file handler");
    for (std::size_t i = 0; i + 1 < handlers_.size(); ++i) {
        ImageFileReader& h = *handlers_[i];
        if (h.Recognizes() && !ask(h))
            continue;
        try {
            load(h);
            return;
        } catch (const io_error&) {
            // the next handler may know the file
        }
    }
    load(*handlers_.back());
}

void MultiReader::Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image)
{
    read_with([&](ImageFileReader& h) { return h.Info(file, format, nullptr); },
              [&](ImageFileReader& h) { h.Read(file, format, image); });
}

void MultiReader::Read(const std::string& file, ImageBuffer<Bgra>& image)
{
    read_with([&](ImageFileReader& h) { return h.Info(file, nullptr); },
              [&](ImageFileReader& h) { h.Read(file, image); });
}

void MultiWriter::Extensions(ExtensionList& list) const { merged_extensions(handlers_, list); }

std::uint64_t MultiWriter::Write(const std::string& file, const std::string& format,
                                 const ImageBuffer<Bgra>& image, bool alpha)
{
    if (handlers_.empty())
        throw io_error("no image file handler");
    for (std::size_t i = 0; i + 1 < handlers_.size(); ++i) {
        try {
            return handlers_[i]->Write(file, format, image, alpha);
        } catch (const io_error&) {
        }
    }
    return handlers_.back()->Write(file, format, image, alpha);
}

DefaultReader::DefaultReader()
{
    Add(std::make_unique<BmpTgaReader>());
    Add(std::make_unique<GdiplusReader>());
}

DefaultWriter::DefaultWriter()
{
    Add(std::make_unique<BmpTgaWriter>());
    Add(std::make_unique<GdiplusWriter>());
}

// --- BMP/TGA handler ---------------------------------------------------------

void BmpTgaReader::Extensions(ExtensionList& list) const { list = {"BMP", "TGA"}; }
std::string BmpTgaReader::Filter() const { return "*.BMP;*.TGA"; }

bool BmpTgaReader::Info(const std::string& file, const std::string& format, ImageInfo* info)
{
    const std::string f = upper(format);
    if (f == "BMP")
        return BmpInfo(file, info);
    if (f == "TGA")
        return TgaInfo(file, info);
    return false;
}

bool BmpTgaReader::Info(const std::string& file, ImageInfo* info)
{
    // The name only decides which header check goes first: a misnamed BMP
    // or TGA file is still recognised by its content.
    if (FormatOfName(file) == 2)
        return TgaInfo(file, info) || BmpInfo(file, info);
    return BmpInfo(file, info) || TgaInfo(file, info);
}

void BmpTgaReader::Read(const std::string& file, const std::string& format, ImageBuffer<Bgra>& image)
{
    const std::string f = upper(format);
    if (f == "BMP")
        ReadBmpFile(file, image);
    else if (f == "TGA")
        ReadTgaFile(file, image);
    else
        throw unsupported(0, 0, {}, file);
}

void BmpTgaReader::Read(const std::string& file, ImageBuffer<Bgra>& image)
{
    // The same choice Info makes, so a file Info accepted is decoded by the
    // decoder that accepted it whatever its name.
    const bool tga_first = FormatOfName(file) == 2;
    const bool tga = tga_first ? TgaInfo(file, nullptr) || !BmpInfo(file, nullptr)
                               : !BmpInfo(file, nullptr) && TgaInfo(file, nullptr);
    if (tga)
        ReadTgaFile(file, image);
    else
        ReadBmpFile(file, image);
}

void BmpTgaWriter::Extensions(ExtensionList& list) const { list = {"BMP", "TGA"}; }
std::string BmpTgaWriter::Filter() const { return "*.BMP;*.TGA"; }

std::uint64_t BmpTgaWriter::Write(const std::string& file, const std::string& format,
                                  const ImageBuffer<Bgra>& image, bool alpha)
{
    const std::string f = upper(format);
    if (f == "BMP")
        return WriteBmpFile(file, image, alpha);
    if (f == "TGA")
        return WriteTgaFile(file, image, alpha);
    throw io_error("file format is not supported", format);
}

} // namespace img
