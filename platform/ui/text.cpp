#include "platform/ui/text.h"

#include "platform/ui/qt_application.h"
#include "platform/ui/text_qt.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <map>
#include <mutex>
#include <stdexcept>
#include <tuple>
#include <unordered_map>

namespace ui::text {
namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kDefaultCellHeight = 16;

const QString& family() {
    static const QString name = [] {
        detail::qtApplication();
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(kFontFile));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (id < 0 || families.isEmpty()) {
            throw std::runtime_error(std::string("cannot load the user-interface font ") + kFontFile +
                                     " (package fonts-dejavu-core)");
        }
        return families.front();
    }();
    return name;
}

QFont qfontOfPixelSize(int pixelSize, const Font& font) {
    QFont f(family());
    f.setPixelSize(std::max(pixelSize, 1));
    f.setWeight(QFont::Weight(std::clamp(font.weight == 0 ? 400 : font.weight, 1, 1000)));
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setStrikeOut(font.strikeOut);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferFullHinting);
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging |
                                            QFont::PreferMatch));
    return f;
}

// One resolved font: the Qt font, its metrics and the advances measured so far.
struct Face {
    QFont font;
    TextMetrics metrics;
    std::unordered_map<char32_t, int> advances;
};

using Key = std::tuple<int, int, bool, bool, bool>;

std::mutex& cacheLock() {
    static std::mutex m;
    return m;
}

Face& faceOf(const Font& font) {
    static std::map<Key, Face> cache;
    const Key key{font.height, font.weight, font.italic, font.underline, font.strikeOut};
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    // Negative heights are the em size; positive ones the cell height, served by the
    // largest size whose cell fits, as the platform's font mapper does.
    int pixelSize = -font.height;
    if (font.height >= 0) {
        const int cell = font.height == 0 ? kDefaultCellHeight : font.height;
        pixelSize = 1;
        for (int size = cell; size >= 1; --size) {
            const QFontMetrics m(qfontOfPixelSize(size, font));
            if (m.ascent() + m.descent() <= cell) { pixelSize = size; break; }
        }
    }
    Face face;
    face.font = qfontOfPixelSize(pixelSize, font);
    const QFontMetrics m(face.font);
    face.metrics.ascent = m.ascent();
    face.metrics.descent = m.descent();
    face.metrics.height = m.ascent() + m.descent();
    face.metrics.internalLeading = std::max(face.metrics.height - pixelSize, 0);
    face.metrics.averageCharWidth = m.horizontalAdvance(QLatin1Char('x'));
    face.metrics.maxCharWidth = m.maxWidth();
    return cache.emplace(key, std::move(face)).first->second;
}

int advanceIn(Face& face, char32_t c) {
    auto it = face.advances.find(c);
    if (it != face.advances.end()) return it->second;
    const QFontMetrics m(face.font);
    const int a = m.horizontalAdvance(QString::fromUcs4(&c, 1));
    face.advances.emplace(c, a);
    return a;
}

}  // namespace

QFont qtFont(const Font& font) {
    std::lock_guard lock(cacheLock());
    return faceOf(font).font;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = n >= 0 && i + std::size_t(n) < s.size();
        for (int k = 1; ok && k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((t >> 6) != 2) ok = false;
            else c = (c << 6) | (t & 0x3F);
        }
        if (!ok) {
            out.push_back(b);  // a stray byte stands for itself
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(n) + 1;
    }
    return out;
}

TextMetrics metrics(const Font& font) {
    std::lock_guard lock(cacheLock());
    return faceOf(font).metrics;
}

int advance(const Font& font, char32_t c) {
    std::lock_guard lock(cacheLock());
    return advanceIn(faceOf(font), c);
}

int width(const Font& font, std::u32string_view chars) {
    std::lock_guard lock(cacheLock());
    Face& face = faceOf(font);
    int w = 0;
    for (char32_t c : chars) w += advanceIn(face, c);
    return w;
}

std::vector<std::uint8_t> ink(const Font& font, std::u32string_view chars, int underlined) {
    std::lock_guard lock(cacheLock());
    Face& face = faceOf(font);
    int w = 0;
    for (char32_t c : chars) w += advanceIn(face, c);
    const int h = face.metrics.height;
    std::vector<std::uint8_t> out(std::size_t(std::max(w, 0)) * std::size_t(std::max(h, 0)), 0);
    if (w <= 0 || h <= 0) return out;
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setPen(QColor(255, 255, 255));
        painter.setFont(face.font);
        painter.setClipRect(0, 0, w, h);
        int x = 0;
        for (std::size_t i = 0; i < chars.size(); ++i) {
            const char32_t c = chars[i];
            const int a = advanceIn(face, c);
            painter.drawText(x, face.metrics.ascent, QString::fromUcs4(&c, 1));
            if (int(i) == underlined) {
                const QFontMetrics m(face.font);
                const int y = face.metrics.ascent + std::max(m.underlinePos(), 1);
                painter.fillRect(x, std::min(y, h - 1), a, std::max(m.lineWidth(), 1),
                                 QColor(255, 255, 255));
            }
            x += a;
        }
    }
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out[std::size_t(y) * std::size_t(w) + std::size_t(x)] = qAlpha(row[x]) >= 128 ? 1 : 0;
        }
    }
    return out;
}

}  // namespace ui::text
