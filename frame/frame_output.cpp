#include "frame/frame_output.h"

#include <optional>
#include <utility>

#include "frame/row_shift.h"

namespace console {

FrameOutput::FrameOutput(const TerminalCaps& caps, bool utf8, bool monochrome)
    : caps_(caps), looks_(caps.colours, utf8, monochrome) {}

void FrameOutput::forget() { known_ = false; }

std::string FrameOutput::update(const Frame& next) {
  const FrameLayout layout = FrameLayout::of(next.term_rows, next.term_cols);
  const bool fresh = !known_ || !(layout == layout_);
  layout_ = layout;
  known_ = true;
  if (layout_.notice) return fresh ? notice() : std::string();

  looks_.fill(want_, next.screen.bytes.data());
  // Rows that moved by one may go out as a scroll, by either means and with
  // the pen that leaves the new row nearest to what it must show; the plain
  // paint is kept unless one of them is shorter. The scrolls are tried
  // first, each on a grid of its own, so that each try, the plain one last,
  // gives up as soon as it can no longer win.
  std::optional<FramePainter> best;
  int best_grid = -1;
  if (!fresh) {
    if (!tries_) tries_ = std::make_unique<std::array<ShownGrid, 2>>();
    for (const RowShift& shift : find_row_shifts(shown_, want_, layout_.first_row)) {
      const int new_row = shift.shift > 0 ? shift.bottom : shift.top;
      const Look pens[] = {pen_, want_[static_cast<std::size_t>(new_row - 1)][COLS - 1].look,
                           kPlainLook};
      for (const bool lines : {true, false}) {
        for (std::size_t i = 0; i < std::size(pens); ++i) {
          if (i > 0 && (pens[i] == pens[0] || (i == 2 && pens[2] == pens[1]))) continue;
          // The grid the best try so far does not hold.
          const int grid = best_grid == 0 ? 1 : 0;
          ShownGrid& shown = (*tries_)[static_cast<std::size_t>(grid)];
          FramePainter trial(caps_, layout_, want_, shown, strings_);
          trial.start(pen_, cursor_);
          if (!trial.scroll(shift, lines, pens[i], shown_)) continue;
          // Only a shorter one replaces the best so far.
          if (!trial.paint(best ? best->bytes().size() : FramePainter::kNoLimit)) continue;
          trial.place_cursor(next.cursor_col, next.cursor_row);
          if (!best || trial.bytes().size() < best->bytes().size()) {
            best = std::move(trial);
            best_grid = grid;
          }
        }
      }
    }
  }
  // The plain paint, over what the terminal shows, wins a tie.
  FramePainter plain(caps_, layout_, want_, shown_, strings_);
  if (fresh) {
    plain.start_cleared();
  } else {
    plain.start(pen_, cursor_);
  }
  if (plain.paint(best ? best->bytes().size() + 1 : FramePainter::kNoLimit)) {
    plain.place_cursor(next.cursor_col, next.cursor_row);
    if (!best || plain.bytes().size() <= best->bytes().size()) {
      best = std::move(plain);
      best_grid = -1;
    }
  }
  if (best_grid >= 0) shown_ = (*tries_)[static_cast<std::size_t>(best_grid)];
  pen_ = best->pen();
  cursor_ = best->cursor();
  return best->bytes();
}

// The notice on a terminal too small for the screen, in the default colours.
std::string FrameOutput::notice() {
  std::string out = caps_.exit_attribute_mode + caps_.clear_screen;
  const bool wraps_at_once = caps_.auto_right_margin && !caps_.eat_newline_glitch;
  for (NoticeLine& line : notice_lines(layout_.term_rows, layout_.term_cols)) {
    // A glyph in the bottom right cell of such a terminal would scroll it.
    const bool to_corner = line.row == layout_.term_rows - 1 &&
                           line.col + static_cast<int>(line.text.size()) == layout_.term_cols;
    if (wraps_at_once && to_corner) line.text.pop_back();
    if (caps_.cursor_address) out += caps_.cursor_address(line.row, line.col);
    out += line.text;
  }
  pen_ = kPlainLook;
  cursor_ = {};
  return out;
}

}  // namespace console
