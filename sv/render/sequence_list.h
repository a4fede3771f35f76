#pragma once
// Image sequences as the user opens them: a ".ais" list file (one frame file
// name a line) or any one frame of a numbered series, whose other frames are
// found in the same folder. Also the small services the composition uses
// when it takes a new sequence: the size and alpha presence of one image
// file, the frame number a file name carries and a pixel aspect ratio
// guessed from the frame size. Nothing here keeps state.
//
// Failures are std::runtime_error with the texts "could not read file: "
// plus the file name, or "no images in sequence".

#include "connect/pixel_ratio.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace SV {

struct FrameSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

namespace ImageList {

// A list file (extension ".ais" in any case) or a numbered series; fills the
// list with absolute file names in frame order and the size with the first
// frame's.
void Load(const std::string& name, std::vector<std::string>& frames, FrameSize& size);

// Reads a list file: each non-empty line (CR LF or LF ended) is a file name,
// blanks kept; one leading and one trailing double quote are removed
// independently; empty results are skipped. Relative names resolve against
// the list file's own folder. The list file and its first entry must be
// regular files and the first entry's header readable; later entries are
// not checked here.
// A list file larger than max_list_bytes, or one that is no regular file
// (a FIFO, a device), could not be read.
inline constexpr std::size_t max_list_bytes = std::size_t(64) << 20;
void ReadListFile(const std::string& name, std::vector<std::string>& frames, FrameSize& size);

// Every regular file of the sample's folder whose name matches the sample's
// with each digit of the name part standing for any one digit (the other
// characters, the extension's digits included, match themselves without
// regard to the case of letters; the folder's digits are no wildcards),
// sorted by the upper-case form of the names (byte order), names kept in
// their real case. The sample itself must be a regular, readable image.
void ScanNumberedFiles(std::string sample, std::vector<std::string>& frames, FrameSize& size);

// The size of one image file from its header, and, when alpha is given,
// whether it holds 32 bits per pixel.
void ReadImageInfo(const std::string& name, FrameSize& size, bool* alpha = nullptr);

// The number in the trailing run of digits of the file name without folder
// and extension; 0 when there is none or it does not fit 32 bits.
std::int32_t FrameNumber(const std::string& path);

// The pixel aspect ratio (pixel width : pixel height) of the video
// standards' frame sizes; 1:1 for any other size.
PixelAspectRatio PixelAspectFromSize(const FrameSize& size);

} // namespace ImageList
} // namespace SV
