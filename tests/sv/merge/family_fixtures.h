#pragma once
// Merging small frames through Merge for one alpha interpretation, for the
// worked values of a family.

#include "fixtures.h"

#include "sv/merge/merge.h"

namespace fx {

struct Layers {
    const Image* under = nullptr;
    const Image* over = nullptr;
    const Mask* mask = nullptr;
};

// The frame of the request, with the shown layers those given; the output
// starts filled with 0xCD.
inline Image ComposeAs(AlphaInterpretation alpha, merge::MergeDetails d, Layers l)
{
    d.alpha = alpha;
    d.underlayVisible = l.under != nullptr;
    d.overlayVisible = l.over != nullptr;
    d.maskVisible = l.mask != nullptr;
    Image out = Blank(d.width, d.height, {}, 0xCD);
    merge::Merge(merge::MakeMergeSources(d, out, l.under, l.over, l.mask), d);
    return out;
}

inline merge::MergeDetails Frame(std::uint32_t w, std::uint32_t h)
{
    merge::MergeDetails d;
    d.width = w;
    d.height = h;
    d.background = Px(9, 8, 7, 6);
    return d;
}

inline Mask Full(std::uint32_t w, std::uint32_t h)
{
    Mask m(w, h, 4);
    m.Fill(true);
    return m;
}

} // namespace fx
