// Finding rows that moved by one line between two frames, as the page does
// on an arrow key: such a block goes to the terminal as a scroll (delete and
// insert line, or a scroll region), not as every row again.
#pragma once

#include <vector>

#include "frame/cell_look.h"

namespace console {

struct RowShift {
  // +1: the rows move up by one (the block's top row leaves, a new row comes
  // in at the bottom); -1: they move down.
  int shift = 0;
  // The rows (1-based) that the scroll takes in: the rows that move and the
  // one they move into.
  int top = 0;
  int bottom = 0;

  bool operator==(const RowShift&) const = default;
};

// For each direction, the longest block of at least two rows, within rows
// first_row to 25, that the new frame shows one line up (or down) from where
// the terminal shows them now, when at least one of them is not also the
// same in place.
std::vector<RowShift> find_row_shifts(const ShownGrid& shown, const ShownGrid& next, int first_row);

}  // namespace console
