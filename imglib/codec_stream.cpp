#include <cstdio>
#include <cstring>
#include <string>

#include "imglib/codecs.h"
#include "imglib/file_io.h"
#include "imglib/io_error.h"

namespace img::codec {

std::size_t stream_read_some(StreamContext& ctx, void* dst, std::size_t n) noexcept
{
    try {
        ctx.in->read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
    } catch (...) {
    }
    const std::size_t got = static_cast<std::size_t>(ctx.in->gcount());
    if (got < n) {
        try {
            ctx.in->clear(ctx.in->rdstate() & ~(std::ios::failbit | std::ios::eofbit));
        } catch (...) {
        }
    }
    return got;
}

std::size_t stream_read(StreamContext& ctx, void* dst, std::size_t n) noexcept
{
    const std::size_t got = stream_read_some(ctx, dst, n);
    if (got < n)
        ctx.ended = true;
    return got;
}

bool stream_write(StreamContext& ctx, const void* src, std::size_t n) noexcept
{
    try {
        ctx.out->write(static_cast<const char*>(src), static_cast<std::streamsize>(n));
        return ctx.out->good();
    } catch (...) {
        set_message(ctx, "write error");
        return false;
    }
}

namespace {
std::ios::seekdir dir(int whence)
{
    return whence == SEEK_CUR ? std::ios::cur : whence == SEEK_END ? std::ios::end : std::ios::beg;
}
} // namespace

std::int64_t stream_seek_in(StreamContext& ctx, std::int64_t offset, int whence) noexcept
{
    std::int64_t at = -1;
    try {
        ctx.in->clear();
        ctx.in->seekg(offset, dir(whence));
        at = static_cast<std::int64_t>(ctx.in->tellg());
    } catch (...) {
    }
    // A place the data does not reach (which a file stream would take, and
    // then read nothing there): the data ended before it.
    if (at < 0) {
        ctx.ended = true;
        try {
            ctx.in->clear();
        } catch (...) {
        }
    }
    return at;
}

std::int64_t stream_seek_out(StreamContext& ctx, std::int64_t offset, int whence) noexcept
{
    try {
        // Encoders may seek past the end (to align a directory); string
        // streams cannot, so the gap is filled with zeros.
        const std::int64_t here = ctx.out->tellp();
        ctx.out->seekp(0, std::ios::end);
        const std::int64_t end = ctx.out->tellp();
        const std::int64_t target = whence == SEEK_CUR ? here + offset : whence == SEEK_END ? end + offset : offset;
        if (target < 0)
            return -1;
        if (target > end) {
            static const char zeros[4096] = {};
            for (std::int64_t left = target - end; left > 0;) {
                const std::int64_t n = left < 4096 ? left : 4096;
                ctx.out->write(zeros, n);
                left -= n;
            }
        } else {
            ctx.out->seekp(target);
        }
        return static_cast<std::int64_t>(ctx.out->tellp());
    } catch (...) {
        return -1;
    }
}

std::int64_t stream_size_in(StreamContext& ctx) noexcept
{
    try {
        const std::streampos here = ctx.in->tellg();
        ctx.in->seekg(0, std::ios::end);
        const std::streampos end = ctx.in->tellg();
        ctx.in->seekg(here);
        return static_cast<std::int64_t>(end);
    } catch (...) {
        return -1;
    }
}

std::int64_t stream_size_out(StreamContext& ctx) noexcept
{
    try {
        const std::streampos here = ctx.out->tellp();
        ctx.out->seekp(0, std::ios::end);
        const std::streampos end = ctx.out->tellp();
        ctx.out->seekp(here);
        return static_cast<std::int64_t>(end);
    } catch (...) {
        return -1;
    }
}

void set_message(StreamContext& ctx, const char* text) noexcept
{
    if (ctx.message[0] == 0 && text)
        std::snprintf(ctx.message, sizeof ctx.message, "%s", text);
}

void check_pixels_for_bytes(StreamContext& ctx, std::uint64_t pixels)
{
    const std::int64_t bytes = stream_size_in(ctx);
    if (bytes >= 0 && pixels / 65536u > static_cast<std::uint64_t>(bytes))
        detail::truncated(ctx.data_name);
}

void fail_read(const StreamContext& ctx, const char* fallback)
{
    if (ctx.ended)
        detail::truncated(ctx.data_name);
    throw io_error("Gdiplus::Bitmap reading failure", {}, ctx.message[0] ? ctx.message : fallback);
}

void fail_write(const StreamContext& ctx, const char* fallback)
{
    throw io_error("Gdiplus::Bitmap::Save failure", {}, ctx.message[0] ? ctx.message : fallback);
}

} // namespace img::codec
