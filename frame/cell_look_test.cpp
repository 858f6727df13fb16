// How attributes and characters look on the terminal: colours, the bright
// foreground, the monochrome reading, the glyphs and their stand-ins.
#include "frame/cell_look.h"

#include <gtest/gtest.h>

#include <cstring>

namespace console {
namespace {

constexpr std::uint8_t B = Look::kBold;
constexpr std::uint8_t K = Look::kBlink;
constexpr std::uint8_t R = Look::kReverse;
constexpr std::uint8_t U = Look::kUnderline;
// No reading gives this glyph, as it lies above the last Unicode character, so a glyph that
// put_cell() failed to write would show up in the comparison.
constexpr char32_t kUnknownGlyphForTest = 0xFFFFFFFF;

// One attribute byte and the look expected of it under each reading. A look is written as
// foreground, background and flags, with -1 for the terminal's default colour.
struct AttrCase {
  std::uint8_t attr;
  Look colour256;
  Look colour8;
  Look mono;
};

// Take 1Bh: the foreground is 0Bh, whose low three bits are 3, which becomes 6, and the background
// 1 becomes 4. The intensity bit makes the foreground 6 + 8 = 14 with sixteen colours or more, and
// leaves it 6 with bold when there are eight. In monochrome the background only has to be other
// than 0 to give reverse video.
TEST(CellLooks, AttributesAsColoursAndAsMonochrome) {
  // PC order (black, blue, green, cyan, red, magenta, brown, grey) becomes
  // the terminal's (black, red, green, yellow, blue, magenta, cyan, white).
  const AttrCase cases[] = {
      {0x07, {7, 0, 0}, {7, 0, 0}, {-1, -1, 0}},
      {0x0F, {15, 0, 0}, {7, 0, B}, {-1, -1, B}},
      {0x1B, {14, 4, 0}, {6, 4, B}, {-1, -1, R | B}},
      {0x70, {0, 7, 0}, {0, 7, 0}, {-1, -1, R}},
      {0x01, {4, 0, 0}, {4, 0, 0}, {-1, -1, U}},
      {0x09, {12, 0, 0}, {4, 0, B}, {-1, -1, U | B}},
      {0x4E, {11, 1, 0}, {3, 1, B}, {-1, -1, R | B}},
      {0x8F, {15, 0, K}, {7, 0, K | B}, {-1, -1, K | B}},
      {0x26, {3, 2, 0}, {3, 2, 0}, {-1, -1, R}},
      {0x00, {0, 0, 0}, {0, 0, 0}, {-1, -1, 0}},
      {0x08, {8, 0, 0}, {0, 0, B}, {-1, -1, 0}},  // dark grey on black: invisible in mono
      {0xF1, {4, 7, K}, {4, 7, K}, {-1, -1, K | R}},
  };
  const CellLooks c256(256, Glyphs::kUtf8, Display::kColour);
  const CellLooks c8(8, Glyphs::kUtf8, Display::kColour);
  // No colours is below 8, so this gets the monochrome table although it asks for colour; the next
  // one gets the same table in spite of its 256 colours, since the display is looked at first.
  const CellLooks mono(0, Glyphs::kUtf8, Display::kColour);
  const CellLooks chosen_mono(256, Glyphs::kUtf8, Display::kMonochrome);
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "attribute " << std::hex << int{c.attr});
    EXPECT_EQ(c256.look(c.attr), c.colour256);
    EXPECT_EQ(c8.look(c.attr), c.colour8);
    EXPECT_EQ(mono.look(c.attr), c.mono);
    EXPECT_EQ(chosen_mono.look(c.attr), c.mono);
  }
}

// put_cell() stores a cell as eight bytes from the tables made at build
// time: for every character and attribute of every reading it must be the
// cell that cell() makes, its spare byte zero, so that rows filled alike
// compare equal byte for byte.
TEST(CellLooks, CellsStoredWholeAreTheCellsMade) {
  // Between them these reach all three attribute tables, the monochrome one both by the number of
  // colours and by the display, and both sets of glyphs.
  const CellLooks readings[] = {
      {256, Glyphs::kUtf8, Display::kColour},
      {8, Glyphs::kAscii, Display::kColour},
      {0, Glyphs::kUtf8, Display::kColour},
      {256, Glyphs::kAscii, Display::kMonochrome},
  };
  for (const CellLooks& looks : readings) {
    for (int ch = 0; ch < 256; ++ch) {
      for (int attr = 0; attr < 256; ++attr) {
        const auto c = static_cast<std::uint8_t>(ch);
        const auto a = static_cast<std::uint8_t>(attr);
        // Foreground 5 with flags 5 comes from no reading either, so a part of the look that kept
        // its old value could not pass for a right one.
        ShownCell stored{kUnknownGlyphForTest, Look{5, 5, 5}};
        looks.put_cell(stored, c, a);
        ShownCell made{};
        // Setting the members need not set the spare byte, so the whole cell is zeroed first.
        std::memset(static_cast<void*>(&made), 0, sizeof made);
        const ShownCell whole = looks.cell(c, a);
        // The parts are copied one by one, because a copy of the whole cell could bring along its
        // unset spare byte.
        made.glyph = whole.glyph;
        made.look = whole.look;
        // same_as() would be too lenient here: it passes over the spare byte and over colours that
        // a blank does not show.
        ASSERT_EQ(std::memcmp(&stored, &made, sizeof made), 0)
            << "character " << ch << " attribute " << attr;
      }
    }
  }
}

