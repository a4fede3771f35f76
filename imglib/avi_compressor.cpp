// The video compressors: FFmpeg's encoders that can go into AVI, their
// options, and the saved state of the chosen one.

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <set>

#include "imglib/avi_ffmpeg.h"

namespace img::avi::detail {

namespace {

// Decides which FFmpeg encoders can be listed for AVI, which options each one offers, and how the
// chosen values are kept as text. An encoder passes eligible, which needs a format from
// pick_format and a RIFF tag, and is then opened on trial at the wanted size before it enters the
// list. A compressor holds the encoder, its offered options and the chosen values, and set_option
// and set_state test a value on a scratch context before they store it. The per-thread flag below
// mutes FFmpeg's log during such trials, once init_ffmpeg has installed the filter that reads it.
thread_local bool quiet = false;

void log_filter(void* object, int level, const char* format, va_list args)
{
    if (!quiet)
        av_log_default_callback(object, level, format, args);
}

} // namespace

void init_ffmpeg()
{
    // FFmpeg has a single log callback for the whole process, so one installation is enough, and
    // call_once makes concurrent first calls wait for it. The callback reads the flag of the
    // thread that logs, so a trial on one thread doesn't mute another.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(log_filter); });
}

// Saves the previous flag instead of assuming false, so that objects can nest: an inner one saves
// true and puts true back, and the thread is heard again when the outer one restores false.
quiet_log::quiet_log() : was_(quiet) { quiet = true; }
quiet_log::~quiet_log() { quiet = was_; }

std::string error_text(int av_error)
{
    // Zeroed first, so the text is terminated whatever av_strerror does with an unknown code.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(av_error, text, sizeof text);
    return text;
}

namespace {

// Encoders that hang or misbehave when opened only to ask whether they take a
// size: SVT-AV1 waits forever when closed before its first frame; the OpenMAX
// ones need hardware this program never has.
bool denied(const AVCodec* codec)
{
    static const char* const names[] = {"libsvtav1"};
    for (const char* n : names)
        if (std::strcmp(codec->name, n) == 0)
            return true;
    // Compares the last four characters: "h264_omx" has length 8, so the comparison starts at
    // offset 4. The length test comes first because a shorter name would put the pointer before
    // its start.
    const std::size_t len = std::strlen(codec->name);
    return len > 4 && std::strcmp(codec->name + len - 4, "_omx") == 0;
}

// FFmpeg's VP8 wrapper refuses YUVA input at open and leaks the half-built
// encoder when it does; it is never asked.
bool denied_alpha(const AVCodec* codec) { return std::strcmp(codec->name, "libvpx") == 0; }

bool usable_format(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    // Hardware surfaces, palettes and bit-packed formats are ruled out here, and so is a format
    // without a descriptor. This keeps them out of the list that pick_format hands to FFmpeg.
    return d && !(d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM));
}

bool has_alpha(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    return d && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
}

} // namespace

bool eligible(const AVCodec* codec, std::uint32_t* tag)
{
    // A null codec is allowed and gives false, which lets find_encoder pass on the result of a
    // failed lookup unchecked.
    if (!codec || !av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO)
        return false;
    if (codec->capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID | AV_CODEC_CAP_EXPERIMENTAL))
        return false;
    // Uncompressed frames are written by the writer itself, in the layout of
    // the AVI's bitmap header.
    if (codec->id == AV_CODEC_ID_RAWVIDEO || denied(codec) || !codec->pix_fmts)
        return false;
    // One usable format is enough, with or without alpha. The frames are later converted to the
    // kind the encoder has, as writer::open switches alpha to match.
    if (pick_format(codec, false) == AV_PIX_FMT_NONE && pick_format(codec, true) == AV_PIX_FMT_NONE)
        return false;
    const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
    // An encoder without an entry in the RIFF table could not be named in the stream header, so it
    // is not eligible. The caller's tag is written only on success and keeps its old value
    // otherwise; it may be null.
    unsigned int t = 0;
    if (!av_codec_get_tag2(tags, codec->id, &t) || t == 0)
        return false;
    if (tag)
        *tag = t;
    return true;
}

