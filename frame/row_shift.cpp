/*
 * Compares the raw bytes of two video buffers row by row and finds, for each direction, the
 * longest run of rows that the next frame shows one line away from its old place. The search needs
 * a mask of the rows that differ in place; the shorter overload makes it with differing_rows
 * first. A run is reported only if it has two rows or more and the mask marks one of them.
 */
#include "frame/row_shift.h"

#include <cstring>

namespace console {

bool same_row(const VideoBuffer& a, int row, const VideoBuffer& b, int other) {
  return std::memcmp(a.bytes.data() + VideoBuffer::offset(1, row),
                     b.bytes.data() + VideoBuffer::offset(1, other), 2 * COLS) == 0;
}

std::uint32_t differing_rows(const VideoBuffer& a, const VideoBuffer& b, int first_row) {
  std::uint32_t differs = 0;
  for (int row = first_row; row <= ROWS; ++row) {
    if (!same_row(a, row, b, row)) differs |= std::uint32_t{1} << (row - 1);
  }
  return differs;
}

RowShifts find_row_shifts(const VideoBuffer& shown, const VideoBuffer& next, int first_row) {
  return find_row_shifts(shown, next, first_row, differing_rows(next, shown, first_row));
}

RowShifts find_row_shifts(const VideoBuffer& shown, const VideoBuffer& next, int first_row,
                          std::uint32_t differs) {
  RowShifts found;
  const int rows = ROWS;
  for (const int shift : {1, -1}) {
    int best_top = 0;
    int best_len = 0;
    int top = 0;
    int len = 0;
    bool moved = false;  // the current run holds a row that is not the same in place
    bool best_moved = false;
    for (int row = first_row; row <= rows; ++row) {
      const int from = row + shift;
      // The range is tested before same_row, so row 25 never reads a row 26.
      if (from < first_row || from > rows || !same_row(next, row, shown, from)) {
        len = 0;
        continue;
      }
      if (len++ == 0) {
        top = row;
        moved = false;
      }
      if ((differs & (std::uint32_t{1} << (row - 1))) != 0) moved = true;
      if (len > best_len || (len == best_len && moved && !best_moved)) {
        best_len = len;
        best_top = top;
        best_moved = moved;
      }
    }
    if (best_len < 2 || !best_moved) continue;
    // New rows 5 to 9 equal to old rows 6 to 10 give 5 to 10; new rows 6 to 10 equal to old 5 to 9
    // give best_top 6, and 5 to 10 again.
    found.found[static_cast<std::size_t>(found.count++)] =
        shift > 0 ? RowShift{shift, best_top, best_top + best_len}
                  : RowShift{shift, best_top - 1, best_top + best_len - 1};
  }
  return found;
}

}  // namespace console
