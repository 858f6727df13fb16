// The painter's pen and cursor moves: for every way the terminal can get
// from where its cursor stands to a cell, the bytes it costs, and the
// cheapest of them.
#include "frame/frame_painter.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "frame/sgr.h"

namespace console {
namespace {

std::string repeated(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

std::string FramePainter::cup(int trow, int tcol) const {
  return std::string(strings_->address(*caps_, trow, tcol));
}

void FramePainter::set_pen(const Look& look) {
  if (look == pen_) return;
  out_ += strings_->pen_change(*caps_, pen_, look);
  pen_ = look;
}

// A blank shows only part of its look, so it may be written with any pen
// whose blank looks the same: the current one, its own look, the pen with
// only the background changed, or the look of the glyph after it, whichever
// costs the fewest bytes up to that glyph.
Look FramePainter::pen_for(const Look& pen, const ShownCell& cell, const ShownCell& after) const {
  if (!cell.is_blank()) return cell.look;
  const Look blank = cell.look.blank();
  if (pen.blank() == blank) return pen;
  Look candidates[3] = {cell.look};
  int n = 1;
  if ((blank.flags & Look::kShownOnBlank) == 0 && (pen.flags & Look::kShownOnBlank) == 0) {
    candidates[n++] = Look{pen.fg, blank.bg, pen.flags};
  }
  if (!after.is_blank() && after.look.blank() == blank) candidates[n++] = after.look;
  return cheapest_look(pen, {candidates, static_cast<std::size_t>(n)},
                       after.is_blank() ? nullptr : &after.look);
}

Look FramePainter::cheapest_look(const Look& pen, std::span<const Look> candidates,
                                 const Look* then) const {
  const auto cost = [&](const Look& look) {
    std::size_t n = strings_->pen_change(*caps_, pen, look).size();
    if (then != nullptr) n += strings_->pen_change(*caps_, look, *then).size();
    return n;
  };
  Look best = candidates.front();
  std::size_t best_cost = cost(best);
  for (const Look& look : candidates.subspan(1)) {
    const std::size_t n = cost(look);
    if (n < best_cost) {
      best = look;
      best_cost = n;
    }
  }
  return best;
}

std::string FramePainter::through(int row, int from, int to, Look& pen, std::size_t limit) const {
  std::string s;
  for (int tcol = from; tcol < to && s.size() < limit; ++tcol) {
    const ShownCell cell = want(row, tcol);
    const Look look = pen_for(pen, cell, want(row, tcol + 1));
    s += strings_->pen_change(*caps_, pen, look);
    pen = look;
    const CellLooks::Text text = CellLooks::encode(cell.glyph);
    s.append(text.bytes, text.len);
  }
  return s;
}

// The commonest step of all, over the blank between two words: the cells
// in between sent again, in the pen that is set, when they are shorter than
// every move along the row and any address. Then no other way can be
// shorter either (each of them sends a move, or those cells and more), so
// this is the way move_by_best_way would take, found without weighing
// them all. Not when the glyph that follows needs another pen
// (`pen_changes`): a way that leaves another pen might be shorter then.
bool FramePainter::step_over(int row, int tcol, bool pen_changes) {
  const int trow = layout_->terminal_row(row);
  const TerminalCursor& c = cursor_;
  if (pen_changes || !c.row_known || !c.col_known || c.row != trow || c.col >= tcol ||
      tcol - c.col > 2) {
    return false;
  }
  const int n = tcol - c.col;
  const auto bytes = static_cast<std::size_t>(n);
  if (bytes >= strings_->shortest_address(*caps_) ||
      (!caps_->cursor_right.empty() && bytes >= bytes * caps_->cursor_right.size())) {
    return false;
  }
  // The cells go out again as they are, one byte each, in the pen that is
  // set: a glyph in that pen, or a blank that the pen shows alike (which
  // through() would send in it too).
  char cells[2];
  for (int i = 0; i < n; ++i) {
    const ShownCell cell = want(row, c.col + i);
    const bool in_pen = cell.is_blank() ? pen_.blank() == cell.look.blank() : cell.look == pen_;
    if (!in_pen || cell.glyph >= 0x80) return false;
    cells[i] = static_cast<char>(cell.glyph);
  }
  // No column address is shorter than the first column's: most columns
  // need not be formatted to know that theirs is longer.
  if ((caps_->parm_right_cursor && bytes >= strings_->right_size(*caps_, n)) ||
      (caps_->column_address && bytes >= strings_->shortest_column(*caps_) &&
       bytes >= strings_->column_size(*caps_, tcol))) {
    return false;
  }
  out_.append(cells, bytes);
  cursor_ = {trow, tcol, true, true};
  return true;
}

// The commonest move between rows: from where a row's text ends to the
// start of a row below, by a carriage return and line feeds. Where their
// bytes are fewer than those of every way weighed before them (the address,
// and on the next row the wrap) and no more than those of the one after
// them (line feeds and the column), it is the way move_by_best_way would
// take, found without weighing the others.
bool FramePainter::to_next_rows_start(int row, int tcol, std::size_t keep_cost) {
  const int trow = layout_->terminal_row(row);
  const TerminalCursor& c = cursor_;
  const std::string& cr = caps_->carriage_return;
  const std::string& down = caps_->cursor_down;
  if (tcol != 0 || !c.row_known || trow <= c.row || cr.empty() || down.empty() ||
      !feeds_safely(c.row, trow)) {
    return false;
  }
  const auto lines = static_cast<std::size_t>(trow - c.row);
  const std::size_t fixed = cr.size() + lines * down.size();
  // No address is shorter than the top left cell's, and the wrap sends at
  // least the cells to the end of the row.
  if (strings_->shortest_address(*caps_) <= fixed) return false;
  const bool wraps = caps_->auto_right_margin && trow == c.row + 1 && trow < layout_->term_rows;
  if (wraps && (c.wrap_next || !c.col_known ||
                static_cast<std::size_t>(layout_->term_cols - c.col) <= fixed + keep_cost)) {
    return false;
  }
  if (caps_->column_address && strings_->shortest_column(*caps_) < cr.size()) return false;
  out_ += cr;
  for (std::size_t i = 0; i < lines; ++i) out_ += down;
  cursor_ = {trow, tcol, true, true};
  return true;
}

// The cheapest of: a move to the right or to the column (on the same row);
// cursor addressing; sending the cells in between again (on the same row);
// the wrap at the right margin; a carriage return and line feeds, then the
// cells from the start of the row or a move to the right; line feeds and a
// move to the column.
void FramePainter::move_by_best_way(int row, int tcol, bool for_glyph) {
  const int trow = layout_->terminal_row(row);
  const TerminalCursor& c = cursor_;
  // A way that leaves another pen may cost a change of pen for the glyph
  // that follows.
  const ShownCell next = want(row, tcol);
  const ShownCell after = for_glyph ? want(row, tcol + 1) : ShownCell{};
  const auto pen_cost = [&](const Look& pen) {
    return strings_->pen_change(*caps_, pen, pen_for(pen, next, after)).size();
  };
  // Most ways keep the pen: its cost is worked out once.
  const std::size_t keep_cost = for_glyph ? pen_cost(pen_) : 0;
  if (step_over(row, tcol, keep_cost != 0)) return;
  if (to_next_rows_start(row, tcol, keep_cost)) return;
  const auto cost = [&](std::string_view s, const Look& pen) {
    return s.size() + (!for_glyph ? 0 : pen == pen_ ? keep_cost : pen_cost(pen));
  };
  // The ways are weighed in a fixed order, and of two that cost the same
  // the first is taken. The cursor address comes second in that order, but
  // it is formatted last, and only where it can still win: most moves find
  // a shorter way after it. `address_before` tells whether the best so far
  // comes before its place.
  std::string best;
  Look best_pen = pen_;
  std::size_t best_cost = 0;
  bool found = false;
  bool address_placed = false;
  bool address_before = true;
  const auto consider = [&](std::string_view s, const Look& pen) {
    const std::size_t n = cost(s, pen);
    if (!found || n < best_cost) {
      best = s;
      best_pen = pen;
      best_cost = n;
      found = true;
      address_before = !address_placed;
    }
  };
  // The address, formatted once it is needed.
  std::string address;
  bool address_made = false;
  const auto address_cost = [&] {
    if (!address_made) {
      address = cup(trow, tcol);
      address_made = true;
    }
    return cost(address, pen_);
  };
  bool address_due = false;
  // Whether n is below the cost of every way weighed before this point in
  // the order, the address's place included: for a test that lets through
  // ways that may cost less than n.
  const auto below_all = [&](std::size_t n) {
    if (found && n >= best_cost) return false;
    if (!address_due || n < strings_->shortest_address(*caps_) + keep_cost) return true;
    return n < address_cost();
  };
  // Where the cells sent again may stop: past it they cost more than a way
  // weighed before (or the address, once it is made), and lose.
  const auto bound = [&] {
    std::size_t n = found ? best_cost : kNoLimit;
    if (address_due && address_made) n = std::min(n, cost(address, pen_));
    return n;
  };
  // Along the row: to the right over the cells in between, or to the
  // column; from a column that is not known, only to the column.
  if (c.row_known && c.row == trow) {
    if (c.col_known && c.col < tcol) {
      const int n = tcol - c.col;
      if (caps_->parm_right_cursor) consider(strings_->right(*caps_, n), pen_);
      const std::string& right = caps_->cursor_right;
      if (!right.empty() && static_cast<std::size_t>(n) * right.size() < best_cost) {
        consider(repeated(right, n), pen_);
      }
    }
    // No column's address is shorter than the first column's.
    if (caps_->column_address &&
        (!found || strings_->shortest_column(*caps_) + keep_cost < best_cost)) {
      consider(strings_->column(*caps_, tcol), pen_);
    }
  }
  // Cursor addressing, unless a move along the row is as short as the
  // shortest address already.
  address_due = !found || best.size() > strings_->shortest_address(*caps_);
  address_placed = true;
  if (c.row_known && c.col_known && c.row == trow && c.col < tcol &&
      below_all(static_cast<std::size_t>(tcol - c.col))) {
    Look pen = pen_;
    std::string s = through(row, c.col, tcol, pen, bound());
    consider(std::move(s), pen);
  }
  // On to the next row by the wrap at the right margin: from a glyph that
  // was just written in the last column, or by writing the rest of the row
  // again. Never from the last row, where the wrap would scroll.
  const bool wraps = for_glyph && caps_->auto_right_margin && c.row_known && trow == c.row + 1 &&
                     trow < layout_->term_rows && feeds_safely(c.row, trow);
  if (wraps && c.wrap_next && below_all(static_cast<std::size_t>(tcol))) {
    Look pen = pen_;
    std::string s = through(row, 0, tcol, pen, bound());
    consider(std::move(s), pen);
  }
  const int cols = layout_->term_cols;
  if (wraps && c.col_known && below_all(static_cast<std::size_t>(cols - c.col + tcol))) {
    Look pen = pen_;
    std::string s = through(row - 1, c.col, cols, pen, bound());
    s += through(row, 0, tcol, pen, bound());
    consider(std::move(s), pen);
  }
  const std::string& cr = caps_->carriage_return;
  const std::string& down = caps_->cursor_down;
  if (c.row_known && trow >= c.row && (trow == c.row || !down.empty()) &&
      feeds_safely(c.row, trow)) {
    const auto lines = static_cast<std::size_t>(trow - c.row);
    const std::size_t fixed = cr.size() + lines * down.size();
    // The move to the right after the carriage return costs less than the
    // cells: it is weighed where they may be.
    if (!cr.empty() && below_all(fixed + static_cast<std::size_t>(tcol))) {
      Look pen = pen_;
      std::string s = cr + repeated(down, static_cast<int>(lines));
      std::string rest = through(row, 0, tcol, pen, bound() - fixed);
      consider(s + rest, pen);
      if (tcol > 0 && caps_->parm_right_cursor)
        consider(s.append(strings_->right(*caps_, tcol)), pen_);
    }
    // A line feed may return the carriage too: the column comes after it.
    if (lines > 0 && caps_->column_address && below_all(lines * down.size())) {
      consider(repeated(down, static_cast<int>(lines)).append(strings_->column(*caps_, tcol)),
               pen_);
    }
  }
  // The address in its place in the order: it wins where it costs less
  // than the best, or the same as a best that comes after it.
  if (address_due) {
    const auto wins = [&](std::size_t n) {
      return !found || n < best_cost || (n == best_cost && !address_before);
    };
    if (wins(strings_->shortest_address(*caps_) + keep_cost)) {
      if (wins(address_cost())) {
        best = address;
        best_pen = pen_;
        found = true;
      }
    }
  }
  out_ += best;
  pen_ = best_pen;
  cursor_ = {trow, tcol, true, true};
}

// To any column of a terminal row, for a line operation.
void FramePainter::move_to_row(int trow) {
  if (cursor_.row_known && cursor_.row == trow) {
    cursor_.wrap_next = false;
    return;
  }
  std::string address = cup(trow, 0);
  bool col_known = true;
  if (caps_->row_address) {
    // The row alone leaves the cursor in its column, which the line
    // operation does not need.
    std::string row(strings_->row(*caps_, trow));
    if (address.empty() || row.size() < address.size()) {
      address = std::move(row);
      col_known = false;
    }
  }
  const std::string& down = caps_->cursor_down;
  if (cursor_.row_known && !cursor_.wrap_next && cursor_.row < trow && !down.empty() &&
      feeds_safely(cursor_.row, trow) &&
      static_cast<std::size_t>(trow - cursor_.row) * down.size() < address.size()) {
    for (int r = cursor_.row; r < trow; ++r) out_ += down;
    cursor_.row = trow;
    cursor_.col_known = false;  // a line feed may return the carriage too
    return;
  }
  out_ += address;
  cursor_ = {trow, 0, true, col_known};
}

void FramePainter::emit(const ShownCell& cell, const ShownCell& after) {
  set_pen(cell.is_blank() ? pen_for(pen_, cell, after) : cell.look);
  if (cell.glyph < 0x80) {
    out_ += static_cast<char>(cell.glyph);
  } else {
    const CellLooks::Text text = CellLooks::encode(cell.glyph);
    out_.append(text.bytes, text.len);
  }
}

void FramePainter::write_cell(int row, int tcol) {
  if (wrapping_corner(layout_->terminal_row(row), tcol)) {
    put_corner(row, tcol);
    return;
  }
  move_to(row, tcol, true);
  put(row, tcol);
}

// The bottom right cell of a terminal that wraps at once, as terminal
// libraries write it: with the automatic margins off for the glyph; or the
// glyph one cell to the left, then the cursor back and a character inserted
// there (by an insert, or in insert mode with the glyph that belongs
// there), which pushes the first into the corner.
void FramePainter::put_corner(int row, int tcol) {
  const int trow = layout_->terminal_row(row);
  const ShownCell cell = want(row, tcol);
  if (!caps_->exit_am_mode.empty() && !caps_->enter_am_mode.empty()) {
    move_to(row, tcol, true);
    out_ += caps_->exit_am_mode;
    emit(cell, ShownCell{});
    out_ += caps_->enter_am_mode;
    cursor_ = {trow, tcol, true, false};
    return;
  }
  move_to(row, tcol - 1, true);
  emit(cell, ShownCell{});
  cursor_.col = tcol;
  move_to(row, tcol - 1, true);
  if (!caps_->insert_character.empty()) {
    out_ += caps_->insert_character;
    put(row, tcol - 1);
  } else {
    out_ += caps_->enter_insert_mode;
    put(row, tcol - 1);
    out_ += caps_->exit_insert_mode;
  }
}

void FramePainter::put(int row, int tcol) {
  emit(want(row, tcol), want(row, tcol + 1));
  if (++cursor_.col < layout_->term_cols) return;
  if (caps_->auto_right_margin && !caps_->eat_newline_glitch) {
    ++cursor_.row;
    cursor_.col = 0;
  } else {
    cursor_.col_known = false;
    cursor_.wrap_next = caps_->auto_right_margin;
  }
}

}  // namespace console
