#include "sv/render/render_loop.h"

#include "mswin/exception.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace SV {

RenderOutcome RenderFrames(RenderSource& source, ImageWriter& writer, std::int32_t first, std::int32_t last,
                           const RenderProgress& progress, int attempts)
{
    const std::int32_t total = std::max(last - first, 0);
    for (std::int32_t i = first; i < last; ++i) {
        const MergeRequest expected = source.RequestOf(i);
        bool written = false, empty = false;
        for (int a = 0; a < std::max(attempts, 1) && !written; ++a) {
            source.ShowFrame(i);
            source.UseComposedFrame([&](const ImageBuffer* image, const MergeRequest* key) {
                empty = !image || image->Empty();
                if (!empty && key && *key == expected) {
                    writer.Write(*image);
                    written = true;
                }
            });
        }
        if (!written)
            throw xtd::exception("Rendering of frame " + std::to_string(i) + " failed: " +
                                 (empty ? "the preview has no composed image of it"
                                        : "the preview's image was composed for another frame or other settings"));
        if (progress && !progress(i - first + 1, total)) {
            writer.Finish();
            return RenderOutcome::Interrupted;
        }
    }
    writer.Finish();
    return RenderOutcome::Completed;
}

std::string CheckedRenderingFormat(const std::string& stored)
{
    std::string format = stored;
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    static const std::array<const char*, 9> known = {"avi", "bmp", "gif", "jpg", "jpeg", "png", "tga", "tif", "tiff"};
    for (const char* k : known)
        if (format == k)
            return format;
    return "tga";
}

std::int32_t CheckedRenderingField(std::int64_t stored)
{
    return std::int32_t(std::clamp<std::int64_t>(stored, 0, 2));
}

} // namespace SV