const AVCodec* find_encoder(const std::string& code, std::uint32_t* tag)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(code.c_str());
    // Checks the rules again instead of trusting the name, because the code can come from a
    // caller's stored choice and not from a fresh listing.
    return eligible(codec, tag) ? codec : nullptr;
}

AVPixelFormat pick_format(const AVCodec* codec, bool alpha)
{
    // Answering "none" before looking at the formats keeps the alpha variant from ever being
    // opened, in the listing as well as in the writer.
    if (alpha && denied_alpha(codec))
        return AV_PIX_FMT_NONE;
    std::vector<AVPixelFormat> list;
    // Alpha must match exactly in both directions. A format with alpha is thus not chosen for
    // frames without it, and the two calls in enumerate_compressors test separate sets.
    for (const AVPixelFormat* f = codec->pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f)
        if (usable_format(*f) && has_alpha(*f) == alpha)
            list.push_back(*f);
    if (list.empty())
        return AV_PIX_FMT_NONE;
    // The FFmpeg call below reads up to this terminator, so it has to be added after the filtering
    // and before data() is taken.
    list.push_back(AV_PIX_FMT_NONE);
    int loss = 0;
    // Picks the format that loses least against what the frames hold, BGRA with alpha or BGR24
    // without.
    return avcodec_find_best_pix_fmt_of_list(list.data(), alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                                             alpha ? 1 : 0, &loss);
}

codec_context_ptr new_context(const AVCodec* codec, int width, int height, AVPixelFormat format,
                              std::uint32_t rate, std::uint32_t scale, int threads)
{
    codec_context_ptr c(avcodec_alloc_context3(codec));
    if (!c)
        return c;
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->sample_aspect_ratio = AVRational{1, 1};
    int num = 0, den = 0;
    // The time base is the length of one frame, scale / rate, and the frame rate is its inverse.
    // Rate 50 with scale 2 reduces to a time base of 1/25 and a frame rate of 25/1. Reducing
    // matters because both parts are ints in AVRational.
    av_reduce(&num, &den, scale, rate, INT32_MAX);
    c->time_base = AVRational{num, den};
    c->framerate = AVRational{den, num};
    // AVI has no presentation times: frames must come out in the order they
    // went in, so no B-frames.
    c->max_b_frames = 0;
    c->thread_count = threads;
    // RGB formats keep the context's default range. For the others the range must be stated, since
    // open_encoder reads it to decide whether swscale has to produce full-range samples.
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (d && !(d->flags & AV_PIX_FMT_FLAG_RGB))
        c->color_range = (format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P ||
                          format == AV_PIX_FMT_YUVJ444P || codec->id == AV_CODEC_ID_MJPEG)
                             ? AVCOL_RANGE_JPEG
                             : AVCOL_RANGE_MPEG;
    return c;
}

