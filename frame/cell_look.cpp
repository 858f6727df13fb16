#include "frame/cell_look.h"

#include <cstddef>
#include <cstring>

#include "charset/cp437.h"

namespace console {
namespace {

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, light
// grey) as the terminal's (black, red, green, yellow, blue, magenta, cyan,
// white).
constexpr std::int8_t kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

Look monochrome_look(int fg, int bg, bool blink, bool& invisible) {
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

Look colour_look(int fg, int bg, bool blink, bool bright_colours) {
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

// The eight bytes of a cell with only its look set, the rest zero.
std::uint64_t look_bits(const Look& look) {
  unsigned char b[sizeof(ShownCell)] = {};
  std::memcpy(b + offsetof(ShownCell, look), &look, sizeof look);
  std::uint64_t bits = 0;
  std::memcpy(&bits, b, sizeof bits);
  return bits;
}

}  // namespace

CellLooks::CellLooks(int colours, Glyphs glyphs, Display display) {
  const bool mono = display == Display::kMonochrome || colours < 8;
  const bool utf8 = glyphs == Glyphs::kUtf8;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    char32_t glyph =
        utf8 ? cp437::to_unicode(byte)
             : static_cast<char32_t>(static_cast<unsigned char>(cp437::ascii_standin(byte)));
    if (byte == 0x00 || byte == 0x20 || glyph < 0x20 || glyph == 0x7F) glyph = U' ';
    glyphs_[static_cast<std::size_t>(b)] = glyph;

    const int fg = b & 0x0F;
    const int bg = (b >> 4) & 0x07;
    const bool blink = (b & 0x80) != 0;
    bool invisible = false;
    looks_[static_cast<std::size_t>(b)] = mono ? monochrome_look(fg, bg, blink, invisible)
                                               : colour_look(fg, bg, blink, colours >= 16);
    invisible_[static_cast<std::size_t>(b)] = invisible;
    look_bits_[static_cast<std::size_t>(b)] = look_bits(looks_[static_cast<std::size_t>(b)]);
    shown_chars_[static_cast<std::size_t>(b)] = invisible ? 0x00 : 0xFF;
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
  for (ShownCell& c : cells) {
    put_cell(c, cell[0], cell[1]);
    cell += 2;
  }
}

}  // namespace console
