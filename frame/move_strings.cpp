// The kept strings of the moves, the erases and the pen changes.
#include "frame/move_strings.h"

#include "frame/sgr.h"

namespace console {

const std::string& MoveStrings::kept(Kept& k, int n, const std::function<std::string(int)>& make) {
  if (!make) {
    other_.clear();
    return other_;
  }
  if (n < 0 || n >= kKept) {
    other_ = make(n);
    return other_;
  }
  const auto i = static_cast<std::size_t>(n);
  if (i >= k.made.size()) {
    // One block for the store, its pages touched as the strings are made.
    k.strings.reserve(kKept);
    k.strings.resize(i + 1);
    k.made.resize(i + 1);
  }
  if (!k.made[i]) {
    k.strings[i] = make(n);
    k.made[i] = true;
  }
  return k.strings[i];
}

const std::string& MoveStrings::address(const TerminalCaps& caps, int row, int col) {
  if (!caps.cursor_address) {
    other_.clear();
    return other_;
  }
  Address& a = addresses_[static_cast<std::size_t>(row * 131 + col) % addresses_.size()];
  if (a.row != row || a.col != col) {
    a.row = row;
    a.col = col;
    a.text = caps.cursor_address(row, col);
  }
  return a.text;
}
const std::string& MoveStrings::region(const TerminalCaps& caps, int top, int bottom) {
  Address& a = regions_[static_cast<std::size_t>(top * 7 + bottom) % regions_.size()];
  if (a.row != top || a.col != bottom) {
    a.row = top;
    a.col = bottom;
    a.text = caps.change_scroll_region(top, bottom);
  }
  return a.text;
}
std::size_t MoveStrings::shortest_address(const TerminalCaps& caps) {
  if (shortest_address_ < 0) {
    shortest_address_ =
        caps.cursor_address ? static_cast<int>(caps.cursor_address(0, 0).size()) : 0;
  }
  return static_cast<std::size_t>(shortest_address_);
}
const std::string& MoveStrings::right(const TerminalCaps& caps, int n) {
  return kept(right_, n, caps.parm_right_cursor);
}
const std::string& MoveStrings::column(const TerminalCaps& caps, int col) {
  return kept(column_, col, caps.column_address);
}
const std::string& MoveStrings::row(const TerminalCaps& caps, int row) {
  return kept(row_, row, caps.row_address);
}
const std::string& MoveStrings::erase(const TerminalCaps& caps, int n) {
  return kept(erase_, n, caps.erase_chars);
}

const std::string MoveStrings::kNone;

const std::string& MoveStrings::made_pen_change(const TerminalCaps& caps, const Look& from,
                                                const Look& to) {
  const auto key = [](const Look& l) {
    return static_cast<unsigned>(l.fg + 1) * 31u + static_cast<unsigned>(l.bg + 1) * 7u + l.flags;
  };
  PenChange& p = pen_changes_[(key(from) * 17u + key(to)) % pen_changes_.size()];
  if (!p.made || !(p.from == from) || !(p.to == to)) {
    p.from = from;
    p.to = to;
    p.made = true;
    p.text = sgr_change(caps, from, to);
  }
  return p.text;
}

}  // namespace console
