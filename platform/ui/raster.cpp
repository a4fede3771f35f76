#include "platform/ui/raster.h"

#include <array>
#include <utility>

namespace ui {
namespace {

// Each table is a sum of minterms; written out per code, the compiler folds it into the
// two or three bit operations the code really needs.
template <unsigned Table>
Pixel rop3(Pixel p, Pixel s, Pixel d) {
    Pixel r = 0;
    if constexpr ((Table & 0x01) != 0) r |= ~p & ~s & ~d;
    if constexpr ((Table & 0x02) != 0) r |= ~p & ~s & d;
    if constexpr ((Table & 0x04) != 0) r |= ~p & s & ~d;
    if constexpr ((Table & 0x08) != 0) r |= ~p & s & d;
    if constexpr ((Table & 0x10) != 0) r |= p & ~s & ~d;
    if constexpr ((Table & 0x20) != 0) r |= p & ~s & d;
    if constexpr ((Table & 0x40) != 0) r |= p & s & ~d;
    if constexpr ((Table & 0x80) != 0) r |= p & s & d;
    return r;
}

template <unsigned Table>
Pixel rop2(Pixel p, Pixel d) {
    Pixel r = 0;
    if constexpr ((Table & 0x1) != 0) r |= ~p & ~d;
    if constexpr ((Table & 0x2) != 0) r |= ~p & d;
    if constexpr ((Table & 0x4) != 0) r |= p & ~d;
    if constexpr ((Table & 0x8) != 0) r |= p & d;
    return r;
}

template <std::size_t... I>
constexpr std::array<Rop3Fn, sizeof...(I)> rop3Table(std::index_sequence<I...>) {
    return {&rop3<unsigned(I)>...};
}
template <std::size_t... I>
constexpr std::array<Rop2Fn, sizeof...(I)> rop2Table(std::index_sequence<I...>) {
    return {&rop2<unsigned(I)>...};
}

constexpr auto kRop3 = rop3Table(std::make_index_sequence<256>{});
constexpr auto kRop2 = rop2Table(std::make_index_sequence<16>{});

}  // namespace

Rop2Fn rop2Function(int mode) {
    if (mode < r2::Black || mode > r2::White) mode = r2::CopyPen;
    return kRop2[std::size_t(mode - 1)];
}

Rop3Fn rop3Function(std::uint32_t rop3) { return kRop3[rop::index(rop3)]; }

}  // namespace ui
