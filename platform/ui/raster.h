#pragma once
// Raster operations with the platform's codes. A binary mix mode (ROP2) combines a pen or
// brush colour P with the destination D; a ternary raster operation (ROP3) combines the
// brush pattern P, the source S and the destination D. Both are truth tables applied bit
// by bit to the whole 32-bit pixel, alpha byte included; solid colours carry alpha 0.
// The function for a code is chosen once per call, then run over every pixel.

#include "platform/ui/bitmap.h"

#include <cstdint>

namespace ui {

namespace rop {
constexpr std::uint32_t SrcCopy = 0x00CC0020;
constexpr std::uint32_t SrcPaint = 0x00EE0086;
constexpr std::uint32_t SrcAnd = 0x008800C6;
constexpr std::uint32_t SrcInvert = 0x00660046;
constexpr std::uint32_t SrcErase = 0x00440328;
constexpr std::uint32_t NotSrcCopy = 0x00330008;
constexpr std::uint32_t NotSrcErase = 0x001100A6;
constexpr std::uint32_t MergeCopy = 0x00C000CA;
constexpr std::uint32_t MergePaint = 0x00BB0226;
constexpr std::uint32_t PatCopy = 0x00F00021;
constexpr std::uint32_t PatPaint = 0x00FB0A09;
constexpr std::uint32_t PatInvert = 0x005A0049;
constexpr std::uint32_t DstInvert = 0x00550009;
constexpr std::uint32_t Blackness = 0x00000042;
constexpr std::uint32_t Whiteness = 0x00FF0062;
// A quaternary code for the masked blit: `fore` where the mask is 1, `back` where it is 0.
constexpr std::uint32_t makeRop4(std::uint32_t fore, std::uint32_t back) {
    return ((back << 8) & 0xFF000000u) | fore;
}
// The glyphs' masked copy: source copy under the mask, source-or-destination elsewhere.
constexpr std::uint32_t GlyphMaskCopy = makeRop4(SrcCopy, SrcPaint);
static_assert(GlyphMaskCopy == 0xEECC0020u);

// The truth-table byte of a ternary code.
constexpr std::uint8_t index(std::uint32_t rop3) { return std::uint8_t(rop3 >> 16); }
// Whether the operation reads the source or the pattern at all.
constexpr bool usesSource(std::uint32_t rop3) {
    const std::uint8_t t = index(rop3);
    return ((t >> 2) & 0x33) != (t & 0x33);
}
constexpr bool usesPattern(std::uint32_t rop3) {
    const std::uint8_t t = index(rop3);
    return ((t >> 4) & 0x0F) != (t & 0x0F);
}
}  // namespace rop

// Mix modes, with the platform's numbers.
namespace r2 {
constexpr int Black = 1;
constexpr int NotMergePen = 2;
constexpr int MaskNotPen = 3;
constexpr int NotCopyPen = 4;
constexpr int MaskPenNot = 5;
constexpr int Not = 6;
constexpr int XorPen = 7;
constexpr int NotMaskPen = 8;
constexpr int MaskPen = 9;
constexpr int NotXorPen = 10;
constexpr int Nop = 11;
constexpr int MergeNotPen = 12;
constexpr int CopyPen = 13;
constexpr int MergePenNot = 14;
constexpr int MergePen = 15;
constexpr int White = 16;
}  // namespace r2

using Rop2Fn = Pixel (*)(Pixel pen, Pixel dst);
using Rop3Fn = Pixel (*)(Pixel pattern, Pixel src, Pixel dst);

// The function of a mix mode (1 to 16; others act as copy-pen).
Rop2Fn rop2Function(int mode);
// The function of a ternary code (its truth-table byte; the low word is ignored).
Rop3Fn rop3Function(std::uint32_t rop3);

}  // namespace ui
