// The parameterised strings that the painter weighs again and again, each
// formatted once through the terminal's capabilities and kept.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "frame/cell_look.h"
#include "frame/terminal_caps.h"

namespace console {

// The parameterised strings of the moves, the erase of characters and the
// changes of pen, each worked out once: the painter weighs the same few again and again, and the
// terminal library formats each one anew. Kept by the output from frame to
// frame; small values only, larger ones are formatted each time.
class MoveStrings {
 public:
  const std::string& address(const TerminalCaps& caps, int row, int col);  // cup
  // The length of the address of the top left cell, the shortest one.
  std::size_t shortest_address(const TerminalCaps& caps);
  const std::string& right(const TerminalCaps& caps, int n);                 // cuf
  const std::string& column(const TerminalCaps& caps, int col);              // hpa
  const std::string& row(const TerminalCaps& caps, int row);                 // vpa
  const std::string& erase(const TerminalCaps& caps, int n);                 // ech
  const std::string& region(const TerminalCaps& caps, int top, int bottom);  // csr
  // sgr_change from one look to another.
  const std::string& pen_change(const TerminalCaps& caps, const Look& from, const Look& to) {
    return from == to ? kNone : made_pen_change(caps, from, to);
  }

 private:
  static const std::string kNone;
  const std::string& made_pen_change(const TerminalCaps& caps, const Look& from, const Look& to);
  // Values below kKept are kept, each kind in a store that grows to the
  // largest value asked for: a store's memory is touched as it is used.
  static constexpr int kKept = 128;
  struct Kept {
    std::vector<std::string> strings;
    std::vector<bool> made;
  };
  const std::string& kept(Kept& k, int n, const std::function<std::string(int)>& make);

  Kept right_;
  Kept column_;
  Kept row_;
  Kept erase_;
  // Cursor addresses by where they lead, as many as fit.
  struct Address {
    int row = -1;
    int col = -1;
    std::string text;
  };
  std::array<Address, 128> addresses_{};
  // Scroll regions by their top (row) and bottom (col) rows.
  std::array<Address, 32> regions_{};
  struct PenChange {
    Look from;
    Look to;
    bool made = false;
    std::string text;
  };
  std::array<PenChange, 64> pen_changes_{};
  int shortest_address_ = -1;
  std::string other_;
};

}  // namespace console
