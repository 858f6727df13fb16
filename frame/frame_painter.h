// The drawing half of the presenter's output: what the terminal shows, its
// pen, its cursor and its scroll region as the bytes sent so far left them,
// and the few ways of changing them. Every choice is made once, where it
// comes up, as terminal programs make it: a scroll as less sends it, a new
// page after a clear, a changed row painted over or erased first, and a
// cursor move from a short list of cases.
//
// Terminal rows and columns are 0-based; screen rows and columns 1-based.
// The cells around the screen are blank in the default colours and never
// visited one by one, however large the terminal.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"
#include "frame/row_shift.h"
#include "frame/terminal_caps.h"
#include "video/video_buffer.h"

namespace console {

struct TerminalCursor {
  int row = 0;
  int col = 0;
  bool row_known = false;
  // Not known after a glyph in the last column (the terminal may hold the
  // cursor there until the next glyph), a scroll or a line feed.
  bool col_known = false;
};

// A cell whose look on the terminal is not known: the bottom right cell of
// a terminal that wraps at once and has no way to put a glyph there, or
// any cell of a terminal that cannot clear.
constexpr char32_t kUnknownGlyph = 0xFFFFFFFF;

// Screen rows as bits: bit r - 1 stands for row r.
using RowSet = std::uint32_t;
constexpr RowSet kAllRows = (RowSet{1} << ROWS) - 1;
constexpr RowSet row_bit(int row) { return RowSet{1} << (row - 1); }
constexpr RowSet rows_from(int top, int bottom) { return (row_bit(bottom) << 1) - row_bit(top); }

// The terminal rows of a scroll region that stays set from frame to frame,
// so that the next one-line scroll needs no new one; none for the whole
// screen.
struct KeptRegion {
  static constexpr int kNoRegion = -1;
  int top = kNoRegion;
  int bottom = kNoRegion;
  bool set() const { return top != kNoRegion; }
  bool operator==(const KeptRegion&) const = default;
};

class FramePainter {
 public:
  explicit FramePainter(const TerminalCaps& caps) : caps_(caps) {}

  // For one frame: where the screen stands, the frame as the terminal must
  // show it (which outlives the frame's paint), and where the bytes go.
  void begin(const FrameLayout& layout, const ShownGrid& want, std::string& out) {
    layout_ = layout;
    want_ = &want;
    out_ = &out;
  }
  // What the terminal shows is not known: the region is given back to the
  // whole screen where one may be set, the pen reset, and the screen cleared.
  void start_unknown();
  // The screen cleared, in the commonest background of the frame where the
  // terminal fills a clear with it and the screen fills the terminal.
  void clear();
  // The rows of the shift moved by one on the terminal, by a scroll region
  // or by deleting and inserting a line; false, and nothing sent, where the
  // terminal has neither.
  bool scroll(const RowShift& shift);
  // Sends what row `row` needs to show the frame.
  void paint_row(int row);
  // Leaves a cursor that cannot be hidden on screen cell (col, row), or
  // where it covers nothing when that is the block cell that hides it.
  void place_cursor(int col, int row);
  void forget_region() { region_ = {}; }

  const ShownGrid& shown() const { return shown_; }
  const KeptRegion& region() const { return region_; }

 private:
  const ShownRow& want_row(int row) const { return (*want_)[static_cast<std::size_t>(row - 1)]; }
  ShownRow& shown_row(int row) { return shown_[static_cast<std::size_t>(row - 1)]; }
  // Whether the terminal shows the cell otherwise than the frame. A cell
  // that shows the same in other bytes (a blank in another pen) takes the
  // frame's bytes, so that the next compare is of eight bytes alone.
  static bool differs(ShownCell& now, const ShownCell& next) {
    if (std::bit_cast<std::uint64_t>(now) == std::bit_cast<std::uint64_t>(next)) return false;
    if (!now.same_as(next)) return true;
    now = next;
    return false;
  }
  // A glyph in that cell would scroll the terminal.
  bool wrapping_corner(int trow, int tcol) const {
    return trow == layout_.term_rows - 1 && tcol == layout_.term_cols - 1 &&
           caps_.auto_right_margin && !caps_.eat_newline_glitch;
  }
  // A line feed on each row from `from` to before `to` only moves the
  // cursor: none of them is the bottom of the kept region.
  bool feeds_safely(int from, int to) const {
    return !region_.set() || !(from <= region_.bottom && region_.bottom < to);
  }

  bool cursor_at(int trow, int tcol) const {
    return cursor_.row_known && cursor_.col_known && cursor_.row == trow && cursor_.col == tcol;
  }
  void set_pen(const Look& look);
  // What an erase leaves with the pen `pen`.
  Look erased(const Look& pen) const {
    return caps_.back_colour_erase ? Look{-1, pen.bg, 0} : kPlainLook;
  }
  std::string erase_bytes(const Look& blank, std::size_t i) const;
  void set_erase_pen(const Look& blank);
  Look commonest_blank() const;
  bool erase_first_pays(int row, std::size_t first, std::size_t tail);
  void erase(int row, std::size_t i, const Look& blank);
  void write_cell(int row, std::size_t i, const ShownRow& next, ShownRow& now);
  std::size_t write_on(int row, std::size_t i, std::size_t end, const ShownRow& next,
                       ShownRow& now);
  void emit(const ShownRow& next, ShownRow& now, std::size_t i);
  void put_corner(int row, int col);
  std::string right(int n) const;
  void move_to(int trow, int tcol);
  bool step_over(int trow, int tcol);
  void move_to_row(int trow);
  void whole_screen_region();
  void blank_row(int row);

  const TerminalCaps& caps_;
  FrameLayout layout_{};
  const ShownGrid* want_ = nullptr;
  std::string* out_ = nullptr;
  // What the terminal shows of the screen; its rows found through a table
  // of numbers, so that a scroll renumbers them instead of copying cells.
  // The first frame starts from a terminal whose state is not known
  // (start_unknown()) and so writes every row.
  ShownGrid shown_;
  Look pen_{};
  TerminalCursor cursor_{};
  KeptRegion region_{};
  // The length of the shortest cursor address, that of the top left cell.
  std::size_t shortest_address_ = 0;
};

}  // namespace console
