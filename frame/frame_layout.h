// Where the program's 80x25 screen goes on a terminal of a given size.
//
// A larger terminal shows the screen centred, with blanks in the terminal's
// default colours around it; one of exactly 24 rows shows rows 2 to 25 (the
// title row is left out); one with fewer than 80 columns or 24 rows shows a
// short notice instead, centred and broken at blanks into lines that fit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frame/terminal_caps.h"

namespace console {

struct FrameLayout {
  int term_rows = 0;
  int term_cols = 0;
  bool notice = false;
  // The first screen row shown (1, or 2 on a terminal of 24 rows), and the
  // terminal row and column (0-based) of the screen's top left cell shown.
  int first_row = 1;
  int row_offset = 0;
  int col_offset = 0;

  // Sizes below 0 are taken as 0.
  static FrameLayout of(int term_rows, int term_cols);

  // The terminal row of screen row `row` (1-based), which must be shown.
  int terminal_row(int row) const { return row_offset + row - first_row; }
  int terminal_col(int col) const { return col_offset + col - 1; }

  bool operator==(const FrameLayout&) const = default;
};

struct NoticeLine {
  int row = 0;  // terminal row and column, 0-based
  int col = 0;
  std::string text;
};

// The notice for a terminal too small for the screen, as the lines that fit
// on it (none on a terminal without rows or columns). It names the program
// as it was started, and its way to the text without a screen.
std::vector<NoticeLine> notice_lines(int term_rows, int term_cols,
                                     std::string_view program = "lisero");

// The bytes that show the notice on a cleared terminal of the layout's size,
// its bottom right cell included where the terminal wraps at once.
std::string notice_bytes(const TerminalCaps& caps, const FrameLayout& layout,
                         std::string_view program);

}  // namespace console
