// The drawing half of the presenter's output: the terminal's cursor and pen
// as they are after the bytes sent so far, and the moves, glyphs, erases and
// scrolls that change the screen, each in the fewest bytes the capabilities
// allow. FrameOutput plans with it: it paints a frame over what the terminal
// shows, in more than one way where a scroll may pay, and keeps the shortest.
//
// Terminal positions are 0-based; screen rows and columns are 1-based.
// Nothing here visits the cells around the screen one by one, however large
// the terminal: they are blank in the default colours, and the painter only
// ever writes over a few of them on its way to a screen cell.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"
#include "frame/move_strings.h"
#include "frame/row_shift.h"
#include "frame/terminal_caps.h"
#include "video/video_buffer.h"

namespace console {

// How a scroll moves the rows: by deleting and inserting a line, or by
// indexing within a scroll region.
enum class ScrollBy : std::uint8_t { kLines, kRegion };

struct TerminalCursor {
  int row = 0;
  int col = 0;
  bool row_known = false;
  // Not known after a glyph in the last column (the terminal may hold the
  // cursor there until the next glyph) or after a scroll.
  bool col_known = false;
  // A glyph in the last column left the terminal ready to wrap: the next
  // glyph goes to the start of the next row.
  bool wrap_next = false;
};

// A cell whose look on the terminal is not known: the bottom right cell of
// a terminal that wraps at once, which cannot take a glyph without
// scrolling, or any cell of a terminal that cannot clear.
constexpr char32_t kUnknownGlyph = 0xFFFFFFFF;

// Screen rows as bits: bit r - 1 stands for row r.
using RowSet = std::uint32_t;
constexpr RowSet kAllRows = (RowSet{1} << ROWS) - 1;
constexpr RowSet row_bit(int row) { return RowSet{1} << (row - 1); }

// The terminal rows (0-based) of a scroll region that stays set from frame
// to frame; kNoRegion for the whole screen.
struct KeptRegion {
  static constexpr int kNoRegion = -1;
  int top = kNoRegion;
  int bottom = kNoRegion;
  bool set() const { return top != kNoRegion; }
  bool operator==(const KeptRegion&) const = default;
};

class FramePainter {
 public:
  // shown: the screen as the terminal shows it before this frame. The
  // painter only reads it; the rows it paints it keeps apart, and commit()
  // writes them, and the rows a scroll moved, into it once the output keeps
  // this painter's bytes.
  FramePainter(const TerminalCaps& caps, const FrameLayout& layout, const ShownGrid& next,
               const ShownGrid& shown, MoveStrings& strings)
      : caps_(&caps), layout_(&layout), next_(&next), strings_(&strings), base_(&shown) {
    for (int i = 0; i < ROWS; ++i) from_[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(i);
    own_.fill(-1);
  }

  // Where the terminal stands now, besides what `shown` holds.
  void start(const Look& pen, const TerminalCursor& cursor, const KeptRegion& region);
  // From a terminal of unknown state: the pen reset, the whole terminal
  // cleared, and the scroll region given back to the whole screen if one
  // may be set.
  void start_cleared(bool region_may_be_set);
  // The rows it paints go straight into `shown`, the grid it was made
  // with, instead of rows of its own: for the painter of a cleared terminal
  // (after start_cleared(), which reads none of `shown`), when it is the
  // only painter of its frame.
  void paint_into(ShownGrid& shown) { store_ = shown.rows.data(); }

  // Moves rows as the shift says, leaving a blank row where they moved out
  // of, by the means `by` names. A scroll region stays set afterwards where
  // the terminal allows (kept_region()), so that the next scroll of the same
  // rows needs no new one; the line operations give it back first. The pen
  // is set to `pen` first, which must be fill_safe. False if the terminal
  // cannot. Only before any paint.
  bool scroll(const RowShift& shift, ScrollBy by, const Look& pen);
  bool fill_safe(const Look& pen) const;
  // Sets the scroll region to screen rows top to bottom ahead of a scroll
  // of them, where the terminal would keep it for one (see scroll()); false,
  // and nothing sent, where it would not. Only with no region set, after
  // the paint: the paint does not watch for a region that it set itself.
  bool set_region_ahead(int top, int bottom);

  // Sends every cell of the rows in `rows` that differs from the next
  // frame; the other rows must show it already. Gives up, false, once the
  // bytes reach `stop_at`: a paint that can no longer be the shortest is
  // not finished. last_row_first: the bottom row (the status row) first,
  // which leaves the pen and the cursor with the rows above it.
  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);
  bool paint(RowSet rows, std::size_t stop_at = kNoLimit, bool last_row_first = false);
  // At least how many bytes paint(rows) sends from here: the bytes of the
  // glyphs that it must write, counted up to `enough`.
  std::size_t least_bytes(RowSet rows, std::size_t enough) const;
  // The change of pen that the first glyph paint(rows) writes needs, in
  // bytes: a pen that is not that glyph's costs at least this much.
  std::size_t first_pen_change(RowSet rows) const;
  // Leaves the cursor on screen cell (col, row), if that row is shown.
  void place_cursor(int col, int row);

  const std::string& bytes() const { return out_; }
  const Look& pen() const { return pen_; }
  const TerminalCursor& cursor() const { return cursor_; }
  const KeptRegion& kept_region() const { return region_; }
  // What the terminal shows after these bytes, into `shown`, which must be
  // the grid the painter was made with.
  void commit(ShownGrid& shown) const;

