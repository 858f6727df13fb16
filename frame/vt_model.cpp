/*
 * Plays a terminal in memory: feed() takes the output bytes one at a time and passes them on as
 * glyphs, controls, escapes or control sequences, which change a grid of cells. The cursor, the
 * pen, the scroll region and a wrap still to come are shared by all the handlers, so the effect of
 * a byte depends on those before it. Input that the model does not expect is noted in errors_ and
 * reading goes on. Changes to whole rows go through erase and the two scrolls, which also mark the
 * rows as touched.
 */
#include "frame/vt_model.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "frame/cell_look.h"
#include "frame/frame_layout.h"

namespace console::testing {

// Every row starts as touched, so a check of touched rows alone still looks at the whole screen at
// first. The scroll region starts with its bottom on the last row.
VtModel::VtModel(int rows, int cols, Options options)
    : rows_(rows),
      cols_(cols),
      options_(options),
      cells_(static_cast<std::size_t>(rows * cols)),
      touched_(static_cast<std::size_t>(rows), 1),
      bottom_(rows - 1) {}

// The parser's state lives in members, so a sequence or a UTF-8 character may be split between two
// calls.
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
        // The byte that broke the character is not dropped: it goes on to the tests below and is
        // read as the start of something new.
        utf8_left_ = 0;
      } else {
        // Each continuation byte adds six bits: E2 94 80 gives 2, then 0x94, then 0x2500.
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
  // A held wrap happens only now, when another glyph comes; a carriage return or a cursor move in
  // between cancels it.
  if (wrap_pending_) {
    wrap_pending_ = false;
    col_ = 0;
    wrap();
  }
  // The insert comes before the write, since it leaves a blank in the cursor's cell.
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
  // Goes from right to left, so that each cell is read before it is overwritten; the last n cells
  // of the row are lost.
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
  // Only the region's bottom row scrolls. A cursor below the region moves down as far as the last
  // row and then stays there.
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
  // On a terminal without rows every row is out of range, so the handlers may call this without a
  // test of their own.
  if (row < 0 || row >= rows_) return;
  touched_[static_cast<std::size_t>(row)] = 1;
  const ShownCell b = blank();
  std::fill(cells_.begin() + row * cols_ + from, cells_.begin() + row * cols_ + to, b);
}

void VtModel::scroll_up(int top, int bottom) {
  // Runs from the top down, so each row is copied before it is replaced; scroll_down runs the
  // other way for the same reason. The row left over is blanked by erase.
  for (int row = top; row < bottom; ++row) {
    touched_[static_cast<std::size_t>(row)] = 1;
    std::copy_n(cells_.begin() + (row + 1) * cols_, cols_, cells_.begin() + row * cols_);
  }
  erase(bottom, 0, cols_);
}

void VtModel::scroll_down(int top, int bottom) {
  for (int row = bottom; row > top; --row) {
    touched_[static_cast<std::size_t>(row)] = 1;
    std::copy_n(cells_.begin() + (row - 1) * cols_, cols_, cells_.begin() + row * cols_);
  }
  erase(top, 0, cols_);
}

namespace {

// A control sequence's numbers, -1 for one left out; without a heap
// allocation, since the model reads every sequence the fuzzer's frames send.
struct Numbers {
  std::array<int, 16> n{};
  std::size_t count = 0;
  std::size_t size() const { return count; }
  int operator[](std::size_t i) const { return n[i]; }
  void push(int value) {
    // Numbers past the sixteenth are dropped.
    if (count < n.size()) n[count++] = value;
  }
};

// There is always at least one number: an empty string gives a single -1, and ";5" gives -1 and 5.
Numbers numbers(const std::string& params) {
  Numbers out;
  int value = -1;
  for (const char c : params) {
    if (c == ';') {
      out.push(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing the int.
      value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), 1 << 20);
    }
  }
  out.push(value);
  return out;
}

}  // namespace

// The cursor moves: cup, cuf, hpa and vpa.
bool VtModel::move_cursor(char final_byte, int first, int second) {
  switch (final_byte) {
    case 'H':
      wrap_pending_ = false;
      // std::clamp needs a lower bound no greater than the upper one, which a terminal without
      // cells would not give; the std::max calls below serve the same end.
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
  // params_ still holds its question mark here, so "ESC [ ? 7 l" turns the margins off and the
  // same with h turns them on.
  if (params_ == "?7") auto_margins_ = final_byte == 'h';
}

void VtModel::csi(char final_byte) {
  if (!params_.empty() && params_[0] == '?') return private_mode(final_byte);
  const Numbers n = numbers(params_);
  const auto arg = [&n](std::size_t i, int fallback) {
    // A number left out and a 0 both take the fallback, so "ESC [ C" and "ESC [ 0 C" each move by
    // one column.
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
      // Outside the scroll region no line moves, but the cursor still goes to the first column.
      // Inside it, the cursor's row serves as the top of the scroll, so the rows above stay.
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
      // The numbers count from 1 and the members from 0: "5;10" gives 4 and 9, and no numbers at
      // all give the whole screen. A region needs at least two rows.
      top_ = arg(0, 1) - 1;
      bottom_ = std::min(arg(1, rows_), rows_) - 1;
      if (top_ >= bottom_) {
        errors_.push_back("bad region " + params_);
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      // Setting the region also homes the cursor, so whoever sends it must place the cursor again
      // afterwards.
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

// Codes apply from left to right onto the pen as it stands, so "0;1;94" clears it, then adds bold,
// then sets foreground 12. An empty sequence reads as one 0 and resets the pen.
void VtModel::sgr() {
  const Numbers n = numbers(params_);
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
      // Steps over the 5 and the colour number, which would otherwise be read as codes of their
      // own, the 5 as blink.
      i += 2;
    } else {
      errors_.push_back("SGR " + std::to_string(p));
    }
  }
}

// Gives the glyphs alone, without their looks, and ends each row, the last one too, with a
// newline.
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

}  // namespace console::testing
