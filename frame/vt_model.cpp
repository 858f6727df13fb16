#include "frame/vt_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"

namespace console::testing {

VtModel::VtModel(int rows, int cols, Options options)
    : rows_(rows),
      cols_(cols),
      options_(options),
      cells_(static_cast<std::size_t>(rows * cols)),
      bottom_(rows - 1) {}

void VtModel::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (state_ == State::Escape) {
      escape(ch);
      continue;
    }
    if (state_ == State::Csi) {
      if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
        params_.push_back(ch);
      } else {
        state_ = State::Ground;
        csi(ch);
      }
      continue;
    }
    if (utf8_left_ > 0) {
      if ((b & 0xC0) != 0x80) {
        errors_.push_back("broken UTF-8");
        utf8_left_ = 0;
      } else {
        utf8_ = (utf8_ << 6) | (b & 0x3F);
        if (--utf8_left_ == 0) glyph(utf8_);
        continue;
      }
    }
    if (b >= 0xF0) {
      utf8_ = b & 0x07;
      utf8_left_ = 3;
    } else if (b >= 0xE0) {
      utf8_ = b & 0x0F;
      utf8_left_ = 2;
    } else if (b >= 0xC0) {
      utf8_ = b & 0x1F;
      utf8_left_ = 1;
    } else if (b >= 0x80) {
      errors_.push_back("stray UTF-8 continuation");
    } else if (b < 0x20 || b == 0x7F) {
      control(ch);
    } else {
      glyph(b);
    }
  }
}

void VtModel::glyph(char32_t c) {
  if (rows_ == 0 || cols_ == 0) {
    errors_.push_back("a glyph on a terminal without cells");
    return;
  }
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    wrap();
  }
  if (insert_mode_) insert_cells(1);
  // A blank is kept with only what it shows of the pen, as an erase
  // leaves one: cells that look the same are then the same bytes.
  cell(row_, col_) = ShownCell{c, c == U' ' ? pen_.blank() : pen_};
  if (col_ < cols_ - 1) {
    ++col_;
  } else if (!auto_margins_) {
    // The cursor stays in the last column.
  } else if (options_.held_wrap) {
    wrap_pending_ = true;
  } else {
    col_ = 0;
    wrap();
  }
}

void VtModel::insert_cells(int n) {
  n = std::min(n, cols_ - col_);
  for (int col = cols_ - 1; col >= col_ + n; --col) cell(row_, col) = cell(row_, col - n);
  for (int col = col_; col < col_ + n; ++col) cell(row_, col) = blank();
}

void VtModel::wrap() {
  if (row_ == rows_ - 1) ++screen_scrolls_;
  line_feed();
}

void VtModel::control(char c) {
  switch (c) {
    case '\r':
      col_ = 0;
      wrap_pending_ = false;
      break;
    case '\n':
      wrap_pending_ = false;
      if (options_.newline_returns) col_ = 0;
      line_feed();
      break;
    case '\a': break;
    case '\x1b': state_ = State::Escape; break;
    default: errors_.push_back("control " + std::to_string(static_cast<int>(c)));
  }
}

void VtModel::escape(char c) {
  state_ = State::Ground;
  switch (c) {
    case '[':
      state_ = State::Csi;
      params_.clear();
      break;
    case 'M':
      wrap_pending_ = false;
      reverse_index();
      break;
    case '=':
    case '>': break;
    default: errors_.push_back(std::string("ESC ") + c);
  }
}