 private:
  Look most_common_blank() const;
  // The cell that terminal column tcol of screen row `row` should show.
  ShownCell want(int row, int tcol) const {
    const int col = tcol - layout_->col_offset;
    if (row < layout_->first_row || row > ROWS || col < 0 || col >= COLS) return ShownCell{};
    return (*next_)[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col)];
  }
  bool bottom_right(int trow, int tcol) const {
    return trow == layout_->term_rows - 1 && tcol == layout_->term_cols - 1;
  }
  // A glyph in that cell would scroll the terminal.
  bool wrapping_corner(int trow, int tcol) const {
    return bottom_right(trow, tcol) && caps_->auto_right_margin && !caps_->eat_newline_glitch;
  }
  // ... and the terminal has no other way to put one there.
  bool unwritable(int trow, int tcol) const {
    return wrapping_corner(trow, tcol) && !fills_corner(*caps_);
  }

  std::string cup(int trow, int tcol) const;
  void set_pen(const Look& look);
  // The pen that a cell is written with after `pen`, before `after`.
  Look pen_for(const Look& pen, const ShownCell& cell, const ShownCell& after) const;
  // Of the candidates (at least one), the look that costs the fewest bytes
  // to change to from `pen` and on to `then` where there is one; the first
  // of them on a tie.
  Look cheapest_look(const Look& pen, std::span<const Look> candidates, const Look* then) const;
  // The cells from tcol `from` to before `to` of row `row` sent again as
  // they are, with the pen as it goes; stops once longer than `limit`.
  std::string through(int row, int from, int to, Look& pen, std::size_t limit) const;
  // for_glyph: a glyph is written there next.
  void move_to(int row, int tcol, bool for_glyph) {
    const TerminalCursor& c = cursor_;
    if (c.row_known && c.col_known && c.col == tcol && c.row == layout_->terminal_row(row)) return;
    move_by_best_way(row, tcol, for_glyph);
  }
  void move_by_best_way(int row, int tcol, bool for_glyph);
  bool step_over(int row, int tcol, bool pen_changes);
  bool to_next_rows_start(int row, int tcol, std::size_t keep_cost);
  void move_to_row(int trow);
  // A line feed (or a wrap) on each row from `from` to before `to` only
  // moves the cursor: none of them is the bottom of the kept region, where
  // it would scroll.
  bool region_kept() const;
  bool feeds_safely(int from, int to) const {
    return !region_.set() || !(from <= region_.bottom && region_.bottom < to);
  }
  void whole_screen_region();
  void put(int row, int tcol);
  // The pen set for the cell and its glyph sent; the cursor is not moved.
  void emit(const ShownCell& cell, const ShownCell& after);
  // The cell written wherever the cursor stands: the bottom right cell of a
  // terminal that wraps at once by its own way, any other after a move.
  void write_cell(int row, int tcol);
  void put_corner(int row, int tcol);
  // What an erase leaves with the pen `pen`.
  Look erased(const Look& pen) const;
  bool erasable(const Look& blank) const;
  void set_erase_pen(const Look& blank, const Look* then = nullptr);
  void erase_tail(int row, int from, int to, const Look& blank, const Look* then = nullptr);
  int blank_run(int row, int col, int to) const;
  void write_changed(int row, int from, int to);
  // The row as the terminal shows it now, and the same to write to.
  const ShownRow& shown_row(int row) const {
    const auto i = static_cast<std::size_t>(row - 1);
    if (own_[i] >= 0) return owned(own_[i]);
    return from_[i] >= 0 ? (*base_)[static_cast<std::size_t>(from_[i])] : blank_row_;
  }
  ShownRow& owned_row(int row);
  const ShownRow& owned(int k) const {
    return store_ != nullptr ? store_[k] : owned_[static_cast<std::size_t>(k)];
  }
  bool changed(int row, int tcol) const {
    const ShownCell& now = shown_row(row)[static_cast<std::size_t>(tcol - layout_->col_offset)];
    const ShownCell next = want(row, tcol);
    if (now.same_as(next)) return false;
    // The one cell that cannot take a glyph changes only by an erase.
    if (unwritable(layout_->terminal_row(row), tcol))
      return next.is_blank() && erasable(next.look.blank());
    return true;
  }
  void paint_row(int row);
  void paint_row_over(int row);

  // Where the output stood, to try another way from there.
  struct Mark {
    std::size_t size;
    Look pen;
    TerminalCursor cursor;
  };
  Mark mark() const;
  void back_to(const Mark& m);

  const TerminalCaps* caps_;
  const FrameLayout* layout_;
  const ShownGrid* next_;
  MoveStrings* strings_;
  // The rows the terminal shows: row r is base_'s row from_[r - 1], or
  // blank_row_ where that is -1 (left by a scroll or the clear), or, once
  // painted, owned_[own_[r - 1]].
  const ShownGrid* base_;
  std::array<std::int8_t, ROWS> from_{};
  std::array<std::int8_t, ROWS> own_{};
  std::vector<ShownRow> owned_;
  // Where the painted rows go instead (paint_into()), and how many there are.
  ShownRow* store_ = nullptr;
  int stored_ = 0;
  ShownRow blank_row_{};
  Look pen_{};
  TerminalCursor cursor_{};
  KeptRegion region_{};
  std::string out_;
  std::size_t limit_ = kNoLimit;
};

}  // namespace console
