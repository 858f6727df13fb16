// The parameterised strings that the painter weighs again and again, each
// formatted once through the terminal's capabilities and kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "frame/cell_look.h"
#include "frame/terminal_caps.h"

namespace console {

// The parameterised strings of the moves, the erase of characters, the
// scroll region and the changes of pen, each worked out once: the painter
// weighs the same few again and again, and the terminal library formats
// each one anew. Kept by the output from frame to frame, in one cache. A
// string returned stays valid until the next call: copy it to keep it.
//
// The cache is small, so that the first frame touches little memory: a
// slot of 12 bytes for each key, and the strings themselves one after the
// other in one buffer.
class MoveStrings {
 public:
  std::string_view address(const TerminalCaps& caps, int row, int col);  // cup
  // The length of the address of the top left cell, the shortest one.
  std::size_t shortest_address(const TerminalCaps& caps);
  // The same of column(0), the shortest column address.
  std::size_t shortest_column(const TerminalCaps& caps);
  std::string_view right(const TerminalCaps& caps, int n);                 // cuf
  std::string_view column(const TerminalCaps& caps, int col);              // hpa
  std::string_view row(const TerminalCaps& caps, int row);                 // vpa
  std::string_view erase(const TerminalCaps& caps, int n);                 // ech
  std::string_view region(const TerminalCaps& caps, int top, int bottom);  // csr
  // The lengths of column(col) and right(n), as the step over a blank or
  // two weighs them at nearly every word.
  std::size_t column_size(const TerminalCaps& caps, int col) {
    return small_size(column_sizes_, col, [&] { return column(caps, col).size(); });
  }
  std::size_t right_size(const TerminalCaps& caps, int n) {
    return small_size(right_sizes_, n, [&] { return right(caps, n).size(); });
  }
  // sgr_change from one look to another.
  std::string_view pen_change(const TerminalCaps& caps, const Look& from, const Look& to) {
    return from == to ? std::string_view() : made_pen_change(caps, from, to);
  }

 private:
  enum class Kind : std::uint8_t { kNone, kAddress, kRight, kColumn, kRow, kErase, kRegion, kPen };
  // A key and where its string stands in text_.
  struct Entry {
    Kind kind = Kind::kNone;
    std::uint8_t size = 0;
    std::uint16_t at = 0;
    int a = 0;
    int b = 0;
  };
  // The entry for (kind, a, b), made by `make` unless it is there already.
  template <class Make>
  std::string_view kept(Kind kind, int a, int b, Make make);
  std::string_view made_pen_change(const TerminalCaps& caps, const Look& from, const Look& to);

  // One slot for each key, by its hash; a key that finds its slot taken
  // puts the other out. A frame weighs about a row's 80 columns and
  // distances, the 25 rows, their erases, a few dozen addresses and a
  // handful of pen changes: 256 slots (3 KiB) hold that with few
  // collisions.
  std::array<Entry, 256> entries_{};
  // The strings of the entries, one after the other; a string put out of
  // its slot stays until the buffer is full, when all are made anew.
  std::string text_;
  // A string too long for a slot, kept until the next call.
  std::string long_;
  int shortest_address_ = -1;
  int shortest_column_ = -1;
  // The lengths of the strings of the first columns and distances, one
  // more than each (0: not known yet); the others are looked up.
  template <class Size>
  static std::size_t small_size(std::array<std::uint8_t, 256>& sizes, int i, Size size) {
    if (i < 0 || i >= static_cast<int>(sizes.size())) return size();
    std::uint8_t& kept = sizes[static_cast<std::size_t>(i)];
    if (kept == 0) {
      const std::size_t n = size();
      if (n >= 255) return n;
      kept = static_cast<std::uint8_t>(n + 1);
    }
    return static_cast<std::size_t>(kept - 1);
  }
  std::array<std::uint8_t, 256> column_sizes_{};
  std::array<std::uint8_t, 256> right_sizes_{};
};

}  // namespace console
