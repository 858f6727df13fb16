#include "frame/row_shift.h"

#include <cstring>

namespace console {
namespace {

bool same_row(const ShownRow& a, const ShownRow& b) {
  // The same bytes are the same cells; else by what the cells show.
  if (std::memcmp(a.data(), b.data(), sizeof(ShownRow)) == 0) return true;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!a[i].same_as(b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<RowShift> find_row_shifts(const ShownGrid& shown, const ShownGrid& next,
                                      int first_row) {
  std::vector<RowShift> found;
  const int rows = static_cast<int>(next.size());
  const auto at = [](const ShownGrid& g, int row) -> const ShownRow& {
    return g[static_cast<std::size_t>(row - 1)];
  };
  for (const int shift : {1, -1}) {
    int best_top = 0;
    int best_len = 0;
    int top = 0;
    int len = 0;
    bool moved = false;  // the current run holds a row that is not the same in place
    bool best_moved = false;
    for (int row = first_row; row <= rows; ++row) {
      const int from = row + shift;
      if (from < first_row || from > rows || !same_row(at(next, row), at(shown, from))) {
        len = 0;
        continue;
      }
      if (len++ == 0) {
        top = row;
        moved = false;
      }
      if (!same_row(at(next, row), at(shown, row))) moved = true;
      if (len > best_len || (len == best_len && moved && !best_moved)) {
        best_len = len;
        best_top = top;
        best_moved = moved;
      }
    }
    if (best_len < 2 || !best_moved) continue;
    if (shift > 0) {
      found.push_back({shift, best_top, best_top + best_len});
    } else {
      found.push_back({shift, best_top - 1, best_top + best_len - 1});
    }
  }
  return found;
}

}  // namespace console
