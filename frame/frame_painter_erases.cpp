// The painter's erases: what an erase leaves, the pen it needs, and where
// an erase to the end of a row or of some characters is the shorter way.
#include "frame/frame_painter.h"

#include <cstdint>

namespace console {

Look FramePainter::erased(const Look& pen) const {
  return caps_->back_colour_erase ? Look{-1, pen.bg, 0} : kPlainLook;
}

// An erase to the end of the row fills the columns right of the screen too,
// which must stay in the default colours.
bool FramePainter::erasable(const Look& blank) const {
  if (caps_->clr_eol.empty() || (blank.flags & Look::kShownOnBlank) != 0) return false;
  if (blank.bg < 0) return true;
  return caps_->back_colour_erase && layout_->col_offset + COLS == layout_->term_cols;
}

// The pen for an erase that must leave `blank`: the current one if it does;
// else the pen with only what the erase needs changed, the look of the
// blank itself, or the look of the glyph written next (`then`, if its
// blank is the same), whichever costs the fewest bytes up to that glyph.
void FramePainter::set_erase_pen(const Look& blank, const Look* then) {
  const auto fits = [&](const Look& pen) {
    return (pen.flags & Look::kShownOnBlank) == 0 && erased(pen) == blank;
  };
  if (fits(pen_)) return;
  const auto flags = static_cast<std::uint8_t>(pen_.flags & ~Look::kShownOnBlank);
  Look candidates[3] = {Look{pen_.fg, caps_->back_colour_erase ? blank.bg : pen_.bg, flags},
                        caps_->back_colour_erase ? blank : kPlainLook};
  int n = 2;
  if (then != nullptr && fits(*then)) candidates[n++] = *then;
  set_pen(cheapest_look(pen_, {candidates, static_cast<std::size_t>(n)}, then));
}

// The erase may start anywhere from screen column `from` (the cells from
// there on already show the blank) to `to`: where the cursor is, or else
// at either end, whichever is shortest.
void FramePainter::erase_tail(int row, int from, int to, const Look& blank, const Look* then) {
  const int trow = layout_->terminal_row(row);
  int at[3] = {to, from, to};
  int n = from < to ? 2 : 1;
  const int here = cursor_.col - layout_->col_offset + 1;
  if (cursor_.row_known && cursor_.col_known && cursor_.row == trow && here > from && here < to) {
    at[n++] = here;
  }
  int best = to;
  if (n > 1) {
    const Mark start = mark();
    std::size_t shortest = 0;
    for (int i = 0; i < n; ++i) {
      move_to(row, layout_->terminal_col(at[i]), false);
      set_erase_pen(blank, then);
      if (i == 0 || out_.size() - start.size < shortest) {
        shortest = out_.size() - start.size;
        best = at[i];
      }
      back_to(start);
    }
  }
  move_to(row, layout_->terminal_col(best), false);
  set_erase_pen(blank, then);
  out_ += caps_->clr_eol;
}

// Blanks of one look that an erase of characters can make: from tcol, as
// far as they go up to screen column `to`, but not past the last of them
// that changes.
int FramePainter::blank_run(int row, int col, int to) const {
  const int trow = layout_->terminal_row(row);
  const ShownCell first = want(row, layout_->terminal_col(col));
  const Look blank = first.look.blank();
  if (!caps_->erase_chars || !first.is_blank() || (blank.flags & Look::kShownOnBlank) != 0 ||
      (blank.bg >= 0 && !caps_->back_colour_erase)) {
    return 0;
  }
  int run = 0;
  int changed_run = 0;
  for (int c = col; c <= to; ++c) {
    const int tcol = layout_->terminal_col(c);
    const ShownCell cell = want(row, tcol);
    if (!cell.is_blank() || !(cell.look.blank() == blank) || unwritable(trow, tcol)) break;
    ++run;
    if (changed(row, tcol)) changed_run = run;
  }
  return changed_run;
}

}  // namespace console
