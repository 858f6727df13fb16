/*
 * Builds a whole console window in memory and leaves the writing of it to its caller.
 * console_screen first fills the window with blanks in the surrounding attribute, then FrameLayout
 * decides whether the notice or the program's screen goes over them. The notice changes characters
 * only, while the screen's cells also get attributes from console_attribute.
 */
#include "terminal/windows/console_screen.h"

#include <algorithm>

#include "charset/cp437.h"
#include "frame/frame_layout.h"

namespace console {

std::uint16_t console_attribute(std::uint8_t pc, ConsoleColours colours) {
  if (colours == ConsoleColours::kColour) return pc;
  const int fg = pc & 0x0F;
  const int bg = (pc >> 4) & 0x07;
  if ((fg & 7) == 0 && bg == 0) return 0x00;
  // A background wins over underline and brightness, so 0x1B gives 0x70. Bit 7 is masked out of
  // bg: 0x80 counts as black on black.
  if (bg != 0) return 0x70;
  const auto bright = static_cast<std::uint16_t>(fg & 8);
  if ((fg & 7) == 1) return static_cast<std::uint16_t>(kConsoleUnderline | 0x07 | bright);
  return static_cast<std::uint16_t>(0x07 | bright);
}

ConsoleScreen console_screen(const VideoBuffer& screen, int rows, int cols, ConsoleColours colours,
                             std::uint16_t around, std::string_view program) {
  ConsoleScreen out;
  out.rows = std::max(rows, 0);
  out.cols = std::max(cols, 0);
  out.cells.assign(static_cast<std::size_t>(out.rows * out.cols), ConsoleCell{u' ', around});
  // Row and col count from 0 here and must lie inside the window; the video buffer's count from 1.
  const auto cell = [&](int row, int col) -> ConsoleCell& {
    return out.cells[static_cast<std::size_t>(row * out.cols + col)];
  };
  const FrameLayout layout = FrameLayout::of(out.rows, out.cols);
  if (layout.notice) {
    for (const NoticeLine& line : notice_lines(out.rows, out.cols, program)) {
      for (std::size_t i = 0; i < line.text.size(); ++i) {
        cell(line.row, line.col + static_cast<int>(i)).ch = static_cast<char16_t>(line.text[i]);
      }
    }
    return out;
  }
  for (int row = layout.first_row; row <= ROWS; ++row) {
    for (int col = 1; col <= COLS; ++col) {
      const std::uint8_t ch = screen.ch(col, row);
      // Every glyph of code page 437 lies in Unicode's basic plane.
      const char32_t glyph = ch == 0 ? U' ' : cp437::to_unicode(ch);
      // In a window of 31x100, row 1 and column 1 land at cell (3, 10).
      cell(layout.terminal_row(row), layout.terminal_col(col)) = {
          static_cast<char16_t>(glyph), console_attribute(screen.attr(col, row), colours)};
    }
  }
  return out;
}

}  // namespace console
