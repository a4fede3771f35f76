#pragma once
// The application object's rendering state beyond the preferences: the
// installed AVI compressors as the AVI sub-menu lists them (at most 100),
// whether that sub-menu has been filled, and the chosen compressor, open
// with the options the user gave it. Built on first use and kept until the
// program ends.

#include "imglib/avi.h"

#include <vector>

namespace SV {

struct RenderingState {
    static constexpr int MaxCoders = 100;
    std::vector<img::avi::compressor_info> compressors;
    bool menuBuilt = false;
    img::avi::compressor chosen;
};

}  // namespace SV
