#pragma once
// Keyframe thinning: drops the keys that linear interpolation by frame number
// between the kept keys reproduces within a tolerance.

#include <vector>

struct PointKey {
    double x = 0, y = 0;
    int frame = 0;
};

// Radians.
struct AngleKey {
    double angle = 0;
    int frame = 0;
};

struct ValueKey {
    double value = 0;
    int frame = 0;
};

// A skew: its factor (the tangent of the skew angle) along an axis (radians).
struct SkewKey {
    double skew = 0;
    double axis = 0;
    int frame = 0;
};

// How far key c lies from the interpolation of a (earlier) and b (later),
// measured as a square so that it compares with the squared tolerance.
double deviation(const PointKey& a, const PointKey& b, const PointKey& c);
double deviation(const ValueKey& a, const ValueKey& b, const ValueKey& c);
double deviation(const AngleKey& a, const AngleKey& b, const AngleKey& c);
double deviation(const SkewKey& a, const SkewKey& b, const SkewKey& c);

// The kept keys, in order; the first and the last are always kept. From each
// kept key the search takes the span end with the smallest mean squared error
// per dropped key among the spans that hold every dropped key within
// tolerance, and stops at the first span that does not.
template <class Key>
std::vector<Key> thin_keys(const std::vector<Key>& keys, double tolerance);

// Replace the list by its thinned form when the tolerance is above 0; leave it
// whole otherwise (0, negative or not a number).
void ThinPoints(std::vector<PointKey>& keys, float tolerance);
void ThinAngles(std::vector<AngleKey>& keys, float tolerance);
void ThinValues(std::vector<ValueKey>& keys, float tolerance);
void ThinSkews(std::vector<SkewKey>& keys, float tolerance);

// Adds whole periods to each angle after the first so that it lies within half
// a period of the one before: 2 pi for rotations, so that a layer never turns
// the long way round where the angle wraps; pi for a skew axis, whose skew is
// the same a half turn further.
void unwrap_angles(std::vector<AngleKey>& keys, double period);
void unwrap_axes(std::vector<SkewKey>& keys, double period);
