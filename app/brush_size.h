#pragma once
// The mask brush's size: a radius in image pixels, always in [1, 150], which
// the size keys change by a step that grows while a key is held (auto-repeat)
// and starts again at 1 after any key is released.

namespace SV {

class BrushSize {
public:
    static constexpr int MinRadius = 1;
    static constexpr int MaxRadius = 150;

    int Radius() const { return radius_; }
    // Clamped to [MinRadius, MaxRadius]; true when the radius changed.
    bool SetRadius(int radius);
    // One press of a grow or shrink key, repeats included: the step is 1 for
    // the first press, then 2, 2, 5, 5 and 10 from the sixth on.
    bool KeyPress(bool grow);
    void KeyRelease() { keyRepeat_ = 0; }

private:
    int radius_ = 20;
    int keyRepeat_ = 0;
};

}  // namespace SV
