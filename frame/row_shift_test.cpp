// Finding the block of rows that moved by one line.
#include "frame/row_shift.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// A grid whose row r shows the letter labels[r-1] in column 1 ('.' a blank
// row).
ShownGrid grid(const char* labels) {
  ShownGrid g{};
  for (std::size_t r = 0; r < 25 && labels[r] != '\0'; ++r) {
    if (labels[r] != '.') g[r][0].glyph = static_cast<char32_t>(labels[r]);
  }
  return g;
}

TEST(RowShift, FindsTheLongestBlockInEachDirection) {
  struct Case {
    const char* what;
    const char* shown;
    const char* next;
    int first_row;
    std::vector<RowShift> want;
  };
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
    EXPECT_EQ(find_row_shifts(grid(c.shown), grid(c.next), c.first_row), c.want);
  }
}

}  // namespace
}  // namespace console
