// Test support: a small model of an ECMA-48/xterm terminal, enough to tell
// what a stream of the presenter's output bytes leaves on the screen. It
// knows UTF-8 text, the wrap at the right margin (at once, held until the
// next glyph, or none with the automatic margins off), CR, LF, cursor
// addressing, the moves to the right, to a column and to a row, SGR, erase
// in line and display, erase and insert of characters, insert mode, insert
// and delete line, scroll regions, index and reverse index. Anything else it
// does not know is recorded as an error, so a test sees it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/cell_look.h"
#include "frame/frame_output.h"

namespace console::testing {

class VtModel {
 public:
  struct Options {
    bool held_wrap = true;          // xenl: the wrap waits for the next glyph
    bool back_colour_erase = true;  // erases fill with the pen's background
    bool newline_returns = false;   // the line discipline's ONLCR: LF as CR LF
  };

  VtModel(int rows, int cols, Options options);

  void feed(std::string_view bytes);

  const ShownCell& at(int row, int col) const {
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
  }
  int rows() const { return rows_; }
  // No scroll region is set: the margins are the screen's.
  bool whole_region() const { return top_ == 0 && bottom_ == rows_ - 1; }
  int cols() const { return cols_; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_; }
  // How many times a glyph wrapped past the last row: the terminal
  // scrolled behind the program's back.
  int screen_scrolls() const { return screen_scrolls_; }
  const std::vector<std::string>& errors() const { return errors_; }
  // Whether row `row` may have changed since the model was made or since
  // the last untouch(): a glyph, an erase, an insert or a scroll reached it.
  bool touched(int row) const { return touched_[static_cast<std::size_t>(row)] != 0; }
  void untouch() { std::fill(touched_.begin(), touched_.end(), std::uint8_t{0}); }

  // The screen as text, one line per row (for failure messages).
  std::string text() const;

 private:
  void glyph(char32_t c);
  void control(char c);
  void escape(char c);
  void csi(char final_byte);
  void private_mode(char final_byte);
  bool move_cursor(char final_byte, int first, int second);
  void sgr();
  void line_feed();
  void wrap();
  void insert_cells(int n);
  void reverse_index();
  void scroll_up(int top, int bottom);
  void scroll_down(int top, int bottom);
  void erase(int row, int from, int to);
  ShownCell blank() const;
  ShownCell& cell(int row, int col) {
    touched_[static_cast<std::size_t>(row)] = 1;
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
  }

  int rows_;
  int cols_;
  Options options_;
  std::vector<ShownCell> cells_;
  std::vector<std::uint8_t> touched_;
  int row_ = 0;
  int col_ = 0;
  bool wrap_pending_ = false;
  bool auto_margins_ = true;
  bool insert_mode_ = false;
  int top_ = 0;
  int bottom_;
  Look pen_{};
  int screen_scrolls_ = 0;
  std::vector<std::string> errors_;

  enum class State { Ground, Escape, Csi } state_ = State::Ground;
  std::string params_;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

// Where the model does not show what the frame must look like on it (the
// screen in its place, blanks in the default colours around it, or the
// notice; and the cursor on its cell when the terminal cannot hide it, or
// off the block cell, which it would cover):
// a description of the first such cell, or "" when there is none. The
// bottom right cell of a terminal that wraps at once may differ.
// With kTouchedRows only the rows the model touched, and those whose
// cells the frame changed since the last check, are compared: the others
// still show what that check found right.
enum class CheckRows : std::uint8_t { kAll, kTouched };
std::string first_difference(const VtModel& vt, const Frame& frame, const TerminalCaps& caps,
                             Glyphs glyphs, Display display, CheckRows which = CheckRows::kAll);

}  // namespace console::testing
