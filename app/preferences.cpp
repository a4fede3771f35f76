#include "app/preferences.h"

#include <cmath>

#include "sv/render/render_loop.h"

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

    // A format edited by hand or left by another version would reach the
    // writers as an extension they do not know: only the known ones count.
    renderingFormat = CheckedRenderingFormat(p.getString(Section, "RenderingFormat", defaults.renderingFormat));

    renderingAlpha = p.getInt(Section, "RenderingAlpha", 1) != 0;

    renderingField = CheckedRenderingField(p.getInt(Section, "RenderingField", 0));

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
