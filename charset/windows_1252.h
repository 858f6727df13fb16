// ISO 8859-1 (Latin-1) and Windows-1252, the code pages of text that older
// editors on Unix and Windows save ("ANSI" in Notepad). Windows-1252 is
// Latin-1 with typographic punctuation, the euro sign and a few letters in
// place of Latin-1's control characters 80h-9Fh. Latin-1's bytes are their
// own code points; Windows-1252 is a table of 256 entries, made from
// Latin-1's when the program is built.
#pragma once

#include <cstdint>
#include <optional>

namespace latin1 {

// The Unicode character of a byte: every byte is the code point of its
// value, 80h-9Fh the C1 controls.
constexpr char32_t to_unicode(std::uint8_t byte) { return byte; }

}  // namespace latin1

namespace cp1252 {

// The Unicode character of a byte; nothing for the five bytes that the
// code page leaves undefined (81h, 8Dh, 8Fh, 90h, 9Dh).
std::optional<char32_t> to_unicode(std::uint8_t byte);

}  // namespace cp1252
