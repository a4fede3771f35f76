#include "sv/project/mask_codec.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "imglib/gdiplus.h"
#include "xml/spirit/spirit.h"

namespace {

img::Bitmap asymmetric_mask()
{
    // 13 x 5: no symmetry, so a transposed or mirrored decode shows.
    img::Bitmap mask(13, 5);
    mask.Fill(false);
    const char* rows[] = {"1100000000001", "0110000000000", "0000001000000", "0000000000011", "1000000000111"};
    for (unsigned y = 0; y < 5; ++y)
        for (unsigned x = 0; x < 13; ++x)
            mask.Set(x, y, rows[y][x] == '1');
    return mask;
}

bool same_bits(const img::Bitmap& a, const img::Bitmap& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x)
            if (a.Get(x, y) != b.Get(x, y))
                return false;
    return true;
}

TEST(MaskCodec, EncodesLowercaseHexOfAPngAndDecodesTheSameBits)
{
    const img::Bitmap mask = asymmetric_mask();
    std::string text;
    SV::EncodeBitmap(mask, text);
    EXPECT_EQ(text.substr(0, 16), "89504e470d0a1a0a");
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(text.size() % 2, 0u);

    img::Bitmap back;
    const SV::MaskSize size{13, 5};
    SV::DecodeBitmap(back, text, &size);
    EXPECT_TRUE(same_bits(mask, back));
}

TEST(MaskCodec, AcceptsWhiteSpaceAndUppercase)
{
    const img::Bitmap mask = asymmetric_mask();
    std::string text;
    SV::EncodeBitmap(mask, text);
    std::string spaced;
    for (std::size_t i = 0; i < text.size(); i += 2)
        spaced += (i % 16 == 0 ? "\n  " : " ") + text.substr(i, 2);
    for (char& c : spaced)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    img::Bitmap back;
    SV::DecodeBitmap(back, spaced);
    EXPECT_TRUE(same_bits(mask, back));
}

TEST(MaskCodec, RefusesBadTextBeforeDecoding)
{
    std::string good;
    SV::EncodeBitmap(asymmetric_mask(), good);
    const SV::MaskSize right{13, 5};
    const SV::MaskSize wrong{5, 13};
    struct Case {
        std::string text;
        const SV::MaskSize* size;
        const char* error;
    };
    const Case cases[] = {
        {good.substr(0, good.size() - 1), &right, "mask text has an odd number of digits"},
        {good.substr(0, 20) + "zz" + good.substr(22), &right, "mask text is not hexadecimal (character 20)"},
        {"424d" + good.substr(4), &right, "mask is not a PNG image"},
        {good.substr(0, 40), &right, "mask is not a PNG image"},
        {good, &wrong, "incompatible segment mask dimensions (13, 5)"},
    };
    for (const Case& c : cases) {
        img::Bitmap mask(3, 3);
        try {
            SV::DecodeBitmap(mask, c.text, c.size);
            ADD_FAILURE() << "accepted: " << c.error;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(mask.width, 3u) << "the mask changed on failure";
    }
}

TEST(MaskCodec, HostileHeaderSizeIsRefusedWithoutAllocating)
{
    // A PNG header that claims 60000 x 60000: refused by the size check
    // against the frame before libpng sees it.
    std::string text;
    SV::EncodeBitmap(asymmetric_mask(), text);
    text.replace(32, 16, "0000ea600000ea60");
    img::Bitmap mask;
    const SV::MaskSize size{13, 5};
    EXPECT_THROW(SV::DecodeBitmap(mask, text, &size), std::runtime_error);
    // Without an expected size the decoder's own limits and checks stop it.
    EXPECT_ANY_THROW(SV::DecodeBitmap(mask, text));
}

TEST(MaskCodec, SerializeBitmapLeavesAnEmptyMaskOut)
{
    xml::spirit document;
    document.create("Mask");
    img::Bitmap empty;
    xml::archive out(document.root(), false);
    SV::SerializeBitmap(out, empty);
    EXPECT_TRUE(document.root().attribute_names().empty());

    img::Bitmap mask(4, 4);
    xml::archive in(document.root(), true);
    SV::SerializeBitmap(in, mask);
    EXPECT_EQ(mask.width, 0u);
    EXPECT_EQ(mask.height, 0u);

    // A frame size that wants a mask: an element without "encoded" fails as
    // a mask of the wrong size.
    const SV::MaskSize size{13, 5};
    EXPECT_THROW(SV::SerializeBitmap(in, mask, &size), std::runtime_error);
}

TEST(MaskCodec, SerializeBitmapRoundTrip)
{
    xml::spirit document;
    document.create("Mask");
    img::Bitmap mask = asymmetric_mask();
    xml::archive out(document.root(), false);
    SV::SerializeBitmap(out, mask);
    std::string text;
    ASSERT_TRUE(document.root().get_attribute("encoded", text));
    img::Bitmap back;
    xml::archive in(document.root(), true);
    SV::SerializeBitmap(in, back);
    EXPECT_TRUE(same_bits(mask, back));
}

} // namespace

namespace {

TEST(MaskCodec, BitsAfterTheWidthDoNotChangeTheText)
{
    img::Bitmap clean = asymmetric_mask();
    img::Bitmap dirty = asymmetric_mask();
    for (unsigned y = 0; y < dirty.height; ++y)
        dirty.rows[y][1] = static_cast<unsigned char>(dirty.rows[y][1] | 0x07u);
    std::string a, b;
    SV::EncodeBitmap(clean, a);
    SV::EncodeBitmap(dirty, b);
    EXPECT_EQ(a, b);
}

} // namespace
