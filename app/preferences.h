#pragma once
// The user's preferences that outlive a run: the image cache's share of
// physical memory, how rendered images are written, how a newly imported
// overlay is aligned and how its alpha is read, and the language of the
// property editor's hints. Kept in the section "Preferences" of the profile,
// read once at start-up and written once when the program ends normally.
//
// Every value is checked on reading: the cache share must be 1 to 1000
// thousandths, the field 0 to 2 (a larger or smaller one is clamped), the
// alignment one of the five alignments, the alpha one of the four
// interpretations, the hint language 0 or 1; anything else reads as its
// default, so a hand-edited setting can never index past a table.

#include "app/profile.h"

#include <string>

namespace SV {

struct Preferences {
    float cacheQuota = 0.5f;           // fraction of physical memory
    std::string renderingFormat = "tga";  // lower-case file extension
    bool renderingAlpha = true;
    int renderingField = 0;            // 0 off, 1 upper field first, 2 lower field first
    int overlayAlignment = 1;          // Alignment: 0 none, 1 top-left ... 4 bottom-right
    int overlayAlpha = 1;              // AlphaInterpretation: 0 straight ... 3 inverted premultiplied
    int hintLanguage = 0;              // 0 English, 1 Russian

    static constexpr const char* Section = "Preferences";

    void read(const Profile& profile);
    // The seven values in the order above; the quota in thousandths, rounded
    // half away from zero.
    void write(const Profile& profile) const;
};

// The stored thousandths of a quota: 0.25 gives 250.
int quotaThousandths(float quota);

}  // namespace SV
