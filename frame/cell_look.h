// How a screen cell looks on the terminal: its glyph, as the characters the
// terminal is sent, and its attribute byte as terminal colours and video
// attributes.
//
// A PC attribute is a foreground (bits 0-3, bit 3 the intensity), a
// background (bits 4-6) and blink (bit 7). On a colour terminal the colours
// become the terminal's colour numbers, a bright foreground the colours 8 to
// 15 where the terminal has them and bold where it does not. The monochrome
// display reads the same byte differently: black on black is invisible, a
// light background is reverse video, blue is underline, the intensity bit is
// bold.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace console {

struct Look {
  static constexpr std::uint8_t kBold = 1;
  static constexpr std::uint8_t kBlink = 2;
  static constexpr std::uint8_t kReverse = 4;
  static constexpr std::uint8_t kUnderline = 8;
  // The attributes that a blank shows too (on some terminals blink is a
  // bright background).
  static constexpr std::uint8_t kShownOnBlank = kBlink | kReverse | kUnderline;

  // Terminal colour numbers: the program's palette is the first sixteen;
  // -1 is the terminal's default colour. A byte each keeps a cell at eight
  // bytes, and the grids of a frame small.
  std::int8_t fg = -1;
  std::int8_t bg = -1;
  std::uint8_t flags = 0;

  // What a blank of this look shows: its background alone, or the whole look
  // when it reverses, underlines or blinks. Two looks whose blanks are the
  // same may stand for each other in a blank cell.
  Look blank() const {
    if ((flags & kShownOnBlank) != 0) return *this;
    return Look{-1, bg, 0};
  }
  // blank() == other.blank(), without making either: a look that a blank
  // shows whole is never the blank of one that it does not.
  bool blank_same_as(const Look& other) const {
    if (((flags | other.flags) & kShownOnBlank) == 0) return bg == other.bg;
    return *this == other;
  }
  // All three parts compared at once, without a branch for each.
  bool operator==(const Look& other) const {
    return static_cast<bool>(static_cast<int>(fg == other.fg) & static_cast<int>(bg == other.bg) &
                             static_cast<int>(flags == other.flags));
  }
};

// The terminal's default colours and no attributes: after sgr0, and the look
// of every cell around the program's screen.
constexpr Look kPlainLook{};

// A cell as the terminal shows it: a glyph (a blank is U+0020) in a look.
struct ShownCell {
  char32_t glyph = U' ';
  Look look{};
  // Named, so that every cell is made whole: a cell is then stored, and
  // rows are filled, eight bytes at a time.
  std::uint8_t spare = 0;

  bool is_blank() const { return glyph == U' '; }
  // The same on the terminal: the same glyph, and for a blank only what a
  // blank shows of the look.
  bool same_as(const ShownCell& other) const {
    if (glyph != other.glyph) return false;
    return is_blank() ? look.blank_same_as(other.look) : look == other.look;
  }
};

// The program's screen as the terminal shows it, row by row (index 0 is
// row 1). The rows are stored in any order and found through `at`, so that
// a scroll moves the rows by their numbers, not their cells.
using ShownRow = std::array<ShownCell, 80>;
struct ShownGrid {
  static constexpr std::size_t kRows = 25;
  // at[i]: the row of `rows` that holds screen row i + 1; each once.
  std::array<std::uint8_t, kRows> at = in_order();
  std::array<ShownRow, kRows> rows;

  static constexpr std::array<std::uint8_t, kRows> in_order() {
    std::array<std::uint8_t, kRows> order{};
    for (std::size_t i = 0; i < kRows; ++i) order[i] = static_cast<std::uint8_t>(i);
    return order;
  }
  // Rows top to bottom (1-based) one row up (shift > 0) or down, by their
  // numbers: the row that leaves at one end comes in at the other.
  void shift_rows(int top, int bottom, int shift) {
    const auto first = at.begin() + top - 1;
    const auto last = at.begin() + bottom;
    std::rotate(first, shift > 0 ? first + 1 : last - 1, last);
  }
  static constexpr std::size_t size() { return kRows; }
  const ShownRow& operator[](std::size_t i) const { return rows[at[i]]; }
  ShownRow& operator[](std::size_t i) { return rows[at[i]]; }
};
static_assert(sizeof(ShownCell) == 8);

// How the glyphs go to the terminal: as their Unicode characters (UTF-8),
// or as ASCII stand-ins.
enum class Glyphs : std::uint8_t { kAscii, kUtf8 };
// How the attributes are read: as colours, or as the monochrome display
// reads them, whatever the terminal's colours.
enum class Display : std::uint8_t { kColour, kMonochrome };

class CellLooks {
 public:
  // colours: the terminal's number of colours (below 8 it is monochrome).
  CellLooks(int colours, Glyphs glyphs, Display display);

  ShownCell cell(std::uint8_t ch, std::uint8_t attr) const {
    if (attrs_->shown_chars[attr] == 0) return ShownCell{U' ', attrs_->looks[attr]};
    return ShownCell{glyphs_[ch], attrs_->looks[attr]};
  }
  // The same cell as its eight bytes, the spare byte zero: a row is filled
  // with one store a cell, and rows filled alike compare equal byte for byte.
  void put_cell(ShownCell& to, std::uint8_t ch, std::uint8_t attr) const {
    static_assert(std::is_trivially_copyable_v<ShownCell>);
    std::memcpy(static_cast<void*>(&to), &attrs_->look_bits[attr], sizeof to);
    // Character 00h is a blank: an invisible attribute shows it.
    to.glyph = glyphs_[ch & attrs_->shown_chars[attr]];
  }
  // The whole screen of a video buffer (80x25 bytes of character and
  // attribute), into `grid`.
  void fill(ShownGrid& grid, const std::uint8_t* video) const;
  // Only row `row` (1-based) of it.
  void fill_row(ShownGrid& grid, const std::uint8_t* video, int row) const;
  const Look& look(std::uint8_t attr) const { return attrs_->looks[attr]; }

  // The bytes that the terminal is sent for a glyph (UTF-8, or ASCII).
  struct Text {
    char bytes[4] = {};
    std::uint8_t len = 0;
  };
  static Text encode(char32_t glyph) {
    Text t;
    t.len = static_cast<std::uint8_t>(encode_to(glyph, t.bytes));
    return t;
  }
  // The same into `out`, which has room for 4 bytes; returns how many.
  static std::size_t encode_to(char32_t glyph, char* out) {
    const auto c = static_cast<std::uint32_t>(glyph);
    if (c < 0x80) {
      out[0] = static_cast<char>(c);
      return 1;
    }
    if (c < 0x800) {
      out[0] = static_cast<char>(0xC0 | (c >> 6));
      out[1] = static_cast<char>(0x80 | (c & 0x3F));
      return 2;
    }
    if (c < 0x10000) {
      out[0] = static_cast<char>(0xE0 | (c >> 12));
      out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (c & 0x3F));
      return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
  }

  // How each attribute byte looks, as one way of reading them (colours
  // with or without the bright ones, or monochrome) has it: made when the
  // program is built, so that none of it is worked out at start.
  struct AttrLooks {
    std::array<Look, 256> looks;
    // For put_cell(): the cell of each attribute with its look and the rest
    // zero, and the characters it shows: all (FFh) or none (00h, an
    // invisible attribute).
    std::array<std::uint64_t, 256> look_bits;
    std::array<std::uint8_t, 256> shown_chars;
  };

 private:
  std::array<char32_t, 256> glyphs_{};
  const AttrLooks* attrs_;
};

}  // namespace console
