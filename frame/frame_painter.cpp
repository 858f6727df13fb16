#include "frame/frame_painter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string_view>
#include <utility>

#include "video/video_buffer.h"

namespace console {
void FramePainter::start(const Look& pen, const TerminalCursor& cursor, const KeptRegion& region) {
  pen_ = pen;
  cursor_ = cursor;
  region_ = region;
}

void FramePainter::whole_screen_region() {
  if (!region_.set()) return;
  if (caps_->change_scroll_region) out_ += strings_->region(*caps_, 0, layout_->term_rows - 1);
  region_ = {};
  // The cursor's place is undefined after a change of scroll region.
  cursor_ = {};
}

void FramePainter::start_cleared(bool region_may_be_set) {
  // A whole screen goes out: room for a glyph a cell and its moves, so
  // that the bytes are not copied again and again as they grow.
  out_.reserve(static_cast<std::size_t>(ROWS * COLS) + 512);
  if (region_may_be_set) region_ = {0, 0};
  whole_screen_region();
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
    const std::string change(strings_->pen_change(*caps_, pen_, blank));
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
  from_.fill(-1);
  blank_row_.fill(ShownCell{U' ', erased(pen_)});
  if (caps_->clear_screen.empty()) {
    // Nothing is known of a terminal that cannot clear: every cell is sent.
    cursor_ = {};
    blank_row_.fill(ShownCell{kUnknownGlyph, kPlainLook});
  }
}

ShownRow& FramePainter::owned_row(int row) {
  const auto i = static_cast<std::size_t>(row - 1);
  if (own_[i] < 0) {
    if (store_ != nullptr) {
      store_[stored_] = shown_row(row);
      own_[i] = static_cast<std::int8_t>(stored_++);
    } else {
      owned_.push_back(shown_row(row));
      own_[i] = static_cast<std::int8_t>(owned_.size() - 1);
    }
  }
  return store_ != nullptr ? store_[own_[i]] : owned_[static_cast<std::size_t>(own_[i])];
}

void FramePainter::commit(ShownGrid& shown) const {
  // The rows a scroll moved keep their cells under their new numbers; the
  // blank rows and the painted ones are written into the rows left over.
  constexpr std::size_t kRows = ShownGrid::kRows;
  std::array<std::uint8_t, kRows> at{};
  std::array<bool, kRows> taken{};
  if (store_ != nullptr) {
    // The painted rows are in place already, the first of the grid's rows;
    // the others show the cleared terminal.
    std::size_t spare = static_cast<std::size_t>(stored_);
    for (std::size_t i = 0; i < kRows; ++i) {
      if (own_[i] >= 0) {
        at[i] = static_cast<std::uint8_t>(own_[i]);
      } else {
        at[i] = static_cast<std::uint8_t>(spare);
        shown.rows[spare++] = blank_row_;
      }
    }
    shown.at = at;
    return;
  }
  for (std::size_t i = 0; i < kRows; ++i) {
    if (own_[i] < 0 && from_[i] >= 0) {
      at[i] = shown.at[static_cast<std::size_t>(from_[i])];
      taken[at[i]] = true;
    }
  }
  std::size_t spare = 0;
  for (std::size_t i = 0; i < kRows; ++i) {
    if (own_[i] < 0 && from_[i] >= 0) continue;
    while (taken[spare]) ++spare;
    at[i] = static_cast<std::uint8_t>(spare);
    taken[spare] = true;
    shown.rows[spare] = own_[i] >= 0 ? owned_[static_cast<std::size_t>(own_[i])] : blank_row_;
  }
  shown.at = at;
}

namespace {

// How many blanks there are of each look, for the commonest of them. A
// screen uses a few looks; past the first sixteen a look is not counted.
class BlankTally {
 public:
  // n blanks of one look.
  void add(const Look& blank, int n = 1) {
    // Blanks come in runs of one look: the last one counted first.
    if (used_ > 0 && counts_[static_cast<std::size_t>(last_)].look == blank) {
      counts_[static_cast<std::size_t>(last_)].n += n;
      return;
    }
    int i = 0;
    while (i < used_ && !(counts_[static_cast<std::size_t>(i)].look == blank)) ++i;
    if (i == used_) {
      if (used_ == kLooks) return;
      counts_[static_cast<std::size_t>(used_++)].look = blank;
    }
    counts_[static_cast<std::size_t>(i)].n += n;
    last_ = i;
  }
  // The look of the most blanks among those `fits` takes (the first counted
  // on a tie), and how many they are: 0 if none.
  template <class Fits>
  std::pair<Look, int> most(Fits fits) const {
    std::pair<Look, int> best{kPlainLook, 0};
    for (int i = 0; i < used_; ++i) {
      const Count& c = counts_[static_cast<std::size_t>(i)];
      if (c.n > best.second && fits(c.look)) best = {c.look, c.n};
    }
    return best;
  }

