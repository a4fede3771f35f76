// Image files by content: the input is a file without a telling extension,
// so every handler's header check has its turn; its size is asked, then the
// whole image is read.
#include "fuzz/fuzz_support.h"
#include "imglib/image_file.h"

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string file = fuzz::write_input("image", data, size);
    try {
        img::DefaultReader reader;
        img::ImageInfo info;
        if (!reader.Info(file, &info))
            return 0;
        img::ImageBuffer<img::Bgra> image;
        reader.Read(file, image);
        if (image.width != info.width || image.height != info.height)
            std::abort(); // the header's size and the image read disagree
    } catch (const std::exception&) {
    }
    return 0;
}
