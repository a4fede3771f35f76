#pragma once
// A segment's computed motion: one affine transformation per frame backward
// and forward of its key frame, each mapping key-frame coordinates into its
// frame. Shared by reference count between the segment and its undo
// actions, so an undo step can keep an earlier set of results alive.

#include <memory>
#include <vector>

#include "connect/affine.h"
#include "connect/span.h"

class SVSegmentData {
public:
    using Affine = types::basic_affine<double>;

    // backward[i] belongs to frame key - 1 - i; forward[i] to key + i, and
    // forward[0] (the key frame) is the identity.
    std::vector<Affine> backward;
    std::vector<Affine> forward;

    // Reset data: no backward entries, the key frame's identity forward.
    SVSegmentData() { Reset(); }
    // The entries of the relative span [lo, hi), lo <= 0 <= hi: the first
    // -lo backward and the first hi forward entries (all that exist).
    SVSegmentData(const SVSegmentData& other, int lo, int hi);
    SVSegmentData(const SVSegmentData&) = default;
    SVSegmentData& operator=(const SVSegmentData&) = default;

    void Reset();
    // Puts the key frame's identity into an empty forward list.
    void EnsureKey();
    // [key - size(backward), key + size(forward)).
    My::Span GetSpan(int key) const;

    friend bool operator==(const SVSegmentData&, const SVSegmentData&) = default;
};

using SVSegmentDataPtr = std::shared_ptr<SVSegmentData>;

namespace SV {

// base to the power p by binary exponentiation; p < 1 gives the identity.
types::basic_affine<double> AffinePower(const types::basic_affine<double>& base, long long p);
// The inverse, or the identity for a transformation that has none (a zero
// or non-finite determinant): a collapsed frame carries no motion rather
// than infinities.
types::basic_affine<double> InverseOrIdentity(const types::basic_affine<double>& t);

} // namespace SV
