#include "xml/spirit/charsets.h"

#include <gtest/gtest.h>

#include <string>

using xml::detail::charsets;

namespace {

struct membership {
    char16_t code;
    bool letter, name_char, ideographic, digit, extender;
};

} // namespace

TEST(XmlCharsets, ClassesOfSampleCharacters)
{
    const membership table[] = {
        {u'A', true, true, false, false, false},     {u'z', true, true, false, false, false},
        {0x00C0, true, true, false, false, false},   {u'_', false, true, false, false, false},
        {u':', false, true, false, false, false},    {u'.', false, true, false, false, false},
        {u'-', false, true, false, false, false},    {0x00B7, false, true, false, false, true},
        {0x3007, true, true, true, false, false},    {0x4E00, true, true, true, false, false},
        {0x9FA5, true, true, true, false, false},    {0x9FA6, false, false, false, false, false},
        {0x0660, false, true, false, true, false},   {u'5', false, true, false, true, false},
        {0x00D7, false, false, false, false, false}, {0x00F7, false, false, false, false, false},
        {0xFFE9, false, false, false, false, false}, {0x0300, false, true, false, false, false},
        {u' ', false, false, false, false, false},   {0xAC00, true, true, false, false, false},
        {0xD7A3, true, true, false, false, false},   {0xD7A4, false, false, false, false, false},
    };
    const auto& sets = charsets();
    for (const membership& m : table) {
        SCOPED_TRACE(static_cast<int>(m.code));
        EXPECT_EQ(sets.letter.test(m.code), m.letter);
        EXPECT_EQ(sets.name_char.test(m.code), m.name_char);
        EXPECT_EQ(sets.ideographic.test(m.code), m.ideographic);
        EXPECT_EQ(sets.digit.test(m.code), m.digit);
        EXPECT_EQ(sets.extender.test(m.code), m.extender);
        EXPECT_EQ(sets.letter.test(m.code),
                  sets.base_char.test(m.code) || sets.ideographic.test(m.code));
    }
}

TEST(XmlCharsets, NoClassHoldsAWidenedHighByte)
{
    const auto& sets = charsets();
    for (int code = 0xFF80; code <= 0xFFFF; ++code) {
        const auto c = static_cast<char16_t>(code);
        EXPECT_FALSE(sets.name_char.test(c) || sets.letter.test(c) || sets.base_char.test(c) ||
                     sets.ideographic.test(c) || sets.combining_char.test(c) ||
                     sets.digit.test(c) || sets.extender.test(c))
            << code;
    }
}

TEST(XmlCharsets, BytesWidenBySignExtension)
{
    EXPECT_EQ(xml::detail::widen('A'), u'A');
    EXPECT_EQ(xml::detail::widen('\x7F'), 0x7F);
    EXPECT_EQ(xml::detail::widen('\x80'), 0xFF80);
    EXPECT_EQ(xml::detail::widen('\xE9'), 0xFFE9);
    EXPECT_EQ(xml::detail::widen('\xFF'), 0xFFFF);
}

TEST(XmlCharsets, NameCheckIsAsciiNamesOnly)
{
    using xml::detail::is_name;
    for (const char* good : {"a", "_", ":", "_x:y-z.9", "A1", "a..--"})
        EXPECT_TRUE(is_name(good)) << good;
    for (const char* bad : {"", "1a", "-a", ".a", "a b", "\xC3\xA9", "a\xE9", "\xB7"})
        EXPECT_FALSE(is_name(bad)) << bad;
}
