// Finding rows that moved by one line between two frames, as the page does
// on an arrow key: such a block goes to the terminal as a scroll (delete and
// insert line, or a scroll region), not as every row again. The rows are
// compared in the video buffers, 160 bytes a row, where the pager's own
// move of the rows shows as the same bytes one row up or down.
#pragma once

#include <array>
#include <cstdint>

#include "video/video_buffer.h"

namespace console {

struct RowShift {
  // +1: the rows move up by one (the block's top row leaves, a new row comes
  // in at the bottom); -1: they move down.
  int shift = 0;
  // The rows (1-based) that the scroll takes in: the rows that move and the
  // one they move into.
  int top = 0;
  int bottom = 0;

  // The row the scroll brings in, blank.
  int incoming() const { return shift > 0 ? bottom : top; }

  bool operator==(const RowShift&) const = default;
};

// At most one shift each way.
struct RowShifts {
  std::array<RowShift, 2> found{};
  int count = 0;
  const RowShift* begin() const { return found.data(); }
  const RowShift* end() const { return found.data() + count; }
};

// For each direction, the longest block of at least two rows, within rows
// first_row to 25, that the new frame shows one line up (or down) from where
// the last frame showed them, when at least one of them is not also the same
// in place.
RowShifts find_row_shifts(const VideoBuffer& shown, const VideoBuffer& next, int first_row);
// The same, with the rows that differ in place known: bit r - 1 for row r.
RowShifts find_row_shifts(const VideoBuffer& shown, const VideoBuffer& next, int first_row,
                          std::uint32_t differs);

// The rows from first_row to 25 whose bytes differ in place: bit r - 1 for
// row r.
std::uint32_t differing_rows(const VideoBuffer& a, const VideoBuffer& b, int first_row);

// Whether row `row` of `a` holds the same bytes as row `other` of `b`.
bool same_row(const VideoBuffer& a, int row, const VideoBuffer& b, int other);

}  // namespace console