// Only the low three bits of the foreground count for invisibility, so 08h hides its character
// just as 00h does. A background of any other colour, as in 10h, makes the character visible in
// reverse.
TEST(CellLooks, BlackOnBlackIsABlankOnlyInMonochrome) {
  const CellLooks colour(16, Glyphs::kUtf8, Display::kColour);
  const CellLooks mono(16, Glyphs::kUtf8, Display::kMonochrome);
  EXPECT_EQ(colour.cell('x', 0x00).glyph, U'x');
  EXPECT_EQ(colour.cell('x', 0x08).glyph, U'x');
  EXPECT_EQ(mono.cell('x', 0x00).glyph, U' ');
  EXPECT_EQ(mono.cell('x', 0x88).glyph, U' ');
  // An invisible attribute returns before any flag is set, so the blink and intensity bits of 88h
  // leave no trace in the look.
  EXPECT_EQ(mono.cell('x', 0x88).look, kPlainLook);
  EXPECT_EQ(mono.cell('x', 0x10).glyph, U'x');
}

TEST(CellLooks, GlyphsAsUnicodeOrStandInsWithControlsAsBlanks) {
  struct GlyphCase {
    std::uint8_t ch;
    char32_t utf8;
    char32_t ascii;
  };
  const GlyphCase cases[] = {
      {'A', U'A', U'A'},       {0x00, U' ', U' '},      {0x20, U' ', U' '},
      {0x01, U'\x263A', U'o'}, {0x0D, U'\x266A', U'*'}, {0x7F, U'\x2302', U'^'},
      {0xCD, U'\x2550', U'-'}, {0xB3, U'\x2502', U'|'}, {0xDB, U'\x2588', U'#'},
      {0x82, U'\x00E9', U'e'}, {0xFF, U'\x00A0', U' '},
  };
  const CellLooks utf8(256, Glyphs::kUtf8, Display::kColour);
  const CellLooks ascii(256, Glyphs::kAscii, Display::kColour);
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte " << std::hex << int{c.ch});
    EXPECT_EQ(utf8.cell(c.ch, 0x07).glyph, c.utf8);
    EXPECT_EQ(ascii.cell(c.ch, 0x07).glyph, c.ascii);
  }
}

// Bold does not show on a blank, so without other flags only the backgrounds are compared, here 4
// and 4. Once either look reverses, the whole looks are compared and bold counts again. A visible
// glyph always needs equal looks.
TEST(CellLooks, BlanksCompareByWhatTheyShow) {
  const ShownCell grey_on_blue{U' ', {7, 4, 0}};
  const ShownCell cyan_on_blue{U' ', {14, 4, B}};
  const ShownCell reversed{U' ', {-1, -1, R}};
  const ShownCell reversed_bold{U' ', {-1, -1, R | B}};
  EXPECT_TRUE(grey_on_blue.same_as(cyan_on_blue));
  EXPECT_FALSE(grey_on_blue.same_as(ShownCell{U' ', {7, 0, 0}}));
  EXPECT_FALSE(reversed.same_as(reversed_bold));
  EXPECT_FALSE((ShownCell{U'x', {7, 4, 0}}).same_as(ShownCell{U'x', {14, 4, 0}}));
}

// One character for each length from one to four bytes. For E9h the upper bits give C0h + 3 = C3h
// and the low six give 80h + 29h = A9h.
TEST(CellLooks, EncodesUtf8) {
  const auto bytes = [](char32_t c) {
    const CellLooks::Text t = CellLooks::encode(c);
    // The length is passed because four bytes fill the array and leave no room for a closing zero.
    return std::string(t.bytes, t.len);
  };
  EXPECT_EQ(bytes(U'a'), "a");
  EXPECT_EQ(bytes(U'\x00E9'), "\xC3\xA9");
  EXPECT_EQ(bytes(U'\x2550'), "\xE2\x95\x90");
  EXPECT_EQ(bytes(U'\x1F600'), "\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace console
