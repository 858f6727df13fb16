#include "frame/frame_painter.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "console/video_buffer.h"

namespace console {
void FramePainter::start(const Look& pen, const TerminalCursor& cursor) {
  pen_ = pen;
  cursor_ = cursor;
}

void FramePainter::start_cleared() {
  // The reset comes first: with back colour erase, the clear fills with the
  // pen's background. On a terminal that the screen fills from edge to edge
  // that background may as well be the one most blanks of the frame need.
  const std::string& reset = caps_->exit_attribute_mode;
  out_ += reset;
  pen_ = kPlainLook;
  const bool edge_to_edge = layout_->term_cols == COLS && layout_->row_offset == 0 &&
                            layout_->term_rows == ROWS - layout_->first_row + 1;
  if (edge_to_edge && caps_->back_colour_erase) {
    const Look blank = most_common_blank();
    const std::string change = strings_->pen_change(*caps_, pen_, blank);
    // An ECMA-48 reset at the end of sgr0 takes the colour along: ESC [ 0 ; 40 m.
    const std::string_view tail = reset.ends_with("\x1b[m")    ? "\x1b[m"
                                  : reset.ends_with("\x1b[0m") ? "\x1b[0m"
                                                               : "";
    if (caps_->ecma48_sgr && !tail.empty() && change.starts_with("\x1b[") &&
        change.ends_with('m') && change.size() > 3 && change.find('\x1b', 1) == std::string::npos) {
      out_.resize(out_.size() - tail.size());
      out_ += "\x1b[0;" + change.substr(2);
      pen_ = blank;
    } else {
      set_pen(blank);
    }
  }
  out_ += caps_->clear_screen;
  cursor_ = {0, 0, true, true};
  for (ShownRow& row : *shown_) row.fill(ShownCell{U' ', erased(pen_)});
  if (caps_->clear_screen.empty()) {
    // Nothing is known of a terminal that cannot clear: every cell is sent.
    cursor_ = {};
    for (ShownRow& row : *shown_) row.fill(ShownCell{kUnknownGlyph, kPlainLook});
  }
}

// The look of the most blanks of the shown rows, among those an erase can
// make.
Look FramePainter::most_common_blank() const {
  struct Count {
    Look look;
    int n = 0;
  };
  Count counts[16];
  int used = 0;
  for (int row = layout_->first_row; row <= ROWS; ++row) {
    for (const ShownCell& cell : (*next_)[static_cast<std::size_t>(row - 1)]) {
      const Look blank = cell.look.blank();
      if (!cell.is_blank() || (blank.flags & Look::kShownOnBlank) != 0) continue;
      int i = 0;
      while (i < used && !(counts[i].look == blank)) ++i;
      if (i == used) {
        if (used == 16) continue;
        counts[used++].look = blank;
      }
      ++counts[i].n;
    }
  }
  Look best = kPlainLook;
  int most = 0;
  for (int i = 0; i < used; ++i) {
    if (counts[i].n > most) {
      most = counts[i].n;
      best = counts[i].look;
    }
  }
  return best;
}

FramePainter::Mark FramePainter::mark() const { return {out_.size(), pen_, cursor_}; }

void FramePainter::back_to(const Mark& m) {
  out_.resize(m.size);
  pen_ = m.pen;
  cursor_ = m.cursor;
}

void FramePainter::write_changed(int row, int from, int to) {
  const int trow = layout_->terminal_row(row);
  for (int col = from; col <= to; ++col) {
    const int tcol = layout_->terminal_col(col);
    if (!changed(row, tcol) || unwritable(trow, tcol)) continue;
    const int run = want(row, tcol).is_blank() ? blank_run(row, col, to) : 0;
    if (run >= 4) {
      // A run of blanks: written (its changed cells) or erased, whichever
      // is shorter up to the next cell that changes.
      int next = col + run;
      while (next <= to && (!changed(row, layout_->terminal_col(next)) ||
                            unwritable(trow, layout_->terminal_col(next)))) {
        ++next;
      }
      const Mark start = mark();
      for (int c = col; c < col + run; ++c) {
        const int t = layout_->terminal_col(c);
        if (!changed(row, t)) continue;
        move_to(row, t, true);
        put(row, t);
      }
      if (next <= to) move_to(row, layout_->terminal_col(next), true);
      const std::string written(out_, start.size);
      const Mark after_writing = mark();
      back_to(start);
      move_to(row, tcol, false);
      set_erase_pen(want(row, tcol).look.blank());
      out_ += strings_->erase(*caps_, run);
      if (next <= to) move_to(row, layout_->terminal_col(next), true);
      if (out_.size() - start.size >= written.size()) {
        back_to(start);
        out_ += written;
        pen_ = after_writing.pen;
        cursor_ = after_writing.cursor;
      }
      col += run - 1;
      continue;
    }
    move_to(row, tcol, true);
    put(row, tcol);
  }
}

// The row over what the terminal shows, or over the row erased first from
// its first change on, with the look of most of the blanks there: whichever
// is shorter.
void FramePainter::paint_row(int row) {
  const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
  ShownRow& shown = (*shown_)[static_cast<std::size_t>(row - 1)];
  // A row that the terminal shows already costs nothing (and stays as it
  // is: only what a cell shows of its look is ever compared).
  // The same bytes are the same cells; else the cells are compared by what
  // they show.
  if (std::memcmp(shown.data(), next.data(), sizeof(ShownRow)) == 0) return;
  std::size_t same = 0;
  while (same < next.size() && shown[same].same_as(next[same])) ++same;
  if (same == next.size()) return;
  int first = 1;
  while (first <= COLS && !changed(row, layout_->terminal_col(first))) ++first;
  if (first > COLS) {
    paint_row_over(row);
    return;
  }
  // The commonest blank look from there on, and how many changed cells
  // the erase would leave right.
  struct Count {
    Look look;
    int n = 0;
  };
  Count counts[8];
  int used = 0;
  for (int col = first; col <= COLS; ++col) {
    const ShownCell& cell = next[static_cast<std::size_t>(col - 1)];
    if (!cell.is_blank() || !changed(row, layout_->terminal_col(col))) continue;
    const Look blank = cell.look.blank();
    int i = 0;
    while (i < used && !(counts[i].look == blank)) ++i;
    if (i == used) {
      if (used == 8) continue;
      counts[used++].look = blank;
    }
    ++counts[i].n;
  }
  int best = -1;
  for (int i = 0; i < used; ++i) {
    if (erasable(counts[i].look) && (best < 0 || counts[i].n > counts[best].n)) best = i;
  }
  if (best < 0 || counts[best].n < 4) {
    paint_row_over(row);
    return;
  }
  const Mark start = mark();
  const ShownRow before = shown;
  paint_row_over(row);
  const std::string over(out_, start.size);
  const Mark after_over = mark();
  const ShownRow shown_over = shown;
  back_to(start);
  shown = before;
  // The glyph that follows the erase first, to set the pen for both.
  const Look* then = nullptr;
  for (int col = first; col <= COLS && then == nullptr; ++col) {
    const ShownCell& cell = next[static_cast<std::size_t>(col - 1)];
    if (!cell.is_blank()) then = &cell.look;
  }
  // The blanks of that look before it may go with the erase.
  int from = first;
  while (from > 1 && next[static_cast<std::size_t>(from - 2)].is_blank() &&
         next[static_cast<std::size_t>(from - 2)].look.blank() == counts[best].look) {
    --from;
  }
  erase_tail(row, from, first, counts[best].look, then);
  const ShownCell blank{U' ', erased(pen_)};
  for (int col = from; col <= COLS; ++col) shown[static_cast<std::size_t>(col - 1)] = blank;
  paint_row_over(row);
  if (out_.size() - start.size >= over.size()) {
    back_to(start);
    out_ += over;
    pen_ = after_over.pen;
    cursor_ = after_over.cursor;
    shown = shown_over;
  }
}

void FramePainter::paint_row_over(int row) {
  const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
  ShownRow& shown = (*shown_)[static_cast<std::size_t>(row - 1)];
  const int trow = layout_->terminal_row(row);
  const int last_tcol = layout_->terminal_col(COLS);
  const bool stale_corner = unwritable(trow, last_tcol) && !shown[COLS - 1].same_as(next[COLS - 1]);
  // The row's tail of blanks that look alike, if an erase can make them.
  const Look tail = next[COLS - 1].look.blank();
  int tail_start = COLS + 1;
  if (next[COLS - 1].is_blank() && erasable(tail)) {
    tail_start = COLS;
    while (tail_start > 1 && next[static_cast<std::size_t>(tail_start - 2)].is_blank() &&
           next[static_cast<std::size_t>(tail_start - 2)].look.blank() == tail) {
      --tail_start;
    }
  }
  write_changed(row, 1, tail_start - 1);
  int first = tail_start;
  while (first <= COLS && !changed(row, layout_->terminal_col(first))) ++first;
  bool erased_tail = false;
  if (first <= COLS) {
    // An erase of the tail, or its changed cells one by one: whichever is
    // shorter. The corner that cannot take a glyph needs the erase.
    const std::size_t mark = out_.size();
    const Look pen = pen_;
    const TerminalCursor cursor = cursor_;
    erase_tail(row, tail_start, first, tail);
    erased_tail = true;
    if (!stale_corner) {
      const std::string erase(out_, mark);
      const Look erase_pen = pen_;
      const TerminalCursor erase_cursor = cursor_;
      out_.resize(mark);
      pen_ = pen;
      cursor_ = cursor;
      write_changed(row, first, COLS);
      if (out_.size() - mark > erase.size()) {
        out_.resize(mark);
        out_ += erase;
        pen_ = erase_pen;
        cursor_ = erase_cursor;
      } else {
        erased_tail = false;
      }
    }
  }
  const bool corner_left = stale_corner && !erased_tail;
  shown = next;
  if (corner_left) shown[COLS - 1].glyph = kUnknownGlyph;
}

bool FramePainter::paint(std::size_t stop_at) {
  for (int row = layout_->first_row; row <= ROWS; ++row) {
    paint_row(row);
    if (out_.size() >= stop_at) return false;
  }
  return true;
}

void FramePainter::place_cursor(int col, int row) {
  if (!caps_->cursor_invisible.empty()) return;
  row = std::clamp(row, 1, ROWS);
  col = std::clamp(col, 1, COLS);
  if (row < layout_->first_row) return;
  move_to(row, layout_->terminal_col(col), false);
}

bool FramePainter::fill_safe(const Look& pen) const {
  if ((pen.flags & Look::kShownOnBlank) != 0) return false;
  return !(caps_->back_colour_erase && pen.bg >= 0 && layout_->term_cols > COLS);
}

bool FramePainter::scroll(const RowShift& shift, bool lines, const Look& pen,
                          const ShownGrid& before) {
  const int top = layout_->terminal_row(shift.top);
  const int bottom = layout_->terminal_row(shift.bottom);
  const int last = layout_->term_rows - 1;
  const bool up = shift.shift > 0;
  const std::string& dl = caps_->delete_line;
  const std::string& il = caps_->insert_line;
  const bool whole = top == 0 && bottom == last;
  if (!fill_safe(pen)) return false;
  if (lines) {
    if ((up ? dl : il).empty() || (bottom < last && (up ? il : dl).empty())) return false;
  } else {
    if ((up ? caps_->scroll_forward : caps_->scroll_reverse).empty()) return false;
    if (!whole && !caps_->change_scroll_region) return false;
  }
  set_pen(pen);
  if (lines) {
    // Rows below the block move with the line operation and come back with
    // the second one.
    if (up) {
      move_to_row(top);
      out_ += dl;
      if (bottom < last) {
        move_to_row(bottom);
        out_ += il;
      }
    } else {
      if (bottom < last) {
        move_to_row(bottom);
        out_ += dl;
      }
      move_to_row(top);
      out_ += il;
    }
    cursor_.col_known = false;
  } else {
    // The cursor's place is undefined after a change of scroll region.
    if (!whole) {
      out_ += strings_->region(*caps_, top, bottom);
      cursor_ = {};
    }
    move_to_row(up ? bottom : top);
    out_ += up ? caps_->scroll_forward : caps_->scroll_reverse;
    cursor_.col_known = false;
    if (!whole) {
      out_ += strings_->region(*caps_, 0, last);
      cursor_ = {};
    }
  }
  // The screen as `before` showed it, the rows moved, in one pass.
  ShownGrid& shown = *shown_;
  const auto top_i = static_cast<std::size_t>(shift.top - 1);
  const auto bottom_i = static_cast<std::size_t>(shift.bottom - 1);
  const auto rows = [&](std::size_t to, std::size_t from, std::size_t n) {
    if (n > 0) std::memcpy(shown[to].data(), before[from].data(), n * sizeof(ShownRow));
  };
  rows(0, 0, top_i);
  rows(bottom_i + 1, bottom_i + 1, shown.size() - bottom_i - 1);
  if (up) {
    rows(top_i, top_i + 1, bottom_i - top_i);
  } else {
    rows(top_i + 1, top_i, bottom_i - top_i);
  }
  shown[up ? bottom_i : top_i].fill(ShownCell{U' ', erased(pen_)});
  return true;
}

}  // namespace console
