// The AVI writer: one video stream through FFmpeg's AVI muxer, written to a
// temporary file beside the target and renamed into place when complete.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imglib/avi_ffmpeg.h"

namespace img::avi {

using namespace detail;

// Turns frames into a one-stream AVI file that appears under its real name only once it is
// complete. Opening sets up the encoder, the temporary file and the muxer in that order; each
// frame then goes through conversion and encoder, or through a plain row copy, to write_packet and
// the muxer, whose output reaches the file through the two I/O callbacks. Closing flushes the
// encoder, writes the trailer, syncs, and renames the file. The counter supplies the timestamps,
// and a stored failure makes later writes repeat the same error. FFmpeg keeps a raw pointer to
// this object, so it must stay at one address while a file is open.
struct writer::impl {
    // What the writer took of the compressor.
    compressor_info info;
    const AVCodec* codec = nullptr; // null: uncompressed frames
    std::vector<option_entry> offered;
    option_values values;

    frame_format format;
    bool active = false;                // between open and close
    std::unique_ptr<exception> failure; // a write that ended the file
    std::uint32_t counter = 0;

    std::string target, temp;
    int fd = -1;
    int io_errno = 0; // errno of the last failed write or seek
    AVIOContext* io = nullptr;
    AVFormatContext* muxer = nullptr;
    AVStream* stream = nullptr;
    AVRational time_base{1, 25}; // of the frames we hand over: scale / rate
    codec_context_ptr encoder;
    frame_ptr picture;
    packet_ptr packet;
    sws_ptr convert;
    AVPixelFormat source_format = AV_PIX_FMT_NONE;

    ~impl()
    {
        // Also covers a writer whose constructor throws: its own destructor doesn't run then, but
        // this one does.
        release();
        remove_temp();
    }

