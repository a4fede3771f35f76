#include "app/preferences.h"

#include <cctype>
#include <cmath>

namespace SV {

int quotaThousandths(float quota) {
    return static_cast<int>(std::lround(double(quota) * 1000.0));
}

void Preferences::read(const Profile& p) {
    const Preferences defaults;
    // Taken as unsigned; a share of none or of more than the whole memory is
    // no setting anyone made.
    const auto quota = p.find(Section, "CacheMemoryQuota");
    cacheQuota = quota && *quota >= 1 && *quota <= 1000 ? float(double(*quota) * 0.001) : defaults.cacheQuota;

    std::string format = p.getString(Section, "RenderingFormat", defaults.renderingFormat);
    for (char& c : format) c = char(std::tolower(static_cast<unsigned char>(c)));
    renderingFormat = format.empty() ? defaults.renderingFormat : format;

    renderingAlpha = p.getInt(Section, "RenderingAlpha", 1) != 0;

    const int field = p.getInt(Section, "RenderingField", 0);
    renderingField = field < 0 ? 0 : field > 2 ? 2 : field;

    overlayAlignment = p.getInt(Section, "OverlayAlignment", defaults.overlayAlignment, 0, 4);
    overlayAlpha = p.getInt(Section, "OverlayAlpha", defaults.overlayAlpha, 0, 3);
    hintLanguage = p.getInt(Section, "Property Hint Language", defaults.hintLanguage, 0, 1);
}

void Preferences::write(const Profile& p) const {
    p.writeInt(Section, "CacheMemoryQuota", quotaThousandths(cacheQuota));
    p.writeString(Section, "RenderingFormat", renderingFormat);
    p.writeInt(Section, "RenderingAlpha", renderingAlpha ? 1 : 0);
    p.writeInt(Section, "RenderingField", renderingField);
    p.writeInt(Section, "OverlayAlignment", overlayAlignment);
    p.writeInt(Section, "OverlayAlpha", overlayAlpha);
    p.writeInt(Section, "Property Hint Language", hintLanguage);
}

}  // namespace SV
