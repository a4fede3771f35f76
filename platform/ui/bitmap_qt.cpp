#include "platform/ui/bitmap_qt.h"

namespace ui {

QImage qtImageView(const Bitmap& bitmap) {
    if (bitmap.isNull()) return {};
    return QImage(reinterpret_cast<const uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
                  qsizetype(bitmap.width()) * 4, QImage::Format_RGB32);
}

Bitmap bitmapFromQImage(const QImage& source) {
    if (source.isNull()) return {};
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    Bitmap out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        Pixel* row = out.row(y);
        for (int x = 0; x < image.width(); ++x) row[x] = alpha ? in[x] : (in[x] & 0x00FFFFFFu);
    }
    return out;
}

}  // namespace ui
