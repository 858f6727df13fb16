// Where the screen goes on terminals of every size, and the notice that
// a small one shows instead.
#include "frame/frame_layout.h"

#include <gtest/gtest.h>

namespace console {
namespace {

// The offsets are halves rounded down: 65535 rows give (65535 - 25) / 2 = 32755.
TEST(FrameLayout, PlacesTheScreenOnEverySize) {
  struct Case {
    int rows, cols;
    bool notice;
    int first_row, row_offset, col_offset;
  };
  const Case cases[] = {
      {25, 80, false, 1, 0, 0},
      {24, 80, false, 2, 0, 0},
      {24, 200, false, 2, 0, 60},
      {26, 81, false, 1, 0, 0},
      {27, 83, false, 1, 1, 1},
      {50, 120, false, 1, 12, 20},
      {65535, 65535, false, 1, 32755, 32727},
      {23, 80, true, 1, 0, 0},
      {25, 79, true, 1, 0, 0},
      {0, 0, true, 1, 0, 0},
      {-5, -7, true, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows);
    const FrameLayout layout = FrameLayout::of(c.rows, c.cols);
    EXPECT_EQ(layout.notice, c.notice);
    // The place of the screen means nothing while the notice is shown, so it is not checked.
    if (c.notice) continue;
    EXPECT_EQ(layout.first_row, c.first_row);
    EXPECT_EQ(layout.row_offset, c.row_offset);
    EXPECT_EQ(layout.col_offset, c.col_offset);
    // The last screen row must land on the terminal's last row when nothing is spare: 24 with 25
    // rows, 23 with 24.
    EXPECT_EQ(layout.terminal_row(25), c.row_offset + 25 - c.first_row);
  }
}

std::string lines_of(int rows, int cols, std::string_view program = "lisero") {
  std::string out;
  for (const NoticeLine& line : notice_lines(rows, cols, program)) {
    out += std::to_string(line.row) + "," + std::to_string(line.col) + ":" + line.text + "\n";
  }
  return out;
}

TEST(FrameLayout, NoticeIsCentredAndBrokenAtBlanks) {
  EXPECT_EQ(lines_of(25, 79),
            "11,9:lisero needs a terminal of 80x24 or more; this one is 79x25.\n"
            "12,29:Or try lisero --print\n");
  EXPECT_EQ(lines_of(23, 80),
            "10,10:lisero needs a terminal of 80x24 or more; this one is 80x23.\n"
            "11,29:Or try lisero --print\n");
  EXPECT_EQ(lines_of(10, 30),
            "3,2:lisero needs a terminal of\n"
            "4,2:80x24 or more; this one is\n"
            "5,12:30x10.\n"
            "6,4:Or try lisero --print\n");
  // It names the program as it was started.
  EXPECT_EQ(lines_of(20, 60, "g"),
            "9,2:g needs a terminal of 80x24 or more; this one is 60x20.\n"
            "10,22:Or try g --print\n");
  // A word longer than the width is cut; the lines that do not fit are
  // left out.
  EXPECT_EQ(lines_of(3, 5), "0,0:liser\n1,2:o\n2,0:needs\n");
  EXPECT_EQ(lines_of(1, 1), "0,0:l\n");
  EXPECT_EQ(lines_of(0, 40), "");
  EXPECT_EQ(lines_of(5, 0), "");
  EXPECT_EQ(lines_of(65535, 79).substr(0, 9), "32766,8:l");
}

}  // namespace
}  // namespace console