void VtModel::line_feed() {
  if (row_ == bottom_) {
    scroll_up(top_, bottom_);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void VtModel::reverse_index() {
  if (row_ == top_) {
    scroll_down(top_, bottom_);
  } else if (row_ > 0) {
    --row_;
  }
}

ShownCell VtModel::blank() const {
  return ShownCell{U' ', options_.back_colour_erase ? Look{-1, pen_.bg, 0} : kPlainLook};
}

void VtModel::erase(int row, int from, int to) {
  if (row < 0 || row >= rows_) return;
  const ShownCell b = blank();
  std::fill(cells_.begin() + row * cols_ + from, cells_.begin() + row * cols_ + to, b);
}

void VtModel::scroll_up(int top, int bottom) {
  for (int row = top; row < bottom; ++row) {
    std::copy_n(cells_.begin() + (row + 1) * cols_, cols_, cells_.begin() + row * cols_);
  }
  erase(bottom, 0, cols_);
}

void VtModel::scroll_down(int top, int bottom) {
  for (int row = bottom; row > top; --row) {
    std::copy_n(cells_.begin() + (row - 1) * cols_, cols_, cells_.begin() + row * cols_);
  }
  erase(top, 0, cols_);
}

namespace {

std::vector<int> numbers(const std::string& params) {
  std::vector<int> out;
  std::size_t pos = 0;
  while (pos <= params.size()) {
    const std::size_t end = std::min(params.find(';', pos), params.size());
    out.push_back(end == pos ? -1 : std::atoi(params.substr(pos, end - pos).c_str()));
    pos = end + 1;
  }
  return out;
}

}  // namespace

// The cursor moves: cup, cuf, hpa and vpa.
bool VtModel::move_cursor(char final_byte, int first, int second) {
  switch (final_byte) {
    case 'H':
      wrap_pending_ = false;
      if (rows_ == 0 || cols_ == 0) break;
      row_ = std::clamp(first - 1, 0, rows_ - 1);
      col_ = std::clamp(second - 1, 0, cols_ - 1);
      break;
    case 'C':
      if (wrap_pending_) errors_.push_back("CSI C with the wrap pending");
      wrap_pending_ = false;
      col_ = std::min(col_ + first, cols_ - 1);
      break;
    case 'G':
      wrap_pending_ = false;
      col_ = std::clamp(first - 1, 0, std::max(cols_ - 1, 0));
      break;
    case 'd':
      wrap_pending_ = false;
      row_ = std::clamp(first - 1, 0, std::max(rows_ - 1, 0));
      break;
    default: return false;
  }
  return true;
}

// The private modes: only the automatic margins are acted on.
void VtModel::private_mode(char final_byte) {
  if (final_byte != 'h' && final_byte != 'l') errors_.push_back("CSI ? " + params_ + final_byte);
  if (params_ == "?7") auto_margins_ = final_byte == 'h';
}

void VtModel::csi(char final_byte) {
  if (!params_.empty() && params_[0] == '?') return private_mode(final_byte);
  const std::vector<int> n = numbers(params_);
  const auto arg = [&n](std::size_t i, int fallback) {
    return i < n.size() && n[i] > 0 ? n[i] : fallback;
  };
  if (move_cursor(final_byte, arg(0, 1), arg(1, 1))) return;
  switch (final_byte) {
    case 'X':
      if (wrap_pending_) errors_.push_back("CSI X with the wrap pending");
      erase(row_, col_, std::min(col_ + arg(0, 1), cols_));
      break;
    case 'J':
      if (arg(0, 0) != 2) errors_.push_back("CSI " + params_ + "J");
      for (int row = 0; row < rows_; ++row) erase(row, 0, cols_);
      break;
    case 'K':
      if (arg(0, 0) != 0) errors_.push_back("CSI " + params_ + "K");
      erase(row_, col_, cols_);
      break;
    case 'L':
    case 'M':
      wrap_pending_ = false;
      if (row_ >= top_ && row_ <= bottom_) {
        if (final_byte == 'L') {
          scroll_down(row_, bottom_);
        } else {
          scroll_up(row_, bottom_);
        }
      }
      col_ = 0;
      break;
    case 'r':
      top_ = arg(0, 1) - 1;
      bottom_ = std::min(arg(1, rows_), rows_) - 1;
      if (top_ >= bottom_) {
        errors_.push_back("bad region " + params_);
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = 0;
      col_ = 0;
      wrap_pending_ = false;
      break;
    case 'm': sgr(); break;
    case 'h':
    case 'l':
      if (params_ != "4") errors_.push_back("CSI " + params_ + final_byte);
      insert_mode_ = final_byte == 'h';
      break;
    case '@':
      if (wrap_pending_) errors_.push_back("CSI @ with the wrap pending");
      insert_cells(arg(0, 1));
      break;
    default: errors_.push_back("CSI " + params_ + final_byte);
  }
}

void VtModel::sgr() {
  const std::vector<int> n = numbers(params_);
  for (std::size_t i = 0; i < n.size(); ++i) {
    const int p = n[i] < 0 ? 0 : n[i];
    if (p == 0) {
      pen_ = kPlainLook;
    } else if (p == 1) {
      pen_.flags |= Look::kBold;
    } else if (p == 4) {
      pen_.flags |= Look::kUnderline;
    } else if (p == 5) {
      pen_.flags |= Look::kBlink;
    } else if (p == 7) {
      pen_.flags |= Look::kReverse;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = static_cast<std::int8_t>(p - 30);
    } else if (p >= 90 && p <= 97) {
      pen_.fg = static_cast<std::int8_t>(p - 90 + 8);
    } else if (p >= 40 && p <= 47) {
      pen_.bg = static_cast<std::int8_t>(p - 40);
    } else if (p >= 100 && p <= 107) {
      pen_.bg = static_cast<std::int8_t>(p - 100 + 8);
    } else if ((p == 38 || p == 48) && i + 2 < n.size() && n[i + 1] == 5 && n[i + 2] >= 0 &&
               n[i + 2] <= 15) {
      // The palette's colours in the 256-colour form; the program has no others.
      (p == 38 ? pen_.fg : pen_.bg) = static_cast<std::int8_t>(n[i + 2]);
      i += 2;
    } else {
      errors_.push_back("SGR " + std::to_string(p));
    }
  }
}

std::string VtModel::text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < cols_; ++col) {
      const CellLooks::Text t = CellLooks::encode(at(row, col).glyph);
      out.append(t.bytes, t.len);
    }
    out.push_back('\n');
  }
  return out;
}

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

}  // namespace

