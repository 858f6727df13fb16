/*
 * Blanks the screen buffer and renders it as text in two forms, the glyphs and the attribute runs,
 * both walking rows and columns counted from 1 through the cell accessors.
 */
#include "video/video_buffer.h"

#include "charset/cp437.h"
#include "charset/utf8.h"

namespace console {
void VideoBuffer::fill(std::uint8_t a) {
  for (int i = 0; i < VIDEOLEN; i += 2) {
    bytes[static_cast<std::size_t>(i)] = ' ';
    bytes[static_cast<std::size_t>(i + 1)] = a;
  }
}

std::string VideoBuffer::text() const {
  std::string out;
  // Room for two bytes a cell, 4050 in all; only a hint, as the string grows when more glyphs need
  // three bytes.
  out.reserve(ROWS * (COLS + 1) * 2);
  for (int row = 1; row <= ROWS; ++row) {
    for (int col = 1; col <= COLS; ++col) utf8::append(out, cp437::to_unicode(ch(col, row)));
    out += '\n';
  }
  return out;
}

std::string VideoBuffer::attrs() const {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (int row = 1; row <= ROWS; ++row) {
    int col = 1;
    while (col <= COLS) {
      const std::uint8_t a = attr(col, row);
      int run = 1;
      while (col + run <= COLS && attr(col + run, row) == a) ++run;
      if (col > 1) out += ' ';
      out += hex[a >> 4];
      out += hex[a & 0x0F];
      out += 'x';
      out += std::to_string(run);
      // Jumps past the whole run: 79 equal cells take col from 1 to 80, and a last run of one
      // makes it 81, ending the row.
      col += run;
    }
    out += '\n';
  }
  return out;
}

}  // namespace console
