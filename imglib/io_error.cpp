#include "imglib/io_error.h"

#include <limits>

namespace img {

io_error::io_error(std::string message_, std::string file_name_, std::string detail_)
    : message(std::move(message_)), file_name(std::move(file_name_)), detail(std::move(detail_))
{
}

const char* io_error::what() const noexcept
{
    try {
        text = message + ": " + file_name;
        if (!detail.empty())
            text += (file_name.empty() ? "(" : " (") + detail + ")";
    } catch (...) {
        return message.c_str();
    }
    return text.c_str();
}

unsupported::unsupported(std::uint32_t code_, std::uint32_t value_, std::string detail_, std::string file_name_)
    : io_error("unsupported image file format mode", std::move(file_name_), std::move(detail_)),
      code(code_), value(value_)
{
}

bad::bad(std::uint32_t code_, std::uint32_t value_, std::string detail_, std::string file_name_)
    : io_error("corrupt image file format", std::move(file_name_), std::move(detail_)),
      code(code_), value(value_)
{
}

void check_dimensions(std::int64_t width, std::int64_t height)
{
    auto clamp32 = [](std::int64_t v) {
        return static_cast<std::uint32_t>(v < 0 ? std::uint32_t(v) : std::min<std::int64_t>(v, 0xFFFFFFFF));
    };
    if (width <= 0 || width > max_side)
        throw bad(bad_dimensions, clamp32(width), "width " + std::to_string(width) + " out of range");
    if (height <= 0 || height > max_side)
        throw bad(bad_dimensions, clamp32(height), "height " + std::to_string(height) + " out of range");
    if (std::uint64_t(width) * std::uint64_t(height) > max_pixels)
        throw bad(bad_dimensions, clamp32(width),
                  std::to_string(width) + " x " + std::to_string(height) + " pixels is too large");
}

} // namespace img
