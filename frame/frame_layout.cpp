#include "frame/frame_layout.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "frame/terminal_caps.h"
#include "video/video_buffer.h"

namespace console {
namespace {

// The smallest terminal that shows the screen: 80x24 leaves out the title.
constexpr int kMinRows = ROWS - 1;

}  // namespace

FrameLayout FrameLayout::of(int term_rows, int term_cols) {
  FrameLayout layout;
  layout.term_rows = std::max(term_rows, 0);
  layout.term_cols = std::max(term_cols, 0);
  if (layout.term_cols < COLS || layout.term_rows < kMinRows) {
    // The first row and the offsets keep their defaults, so layouts with a notice differ only in
    // their sizes.
    layout.notice = true;
    return layout;
  }
  // An odd column left over goes to the right: 83 columns leave 1 on the left and 2 on the right.
  layout.col_offset = (layout.term_cols - COLS) / 2;
  if (layout.term_rows == kMinRows) {
    layout.first_row = 2;
  } else {
    layout.row_offset = (layout.term_rows - ROWS) / 2;
  }
  return layout;
}

std::vector<NoticeLine> notice_lines(int term_rows, int term_cols, std::string_view program) {
  std::vector<NoticeLine> lines;
  if (term_rows < 1 || term_cols < 1) return lines;
  // The size, then the way to the text without a screen, each from a line
  // of its own.
  const int name = static_cast<int>(std::min<std::size_t>(program.size(), 64));
  char size[160];
  char other[96];
  const int size_len =
      std::snprintf(size, sizeof size, "%.*s needs a terminal of %dx%d or more; this one is %dx%d.",
                    name, program.data(), COLS, kMinRows, term_cols, term_rows);
  const int other_len =
      std::snprintf(other, sizeof other, "Or try %.*s --print", name, program.data());
  // Each piece ends before a blank where one falls within the width; a word
  // longer than the width is cut.
  std::vector<std::string_view> pieces;
  const auto width = static_cast<std::size_t>(term_cols);
  for (const std::string_view all :
       {std::string_view(size, static_cast<std::size_t>(std::clamp(size_len, 0, 159))),
        std::string_view(other, static_cast<std::size_t>(std::clamp(other_len, 0, 95)))}) {
    std::size_t pos = 0;
    while (pos < all.size()) {
      std::size_t take = std::min(width, all.size() - pos);
      std::size_t next = pos + take;
      if (next < all.size()) {
        const std::size_t blank = all.rfind(' ', next);
        if (blank != std::string_view::npos && blank > pos) {
          take = blank - pos;
          next = blank + 1;
        }
      }
      pieces.push_back(all.substr(pos, take));
      pos = next;
    }
  }
  const int count = static_cast<int>(pieces.size());
  const int top = std::max(0, (term_rows - count) / 2);
  for (int i = 0; i < count && top + i < term_rows; ++i) {
    const int n = static_cast<int>(pieces[static_cast<std::size_t>(i)].size());
    lines.push_back({top + i, std::max(0, (term_cols - n) / 2),
                     std::string(pieces[static_cast<std::size_t>(i)])});
  }
  return lines;
}

// The notice in the default colours, each line placed by an address.
std::string notice_bytes(const TerminalCaps& caps, const FrameLayout& layout,
                         std::string_view program) {
  std::string out;
  out += caps.exit_attribute_mode + caps.clear_screen;
  const bool wraps_at_once = caps.auto_right_margin && !caps.eat_newline_glitch;
  for (NoticeLine& line : notice_lines(layout.term_rows, layout.term_cols, program)) {
    // A glyph in the bottom right cell of such a terminal would scroll it:
    // it goes there by the terminal's own way, or not at all.
    const bool to_corner = line.row == layout.term_rows - 1 &&
                           line.col + static_cast<int>(line.text.size()) == layout.term_cols;
    char corner = 0;
    if (wraps_at_once && to_corner) {
      corner = line.text.back();
      line.text.pop_back();
    }
    if (caps.cursor_address) out += caps.cursor_address(line.row, line.col);
    out += line.text;
    if (corner != 0 && caps.cursor_address) {
      const int last = layout.term_cols - 1;
      if (!caps.exit_am_mode.empty() && !caps.enter_am_mode.empty()) {
        out +=
            caps.cursor_address(line.row, last) + caps.exit_am_mode + corner + caps.enter_am_mode;
      } else if (last > 0 && fills_corner(caps)) {
        // The glyph one cell to the left, then pushed on by an insert there
        // of what that cell shows.
        const char before = line.text.empty() ? ' ' : line.text.back();
        const std::string back = caps.cursor_address(line.row, last - 1);
        out += back + corner + back;
        if (!caps.insert_character.empty()) {
          out += caps.insert_character + before;
        } else {
          out += caps.enter_insert_mode + before + caps.exit_insert_mode;
        }
      }
    }
  }
  return out;
}

}  // namespace console
