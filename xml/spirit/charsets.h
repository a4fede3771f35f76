#pragma once
// The character classes of XML 1.0 over 16-bit character codes, built once when
// the library is loaded and only read afterwards, so that any number of
// threads may test against them at the same time.

#include <boost/spirit/include/classic_chset.hpp>

#include <array>
#include <string>

namespace xml::detail {

using charset = boost::spirit::classic::chset<char16_t>;

// A byte of the text as the classes see it: sign-extended to 16 bits, so
// bytes from 0x80 upward become 0xFF80 to 0xFFFF, which lie in no class.
inline char16_t widen(char byte) noexcept
{
    return static_cast<char16_t>(static_cast<signed char>(byte));
}

struct xml_charsets {
    xml_charsets();

    charset base_char;
    charset ideographic;
    charset letter;
    charset combining_char;
    charset digit;
    charset extender;
    charset name_char;

    // Membership of every widened byte, taken from the classes above once,
    // for the name tests that run over every name of every parse.
    std::array<bool, 256> name_start_byte{}; // Letter, "_" or ":"
    std::array<bool, 256> name_char_byte{};  // NameChar

    bool starts_name(char byte) const noexcept
    {
        return name_start_byte[static_cast<unsigned char>(byte)];
    }
    bool continues_name(char byte) const noexcept
    {
        return name_char_byte[static_cast<unsigned char>(byte)];
    }
};

const xml_charsets& charsets() noexcept;

// The whole string matches the production Name, one character per byte.
bool is_name(const std::string& name) noexcept;

} // namespace xml::detail