    void release() noexcept
    {
        // Can be called at any stage and more than once, since each owner is emptied or nulled
        // after freeing. The muxer goes before the I/O context it points to, and the descriptor
        // goes last. Nothing is flushed here, so a file worth keeping needs its trailer written
        // first.
        encoder.reset();
        picture.reset();
        packet.reset();
        convert.reset();
        if (muxer) {
            avformat_free_context(muxer); // custom I/O: the context is ours to free
            muxer = nullptr;
            stream = nullptr;
        }
        if (io) {
            // Freed through the context, not through the pointer from open_muxer, because FFmpeg
            // may have replaced the buffer in the meantime.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }

    void remove_temp() noexcept
    {
        // An empty name means there is no file to delete, which is the case before create_temp
        // succeeds and again after the rename in close.
        if (!temp.empty()) {
            ::unlink(temp.c_str());
            temp.clear();
        }
    }

    // Gives up the file: nothing is left under any name, and the error is
    // kept for later writes.
    [[noreturn]] void fail(const char* text, const std::string& reason)
    {
        // The reason arrives as a finished string, so the cleanup can't spoil the errno text it
        // was made from. The active flag is left alone: after a failed write, later writes rethrow
        // the stored error, and close then ends quietly.
        release();
        remove_temp();
        failure = std::make_unique<exception>(text, reason);
        throw *failure;
    }

    std::string io_reason(int av_error) const
    {
        // The system's own error, such as a full disk, says more than the code FFmpeg hands back,
        // so it is preferred when a callback recorded one.
        return io_errno ? std::string(std::strerror(io_errno)) : error_text(av_error);
    }

    void create_temp(const std::string& file_name);
    void open_encoder();
    void open_muxer();
    void write_packet(AVPacket* p);
    void drain();
    void write_uncompressed(const ImageBuffer<Bgra>& frame);
    void write_encoded(const ImageBuffer<Bgra>& frame);
};

namespace {

#if LIBAVFORMAT_VERSION_MAJOR >= 61
using io_buffer = const std::uint8_t*;
#else
using io_buffer = std::uint8_t*;
#endif

int write_callback(void* opaque, io_buffer buf, int size)
{
    auto* w = static_cast<writer::impl*>(opaque);
    int done = 0;
    // write may take less than it was given: of 65536 bytes it might take 40000, and the next turn
    // offers the other 25536. A call interrupted by a signal is repeated. FFmpeg gets either the
    // full size or an error.
    while (done < size) {
        const ssize_t n = ::write(w->fd, buf + done, std::size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            w->io_errno = errno;
            return AVERROR(errno);
        }
        done += int(n);
    }
    return size;
}

std::int64_t seek_callback(void* opaque, std::int64_t offset, int whence)
{
    auto* w = static_cast<writer::impl*>(opaque);
    // FFmpeg asks for the file size through the same callback; this must not move the file
    // position.
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        if (::fstat(w->fd, &st) != 0) {
            w->io_errno = errno;
            return AVERROR(errno);
        }
        return st.st_size;
    }
    // The force bit is FFmpeg's own and means nothing to lseek, so it is masked out to leave a
    // plain SEEK_SET, SEEK_CUR or SEEK_END.
    const off_t r = ::lseek(w->fd, off_t(offset), whence & ~AVSEEK_FORCE);
    if (r < 0) {
        w->io_errno = errno;
        return AVERROR(errno);
    }
    return r;
}

// Takes 64-bit numbers so that the signed sizes of a format and the unsigned ones of a frame both
// fit unchanged.
std::string size_text(std::int64_t w, std::int64_t h) { return std::to_string(w) + "x" + std::to_string(h); }

} // namespace

void writer::impl::create_temp(const std::string& file_name)
{
    namespace fs = std::filesystem;
    if (file_name.empty())
        throw exception(text_file_open, "no file name");
    // Absolute, so that the rename at close does not depend on the current folder.
    std::error_code ec;
    const fs::path path = fs::absolute(fs::path(file_name), ec);
    if (ec)
        throw exception(text_file_open, file_name + ": " + ec.message());
    struct stat st {};
    // A missing target is fine. An existing one must be a writable file, because rename asks only
    // for rights on the folder and would otherwise replace a write-protected file without
    // complaint.
    if (::stat(file_name.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw exception(text_file_open, file_name + ": " + std::strerror(EISDIR));
        if (::access(file_name.c_str(), W_OK) != 0)
            throw exception(text_file_open, file_name + ": " + std::strerror(errno));
    }
    // The temporary file has to be in the target's own folder: rename doesn't work across file
    // systems.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 32; ++attempt) {
        char suffix[32];
        // For "clip.avi" this leads to a name like ".clip.avi.0123456789ab.tmp", hidden by its
        // leading dot. The suffix takes 17 characters and the terminator, well within the buffer.
        std::snprintf(suffix, sizeof suffix, ".%012llx.tmp",
                      static_cast<unsigned long long>(rng() & 0xffffffffffffull));
        std::string hidden(1, '.');
        hidden += path.filename().string();
        hidden += std::string(suffix);
        const std::string name = (dir / hidden).string();
        // O_EXCL makes the call fail if the name exists, so another file is never overwritten.
        // Only that error leads to a new random name; others, such as a missing folder, would come
        // back for each name and end the search at once.
        const int f = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f >= 0) {
            // The three members are set together and only on success, so cleanup never deletes a
            // file that this object didn't create.
            fd = f;
            temp = name;
            target = path.string();
            return;
        }
        if (errno != EEXIST)
            throw exception(text_file_open, file_name + ": " + std::strerror(errno));
    }
    throw exception(text_file_open, file_name + ": no free temporary name");
}

void writer::impl::open_encoder()
{
    const AVPixelFormat target_format = pick_format(codec, format.alpha);
    if (target_format == AV_PIX_FMT_NONE)
        throw exception(text_begin, std::string(codec->name) + " takes no such frames");
    // A thread count of 0 leaves the number to FFmpeg. An encoder with several threads may hold
    // frames back, which is why drain accepts getting no packet and close flushes.
    encoder = new_context(codec, format.width, format.height, target_format, format.rate, format.scale, 0);
    if (!encoder)
        throw exception(text_begin, "out of memory");
    // The options must be set before avcodec_open2, as most encoders read them only there.
    int r = apply_options(encoder.get(), offered, values);
    if (r < 0)
        throw exception(text_begin, "option: " + error_text(r));
    r = avcodec_open2(encoder.get(), codec, nullptr);
    if (r < 0)
        throw exception(text_begin, std::string(codec->name) + " at " + size_text(format.width, format.height) +
                                        ": " + error_text(r));
    // One picture in the encoder's format serves for the whole stream; write_encoded fills it anew
    // for each frame.
    picture.reset(av_frame_alloc());
    if (!picture)
        throw exception(text_begin, "out of memory");
    picture->format = target_format;
    picture->width = format.width;
    picture->height = format.height;
    if ((r = av_frame_get_buffer(picture.get(), 0)) < 0)
        throw exception(text_begin, error_text(r));
    // The frames are BGRA in memory; without alpha the fourth byte is ignored.
    source_format = format.alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    // With equal formats no converter is made, and write_encoded takes the null pointer as the
    // sign to copy the rows directly.
    if (target_format != source_format) {
        // The JPEG family's full-range formats have the layout of the plain
        // ones; swscale is given the plain one and told the range.
        AVPixelFormat layout = target_format;
        bool full_range = encoder->color_range == AVCOL_RANGE_JPEG;
        switch (target_format) {
        case AV_PIX_FMT_YUVJ420P: layout = AV_PIX_FMT_YUV420P; full_range = true; break;
        case AV_PIX_FMT_YUVJ422P: layout = AV_PIX_FMT_YUV422P; full_range = true; break;
        case AV_PIX_FMT_YUVJ444P: layout = AV_PIX_FMT_YUV444P; full_range = true; break;
        default: break;
        }
        // Source and target have the same size, so only the pixel format changes here.
        convert.reset(sws_getContext(format.width, format.height, source_format, format.width, format.height,
                                     layout, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr,
                                     nullptr));
        if (!convert)
            throw exception(text_begin, std::string("no conversion to ") + av_get_pix_fmt_name(target_format));
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(layout);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && full_range) {
            const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
            // Both sides are set to full range with the BT.601 matrix. The last three values are
            // brightness, contrast and saturation in 16.16 fixed point, so 0, 1.0 and 1.0 leave
            // the picture unchanged.
            sws_setColorspaceDetails(convert.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
        }
    }
}

void writer::impl::open_muxer()
{
    int r = avformat_alloc_output_context2(&muxer, nullptr, "avi", nullptr);
    if (r < 0 || !muxer)
        throw exception(text_stream_create, error_text(r));
    constexpr int buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (!buffer)
        throw exception(text_file_open, "out of memory");
    // On success the buffer belongs to the I/O context and release frees both; on failure it is
    // still ours and is freed below. This object is passed along as the callbacks' opaque pointer.
    io = avio_alloc_context(buffer, buffer_size, 1, this, nullptr, write_callback, seek_callback);
    if (!io) {
        av_free(buffer);
        throw exception(text_file_open, "out of memory");
    }
    // The muxer must be able to go back and fill in sizes and the frame count in the header, which
    // it knows only at the end.
    io->seekable = AVIO_SEEKABLE_NORMAL;
    muxer->pb = io;
    muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    stream = avformat_new_stream(muxer, nullptr);
    if (!stream)
        throw exception(text_stream_create, "out of memory");
    // This is a request: writing the header may set another time base, so write_packet converts to
    // whatever the stream holds by then.
    stream->time_base = time_base;
    stream->avg_frame_rate = AVRational{time_base.den, time_base.num};
    stream->r_frame_rate = stream->avg_frame_rate;
    AVCodecParameters* par = stream->codecpar;
    if (encoder) {
        if ((r = avcodec_parameters_from_context(par, encoder.get())) < 0)
            throw exception(text_stream_create, error_text(r));
        // Set after the parameters are copied from the encoder, since that copy overwrites the
        // tag.
        par->codec_tag = info.handler;
    } else {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_RAWVIDEO;
        par->codec_tag = 0; // BI_RGB
        par->width = format.width;
        par->height = format.height;
        par->format = format.alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
        par->bits_per_coded_sample = format.alpha ? 32 : 24;
        // Tells the muxer the rows are stored bottom-up, as the bitmap header
        // says with its positive height (it writes this marker nowhere).
        static const char marker[9] = "BottomUp";
        // FFmpeg frees this together with the stream, so it has to come from its own allocator.
        // The size of 9 includes the terminating zero, and the padding behind it is zeroed.
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(sizeof marker + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!par->extradata)
            throw exception(text_stream_create, "out of memory");
        std::memcpy(par->extradata, marker, sizeof marker);
        par->extradata_size = sizeof marker;
    }
    // The encoder must be open and its parameters copied by now, because the header is built from
    // them.
    if ((r = avformat_write_header(muxer, nullptr)) < 0)
        throw exception(text_set_format, io_reason(r));
    packet.reset(av_packet_alloc());
    if (!packet)
        throw exception(text_set_format, "out of memory");
}

void writer::impl::write_packet(AVPacket* p)
{
    p->stream_index = 0;
    // An encoder may leave the duration at 0. One unit of time_base is one frame, so it has to be
    // set before the conversion to the stream's units.
    if (p->duration == 0)
        p->duration = 1;
    av_packet_rescale_ts(p, time_base, stream->time_base);
    const int r = av_write_frame(muxer, p);
    // Done before the error check, so the packet is empty for its next use on either path.
    av_packet_unref(p);
    // Output is buffered, so a failed disk write can show up in the I/O context's error while the
    // muxer's call itself reports success. Both are checked.
    if (r < 0 || io->error < 0)
        fail(text_stream_write, io_reason(r < 0 ? r : io->error));
}

void writer::impl::drain()
{
    for (;;) {
        // One frame can yield no packet or several. EAGAIN means that the encoder wants more
        // input, EOF that it has been flushed; both end the loop normally.
        const int r = avcodec_receive_packet(encoder.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return;
        if (r < 0)
            fail(text_compress, error_text(r));
        write_packet(packet.get());
    }
}

void writer::impl::write_uncompressed(const ImageBuffer<Bgra>& frame)
{
    const std::size_t stride = row_stride(format);
    const std::size_t bytes = stride * std::size_t(format.height);
    // The packet size is an int. The check throws without ending the file, as nothing has been
    // written for this frame yet.
    if (bytes > std::size_t(INT32_MAX))
        throw exception(text_compress, "frame too large");
    const int r = av_new_packet(packet.get(), int(bytes));
    if (r < 0)
        throw exception(text_compress, error_text(r));
    std::uint8_t* out = packet->data;
    const std::uint32_t h = frame.height;
    // Possible only when the rows already lie bottom-up with the same stride; then a single copy
    // replaces the row loop below.
    if (format.alpha && frame.topdown == 0 && frame.stride == stride) {
        // Already the bitmap layout: one copy of the block.
        std::memcpy(out, frame.block, bytes);
    } else {
        // With three rows the file gets rows 2, 1 and 0. Going through the row pointers makes the
        // order right for frames stored either way up.
        for (std::uint32_t y = 0; y < h; ++y) {
            const Bgra* src = frame.rows[h - 1 - y]; // the file's first row is the bottom row
            std::uint8_t* dst = out + std::size_t(y) * stride;
            if (format.alpha) {
                std::memcpy(dst, src, frame.RowBytes());
            } else {
                for (std::uint32_t x = 0; x < frame.width; ++x, dst += 3) {
                    dst[0] = src[x].b;
                    dst[1] = src[x].g;
                    dst[2] = src[x].r;
                }
                // The loop has moved dst to the end of the pixels, so this clears just the
                // padding: at width 5 the stride is 16 and one byte remains. The packet's memory
                // is not initialised, so without this stray bytes would go into the file.
                std::memset(dst, 0, stride - 3 * std::size_t(frame.width));
            }
        }
    }
    // Uncompressed frames don't depend on each other, so each one is marked as a key frame.
    packet->flags |= AV_PKT_FLAG_KEY;
    packet->pts = packet->dts = counter;
    ++counter;
    write_packet(packet.get());
}

void writer::impl::write_encoded(const ImageBuffer<Bgra>& frame)
{
    int r = av_frame_make_writable(picture.get()); // the encoder may still hold the last one
    if (r < 0)
        throw exception(text_compress, error_text(r));
    const std::uint32_t h = frame.height;
    if (convert) {
        const std::uint8_t* src[4] = {reinterpret_cast<const std::uint8_t*>(frame.rows[0]), nullptr, nullptr,
                                      nullptr};
        // The distance between the first two row pointers is negative for a bottom-up frame: -2560
        // at width 640. Starting at the top row with that pitch lets swscale walk either layout. A
        // single row has no neighbour to measure, so the frame's own stride is used.
        const std::ptrdiff_t pitch = h > 1 ? reinterpret_cast<const std::uint8_t*>(frame.rows[1]) - src[0]
                                           : std::ptrdiff_t(frame.stride);
        const int src_stride[4] = {int(pitch), 0, 0, 0};
        sws_scale(convert.get(), src, src_stride, 0, int(h), picture->data, picture->linesize);
    } else {
        // Copied row by row, because FFmpeg may pad the picture's rows to a wider line size than
        // the frame's.
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(picture->data[0] + std::ptrdiff_t(y) * picture->linesize[0], frame.rows[y],
                        frame.RowBytes());
    }
    picture->pts = counter;
    r = avcodec_send_frame(encoder.get(), picture.get());
    if (r < 0)
        fail(text_compress, error_text(r));
    // Counted once the encoder has accepted the frame, which may be before any packet of it is
    // written.
    ++counter;
    drain();
}

writer::writer(const compressor& c, const std::string& file_name, const frame_format& format)
    : impl_(std::make_unique<impl>())
{
    init_ffmpeg();
    if (!c.impl_)
        throw exception(text_begin, "no compressor is open");
    // Takes copies, so the compressor can be changed, closed or destroyed while this writer is
    // still working.
    impl_->info = c.impl_->info;
    impl_->codec = c.impl_->codec;
    impl_->offered = c.impl_->offered;
    impl_->values = c.impl_->values;
    open(file_name, format);
}

writer::~writer()
{
    // A destructor must not throw, so an error while finishing is lost here. A caller who needs to
    // know whether the file was made has to call close first.
    try {
        close();
    } catch (...) {
        // Already cleaned up: the file was not created.
    }
}

void writer::open(const std::string& file_name, const frame_format& requested)
{
    // Finishes a file that is still open; if that fails, the exception leaves here and the new
    // file is not started.
    close();
    impl& w = *impl_;
    w.failure.reset();
    w.counter = 0;
    frame_format f = requested;
    // Alpha follows what the encoder takes: an encoder without 32-bit input gets frames without
    // alpha, one with only 32-bit input gets them with it. The format kept below, which format()
    // returns, can therefore differ from the request.
    if (f.alpha && !w.info.accepts_32bit)
        f.alpha = false;
    else if (!f.alpha && !w.info.accepts_24bit)
        f.alpha = true;
    if (f.width <= 0 || f.height <= 0 || av_image_check_size(unsigned(f.width), unsigned(f.height), 0, nullptr) < 0)
        throw exception(text_begin, "frame size " + size_text(f.width, f.height));
    // Both numbers go into int fields of AVRational, and zero would make the frame length or the
    // frame rate meaningless.
    if (f.rate == 0 || f.scale == 0 || f.rate > INT32_MAX || f.scale > INT32_MAX)
        throw exception(text_stream_create, "frame rate " + std::to_string(f.rate) + "/" + std::to_string(f.scale));
    w.format = f;
    int num = 0, den = 0;
    av_reduce(&num, &den, f.scale, f.rate, INT32_MAX);
    w.time_base = AVRational{num, den};
    try {
        // The encoder comes before the temporary file, so a refused size or option leaves the disk
        // untouched. The muxer comes last, as it needs the encoder's parameters and the open
        // descriptor.
        if (w.codec)
            w.open_encoder();
        w.create_temp(file_name);
        w.open_muxer();
    } catch (...) {
        w.release();
        w.remove_temp();
        throw;
    }
    // Set only when each step has worked, so close never tries to finish a file that is half set
    // up.
    w.active = true;
}

void writer::close()
{
    impl& w = *impl_;
    if (!w.active)
        return;
    // Cleared before anything can throw, so a second close, such as the destructor's, returns at
    // once instead of finishing the file again.
    w.active = false;
    if (w.failure) {
        w.release();
        w.remove_temp();
        return;
    }
    if (w.encoder) {
        // A null frame tells the encoder that no more will come; drain then collects the packets
        // it still held back. This has to happen before the trailer.
        const int r = avcodec_send_frame(w.encoder.get(), nullptr);
        if (r < 0)
            w.fail(text_compress, error_text(r));
        w.drain();
    }
    int r = av_write_trailer(w.muxer);
    if (r < 0 || w.io->error < 0)
        w.fail(text_stream_write, w.io_reason(r < 0 ? r : w.io->error));
    // The data must be on disk before the name points at it.
    if (::fsync(w.fd) != 0)
        w.fail(text_stream_write, std::strerror(errno));
    // The descriptor is taken out of the object first. If closing it reports an error, the cleanup
    // in fail would otherwise close the same number a second time.
    const int fd = w.fd;
    w.fd = -1;
    if (::close(fd) != 0)
        w.fail(text_stream_write, std::strerror(errno));
    w.release();
    // Replaces an existing target in one step, so a reader sees either the old file or the
    // complete new one.
    if (::rename(w.temp.c_str(), w.target.c_str()) != 0)
        w.fail(text_file_open, w.target + ": " + std::strerror(errno));
    w.temp.clear();
}

void writer::write(const ImageBuffer<Bgra>& frame)
{
    impl& w = *impl_;
    if (!w.active)
        throw exception(text_compress, "the writer is not open");
    if (w.failure)
        throw *w.failure;
    // The buffers were sized at open, so a frame of another size can't be taken. This refusal
    // doesn't end the file, and frames of the right size can still follow.
    if (frame.width != std::uint32_t(w.format.width) || frame.height != std::uint32_t(w.format.height))
        throw exception(text_compress, "frame is " + size_text(frame.width, frame.height) + ", stream is " +
                                           size_text(w.format.width, w.format.height));
    if (w.codec)
        w.write_encoded(frame);
    else
        w.write_uncompressed(frame);
}

bool writer::is_open() const { return impl_->active; }
const frame_format& writer::format() const { return impl_->format; }
// Starts again at 0 with each open and keeps its value after close.
std::uint32_t writer::frame_count() const { return impl_->counter; }

} // namespace img::avi