 private:
  static constexpr int kLooks = 16;
  struct Count {
    Look look;
    int n = 0;
  };
  std::array<Count, kLooks> counts_{};
  int used_ = 0;
  int last_ = 0;
};

}  // namespace

// The look of the most blanks of the shown rows, among those an erase can
// make.
Look FramePainter::most_common_blank() const {
  // The blanks that an erase can make show their background alone: they
  // are counted by background, a run of one at a time.
  // A cell the same to the byte as the run's last one goes on with it.
  BlankTally tally;
  int run_bg = 0;
  int run = 0;
  ShownCell last{kUnknownGlyph, kPlainLook};
  for (int row = layout_->first_row; row <= ROWS; ++row) {
    for (const ShownCell& cell : (*next_)[static_cast<std::size_t>(row - 1)]) {
      if (std::memcmp(&cell, &last, sizeof cell) == 0) {
        ++run;
        continue;
      }
      if (!cell.is_blank() || (cell.look.flags & Look::kShownOnBlank) != 0) continue;
      std::memcpy(static_cast<void*>(&last), &cell, sizeof cell);
      if (run > 0 && cell.look.bg == run_bg) {
        ++run;
        continue;
      }
      if (run > 0) tally.add(Look{-1, static_cast<std::int8_t>(run_bg), 0}, run);
      run_bg = cell.look.bg;
      run = 1;
    }
  }
  if (run > 0) tally.add(Look{-1, static_cast<std::int8_t>(run_bg), 0}, run);
  return tally.most([](const Look&) { return true; }).first;
}

FramePainter::Mark FramePainter::mark() const { return {out_.size(), pen_, cursor_}; }

void FramePainter::back_to(const Mark& m) {
  out_.resize(m.size);
  pen_ = m.pen;
  cursor_ = m.cursor;
}

void FramePainter::write_changed(int row, int from, int to) {
  const int trow = layout_->terminal_row(row);
  // The row as the terminal shows it stays as it is until the row is done,
  // and the one cell that cannot take a glyph is the last one if any: the
  // cells are compared here directly, as changed() would.
  const ShownRow& now = shown_row(row);
  const ShownRow& next_row = (*next_)[static_cast<std::size_t>(row - 1)];
  const int corner_col = unwritable(trow, layout_->terminal_col(COLS)) ? COLS : 0;
  // The last column whose glyph leaves the cursor on the row, known.
  const int last_in_row = std::min(to, layout_->term_cols - 1 - layout_->col_offset);
  // Whether the blank between two words goes out again as the step over
  // it (step_over()) would send it: no move costs one byte.
  const bool step_one = strings_->shortest_address(*caps_) > 1 &&
                        (caps_->cursor_right.empty() || caps_->cursor_right.size() > 1) &&
                        (!caps_->parm_right_cursor || strings_->right_size(*caps_, 1) > 1) &&
                        (!caps_->column_address || strings_->shortest_column(*caps_) > 1);
  // Whether the changed cell of column c goes out as it is in the pen that
  // is set: a glyph in that pen, or a blank that the pen shows alike and
  // that is not the start of a run for the erase below. write_cell() sends
  // it so where the cursor stands.
  // (The run of blanks from a column is worked out once.)
  int run_col = 0;
  int run_there = 0;
  const auto run_at = [&](int c) {
    if (c != run_col) {
      run_col = c;
      run_there = blank_run(row, c, to);
    }
    return run_there;
  };
  const auto in_pen = [&](const ShownCell& cell, int c) {
    if (!cell.is_blank()) return cell.look == pen_;
    return cell.look.blank_same_as(pen_) && run_at(c) < 4;
  };
  for (int col = from; col <= to; ++col) {
    // A paint past its limit is thrown away: it need not be finished.
    if (out_.size() >= limit_) return;
    const ShownCell& cell = next_row[static_cast<std::size_t>(col - 1)];
    if (col == corner_col || now[static_cast<std::size_t>(col - 1)].same_as(cell)) continue;
    const int tcol = layout_->terminal_col(col);
    const TerminalCursor& at = cursor_;
    if (at.row_known && at.col_known && at.row == trow && col <= last_in_row && in_pen(cell, col) &&
        (at.col == tcol || step_over(row, tcol, false))) {
      // The commonest cell of all: a glyph in the pen that is set, where the
      // cursor stands or a blank or two after it, which go out again. It is
      // what write_cell() would send (its first way is the step over the
      // blanks), without the weighing. So are the changed cells in that
      // pen right after it: they go out together.
      char text[4 * COLS];
      std::size_t n = 0;
      const std::size_t room = limit_ - out_.size();
      int c = col;
      // (No column up to last_in_row is the corner that cannot take a
      // glyph: that one is the last of the terminal's row.)
      for (;;) {
        const char32_t glyph = next_row[static_cast<std::size_t>(c - 1)].glyph;
        if (glyph < 0x80) {
          text[n++] = static_cast<char>(glyph);
        } else {
          n += CellLooks::encode_to(glyph, text + n);
        }
        ++c;
        // The cell after a paint's limit is not begun.
        if (c > last_in_row || n >= room) break;
        const ShownCell& more = next_row[static_cast<std::size_t>(c - 1)];
        const ShownCell& was = now[static_cast<std::size_t>(c - 1)];
        if (!more.is_blank()) {
          // A glyph: on if it changes and is in the pen.
          if (!(more.look == pen_) || (was.glyph == more.glyph && was.look == more.look)) break;
          continue;
        }
        if (!was.is_blank() || !was.look.blank_same_as(more.look)) {
          // A blank that changes: on if it is in the pen.
          if (!more.look.blank_same_as(pen_) || run_at(c) >= 4) break;
          continue;
        }
        // A blank that stays, then a cell that changes: the blank goes out
        // again in the pen, as the step over it would send it.
        if (!step_one || c >= last_in_row || !more.look.blank_same_as(pen_)) break;
        const ShownCell& beyond = next_row[static_cast<std::size_t>(c)];
        if (now[static_cast<std::size_t>(c)].same_as(beyond) || !in_pen(beyond, c + 1)) break;
        text[n++] = ' ';
        ++c;
      }
      out_.append(text, n);
      cursor_.col += c - col;
      col = c - 1;
      continue;
    }
    const int run = cell.is_blank() ? run_at(col) : 0;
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
        if (changed(row, t)) write_cell(row, t);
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
    write_cell(row, tcol);
  }
}

// The row over what the terminal shows, or over the row erased first from
// its first change on, with the look of most of the blanks there: whichever
// is shorter.
void FramePainter::paint_row(int row) {
  const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
  {
    // A row that the terminal shows already costs nothing (and stays as it
    // is: only what a cell shows of its look is ever compared).
    // The same bytes are the same cells; else the cells are compared by
    // what they show.
    const ShownRow& now = shown_row(row);
    if (std::memcmp(now.data(), next.data(), sizeof(ShownRow)) == 0) return;
    std::size_t same = 0;
    while (same < next.size() && now[same].same_as(next[same])) ++same;
    if (same == next.size()) return;
  }
  ShownRow& shown = owned_row(row);
  // As changed() says, with the cells compared here directly but for the
  // last one, which may be the one that cannot take a glyph.
  const auto cell_changed = [&](int col) {
    if (col == COLS) return changed(row, layout_->terminal_col(col));
    const auto i = static_cast<std::size_t>(col - 1);
    return !shown[i].same_as(next[i]);
  };
  int first = 1;
  while (first <= COLS && !cell_changed(first)) ++first;
  if (first > COLS) {
    paint_row_over(row);
    return;
  }
  // The commonest blank look from there on that an erase can make, and how
  // many changed cells the erase would leave right.
  // (Counted a run of one look at a time; the last cell as changed() says.)
  BlankTally tally;
  Look run_look{};
  int run = 0;
  for (int col = first; col <= COLS; ++col) {
    const auto i = static_cast<std::size_t>(col - 1);
    const ShownCell& cell = next[i];
    if (!cell.is_blank()) continue;
    const Look blank = cell.look.blank();
    if (col < COLS ? shown[i].is_blank() && shown[i].look.blank_same_as(cell.look)
                   : !changed(row, layout_->terminal_col(col))) {
      continue;
    }
    if (run > 0 && blank == run_look) {
      ++run;
      continue;
    }
    if (run > 0) tally.add(run_look, run);
    run_look = blank;
    run = 1;
  }
  if (run > 0) tally.add(run_look, run);
  const auto [erase_look, erased_right] = tally.most([&](const Look& l) { return erasable(l); });
  if (erased_right < 4) {
    paint_row_over(row);
    return;
  }
  // The erase first: the paint over what the terminal shows, which wins a
  // tie, then gives up as soon as it is longer.
  const Mark start = mark();
  const ShownRow before = shown;
  // The glyph that follows the erase first, to set the pen for both.
  const Look* then = nullptr;
  for (int col = first; col <= COLS && then == nullptr; ++col) {
    const ShownCell& cell = next[static_cast<std::size_t>(col - 1)];
    if (!cell.is_blank()) then = &cell.look;
  }
  // The blanks of that look before it may go with the erase.
  int from = first;
  while (from > 1 && next[static_cast<std::size_t>(from - 2)].is_blank() &&
         next[static_cast<std::size_t>(from - 2)].look.blank() == erase_look) {
    --from;
  }
  erase_tail(row, from, first, erase_look, then);
  const ShownCell blank{U' ', erased(pen_)};
  for (int col = from; col <= COLS; ++col) shown[static_cast<std::size_t>(col - 1)] = blank;
  paint_row_over(row);
  const std::string erased_first(out_, start.size);
  const Mark after_erase = mark();
  const ShownRow shown_erased = shown;
  back_to(start);
  shown = before;
  // A paint that reaches its limit is longer than the erase first: every
  // byte on the way to the limit is in it.
  const std::size_t outer_limit = limit_;
  limit_ = std::min(limit_, start.size + erased_first.size() + 1);
  paint_row_over(row);
  limit_ = outer_limit;
  if (out_.size() - start.size > erased_first.size()) {
    back_to(start);
    out_ += erased_first;
    pen_ = after_erase.pen;
    cursor_ = after_erase.cursor;
    shown = shown_erased;
  }
}

void FramePainter::paint_row_over(int row) {
  const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
  ShownRow& shown = owned_row(row);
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

std::size_t FramePainter::least_bytes(RowSet rows, std::size_t enough) const {
  std::size_t n = out_.size();
  // The blanks of a row that change are written, a byte each, or come by
  // at least one erase.
  std::size_t shortest_erase = kNoLimit;
  if (!caps_->clr_eol.empty()) shortest_erase = caps_->clr_eol.size();
  if (caps_->erase_chars)
    shortest_erase = std::min(shortest_erase, strings_->erase(*caps_, 1).size());
  for (int row = layout_->first_row; row <= ROWS && n < enough; ++row) {
    if ((rows & row_bit(row)) == 0) continue;
    const ShownRow& now = shown_row(row);
    const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
    // The corner that cannot take a glyph, the row's last cell if it holds
    // it, gets none.
    const std::size_t end =
        unwritable(layout_->terminal_row(row), layout_->terminal_col(COLS)) ? COLS - 1 : COLS;
    std::size_t blanks = 0;
    for (std::size_t i = 0; i < end; ++i) {
      // A glyph that differs goes out whole; a blank may come by an erase.
      const char32_t g = next[i].glyph;
      if (g == now[i].glyph) {
        if (g == U' ' && !now[i].look.blank_same_as(next[i].look)) ++blanks;
        continue;
      }
      if (g == U' ') {
        ++blanks;
        continue;
      }
      n += 1 + static_cast<std::size_t>(g >= 0x80) + static_cast<std::size_t>(g >= 0x800) +
           static_cast<std::size_t>(g >= 0x10000);
      // Enough is enough: the rest could only add to it.
      if (n >= enough) return n;
    }
    n += std::min(blanks, shortest_erase);
  }
  return n;
}

std::size_t FramePainter::first_pen_change(RowSet rows) const {
  for (int row = layout_->first_row; row <= ROWS; ++row) {
    if ((rows & row_bit(row)) == 0) continue;
    const ShownRow& now = shown_row(row);
    const ShownRow& next = (*next_)[static_cast<std::size_t>(row - 1)];
    for (std::size_t i = 0; i < next.size(); ++i) {
      if (next[i].is_blank() || now[i].same_as(next[i])) continue;
      return strings_->pen_change(*caps_, pen_, next[i].look).size();
    }
  }
  return 0;
}

bool FramePainter::paint(RowSet rows, std::size_t stop_at, bool last_row_first) {
  // Room for every row it may paint, so that a row painted stays where it
  // is; no more, since the memory of each try is touched as it is used.
  if (store_ == nullptr) owned_.reserve(static_cast<std::size_t>(std::popcount(rows)));
  limit_ = stop_at;
  if (last_row_first && (rows & row_bit(ROWS)) != 0) {
    paint_row(ROWS);
    if (out_.size() >= stop_at) return false;
    rows &= ~row_bit(ROWS);
  }
  for (int row = layout_->first_row; row <= ROWS; ++row) {
    if ((rows & row_bit(row)) == 0) continue;
    paint_row(row);
    if (out_.size() >= stop_at) return false;
  }
  limit_ = kNoLimit;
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

// The region stays for the next scroll, unless a glyph in the last column of
// its bottom row would scroll it (automatic margins without the held wrap),
// which the painter does not watch for.
bool FramePainter::region_kept() const {
  return !caps_->auto_right_margin || caps_->eat_newline_glitch;
}

bool FramePainter::set_region_ahead(int top, int bottom) {
  if (region_.set() || !caps_->change_scroll_region || !region_kept()) return false;
  if (caps_->scroll_forward.empty() || caps_->scroll_reverse.empty()) return false;
  const int ttop = layout_->terminal_row(top);
  const int tbottom = layout_->terminal_row(bottom);
  out_ += strings_->region(*caps_, ttop, tbottom);
  region_ = {ttop, tbottom};
  // The cursor's place is undefined after a change of scroll region.
  cursor_ = {};
  return true;
}

bool FramePainter::scroll(const RowShift& shift, ScrollBy by, const Look& pen) {
  const bool lines = by == ScrollBy::kLines;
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
  // The line operations act within the scroll region only.
  if (lines) whole_screen_region();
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
    const KeptRegion wanted = whole ? KeptRegion{} : KeptRegion{top, bottom};
    if (!(region_ == wanted)) {
      out_ += strings_->region(*caps_, whole ? 0 : top, whole ? last : bottom);
      region_ = wanted;
      cursor_ = {};
    }
    move_to_row(up ? bottom : top);
    out_ += up ? caps_->scroll_forward : caps_->scroll_reverse;
    cursor_.col_known = false;
    if (!region_kept()) whole_screen_region();
  }
  // The rows moved, and a blank one where they moved out of.
  for (int row = shift.top; row <= shift.bottom; ++row) {
    from_[static_cast<std::size_t>(row - 1)] = static_cast<std::int8_t>(row - 1 + shift.shift);
  }
  from_[static_cast<std::size_t>((up ? shift.bottom : shift.top) - 1)] = -1;
  blank_row_.fill(ShownCell{U' ', erased(pen_)});
  return true;
}

}  // namespace console
