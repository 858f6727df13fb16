// The kept strings of the moves and pen changes: each one as the terminal's
// capabilities format it, however many there have been, after their shared
// buffer fills and is emptied, and for a string too long to keep.
#include "frame/move_strings.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

TEST(MoveStrings, EveryStringIsTheOneTheCapabilitiesMakeAfterTheBufferFills) {
  const TerminalCaps caps = builtin_caps(256);
  MoveStrings strings;
  // Some thousands of addresses overflow the buffer several times over;
  // each round asks again for strings kept in the round before.
  for (int round = 0; round < 3; ++round) {
    for (int row = 0; row < 60; ++row) {
      for (int col = 0; col < 100; col += 3) {
        SCOPED_TRACE(testing::Message() << "round " << round << " row " << row << " col " << col);
        ASSERT_EQ(strings.address(caps, row, col), caps.cursor_address(row, col));
        ASSERT_EQ(strings.right(caps, col + 1), caps.parm_right_cursor(col + 1));
        ASSERT_EQ(strings.column(caps, col), caps.column_address(col));
        ASSERT_EQ(strings.erase(caps, col + 1), caps.erase_chars(col + 1));
      }
      ASSERT_EQ(strings.row(caps, row), caps.row_address(row));
      ASSERT_EQ(strings.region(caps, row, row + 5), caps.change_scroll_region(row, row + 5));
    }
  }
  EXPECT_EQ(strings.pen_change(caps, kPlainLook, kPlainLook), "");
  EXPECT_EQ(strings.shortest_address(caps), caps.cursor_address(0, 0).size());
}

TEST(MoveStrings, AStringTooLongForASlotComesWholeAndAbsentCapabilitiesAreEmpty) {
  TerminalCaps caps = builtin_caps(256);
  const std::string long_address(300, 'x');
  caps.cursor_address = [&](int, int) { return long_address; };
  caps.erase_chars = nullptr;
  MoveStrings strings;
  EXPECT_EQ(strings.address(caps, 3, 4), long_address);
  EXPECT_EQ(strings.right(caps, 2), caps.parm_right_cursor(2));
  EXPECT_EQ(strings.address(caps, 3, 4), long_address);
  EXPECT_EQ(strings.erase(caps, 5), "");
}

}  // namespace
}  // namespace console