namespace {

// Encoders built on FFmpeg's MPEG video core and the others that honour a
// fixed quantiser (the "qscale" option).
bool takes_qscale(const AVCodec* codec)
{
    switch (codec->id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_AMV:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_H261:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_SPEEDHQ:
    case AV_CODEC_ID_SNOW:
    case AV_CODEC_ID_THEORA:
        return true;
    default:
        return false;
    }
}

// Strings that only pick one of the encoder's own named presets.
bool safe_string_option(const char* name)
{
    static const char* const names[] = {"preset", "tune", "profile", "level"};
    for (const char* n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

std::string current_text(void* object, const char* name)
{
    // av_opt_get allocates the text it returns, so it is copied before av_free. A failed read
    // gives an empty string, and av_free accepts the null that is left then.
    std::uint8_t* out = nullptr;
    std::string text;
    if (av_opt_get(object, name, 0, &out) >= 0 && out)
        text = reinterpret_cast<const char*>(out);
    av_free(out);
    return text;
}

// Describes one AVOption of the class of `object`, or returns false when it is
// not one the user may set.
bool describe(void* object, const AVOption* o, bool private_option, option_info& info)
{
    const int needed = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
    // Both flags are needed: an option for encoding that is not for video, or for video but only
    // for decoding, is passed over.
    if ((o->flags & needed) != needed || (o->flags & (AV_OPT_FLAG_READONLY | AV_OPT_FLAG_DEPRECATED)))
        return false;
    switch (o->type) {
    case AV_OPT_TYPE_INT:
    case AV_OPT_TYPE_INT64:
    case AV_OPT_TYPE_UINT64:
        info.type = option_info::kind::integer;
        break;
    case AV_OPT_TYPE_BOOL:
        info.type = option_info::kind::boolean;
        break;
    case AV_OPT_TYPE_FLAGS:
        info.type = option_info::kind::flags;
        break;
    case AV_OPT_TYPE_DOUBLE:
    case AV_OPT_TYPE_FLOAT:
        info.type = option_info::kind::real;
        break;
    case AV_OPT_TYPE_STRING:
        // Free text is accepted only from the encoder's private options and only under the listed
        // names. The same name on the general context would be refused.
        if (!private_option || !safe_string_option(o->name))
            return false;
        info.type = option_info::kind::text;
        break;
    default: // dictionaries, binary blobs, sizes, ...: never offered
        return false;
    }
    info.name = o->name;
    info.help = o->help ? o->help : "";
    info.minimum = o->min;
    info.maximum = o->max;
    // The object was just allocated and nothing has been set on it, so its current value is the
    // default. For the general context this includes the defaults the encoder itself puts in place
    // of FFmpeg's.
    info.default_value = current_text(object, o->name);
    info.value = info.default_value;
    // Named values are entries of the same option table, of constant type, tied to their option by
    // an equal unit string. The switch above rejects them as options of their own, and here they
    // come back as the choices of the option they belong to.
    if (o->unit) {
        const AVOption* c = nullptr;
        while ((c = av_opt_next(object, c)))
            if (c->type == AV_OPT_TYPE_CONST && c->unit && std::strcmp(c->unit, o->unit) == 0)
                info.choices.push_back(option_choice{c->name, c->help ? c->help : "", c->default_val.i64});
    }
    return true;
}

} // namespace

std::vector<option_entry> offered_options(const AVCodec* codec)
{
    std::vector<option_entry> out;
    if (!codec)
        return out;
    // A context that is never opened: allocating it is enough to create the private data and fill
    // in the defaults that describe reads.
    codec_context_ptr c(avcodec_alloc_context3(codec));
    if (!c)
        return out;
    std::set<std::string> names;
    if (codec->priv_class && c->priv_data) {
        const AVOption* o = nullptr;
        while ((o = av_opt_next(c->priv_data, o))) {
            option_entry e;
            e.where = option_entry::target::private_data;
            // A name is recorded only after describe accepted the option, so a rejected entry
            // doesn't block a later one of the same name. Of two accepted entries the first is
            // kept, which keeps names unique for find_offered and the saved state.
            if (describe(c->priv_data, o, true, e.info) && names.insert(e.info.name).second)
                out.push_back(std::move(e));
        }
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
    const int props = d ? d->props : 0;
    std::vector<const char*> generic;
    // A bit rate means something only where the codec can lose data, and a distance between key
    // frames only where frames depend on each other. Without a descriptor the properties are 0, so
    // "g" is offered and "b" is not.
    if (props & AV_CODEC_PROP_LOSSY)
        generic.push_back("b");
    if (!(props & AV_CODEC_PROP_INTRA_ONLY))
        generic.push_back("g");
    for (const char* name : generic) {
        const AVOption* o = av_opt_find(c.get(), name, nullptr, 0, 0);
        option_entry e;
        e.where = option_entry::target::context;
        // A private option of the same name wins over the general one.
        if (o && !names.count(name) && describe(c.get(), o, false, e.info)) {
            names.insert(name);
            out.push_back(std::move(e));
        }
    }
    // This entry is made up here, since a fixed quantiser takes a context flag and a quality value
    // together and not one option. apply_one recognises it by its target and sets both.
    if (takes_qscale(codec) && !names.count("qscale")) {
        option_entry e;
        e.where = option_entry::target::qscale;
        e.info.name = "qscale";
        e.info.help = "fixed quantiser, 1 (best) to 31; 0 codes to the bit rate instead";
        e.info.type = option_info::kind::integer;
        e.info.minimum = 0;
        e.info.maximum = 31;
        e.info.default_value = std::to_string(0);
        e.info.value = e.info.default_value;
        out.push_back(std::move(e));
    }
    return out;
}

namespace {

bool parse_qscale(const std::string& value, int& q)
{
    // At most two digits, so stoi can neither overflow nor meet a sign or a space: "31" passes,
    // "32" fails the range test below, and "+5" and "007" are refused here.
    if (value.empty() || value.size() > 2 || !std::all_of(value.begin(), value.end(), [](char ch) {
            return std::isdigit(static_cast<unsigned char>(ch)) != 0;
        }))
        return false;
    q = std::stoi(value);
    return q >= 0 && q <= 31;
}

int apply_one(AVCodecContext* context, const option_entry& e, const std::string& value)
{
    switch (e.where) {
    case option_entry::target::context:
        return av_opt_set(context, e.info.name.c_str(), value.c_str(), 0);
    case option_entry::target::private_data:
        return context->priv_data ? av_opt_set(context->priv_data, e.info.name.c_str(), value.c_str(), 0)
                                  : AVERROR(EINVAL);
    case option_entry::target::qscale: {
        int q = 0;
        if (!parse_qscale(value, q))
            return AVERROR(EINVAL);
        // FFmpeg expects the quality in lambda units, so the quantiser is multiplied by
        // FF_QP2LAMBDA, which is 118: 5 becomes 590. Zero must clear the flag as well as the
        // value, or the encoder would stay in fixed-quantiser mode.
        if (q > 0) {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = q * FF_QP2LAMBDA;
        } else {
            context->flags &= ~AV_CODEC_FLAG_QSCALE;
            context->global_quality = 0;
        }
        return 0;
    }
    }
    return AVERROR(EINVAL);
}

const option_entry* find_offered(const std::vector<option_entry>& offered, const std::string& name)
{
    // The result points into the caller's vector, so it is good only while that vector is neither
    // changed nor destroyed.
    for (const option_entry& e : offered)
        if (e.info.name == name)
            return &e;
    return nullptr;
}

// Printable text without line breaks: it goes into the state block line by line.
bool plain_text(const std::string& s, std::size_t max_size)
{
    // Bytes from 0x80 up pass, so UTF-8 text is allowed. An equals sign passes too, because
    // set_state splits a line at the first one and names come from the offered list.
    return s.size() <= max_size && std::all_of(s.begin(), s.end(), [](char ch) {
               const auto u = static_cast<unsigned char>(ch);
               return u >= 0x20 && u != 0x7f;
           });
}

// Whether the encoder takes that value for the option (tried on a scratch
// context, so ranges and named values are FFmpeg's own).
bool valid_value(const AVCodec* codec, const option_entry& e, const std::string& value)
{
    if (!plain_text(value, 256))
        return false;
    // Declared before the context, so it is destroyed after it, and messages from freeing the
    // context are muted as well.
    quiet_log refusal_is_the_answer;
    codec_context_ptr c(avcodec_alloc_context3(codec));
    return c && apply_one(c.get(), e, value) >= 0;
}

} // namespace

int apply_options(AVCodecContext* context, const std::vector<option_entry>& offered,
                  const option_values& values)
{
    // The values come in the order of their names, as the map sorts them, so "b" is set before
    // "preset" whatever the user chose first. The first error ends the loop with the earlier
    // values already set, so a context that failed here should be dropped, as open_encoder does by
    // throwing.
    for (const auto& [name, value] : values) {
        const option_entry* e = find_offered(offered, name);
        if (!e)
            return AVERROR(EINVAL);
        const int r = apply_one(context, *e, value);
        if (r < 0)
            return r;
    }
    return 0;
}

} // namespace img::avi::detail

namespace img::avi {

using namespace detail;

namespace {

constexpr const char* state_magic = "SorvaneAviState 1";

compressor_info uncompressed_info()
{
    compressor_info i;
    i.handler = uncompressed_handler;
    i.code = uncompressed_code;
    i.name = "Uncompressed";
    i.description = "Full Frames (Uncompressed)";
    i.accepts_32bit = true;
    i.accepts_24bit = true;
    i.lossless = true;
    return i;
}

// Whether the encoder opens at that size with that pixel format.
bool opens_at(const AVCodec* codec, int width, int height, AVPixelFormat format)
{
    if (format == AV_PIX_FMT_NONE)
        return false;
    // The rate of 25 frames a second is a placeholder for the trial, and one thread is enough as
    // no frame is coded. The context is freed on return, whether it opened or not.
    codec_context_ptr c = new_context(codec, width, height, format, 25, 1, 1);
    return c && avcodec_open2(c.get(), codec, nullptr) >= 0;
}

bool lossless_format(AVPixelFormat f)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(f);
    if (!d || !(d->flags & AV_PIX_FMT_FLAG_RGB))
        return false;
    // The frames have 8 bits a channel, so other depths don't count: RGB565 fails on its 5-bit
    // component. YUV formats are ruled out above, because converting RGB to them rounds.
    for (int i = 0; i < d->nb_components; ++i)
        if (d->comp[i].depth != 8)
            return false;
    return true;
}

} // namespace

void enumerate_compressors(std::vector<compressor_info>& list, int width, int height)
{
    init_ffmpeg();
    // The signed test must come first, since a negative size would turn into a large unsigned one.
    // A bad size leaves the list untouched, without even the uncompressed entry; otherwise entries
    // are appended to what the list already holds.
    if (width <= 0 || height <= 0 || av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) < 0)
        return;
    list.push_back(uncompressed_info());
    quiet_log quiet_probe;
    void* it = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&it)) {
        std::uint32_t tag = 0;
        if (!eligible(codec, &tag))
            continue;
        const AVPixelFormat f32 = pick_format(codec, true);
        const AVPixelFormat f24 = pick_format(codec, false);
        compressor_info i;
        // The two kinds are tried separately, as an encoder may open with one and refuse the
        // other. The answers steer writer::open when it has to switch alpha on or off.
        i.accepts_32bit = opens_at(codec, width, height, f32);
        i.accepts_24bit = opens_at(codec, width, height, f24);
        if (!i.accepts_32bit && !i.accepts_24bit)
            continue;
        const AVCodecDescriptor* d = avcodec_descriptor_get(codec->id);
        const int props = d ? d->props : 0;
        i.handler = tag;
        i.code = codec->name;
        i.name = codec->name;
        i.description = codec->long_name ? codec->long_name : codec->name;
        i.temporal = !(props & AV_CODEC_PROP_INTRA_ONLY);
        // A codec that has both a lossy and a lossless mode, such as H.264, is not called
        // lossless, since the settings decide. The pixel format must not lose anything either, and
        // the one without alpha is judged when it is accepted.
        i.lossless = (props & AV_CODEC_PROP_LOSSLESS) && !(props & AV_CODEC_PROP_LOSSY) &&
                     lossless_format(i.accepts_24bit ? f24 : f32);
        const std::vector<option_entry> offered = offered_options(codec);
        i.has_configuration = !offered.empty();
        i.quality = takes_qscale(codec) || std::any_of(offered.begin(), offered.end(), [](const option_entry& e) {
                        return e.info.name == "crf" || e.info.name == "qp";
                    });
        list.push_back(std::move(i));
    }
}

