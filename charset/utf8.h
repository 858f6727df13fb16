// UTF-8, the encoding of the text that editors, pipes and terminals hand the
// program and take from it. The document itself stays code page 437; these
// only carry its characters across.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace utf8 {

// The UTF-8 bytes of a character (any code point up to 10FFFFh) into out,
// which has room for 4; gives their number.
std::size_t encode(char32_t ch, char (&out)[4]);

// Appends the UTF-8 bytes of a character.
void append(std::string& out, char32_t ch);

// Decodes the character that starts at `at` and moves `at` past it. Only
// the shortest form of a code point is UTF-8: an overlong form, a
// surrogate, a code point above 10FFFFh, a stray continuation byte or a
// sequence cut short gives nothing, and `at` is left where it was.
std::optional<char32_t> decode(std::span<const std::uint8_t> bytes, std::size_t& at);

// Whether all of bytes is UTF-8.
bool valid(std::span<const std::uint8_t> bytes);

}  // namespace utf8
