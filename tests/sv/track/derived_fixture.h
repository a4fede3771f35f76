#pragma once
// Fixtures of the derived-image and merge-worker tests: a cache over made-up
// frames (a name gives a size and a colour, a read can be held at a gate),
// and merge requests over them.

#include "sv/track/derived_image.h"
#include "test_support.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace derived_test {

struct FakeFrame {
    std::uint32_t width = 4, height = 3;
    img::Bgra colour{10, 20, 30, 255};
};

class FakeFrames {
public:
    void Add(const std::string& name, FakeFrame frame = {})
    {
        std::lock_guard<std::mutex> g(m_);
        frames_[name] = frame;
    }
    // The next reads of that name wait for the gate.
    void Hold(const std::string& name, std::shared_ptr<track_test::Gate> gate)
    {
        std::lock_guard<std::mutex> g(m_);
        gates_[name] = std::move(gate);
    }
    // Arrives once per read started.
    track_test::Counter started;

    std::vector<std::string> Reads()
    {
        std::lock_guard<std::mutex> g(m_);
        return reads_;
    }

    SV::Cache::Reader Reader()
    {
        return [this](const std::string& name, SV::ImageBuffer& image) {
            FakeFrame frame;
            std::shared_ptr<track_test::Gate> gate;
            {
                std::lock_guard<std::mutex> g(m_);
                reads_.push_back(name);
                auto it = frames_.find(name);
                if (it == frames_.end())
                    throw std::runtime_error("could not read file: " + name);
                frame = it->second;
                auto held = gates_.find(name);
                if (held != gates_.end())
                    gate = held->second;
            }
            started.Arrive();
            if (gate)
                gate->Wait();
            image.Resize(frame.width, frame.height, 4);
            for (std::uint32_t y = 0; y < frame.height; ++y)
                for (std::uint32_t x = 0; x < frame.width; ++x)
                    image.At(x, y) = frame.colour;
        };
    }

private:
    std::mutex m_;
    std::map<std::string, FakeFrame> frames_;
    std::map<std::string, std::shared_ptr<track_test::Gate>> gates_;
    std::vector<std::string> reads_;
};

// A 4 x 3 merge of the underlay frame with the mask tinted over it (so not
// trivial); the mask covers the left half.
inline SV::MergeRequest MaskedRequest(const std::string& underlay, std::uint64_t mask_id = 7,
                                      std::uint64_t revision = 1, std::uint32_t w = 4, std::uint32_t h = 3)
{
    auto mask = std::make_shared<img::Bitmap>(w, h);
    mask->Fill(false);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w / 2; ++x)
            mask->Set(x, y, true);
    merge::MergeDetails d;
    d.underlayVisible = true;
    d.maskVisible = true;
    d.maskColour = img::Bgra{0, 0, 255, 255};
    d.maskOpacity = 1.0f;
    d.width = w;
    d.height = h;
    return SV::MergeRequest(d, underlay, mask, mask_id, revision);
}

// The underlay frame alone, unmoved.
inline SV::MergeRequest PlainRequest(const std::string& underlay, std::uint32_t w = 4, std::uint32_t h = 3)
{
    merge::MergeDetails d;
    d.underlayVisible = true;
    d.width = w;
    d.height = h;
    return SV::MergeRequest(d, underlay);
}

} // namespace derived_test