compressor::compressor() = default;
compressor::~compressor() = default;

void compressor::open(const compressor_info& info)
{
    // The old compressor goes first, so a failure below leaves this object closed. The new state
    // is built aside and moved in at the end, which means a half-filled one is never visible.
    close();
    init_ffmpeg();
    auto next = std::make_unique<impl>();
    next->info = info;
    next->info.flag = 0;
    // Uncompressed frames keep a null codec and an empty option list, so set_option finds nothing
    // to set and the writer takes its uncompressed path.
    if (info.code != uncompressed_code) {
        std::uint32_t tag = 0;
        next->codec = find_encoder(info.code, &tag);
        if (!next->codec)
            throw exception(text_open_compressor, "no AVI encoder named \"" + info.code + "\"");
        next->offered = offered_options(next->codec);
    }
    impl_ = std::move(next);
}

void compressor::close() { impl_.reset(); }
bool compressor::is_open() const { return impl_ != nullptr; }
const compressor_info* compressor::info() const { return impl_ ? &impl_->info : nullptr; }

void compressor::get_state(std::vector<std::uint8_t>& state) const
{
    if (!impl_)
        throw exception(text_get_state, "no compressor is open");
    state.clear();
    // No chosen values gives an empty block, which set_state reads as "the defaults". Otherwise
    // the text is the magic line, the encoder line, then one name=value line for each value, such
    // as "g=250".
    if (impl_->values.empty())
        return;
    std::string text = std::string(state_magic) + "\nencoder=" + impl_->info.code + "\n";
    for (const auto& [name, value] : impl_->values)
        text += name + "=" + value + "\n";
    state.assign(text.begin(), text.end());
}

