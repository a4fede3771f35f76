#pragma once
// Reading an AVI file back with FFmpeg's own demuxer and decoders, for the
// tests that check what the AVI writer put into a file: the stream's
// header values, the key-frame flags and every frame converted to BGRA.

#include "imglib/image.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace avitest {

using Image = img::ImageBuffer<img::Bgra>;

struct Decoded {
    int width = 0, height = 0;
    AVRational rate{0, 1};
    std::int64_t stream_frames = 0;
    std::uint32_t tag = 0;
    std::vector<bool> keys;
    std::vector<Image> frames;
};

// Everything FFmpeg reads back from the file, frames converted to BGRA; a
// file it cannot open is a test failure and gives nothing.
Decoded Decode(const std::string& path);

}  // namespace avitest
