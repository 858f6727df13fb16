// Finding the block of rows that moved by one line.
#include "frame/row_shift.h"

#include <gtest/gtest.h>

#include <vector>

namespace console {
namespace {

// A screen whose row r shows the letter labels[r-1] in column 1 ('.' a
// blank row).
VideoBuffer grid(const char* labels) {
  VideoBuffer g{};
  g.fill(0x07);
  // A string shorter than 25 labels leaves the remaining rows blank. Two rows with the same label
  // hold the same bytes, which is what same_row compares.
  for (int r = 1; r <= 25 && labels[r - 1] != '\0'; ++r) {
    if (labels[r - 1] != '.') g.set(1, r, static_cast<std::uint8_t>(labels[r - 1]), 0x07);
  }
  return g;
}

// The whole list is compared, so its order counts: the upward shift stands before the downward
// one, as the search tries +1 first.
TEST(RowShift, FindsTheLongestBlockInEachDirection) {
  struct Case {
    const char* what;
    const char* shown;
    const char* next;
    int first_row;
    std::vector<RowShift> want;
  };
  // In the one-row case only the new row 2 (b) matches the old row 3, a run of 1, below the
  // minimum of 2. In the blank case rows 2 to 23 match one line on, but all are the same in place
  // too, so nothing counts as moved. With both directions, new rows 2 to 11 come from one line
  // below and 14 to 24 from one line above.
  const Case cases[] = {
      {"the page one line on",
       "TabcdefghijklmnopqrstuvwS",
       "TbcdefghijklmnopqrstuvwxS",
       1,
       {{1, 2, 24}}},
      {"the page one line back",
       "TbcdefghijklmnopqrstuvwxS",
       "TabcdefghijklmnopqrstuvwS",
       1,
       {{-1, 2, 24}}},
      {"blank rows inside the block",
       "Tab..cd..efghijklmnopqrsS",
       "Tb..cd..efghijklmnopqrstS",
       1,
       {{1, 2, 24}}},
      {"a new page: nothing moved",
       "TabcdefghijklmnopqrstuvwS",
       "TABCDEFGHIJKLMNOPQRSTUVWS",
       1,
       {}},
      {"the same frame", "TabcdefghijklmnopqrstuvwS", "TabcdefghijklmnopqrstuvwS", 1, {}},
      {"a block of one row is no scroll",
       "TabcdefghijklmnopqrstuvwS",
       "TbXcdefghijklmnopqrstuvwS",
       1,
       {}},
      {"only blank rows move", "T.......................S", "T.......................S", 1, {}},
      {"at 80x24 the title row stays out",
       "TabcdefghijklmnopqrstuvwS",
       "abcdefghijklmnopqrstuvwxS",
       2,
       {{1, 2, 24}}},
      {"both directions",
       "TabcdefghijkLMNOPQRSTUVWS",
       "TbcdefghijkxYLMNOPQRSTUVS",
       1,
       {{1, 2, 12}, {-1, 13, 24}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The overload without a mask is called, so its own marking of the differing rows is tested
    // along with the search.
    const RowShifts found = find_row_shifts(grid(c.shown), grid(c.next), c.first_row);
    EXPECT_EQ(std::vector<RowShift>(found.begin(), found.end()), c.want);
  }
}

}  // namespace
}  // namespace console