bool compressor::set_state(const std::vector<std::uint8_t>& state)
{
    if (!impl_)
        return false;
    if (state.empty()) {
        impl_->values.clear();
        return true;
    }
    // A block of exactly 65536 bytes still passes; a larger one is refused before it is copied and
    // split.
    if (state.size() > 64 * 1024)
        return false;
    const std::string text(state.begin(), state.end());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            return false; // every line ends with a line feed
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The encoder line ties the block to the open encoder, since the same option name can mean
    // something else in another one.
    if (lines.size() < 2 || lines[0] != state_magic || lines[1] != "encoder=" + impl_->info.code)
        return false;
    // Collected aside and stored only when each line has passed, so a refused block leaves the
    // current values as they were.
    option_values values;
    for (std::size_t k = 2; k < lines.size(); ++k) {
        const std::size_t eq = lines[k].find('=');
        if (eq == std::string::npos)
            return false;
        const std::string name = lines[k].substr(0, eq), value = lines[k].substr(eq + 1);
        const option_entry* e = find_offered(impl_->offered, name);
        // The order matters: valid_value needs the entry, and with a null codec the offered list
        // is empty, so it is not reached. A name given twice makes emplace report false, and the
        // block is refused instead of one value winning silently.
        if (!e || !valid_value(impl_->codec, *e, value) || !values.emplace(name, value).second)
            return false;
    }
    impl_->values = std::move(values);
    return true;
}

