// The commands of File > Preferences that the application object handles
// itself: the image cache's size and purge, the property hints' language, and
// the defaults a newly imported overlay starts with (its alignment and how its
// alpha is read). They only change the preferences; an overlay already
// loaded keeps its own settings.

#include "app/sorvane.h"

#include "sv/model/composition.h"
#include "sv/track/image_cache.h"

namespace SV {

void Sorvane::SetCacheQuota(float quota) {
    m_prefs.cacheQuota = quota;
    TheCache().SetQuota(quota);
}

void Sorvane::registerPreferenceCommands() {
    ui::CommandMap& map = commands();
    const std::pair<std::uint32_t, float> sizes[] = {{cmd::Cache25, 0.25f}, {cmd::Cache50, 0.5f}, {cmd::Cache75, 0.75f}};
    for (const auto& [id, quota] : sizes) {
        const float q = quota;
        map.on(id, [this, q] { SetCacheQuota(q); });
        map.onUpdate(id, [this, q](ui::CmdUI& c) { c.setCheck(m_prefs.cacheQuota == q ? 1 : 0); });
    }
    map.on(cmd::CachePurge, [] { TheCache().Trim(); });
    map.onUpdate(cmd::CachePurge, [](ui::CmdUI& c) { c.enable(true); });

    for (int language = 0; language < 2; ++language) {
        const std::uint32_t id = cmd::HintEnglish + std::uint32_t(language);
        map.on(id, [this, language] {
            m_prefs.hintLanguage = language;
            if (SVComp* comp = GetComposition()) comp->RefreshProperties();
        });
        map.onUpdate(id, [this, language](ui::CmdUI& c) {
            c.enable(true);
            c.setCheck(m_prefs.hintLanguage == language ? 1 : 0);
        });
    }

    for (int alignment = 1; alignment <= 4; ++alignment) {
        const std::uint32_t id = cmd::AlignTopLeft + std::uint32_t(alignment - 1);
        map.on(id, [this, alignment] { m_prefs.overlayAlignment = alignment; });
        map.onUpdate(id, [this, alignment](ui::CmdUI& c) { c.setRadio(m_prefs.overlayAlignment == alignment); });
    }
    for (int alpha = 0; alpha <= 3; ++alpha) {
        const std::uint32_t id = cmd::AlphaStraight + std::uint32_t(alpha);
        map.on(id, [this, alpha] { m_prefs.overlayAlpha = alpha; });
        map.onUpdate(id, [this, alpha](ui::CmdUI& c) { c.setRadio(m_prefs.overlayAlpha == alpha); });
    }
}

}  // namespace SV
