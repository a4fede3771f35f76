#pragma once
// AVI output: the video compressors that can go into an AVI file (FFmpeg's
// encoders with an AVI codec tag, plus uncompressed frames), one chosen
// compressor with its options, and the writer of one AVI file.
//
// The rendering code lists the compressors once (enumerate_compressors, at the
// real frame size), keeps one `compressor` open for the chosen entry, restores
// its options from the saved state blob (set_state), and makes one `writer`
// per output file. Every failure is an img::avi::exception.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imglib/image.h"
#include "mswin/exception.h"

namespace img::avi {

// what() is exactly one of the texts below; reason() says, when known, what
// FFmpeg or the system answered (for logs and for tests).
class exception : public xtd::exception {
public:
    explicit exception(std::string text, std::string reason = {})
        : xtd::exception(std::move(text)), reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// The texts of the failures.
inline constexpr const char* text_open_compressor = "error opening video compressor";
inline constexpr const char* text_get_state = "error getting state of video compressor";
inline constexpr const char* text_file_open = "AVI file open error";
inline constexpr const char* text_stream_create = "AVI stream in file create error";
inline constexpr const char* text_set_format = "AVI stream set format error";
inline constexpr const char* text_begin = "video compression begin error";
inline constexpr const char* text_compress = "video compression error";
inline constexpr const char* text_stream_write = "AVI stream write error";
// A configuration value that the compressor does not take.
inline constexpr const char* text_option = "invalid video compressor option";

// Four-character code as stored in AVI headers (first character in the low byte).
constexpr std::uint32_t fourcc(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) | std::uint32_t(std::uint8_t(b)) << 8 |
           std::uint32_t(std::uint8_t(c)) << 16 | std::uint32_t(std::uint8_t(d)) << 24;
}

// The code of uncompressed frames: its registry name and its handler.
inline constexpr const char* uncompressed_code = "uncompressed";
inline constexpr std::uint32_t uncompressed_handler = fourcc('D', 'I', 'B', ' ');

// One installed compressor.
struct compressor_info {
    std::uint32_t handler = 0;   // the AVI codec tag written into the stream header
    std::uint8_t flag = 0;       // cleared when listed; free for the caller
    std::string code;            // unique and stable: the name under which its state is saved
    std::string name;            // short name, for menus
    std::string description;     // long name
    bool accepts_32bit = false;  // can store the frames' alpha channel
    bool accepts_24bit = false;  // can store frames without alpha
    bool quality = false;        // has a quality setting among its options
    bool temporal = false;       // codes frames against earlier frames
    bool lossless = false;       // decodes to the very pixels it was given
    bool crunch = false;         // never set: no FFmpeg counterpart
    bool has_about = false;      // never set: there is no about box
    bool has_configuration = false; // has options (compressor::configuration)

    friend bool operator==(const compressor_info&, const compressor_info&) = default;
};

// Appends the compressors that can take a width x height frame with 24 or 32
// bits per pixel, uncompressed frames first, then FFmpeg's encoders in its own
// order. Each encoder is tried at that very size (some take only a few sizes).
void enumerate_compressors(std::vector<compressor_info>& list, int width, int height);

// One named constant of an option.
struct option_choice {
    std::string name;
    std::string help;
    std::int64_t value = 0;
};

// One configurable option of a compressor, as the user interface shows it.
struct option_info {
    enum class kind { integer, real, boolean, flags, text };
    std::string name;            // the key in set_option and in the state
    std::string help;
    kind type = kind::integer;
    double minimum = 0;          // range of integer and real values
    double maximum = 0;
    std::string default_value;   // text form
    std::string value;           // current value, text form
    std::vector<option_choice> choices; // named values (for flags: the flag names)
};

// The chosen compressor: closed or open for one compressor_info; when open, it
// holds the options the user chose (only options the compressor offers).
class compressor {
public:
    compressor();
    ~compressor();
    compressor(const compressor&) = delete;
    compressor& operator=(const compressor&) = delete;

    // Closes a compressor already open, then opens this one with its default
    // options. Throws "error opening video compressor" when it is not
    // installed (or not one that can go into AVI).
    void open(const compressor_info& info);
    void close();
    bool is_open() const;
    // The entry it was opened for; null when closed.
    const compressor_info* info() const;

    // The chosen options as an opaque block; empty when every option is at
    // its default. Throws "error getting state of video compressor" when closed.
    void get_state(std::vector<std::uint8_t>& state) const;
    // Restores options from such a block. An empty block restores the
    // defaults. A block that is malformed, of another compressor, or names an
    // option this compressor does not offer (or a value it does not take) is
    // ignored as a whole; returns whether it was applied.
    bool set_state(const std::vector<std::uint8_t>& state);

    // The options the user may set, with their ranges and current values.
    std::vector<option_info> configuration() const;
    // Sets one offered option; throws "invalid video compressor option" for
    // an option not offered or a value it does not take.
    void set_option(const std::string& name, const std::string& value);
    // Back to the compressor's defaults.
    void reset_options();

    struct impl;

private:
    friend class writer;
    std::unique_ptr<impl> impl_;
};

// Frame size, rate / scale frames per second, and whether the alpha channel
// goes into the file.
struct frame_format {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t rate = 25;
    std::uint32_t scale = 1;
    bool alpha = false;
};

// The input header of uncompressed frames (rows bottom-up).
struct bitmap_info_header {
    std::uint32_t biSize = 40;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;
};

// biWidth = width, biHeight = height, 32 bits with alpha, 24 without.
void fill_bitmap_header(const frame_format& format, bitmap_info_header& header);
// Bytes per row of uncompressed frames: 4 * width with alpha, else the 24-bit
// row padded to 4 bytes.
std::size_t row_stride(const frame_format& format);

// Writer of one AVI file with one video stream.
//
// The file is written under a temporary name in the target's folder and
// renamed into place by close(), so a failure at any point leaves nothing under
// the target name (and an existing file there untouched). The name is always a
// file name, never an FFmpeg protocol ("pipe:x.avi" is a file).
class writer {
public:
    // The compressor must be open ("video compression begin error" otherwise);
    // the writer copies the compressor's choice and options here, so the
    // compressor may change or close afterwards.
    writer(const compressor& c, const std::string& file_name, const frame_format& format);
    // Finishes the file like close(); a failure then is swallowed (the file is
    // not created), so call close() to learn of it.
    ~writer();
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    // Closes a file already open, then starts a new one. Throws "AVI file open
    // error", "AVI stream in file create error", "AVI stream set format error"
    // or "video compression begin error"; nothing is left held or written then.
    void open(const std::string& file_name, const frame_format& format);
    // Drains the compressor, writes the index and puts the file in place.
    // Throws "AVI stream write error" (or "AVI file open error" when the file
    // cannot take its name); the file is not created then. Nothing to do when
    // not open or when an earlier write failed (that failure was reported).
    void close();
    // Appends one frame of the format's size. A frame of another size throws
    // "video compression error" and changes nothing. A failure of the
    // compressor ("video compression error") or of the file ("AVI stream write
    // error") ends the file: it is removed, and later writes throw again.
    void write(const ImageBuffer<Bgra>& frame);

    bool is_open() const;
    // The format as opened: alpha follows what the compressor can store.
    const frame_format& format() const;
    // Frames accepted so far.
    std::uint32_t frame_count() const;

    struct impl;

private:
    std::unique_ptr<impl> impl_;
};

} // namespace img::avi
