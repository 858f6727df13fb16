#include "frame/frame_painter.h"

#include <algorithm>
#include <array>

#include "frame/sgr.h"

namespace console {

void FramePainter::set_pen(const Look& look) {
  if (look == pen_) return;
  *out_ += sgr_change(caps_, pen_, look);
  pen_ = look;
}

void FramePainter::whole_screen_region() {
  if (!region_.set()) return;
  *out_ += caps_.change_scroll_region(0, layout_.term_rows - 1);
  region_ = {};
  // The cursor's place is undefined after a change of scroll region.
  cursor_ = {};
}

void FramePainter::start_unknown() {
  whole_screen_region();
  // A pen with every attribute stands for one not known: the first change
  // resets it, in one ECMA-48 string with the clear's background.
  pen_ = Look{-1, -1, 0xFF};
  cursor_ = {};
  if (!caps_.back_colour_erase) set_pen(kPlainLook);
  clear();
}

// The look of most of the frame's blanks that show only a background.
Look FramePainter::commonest_blank() const {
  std::array<int, 17> count{};  // the default background, then the palette's
  for (int row = layout_.first_row; row <= ROWS; ++row) {
    for (const ShownCell& cell : (*want_)[static_cast<std::size_t>(row - 1)]) {
      if (cell.is_blank() && (cell.look.flags & Look::kShownOnBlank) == 0 && cell.look.bg < 16)
        ++count[static_cast<std::size_t>(cell.look.bg + 1)];
    }
  }
  const auto most = std::max_element(count.begin(), count.end()) - count.begin();
  return Look{-1, static_cast<std::int8_t>(most - 1), 0};
}

void FramePainter::clear() {
  if (caps_.clear_screen.empty()) {
    // Nothing is known of a terminal that cannot clear: every cell is sent.
    for (ShownRow& row : shown_.rows) row.fill(ShownCell{kUnknownGlyph, kPlainLook});
    return;
  }
  // With back colour erase the clear fills with the pen's background, which
  // must stay the default one where the terminal shows cells beside the
  // screen.
  const bool edge_to_edge = layout_.col_offset == 0 && layout_.term_cols == COLS &&
                            layout_.row_offset == 0 &&
                            layout_.term_rows == ROWS - layout_.first_row + 1;
  if (caps_.back_colour_erase) set_erase_pen(edge_to_edge ? commonest_blank() : kPlainLook);
  *out_ += caps_.clear_screen;
  cursor_ = {0, 0, true, true};
  for (int row = 1; row <= ROWS; ++row) blank_row(row);
}

void FramePainter::blank_row(int row) { shown_row(row).fill(ShownCell{U' ', erased(pen_)}); }

bool FramePainter::scroll(const RowShift& shift) {
  const bool up = shift.shift > 0;
  const int top = layout_.terminal_row(shift.top);
  const int bottom = layout_.terminal_row(shift.bottom);
  const int last = layout_.term_rows - 1;
  const bool whole = top == 0 && bottom == last;
  const std::string& index = up ? caps_.scroll_forward : caps_.scroll_reverse;
  const bool by_region = !index.empty() && (whole || caps_.change_scroll_region);
  const std::string& dl = caps_.delete_line;
  const std::string& il = caps_.insert_line;
  if (!by_region && ((up ? dl : il).empty() || (bottom < last && (up ? il : dl).empty())))
    return false;
  // With back colour erase the row comes in blank in the pen's background,
  // which may fill the cells beside the screen only where it is the default.
  const int new_row = shift.incoming();
  const Look blank = want_row(new_row)[COLS - 1].look.blank();
  const bool fill_safe =
      (blank.flags & Look::kShownOnBlank) == 0 && (blank.bg < 0 || layout_.term_cols == COLS);
  if (caps_.back_colour_erase) set_erase_pen(fill_safe ? blank : kPlainLook);
  if (by_region) {
    // As less scrolls: the region is set once and kept for the next scroll,
    // unless a glyph in the last column of its bottom row could scroll it
    // (automatic margins without the held wrap).
    const KeptRegion wanted = whole ? KeptRegion{} : KeptRegion{top, bottom};
    if (!(region_ == wanted)) {
      *out_ += caps_.change_scroll_region(whole ? 0 : top, whole ? last : bottom);
      region_ = wanted;
      cursor_ = {};
    }
    move_to_row(up ? bottom : top);
    *out_ += index;
    if (caps_.auto_right_margin && !caps_.eat_newline_glitch) whole_screen_region();
  } else {
    // The line operations act within the region only. Rows below the block
    // move with the first and come back with the second.
    whole_screen_region();
    if (up || bottom < last) {
      move_to_row(up ? top : bottom);
      *out_ += dl;
    }
    if (!up || bottom < last) {
      move_to_row(up ? bottom : top);
      *out_ += il;
    }
  }
  cursor_.col_known = false;
  shown_.shift_rows(shift.top, shift.bottom, shift.shift);
  blank_row(new_row);
  return true;
}

// The bytes that erase the row's cells from index `i` to its end to
// `blank`, or "" where none can: an erase to the end of the line, which
// fills the columns right of the screen too (they must stay in the
// default colours), else an erase of characters.
std::string FramePainter::erase_bytes(const Look& blank, std::size_t i) const {
  if ((blank.flags & Look::kShownOnBlank) != 0 || (blank.bg >= 0 && !caps_.back_colour_erase))
    return {};
  if (!caps_.clr_eol.empty() && (blank.bg < 0 || layout_.col_offset + COLS == layout_.term_cols))
    return caps_.clr_eol;
  return caps_.erase_chars ? caps_.erase_chars(static_cast<int>(COLS - i)) : std::string();
}

// The pen for an erase that must leave `blank`: the one set if it does, or
// it with only its background changed, else the blank's.
void FramePainter::set_erase_pen(const Look& blank) {
  const auto fits = [&](const Look& pen) {
    return (pen.flags & Look::kShownOnBlank) == 0 && erased(pen) == blank;
  };
  if (fits(pen_)) return;
  const Look background{pen_.fg, blank.bg, pen_.flags};
  set_pen(fits(background) ? background : caps_.back_colour_erase ? blank : kPlainLook);
}

// Whether the row from `first` on costs fewer bytes erased to its end first
// and then painted than painted over as it stands: the erase leaves every
// cell that is not the tail's blank to write, the paint every changed cell.
// Moves are left out of the count; they are alike either way.
bool FramePainter::erase_first_pays(int row, std::size_t first, std::size_t tail) {
  if (tail >= COLS || first >= tail) return false;
  const ShownRow& next = want_row(row);
  ShownRow& now = shown_row(row);
  const Look blank = next[COLS - 1].look.blank();
  std::size_t over = 0;
  std::size_t after = erase_bytes(blank, first).size();
  bool tail_changed = false;
  for (std::size_t i = first; i < COLS; ++i) {
    const bool changes = differs(now[i], next[i]);
    if (i >= tail) {
      tail_changed = tail_changed || changes;
      continue;
    }
    if (changes) ++over;
    if (!next[i].is_blank() || !(next[i].look.blank() == blank)) ++after;
  }
  return after < over + (tail_changed ? erase_bytes(blank, tail).size() : 0);
}

// The row's cells from index `i` to its end erased to `blank`.
void FramePainter::erase(int row, std::size_t i, const Look& blank) {
  move_to(layout_.terminal_row(row), layout_.terminal_col(static_cast<int>(i) + 1));
  set_erase_pen(blank);
  *out_ += erase_bytes(blank, i);
  std::fill(shown_row(row).begin() + static_cast<std::ptrdiff_t>(i), shown_row(row).end(),
            ShownCell{U' ', erased(pen_)});
}

void FramePainter::paint_row(int row) {
  const ShownRow& next = want_row(row);
  ShownRow& now = shown_row(row);
  std::size_t first = 0;
  while (first < COLS && !differs(now[first], next[first])) ++first;
  if (first == COLS) return;
  // The row's tail of blanks that look alike, if an erase can make them.
  const Look tail_look = next[COLS - 1].look.blank();
  std::size_t tail = COLS;
  if (next[COLS - 1].is_blank() && !erase_bytes(tail_look, COLS - 1).empty()) {
    while (tail > 0 && next[tail - 1].is_blank() && next[tail - 1].look.blank() == tail_look)
      --tail;
  }
  if (erase_first_pays(row, first, tail)) erase(row, first, tail_look);
  for (std::size_t i = first; i < COLS; ++i) {
    if (!differs(now[i], next[i])) continue;
    if (i >= tail) {
      erase(row, i, tail_look);
      return;
    }
    write_cell(row, i, next, now);
    i = write_on(row, i + 1, tail, next, now) - 1;
  }
}

// The cells from index `i` on, before `end`, that change and show as they
// are in the pen that is set, sent as they come where the cursor stands
// before them, short of the terminal's last column; returns the index of
// the first that is not. They are most of a row of text.
std::size_t FramePainter::write_on(int row, std::size_t i, std::size_t end, const ShownRow& next,
                                   ShownRow& now) {
  if (!cursor_at(layout_.terminal_row(row), layout_.terminal_col(static_cast<int>(i) + 1)))
    return i;
  end = std::min(end, static_cast<std::size_t>(layout_.term_cols - 1 - layout_.col_offset));
  char text[COLS];
  std::size_t j = i;
  for (; j < end; ++j) {
    const ShownCell& cell = next[j];
    const bool in_pen = cell.is_blank() ? pen_.blank_same_as(cell.look) : cell.look == pen_;
    if (!in_pen || cell.glyph >= 0x80 || !differs(now[j], cell)) break;
    text[j - i] = static_cast<char>(cell.glyph);
    now[j] = cell;
  }
  out_->append(text, j - i);
  cursor_.col += static_cast<int>(j - i);
  return j;
}

// The cell written where it belongs: the bottom right one of a terminal
// that wraps at once by its own way, or left unknown where it has none.
void FramePainter::write_cell(int row, std::size_t i, const ShownRow& next, ShownRow& now) {
  const int trow = layout_.terminal_row(row);
  const int tcol = layout_.terminal_col(static_cast<int>(i) + 1);
  if (wrapping_corner(trow, tcol)) {
    if (fills_corner(caps_)) {
      put_corner(row, static_cast<int>(i) + 1);
    } else {
      now[i] = ShownCell{kUnknownGlyph, kPlainLook};
    }
    return;
  }
  if (!cursor_at(trow, tcol)) move_to(trow, tcol);
  emit(next, now, i);
  if (++cursor_.col < layout_.term_cols) return;
  if (caps_.auto_right_margin && !caps_.eat_newline_glitch) {
    ++cursor_.row;
    cursor_.col = 0;
  } else {
    // The terminal may hold the cursor in the last column, ready to wrap.
    cursor_.col_known = false;
  }
}

// The pen set for the cell and its glyph sent. A blank shows only part of
// its look: the pen set, or it with only its background changed, does
// where its blank is the same.
void FramePainter::emit(const ShownRow& next, ShownRow& now, std::size_t i) {
  const ShownCell& cell = next[i];
  if (!cell.is_blank()) {
    set_pen(cell.look);
  } else if (!pen_.blank_same_as(cell.look)) {
    const Look background{pen_.fg, cell.look.bg, pen_.flags};
    set_pen(background.blank_same_as(cell.look) ? background : cell.look);
  }
  const CellLooks::Text text = CellLooks::encode(cell.glyph);
  out_->append(text.bytes, text.len);
  // It shows as the frame has it (a blank in the pen's background), kept in
  // the frame's bytes.
  now[i] = cell;
}

// The bottom right cell of a terminal that wraps at once, as terminal
// libraries write it: with the automatic margins off for the glyph; or the
// glyph one cell to the left, then a character inserted there (by an
// insert, or in insert mode with the glyph that belongs there), which
// pushes the first into the corner.
void FramePainter::put_corner(int row, int col) {
  const ShownRow& next = want_row(row);
  ShownRow& now = shown_row(row);
  const auto i = static_cast<std::size_t>(col - 1);
  const int trow = layout_.terminal_row(row);
  const int tcol = layout_.terminal_col(col);
  if (!caps_.exit_am_mode.empty() && !caps_.enter_am_mode.empty()) {
    move_to(trow, tcol);
    *out_ += caps_.exit_am_mode;
    emit(next, now, i);
    *out_ += caps_.enter_am_mode;
    cursor_ = {trow, tcol, true, false};
    return;
  }
  move_to(trow, tcol - 1);
  emit(next, now, i);
  cursor_.col = tcol;
  move_to(trow, tcol - 1);
  const bool by_insert = !caps_.insert_character.empty();
  *out_ += by_insert ? caps_.insert_character : caps_.enter_insert_mode;
  emit(next, now, i - 1);
  if (!by_insert) *out_ += caps_.exit_insert_mode;
  now[i] = next[i];
  cursor_.col = tcol;
}

// n columns to the right by cuf, or by cuf1 for one or a few; "" where
// neither.
std::string FramePainter::right(int n) const {
  if (caps_.parm_right_cursor && (n > 1 || caps_.cursor_right.empty()))
    return caps_.parm_right_cursor(n);
  std::string out;
  if (n <= 4)
    for (int i = 0; i < n; ++i) out += caps_.cursor_right;
  return out;
}

// Over a blank or two between words: the cells written again, where they
// are ASCII in the pen that is set, and so fewer bytes than a move.
bool FramePainter::step_over(int trow, int tcol) {
  const int row = trow - layout_.row_offset + layout_.first_row;
  const int from = cursor_.col - layout_.col_offset + 1;
  const int to = from + tcol - cursor_.col;
  if (to - from > 3 || row < layout_.first_row || row > ROWS || from < 1 || to > COLS + 1)
    return false;
  const ShownRow& next = want_row(row);
  for (int col = from; col < to; ++col) {
    const ShownCell& cell = next[static_cast<std::size_t>(col - 1)];
    if (cell.glyph >= 0x80 ||
        !(cell.is_blank() ? pen_.blank_same_as(cell.look) : cell.look == pen_))
      return false;
  }
  for (int col = from; col < to; ++col) {
    const auto i = static_cast<std::size_t>(col - 1);
    out_->push_back(static_cast<char>(next[i].glyph));
    shown_row(row)[i] = next[i];
  }
  cursor_.col = tcol;
  return true;
}

// The cursor to a cell, by the first of these that applies, unless cursor
// addressing is shorter: along the row to the right (the cells in between
// again, or cuf); back along the row (hpa); a carriage return and up to
// three line feeds, then cuf; else cursor addressing.
void FramePainter::move_to(int trow, int tcol) {
  const TerminalCursor c = cursor_;
  if (cursor_at(trow, tcol)) return;
  if (c.row_known && c.col_known && c.row == trow && c.col < tcol && step_over(trow, tcol)) return;
  std::string way;
  bool near = false;
  const std::string& cr = caps_.carriage_return;
  const std::string& down = caps_.cursor_down;
  if (c.row_known && c.col_known && c.row == trow && c.col < tcol) {
    way = right(tcol - c.col);
    near = !way.empty();
  } else if (c.row_known && c.row == trow && tcol > 0 && caps_.column_address) {
    way = caps_.column_address(tcol);
    near = true;
  } else if (c.row_known && !cr.empty() && trow >= c.row && trow - c.row <= 3 &&
             (trow == c.row || !down.empty()) && feeds_safely(c.row, trow)) {
    way = cr;
    for (int r = c.row; r < trow; ++r) way += down;
    const std::string rest = tcol > 0 ? right(tcol) : std::string();
    near = tcol == 0 || !rest.empty();
    way += rest;
  }
  if (shortest_address_ == 0) shortest_address_ = caps_.cursor_address(0, 0).size();
  if (!near || way.size() > shortest_address_) {
    std::string address = caps_.cursor_address(trow, tcol);
    if (!near || address.size() < way.size()) way = std::move(address);
  }
  *out_ += way;
  cursor_ = {trow, tcol, true, true};
}

// To any column of a terminal row, for a scroll or a line operation.
void FramePainter::move_to_row(int trow) {
  const TerminalCursor c = cursor_;
  if (c.row_known && c.row == trow) return;
  const bool feeds = c.row_known && c.row < trow && trow - c.row <= 3 &&
                     !caps_.cursor_down.empty() && feeds_safely(c.row, trow);
  if (feeds) {
    for (int r = c.row; r < trow; ++r) *out_ += caps_.cursor_down;
  } else {
    *out_ += caps_.row_address ? caps_.row_address(trow) : caps_.cursor_address(trow, 0);
  }
  // Line feeds and vpa keep the column, which is not known.
  cursor_ = {trow, 0, true, !feeds && !caps_.row_address};
}

void FramePainter::place_cursor(int col, int row) {
  if (!caps_.cursor_invisible.empty()) return;
  row = std::clamp(row, 1, ROWS);
  col = std::clamp(col, 1, COLS);
  if (row < layout_.first_row) return;
  int trow = layout_.terminal_row(row);
  int tcol = layout_.terminal_col(col);
  if (col == COLS && row == ROWS) {
    // The block cell, where the pager hides the cursor: one that shows would
    // cover it. It goes beside the screen where the terminal has room, or
    // onto the end of the first row, which the bars and the lines leave
    // blank.
    if (tcol + 1 < layout_.term_cols) {
      ++tcol;
    } else if (trow + 1 < layout_.term_rows) {
      ++trow;
    } else if (want_row(layout_.first_row)[COLS - 1].is_blank()) {
      trow = layout_.terminal_row(layout_.first_row);
    }
  }
  move_to(trow, tcol);
}

}  // namespace console