std::vector<option_info> compressor::configuration() const
{
    std::vector<option_info> out;
    if (!impl_)
        return out;
    for (const option_entry& e : impl_->offered) {
        // Works on a copy, so the offered entry keeps its default and reset_options has only to
        // clear the chosen values.
        option_info i = e.info;
        const auto v = impl_->values.find(i.name);
        if (v != impl_->values.end())
            i.value = v->second;
        out.push_back(std::move(i));
    }
    return out;
}

void compressor::set_option(const std::string& name, const std::string& value)
{
    const option_entry* e = impl_ ? find_offered(impl_->offered, name) : nullptr;
    if (!e)
        throw exception(text_option, "the compressor has no option \"" + name + "\"");
    // Tested before storing, so a refused value leaves the earlier one in force. The trial covers
    // this one value; how values work together is settled when the writer opens the encoder.
    if (!valid_value(impl_->codec, *e, value))
        throw exception(text_option, "option \"" + name + "\" does not take \"" + value + "\"");
    impl_->values[name] = value;
}

void compressor::reset_options()
{
    if (impl_)
        impl_->values.clear();
}

void fill_bitmap_header(const frame_format& format, bitmap_info_header& header)
{
    header = bitmap_info_header{};
    // The height is passed on as it is. Positive means that the bottom row comes first, the order
    // in which write_uncompressed stores the rows.
    header.biWidth = format.width;
    header.biHeight = format.height;
    header.biBitCount = format.alpha ? 32 : 24;
}

std::size_t row_stride(const frame_format& format)
{
    const std::size_t w = format.width > 0 ? std::size_t(format.width) : 0;
    // Rows are padded to a multiple of 4 bytes. At 24 bits and width 5, 120 bits plus 31 is 151,
    // divided by 32 gives 4, times 4 gives 16 bytes: 15 of pixels and 1 of padding. At 32 bits no
    // padding is needed.
    return format.alpha ? 4 * w : (24 * w + 31) / 32 * 4;
}

} // namespace img::avi