std::string first_difference(const VtModel& vt, const Frame& frame, const TerminalCaps& caps,
                             Glyphs glyphs, Display display) {
  // The looks of the last call's reading and the screen's rows as they
  // show, kept: the check runs after every frame of a fuzzer's input, and
  // only the rows whose bytes changed are looked up again.
  struct Rows {
    int colours = -1;
    Glyphs glyphs{};
    Display display{};
    CellLooks looks{0, Glyphs::kAscii, Display::kColour};
    std::array<std::array<std::uint8_t, 2 * COLS>, ROWS> video{};
    std::array<std::array<ShownCell, COLS>, ROWS> cells{};
    std::array<bool, ROWS> kept{};
  };
  static Rows rows;
  if (rows.colours != caps.colours || rows.glyphs != glyphs || rows.display != display) {
    rows.colours = caps.colours;
    rows.glyphs = glyphs;
    rows.display = display;
    rows.looks = CellLooks(caps.colours, glyphs, display);
    rows.kept.fill(false);
  }
  const CellLooks& looks = rows.looks;
  const FrameLayout layout = FrameLayout::of(vt.rows(), vt.cols());
  // What each row must show: the screen's cells in their place, or the
  // notice's line, and blanks in the default colours around them.
  std::vector<ShownCell> want(static_cast<std::size_t>(vt.cols()));
  std::vector<NoticeLine> notice;
  if (layout.notice) notice = notice_lines(vt.rows(), vt.cols());
  // The notice of a terminal of one column can fill that cell only with
  // the margins off.
  const bool corner_may_differ =
      !fills_corner(caps) ||
      (layout.notice && vt.cols() < 2 && (caps.exit_am_mode.empty() || caps.enter_am_mode.empty()));
  std::size_t next_line = 0;
  for (int row = 0; row < vt.rows(); ++row) {
    std::fill(want.begin(), want.end(), ShownCell{});
    const int srow = row - layout.row_offset + layout.first_row;
    if (layout.notice) {
      if (next_line < notice.size() && notice[next_line].row == row) {
        const NoticeLine& line = notice[next_line++];
        for (std::size_t i = 0; i < line.text.size(); ++i) {
          if (line.text[i] != ' ')
            want[static_cast<std::size_t>(line.col) + i].glyph =
                static_cast<unsigned char>(line.text[i]);
        }
      }
    } else if (srow >= layout.first_row && srow <= ROWS) {
      const auto i = static_cast<std::size_t>(srow - 1);
      const std::uint8_t* video = frame.screen.bytes.data() + VideoBuffer::offset(1, srow);
      if (!rows.kept[i] || !same_bytes(rows.video[i].data(), video, rows.video[i].size())) {
        rows.kept[i] = true;
        std::memcpy(rows.video[i].data(), video, rows.video[i].size());
        for (std::size_t col = 0; col < COLS; ++col) {
          ShownCell cell = looks.cell(video[2 * col], video[2 * col + 1]);
          if (cell.is_blank()) cell.look = cell.look.blank();
          rows.cells[i][col] = cell;
        }
      }
      std::copy(rows.cells[i].begin(), rows.cells[i].end(), want.begin() + layout.col_offset);
    }
    // Most rows show their cells byte for byte; the others cell by cell.
    if (want.empty() || same_bytes(&vt.at(row, 0), want.data(), want.size() * sizeof(ShownCell)))
      continue;
    for (int col = 0; col < vt.cols(); ++col) {
      const ShownCell& w = want[static_cast<std::size_t>(col)];
      if (vt.at(row, col).same_as(w)) continue;
      if (corner_may_differ && row == vt.rows() - 1 && col == vt.cols() - 1) continue;
      return "cell (" + std::to_string(row) + "," + std::to_string(col) + ") shows " +
             describe(vt.at(row, col)) + ", wants " + describe(w);
    }
  }
  if (!layout.notice && caps.cursor_invisible.empty()) {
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
  }
  return {};
}

}  // namespace console::testing
