#include "frame/cell_look.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "charset/cp437.h"

namespace console {
namespace {

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, light
// grey) as the terminal's (black, red, green, yellow, blue, magenta, cyan,
// white).
constexpr std::int8_t kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr Look monochrome_look(int fg, int bg, bool blink, bool& invisible) {
  Look look;
  if ((fg & 7) == 0 && bg == 0) {
    invisible = true;
    return look;
  }
  if (blink) look.flags |= Look::kBlink;
  if (bg != 0) {
    look.flags |= Look::kReverse;
  } else if ((fg & 7) == 1) {
    look.flags |= Look::kUnderline;
  }
  if ((fg & 8) != 0) look.flags |= Look::kBold;
  return look;
}

constexpr Look colour_look(int fg, int bg, bool blink, bool bright_colours) {
  Look look;
  if (blink) look.flags |= Look::kBlink;
  look.fg = kPcToTerminal[fg & 7];
  if ((fg & 8) != 0) {
    if (bright_colours) {
      look.fg = static_cast<std::int8_t>(look.fg + 8);
    } else {
      look.flags |= Look::kBold;
    }
  }
  look.bg = kPcToTerminal[bg];
  return look;
}

// The eight bytes of a cell with only its look set, the rest zero, as the
// machine stores them (the tests check them against a cell made whole).
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(ShownCell, look) == 4 && offsetof(Look, fg) == 0 &&
              offsetof(Look, bg) == 1 && offsetof(Look, flags) == 2);
constexpr std::uint64_t look_bits(const Look& look) {
  return std::uint64_t{static_cast<std::uint8_t>(look.fg)} << 32 |
         std::uint64_t{static_cast<std::uint8_t>(look.bg)} << 40 | std::uint64_t{look.flags} << 48;
}

enum class Reading : std::uint8_t { kMonochrome, kEightColours, kSixteenColours };

constexpr CellLooks::AttrLooks attr_looks(Reading reading) {
  CellLooks::AttrLooks t{};
  for (int b = 0; b < 256; ++b) {
    const auto i = static_cast<std::size_t>(b);
    const int fg = b & 0x0F;
    const int bg = (b >> 4) & 0x07;
    const bool blink = (b & 0x80) != 0;
    bool invisible = false;
    t.looks[i] = reading == Reading::kMonochrome
                     ? monochrome_look(fg, bg, blink, invisible)
                     : colour_look(fg, bg, blink, reading == Reading::kSixteenColours);
    t.look_bits[i] = look_bits(t.looks[i]);
    t.shown_chars[i] = invisible ? 0x00 : 0xFF;
  }
  return t;
}

constexpr CellLooks::AttrLooks kMonochromeLooks = attr_looks(Reading::kMonochrome);
constexpr CellLooks::AttrLooks kEightColourLooks = attr_looks(Reading::kEightColours);
constexpr CellLooks::AttrLooks kSixteenColourLooks = attr_looks(Reading::kSixteenColours);

const CellLooks::AttrLooks& looks_for(int colours, Display display) {
  if (display == Display::kMonochrome || colours < 8) return kMonochromeLooks;
  return colours >= 16 ? kSixteenColourLooks : kEightColourLooks;
}

}  // namespace

CellLooks::CellLooks(int colours, Glyphs glyphs, Display display)
    : attrs_(&looks_for(colours, display)) {
  const bool utf8 = glyphs == Glyphs::kUtf8;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char32_t glyph =
        utf8 ? cp437::to_unicode(byte)
             : static_cast<char32_t>(static_cast<unsigned char>(cp437::ascii_standin(byte)));
    if (byte == 0x00 || byte == 0x20 || glyph < 0x20 || glyph == 0x7F) glyph = U' ';
    glyphs_[static_cast<std::size_t>(b)] = glyph;
  }
}

void CellLooks::fill(ShownGrid& grid, const std::uint8_t* video) const {
  for (std::size_t row = 0; row < grid.size(); ++row) {
    for (std::size_t col = 0; col < grid[row].size(); ++col) {
      const std::uint8_t* cell = video + 2 * (row * grid[row].size() + col);
      put_cell(grid[row][col], cell[0], cell[1]);
    }
  }
}

void CellLooks::fill_row(ShownGrid& grid, const std::uint8_t* video, int row) const {
  ShownRow& cells = grid[static_cast<std::size_t>(row - 1)];
  const std::uint8_t* cell = video + 2 * cells.size() * static_cast<std::size_t>(row - 1);
  // put_cell() for each cell, with the tables in hand: a store to a cell
  // would make the compiler fetch them again for the next one.
  const char32_t* const glyphs = glyphs_.data();
  const std::uint64_t* const bits = attrs_->look_bits.data();
  const std::uint8_t* const shown = attrs_->shown_chars.data();
  // The glyph is the low half of the cell's eight bytes: each cell is one
  // store.
  static_assert(offsetof(ShownCell, glyph) == 0 && sizeof(char32_t) == 4);
  for (ShownCell& c : cells) {
    const std::uint8_t ch = cell[0];
    const std::uint8_t attr = cell[1];
    const std::uint64_t whole = bits[attr] | std::uint64_t{glyphs[ch & shown[attr]]};
    std::memcpy(static_cast<void*>(&c), &whole, sizeof c);
    cell += 2;
  }
}

}  // namespace console
