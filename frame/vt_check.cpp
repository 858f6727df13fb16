// The check of a frame against the model terminal: what the model shows
// against what the frame must look like on a terminal of its size.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"
#include "frame/vt_model.h"

namespace console::testing {

namespace {

// memcmp(a, b, n) == 0 for n a multiple of 8, by words: a memcmp call is
// watched by the fuzzer's hooks, byte by byte.
bool same_bytes(const void* a, const void* b, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (std::size_t i = 0; i < n; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x != y) return false;
  }
  return true;
}

std::string describe(const ShownCell& c) {
  char text[80];
  std::snprintf(text, sizeof text, "U+%04X fg %d bg %d flags %d", static_cast<unsigned>(c.glyph),
                c.look.fg, c.look.bg, c.look.flags);
  return text;
}

// The screen's rows as the terminal shows them, kept from call to call:
// the check runs after every frame of a fuzzer's input, and only the rows
// whose bytes changed are looked up again.
class WantedRows {
 public:
  void read_as(int colours, Glyphs glyphs, Display display) {
    if (colours == colours_ && glyphs == glyphs_ && display == display_) return;
    colours_ = colours;
    glyphs_ = glyphs;
    display_ = display;
    looks_ = CellLooks(colours, glyphs, display);
    kept_.fill(false);
  }
  const CellLooks& looks() const { return looks_; }
  // Row `row` (1-based) of the screen; `changed` tells whether its bytes
  // differ from the last call's.
  const std::array<ShownCell, COLS>& row(const VideoBuffer& screen, int row, bool& changed) {
    const auto i = static_cast<std::size_t>(row - 1);
    const std::uint8_t* video = screen.bytes.data() + VideoBuffer::offset(1, row);
    changed = !kept_[i] || !same_bytes(video_[i].data(), video, video_[i].size());
    if (changed) {
      kept_[i] = true;
      std::memcpy(video_[i].data(), video, video_[i].size());
      for (std::size_t col = 0; col < COLS; ++col) {
        ShownCell cell = looks_.cell(video[2 * col], video[2 * col + 1]);
        if (cell.is_blank()) cell.look = cell.look.blank();
        cells_[i][col] = cell;
      }
    }
    return cells_[i];
  }

 private:
  int colours_ = -1;
  Glyphs glyphs_{};
  Display display_{};
  CellLooks looks_{0, Glyphs::kAscii, Display::kColour};
  std::array<std::array<std::uint8_t, 2 * COLS>, ROWS> video_{};
  std::array<std::array<ShownCell, COLS>, ROWS> cells_{};
  std::array<bool, ROWS> kept_{};
};

// The notice's line on terminal row `row`, if it has one, into `want`.
void notice_row(const std::vector<NoticeLine>& notice, int row, std::vector<ShownCell>& want) {
  for (const NoticeLine& line : notice) {
    if (line.row != row) continue;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      if (line.text[i] != ' ')
        want[static_cast<std::size_t>(line.col) + i].glyph =
            static_cast<unsigned char>(line.text[i]);
    }
  }
}

// The first cell of terminal row `row` that does not show `want`, or "".
std::string row_difference(const VtModel& vt, int row, const std::vector<ShownCell>& want,
                           bool corner_may_differ) {
  // Most rows show their cells byte for byte; the others cell by cell.
  if (want.empty() || same_bytes(&vt.at(row, 0), want.data(), want.size() * sizeof(ShownCell)))
    return {};
  for (int col = 0; col < vt.cols(); ++col) {
    const ShownCell& w = want[static_cast<std::size_t>(col)];
    if (vt.at(row, col).same_as(w)) continue;
    if (corner_may_differ && row == vt.rows() - 1 && col == vt.cols() - 1) continue;
    return "cell (" + std::to_string(row) + "," + std::to_string(col) + ") shows " +
           describe(vt.at(row, col)) + ", wants " + describe(w);
  }
  return {};
}

// Where the cursor stands wrongly, or "": on its cell when the terminal
// cannot hide it, or off the block cell, which it would cover.
std::string cursor_difference(const VtModel& vt, const Frame& frame, const FrameLayout& layout,
                              const CellLooks& looks) {
  const int row = std::clamp(frame.cursor_row, 1, ROWS);
  const int col = std::clamp(frame.cursor_col, 1, COLS);
  const int trow = vt.cursor_row();
  const int tcol = vt.cursor_col();
  const std::string at =
      "the cursor is at (" + std::to_string(trow) + "," + std::to_string(tcol) + ")";
  if (row == ROWS && col == COLS) {
    // On the block cell the cursor would cover it: it must stand on a
    // blank, unless the screen fills the terminal and the end of its
    // first row shows a glyph.
    const bool room =
        vt.rows() > layout.terminal_row(ROWS) + 1 || vt.cols() > layout.terminal_col(COLS) + 1;
    const bool blank_end = looks
                               .cell(frame.screen.ch(COLS, layout.first_row),
                                     frame.screen.attr(COLS, layout.first_row))
                               .is_blank();
    const bool on_block = trow == layout.terminal_row(ROWS) && tcol == layout.terminal_col(COLS);
    if (room || blank_end ? on_block || !vt.at(trow, tcol).is_blank() : !on_block) return at;
  } else if (row >= layout.first_row &&
             (trow != layout.terminal_row(row) || tcol != layout.terminal_col(col))) {
    return at;
  }
  return {};
}

}  // namespace

std::string first_difference(const VtModel& vt, const Frame& frame, const TerminalCaps& caps,
                             Glyphs glyphs, Display display, CheckRows which) {
  static WantedRows rows;
  rows.read_as(caps.colours, glyphs, display);
  const FrameLayout layout = FrameLayout::of(vt.rows(), vt.cols());
  // What each row must show: the screen's cells in their place, or the
  // notice's line, and blanks in the default colours around them.
  static std::vector<ShownCell> want;
  want.resize(static_cast<std::size_t>(vt.cols()));
  std::vector<NoticeLine> notice;
  if (layout.notice) notice = notice_lines(vt.rows(), vt.cols());
  // The notice of a terminal of one column can fill that cell only with
  // the margins off.
  const bool corner_may_differ =
      !fills_corner(caps) ||
      (layout.notice && vt.cols() < 2 && (caps.exit_am_mode.empty() || caps.enter_am_mode.empty()));
  for (int row = 0; row < vt.rows(); ++row) {
    const int srow = row - layout.row_offset + layout.first_row;
    const bool on_screen = !layout.notice && srow >= layout.first_row && srow <= ROWS;
    bool cells_changed = false;
    const auto* cells = on_screen ? &rows.row(frame.screen, srow, cells_changed) : nullptr;
    if (which == CheckRows::kTouched && !layout.notice && !vt.touched(row) && !cells_changed)
      continue;
    std::fill(want.begin(), want.end(), ShownCell{});
    if (layout.notice) notice_row(notice, row, want);
    if (cells != nullptr) std::copy(cells->begin(), cells->end(), want.begin() + layout.col_offset);
    std::string wrong = row_difference(vt, row, want, corner_may_differ);
    if (!wrong.empty()) return wrong;
  }
  if (!layout.notice && caps.cursor_invisible.empty())
    return cursor_difference(vt, frame, layout, rows.looks());
  return {};
}

}  // namespace console::testing
