#pragma once
// The linear congruential generator of the classic C library rand(), kept per
// owner so results repeat on every platform and no shared state is touched.

#include <cstdint>

namespace segm {

class CRand {
public:
    static constexpr int kMax = 0x7FFF;

    // Values 0 ... 32767, starting from seed 1 as an unseeded rand() does.
    int operator()()
    {
        state_ = state_ * 214013u + 2531011u;
        return int((state_ >> 16) & 0x7FFFu);
    }
    void seed(std::uint32_t s) { state_ = s; }

private:
    std::uint32_t state_ = 1;
};

} // namespace segm
