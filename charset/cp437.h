// Code page 437, the character set of the document and of every screen cell.
//
// Bytes stay code page 437 everywhere in the program; they are translated
// only where they meet the outside world: to Unicode (or a plain ASCII
// stand-in) when the terminal shows a cell, from Unicode when the build reads
// the default document and when a typed character arrives.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cp437 {

// The Unicode character that the glyph of a byte shows. 00h shows as a blank,
// the control range 01h-1Fh and 7Fh as their PC glyphs (☺, ♪, →, ⌂, ...).
char32_t to_unicode(std::uint8_t byte);

// A printable ASCII character that stands in for the glyph of a byte on a
// terminal that cannot show Unicode: box drawing as + - |, shades as #,
// arrows as < > ^ v, accented letters as their base letter.
char ascii_standin(std::uint8_t byte);

// The code page 437 byte for a Unicode character, if the code page has it.
// ASCII maps to itself, 20h to 7Eh; a control character (below 20h, or 7Fh)
// maps to nothing, so it can never be mistaken for a glyph.
std::optional<std::uint8_t> from_unicode(char32_t ch);

// Like from_unicode, but also takes the PC glyphs of the control range
// (☺ -> 01h, ♪ -> 0Dh ...), for text whose control glyphs are wanted as bytes.
std::optional<std::uint8_t> glyph_from_unicode(char32_t ch);

// The look-alike in code page 437 of a common typographic character that
// editors put in for plain ones: ' for ‘ and ’, " for “ and ”, - for
// the en and em dash, ... for …, EUR for € and a space for the no-break
// space. Empty for any other character.
std::string_view look_alike(char32_t ch);

}  // namespace cp437
