// Image sequence lists: the input is a ".ais" file in a folder that holds
// one small image, "a.bmp", for the entries to name.
#include "fuzz/fuzz_support.h"
#include "imglib/image_file.h"
#include "sv/render/sequence_list.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        img::ImageBuffer<img::Bgra> image;
        image.Resize(2, 2, 4);
        img::DefaultWriter().Write(fuzz::scratch() + "/a.bmp", "BMP", image, false);
        return true;
    }();
    (void)ready;
    const std::string file = fuzz::write_input("input.ais", data, size);
    try {
        std::vector<std::string> frames;
        SV::FrameSize frame_size;
        SV::ImageList::Load(file, frames, frame_size);
    } catch (const std::exception&) {
    }
    return 0;
}
