#pragma once
// What the AVI compressors and the AVI writer share of FFmpeg: the choice of
// encoders and pixel formats, the option whitelist, and small owners of
// FFmpeg objects. Internal to the image library.

#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "imglib/avi.h"

namespace img::avi::detail {

// Installs, once, the log filter below (FFmpeg's own output otherwise).
void init_ffmpeg();

// While one lives on a thread, FFmpeg's messages from that thread are dropped:
// trying every encoder at a size prints a refusal from each one that does not
// take it, which is an answer here, not an error.
class quiet_log {
public:
    quiet_log();
    ~quiet_log();
    quiet_log(const quiet_log&) = delete;
    quiet_log& operator=(const quiet_log&) = delete;

private:
    bool was_;
};

std::string error_text(int av_error);

struct codec_context_free {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct frame_free {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct packet_free {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct sws_free {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using codec_context_ptr = std::unique_ptr<AVCodecContext, codec_context_free>;
using frame_ptr = std::unique_ptr<AVFrame, frame_free>;
using packet_ptr = std::unique_ptr<AVPacket, packet_free>;
using sws_ptr = std::unique_ptr<SwsContext, sws_free>;

// An encoder that may be listed: a software video encoder with an AVI codec
// tag (written to tag) and a pixel format we can convert to.
bool eligible(const AVCodec* codec, std::uint32_t* tag);
// The encoder of that code, or null when it is not (or no longer) eligible.
const AVCodec* find_encoder(const std::string& code, std::uint32_t* tag);
// The pixel format the encoder gets for frames with (alpha) or without alpha,
// AV_PIX_FMT_NONE when it has none of that kind.
AVPixelFormat pick_format(const AVCodec* codec, bool alpha);

// One offered option and where it is set.
struct option_entry {
    enum class target { context, private_data, qscale };
    option_info info;
    target where = target::context;
};
// The whitelist: every option the user (and a stored state) may set on this
// encoder. Only numbers, booleans, flags and named choices, plus a few named
// strings that only select presets; nothing that can name a file.
std::vector<option_entry> offered_options(const AVCodec* codec);

using option_values = std::map<std::string, std::string>;

// A context for the encoder at that size, rate and pixel format, with the
// settings an AVI stream needs, before the options.
codec_context_ptr new_context(const AVCodec* codec, int width, int height, AVPixelFormat format,
                              std::uint32_t rate, std::uint32_t scale, int threads);
// Applies the values (all offered, already validated); returns the first
// FFmpeg error, 0 when all took.
int apply_options(AVCodecContext* context, const std::vector<option_entry>& offered,
                  const option_values& values);

} // namespace img::avi::detail

namespace img::avi {

struct compressor::impl {
    compressor_info info;
    const AVCodec* codec = nullptr; // null for uncompressed frames
    std::vector<detail::option_entry> offered;
    detail::option_values values; // the options chosen, by name
};

} // namespace img::avi
