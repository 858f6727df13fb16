// The text video buffer: 25 rows of 80 cells, each a code page 437 character
// byte followed by a PC attribute byte, 4000 bytes in all, row-major.
//
// This buffer is the truth about the screen. The console draws into it and
// the screen helpers read and write its bytes directly; a terminal only ever
// shows a copy of it. It is a plain value, so a test can compare two screens
// or render one as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace console {

constexpr int COLS = 80;
constexpr int ROWS = 25;
constexpr int VIDEOLEN = COLS * ROWS * 2;

struct VideoBuffer {
  std::array<std::uint8_t, VIDEOLEN> bytes{};

  // Cell (col, row), counted from 1, begins at this byte offset.
  static constexpr int offset(int col, int row) { return (row - 1) * 160 + (col - 1) * 2; }

  std::uint8_t ch(int col, int row) const {
    return bytes[static_cast<std::size_t>(offset(col, row))];
  }
  std::uint8_t attr(int col, int row) const {
    return bytes[static_cast<std::size_t>(offset(col, row) + 1)];
  }
  void set(int col, int row, std::uint8_t c, std::uint8_t a) {
    bytes[static_cast<std::size_t>(offset(col, row))] = c;
    bytes[static_cast<std::size_t>(offset(col, row) + 1)] = a;
  }

  // Every cell a blank in attribute a.
  void fill(std::uint8_t a);

  // The 25 rows as text, one line each ending in '\n'; every cell as its
  // code page 437 glyph in UTF-8 (00h as a blank).
  std::string text() const;

  // The attributes as 25 lines, each the row's runs of equal attributes as
  // "AAxN" (hexadecimal attribute, run length) separated by blanks: row 1 of
  // the pager reads "1Bx79 07x1". Exact and short enough to read in a test.
  std::string attrs() const;

  bool operator==(const VideoBuffer&) const = default;
};

}  // namespace console
