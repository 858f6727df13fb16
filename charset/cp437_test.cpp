// Code page 437: the glyph of every byte, the ASCII stand-ins, and the way
// back from Unicode, which must never turn a typed character into a control.
#include "charset/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace cp437 {
namespace {

TEST(Cp437Test, GlyphsOfKnownBytes) {
  EXPECT_EQ(to_unicode(0x00), U' ');
  EXPECT_EQ(to_unicode(0x01), U'\x263A');  // ☺
  EXPECT_EQ(to_unicode(0x0D), U'\x266A');  // ♪
  EXPECT_EQ(to_unicode(0x1A), U'\x2192');  // →
  EXPECT_EQ(to_unicode(0x41), U'A');
  EXPECT_EQ(to_unicode(0x7F), U'\x2302');  // ⌂
  EXPECT_EQ(to_unicode(0x82), U'\x00E9');  // é
  EXPECT_EQ(to_unicode(0xAE), U'\x00AB');  // «
  EXPECT_EQ(to_unicode(0xAF), U'\x00BB');  // »
  EXPECT_EQ(to_unicode(0xB0), U'\x2591');  // ░
  EXPECT_EQ(to_unicode(0xCD), U'\x2550');  // ═
  EXPECT_EQ(to_unicode(0xDB), U'\x2588');  // █
  EXPECT_EQ(to_unicode(0xE1), U'\x00DF');  // ß
  EXPECT_EQ(to_unicode(0xFF), U'\x00A0');  // no-break space
}

TEST(Cp437Test, EveryByteButNulHasItsOwnGlyph) {
  std::set<char32_t> seen;
  // The count starts at 1 because 00h shows the same U+0020 as 20h; with 0 included, the insert
  // for byte 32 would find its glyph already in the set and fail.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(u).second) << "byte " << b;
    // The barred range ends before U+00A0, so FFh, which shows the no-break space, still passes.
    EXPECT_FALSE(u < 0x20 || (u >= 0x7F && u < 0xA0)) << "byte " << b << " shows a control";
  }
}

TEST(Cp437Test, AsciiStandInsArePrintableAscii) {
  for (int b = 0; b < 256; ++b) {
    const char c = ascii_standin(static_cast<std::uint8_t>(b));
    // Where char is signed, a byte from 80h up handed through unchanged would be negative and fail
    // the first comparison.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, b);
    }
  }
  EXPECT_EQ(ascii_standin(0xC4), '-');  // ─
  EXPECT_EQ(ascii_standin(0xB3), '|');  // │
  EXPECT_EQ(ascii_standin(0xDA), '+');  // ┌
  EXPECT_EQ(ascii_standin(0xB1), '#');  // ▒
  EXPECT_EQ(ascii_standin(0x1B), '<');  // ←
  EXPECT_EQ(ascii_standin(0x18), '^');  // ↑
  EXPECT_EQ(ascii_standin(0x82), 'e');  // é
  EXPECT_EQ(ascii_standin(0x99), 'O');  // Ö
}

TEST(Cp437Test, UnicodeRoundTrips) {
  for (int b = 1; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t u = to_unicode(byte);
    // An empty optional compares unequal to any byte, so a glyph without a way back is reported
    // here as a failure.
    EXPECT_EQ(glyph_from_unicode(u), byte) << "byte " << b;
    // The two ways back differ only for these bytes: 0Dh shows U+266A, which glyph_from_unicode
    // turns into 0Dh again, while from_unicode gives nothing, so a typed note cannot become a
    // carriage return.
    if (b < 0x20 || b == 0x7F) {
      EXPECT_EQ(from_unicode(u), std::nullopt) << "byte " << b;
    } else {
      EXPECT_EQ(from_unicode(u), byte) << "byte " << b;
    }
  }
  // The blank of NUL comes back as the space, never as NUL.
  EXPECT_EQ(from_unicode(U' '), 0x20);
  EXPECT_EQ(glyph_from_unicode(U' '), 0x20);
}

TEST(Cp437Test, ControlsAndMissingCharactersNeverMap) {
  // These are the control codes themselves, not their pictures: U+000D maps to nothing in either
  // function, though U+266A has the byte 0Dh in glyph_from_unicode.
  for (char32_t c = 0; c < 0x20; ++c) {
    // The cast makes the message show a number; C++20 deletes the stream output of a char32_t.
    EXPECT_EQ(from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(glyph_from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
  }
  // U+00A0 is left out because it is the glyph of FFh and maps back to it.
  for (char32_t c = 0x7F; c < 0xA0; ++c) {
    EXPECT_EQ(from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(glyph_from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
  }
  // Some values catch a lookup that cuts its argument short: U+0100 has the low byte 00h, and
  // 110000h, one past the last Unicode character, has sixteen low bits of zero.
  const char32_t missing[] = {U'\x4E2D',  U'\xFFFD',   U'\x0100',         U'\x20AC',
                              U'\x1F600', U'\x10FFFF', char32_t{0x110000}};
  for (char32_t c : missing) {
    EXPECT_EQ(from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
    EXPECT_EQ(glyph_from_unicode(c), std::nullopt) << static_cast<std::uint32_t>(c);
  }
  EXPECT_EQ(from_unicode(U'\x00E9'), 0x82);  // é
  EXPECT_EQ(from_unicode(U'\x00A3'), 0x9C);  // £
  EXPECT_EQ(from_unicode(U'\x03C0'), 0xE3);  // π
}

TEST(Cp437Test, LookAlikesOfTypographicCharacters) {
  // An empty look means that there is no look-alike, whether the character has a byte of its own
  // (U+00E9, a) or none (U+201E, U+4E2D). U+00A0 has both: a plain space here, but FFh from
  // from_unicode, so the order in which a caller asks decides the result.
  const struct {
    char32_t ch;
    std::string_view look;
  } rows[] = {
      {U'\x2018', "'"}, {U'\x2019', "'"},   {U'\x201C', "\""},  {U'\x201D', "\""}, {U'\x2013', "-"},
      {U'\x2014', "-"}, {U'\x2026', "..."}, {U'\x20AC', "EUR"}, {U'\x00A0', " "},  {U'\x201E', ""},
      {U'\x00E9', ""},  {U'a', ""},         {U'\x4E2D', ""},
  };
  for (const auto& r : rows)
    EXPECT_EQ(look_alike(r.ch), r.look) << static_cast<std::uint32_t>(r.ch);
}

}  // namespace
}  // namespace cp437
