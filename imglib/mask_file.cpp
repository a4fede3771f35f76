#include "imglib/mask_file.h"

#include <algorithm>
#include <exception>
#include <ios>

#include "imglib/bmp_tga.h"
#include "imglib/file_io.h"

namespace img {

void ReadMaskBitmap(const std::string& path, Bitmap& mask)
{
    Bitmap read;
    try {
        const auto buf = detail::open_input(path);
        if (!buf)
            throw io_error("could not open BMP image for reading or read error", path,
                           "the file cannot be opened or is not a regular file");
        xtd::basic_bistream in(buf.get());
        ReadBmp(in, read);
    } catch (io_error& e) {
        if (e.file_name.empty())
            e.file_name = path;
        throw;
    } catch (const std::exception& e) {
        // A file that ends early or cannot be read: the stream's own text
        // says which part was missing.
        throw io_error("could not open BMP image for reading or read error", path, e.what());
    }
    mask.Swap(read);
}

void WriteMaskBitmap(std::ostream& out, const Bitmap& mask)
{
    WriteBmp(out, mask);
}

std::uint64_t WriteBinaryStream(const std::string& path, const std::function<void(std::ostream&)>& writer)
{
    detail::AtomicOutput file(path);
    if (!file.Open())
        throw std::ios_base::failure("could not create a file beside " + path);
    xtd::basic_bostream out(file.buffer());
    writer(out);
    const auto end = static_cast<std::uint64_t>(out.tellp());
    out.flush();
    if (!file.Commit())
        throw std::ios_base::failure("could not replace " + path);
    return end;
}

void CopyMaskRegion(Bitmap& destination, const MaskRect& to, const Bitmap& source, const MaskPoint& from)
{
    // In 64 bits: the edges come from outside (file sizes, user input).
    using i64 = std::int64_t;
    const i64 dw = destination.width, dh = destination.height;
    const i64 sw = source.width, sh = source.height;
    if (to.left >= dw || to.top >= dh || from.x >= sw || from.y >= sh)
        return;
    // Source (from + d) for destination (to.left/top + d), d >= 0, with both
    // inside their masks.
    const i64 x0 = std::max({i64(to.left), i64(0), i64(to.left) - from.x});
    const i64 y0 = std::max({i64(to.top), i64(0), i64(to.top) - from.y});
    const i64 x1 = std::min({dw, i64(to.right), i64(to.left) + (sw - from.x)});
    const i64 y1 = std::min({dh, i64(to.bottom), i64(to.top) + (sh - from.y)});
    for (i64 y = y0; y < y1; ++y)
        for (i64 x = x0; x < x1; ++x)
            destination.Set(std::uint32_t(x), std::uint32_t(y),
                            source.Get(std::uint32_t(from.x + x - to.left), std::uint32_t(from.y + y - to.top)));
}

} // namespace img
