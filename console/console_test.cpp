// The console operations on the video buffer: output with its control bytes,
// wrapping and scrolling, the window, and insert and delete line.
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/run_end.h"
#include "test_support/console_fixture.h"

namespace console {
namespace {

using test_support::ConsoleTest;

// The screen as text with every blank row shown as an empty line, so that a
// test can state only the rows that matter.
std::string trimmed(const std::string& screen) {
  std::string out, line;
  for (char c : screen) {
    if (c == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + "\n";
      line.clear();
    } else {
      line += c;
    }
  }
  return out;
}

std::string rows(std::initializer_list<const char*> lines) {
  std::string out;
  int n = 0;
  for (const char* l : lines) {
    out += std::string(l) + "\n";
    ++n;
  }
  for (; n < ROWS; ++n) out += "\n";
  return out;
}

class ConsoleOutput : public ConsoleTest {};

TEST_F(ConsoleOutput, ControlBytesMoveTheCursorAndRingTheBell) {
  TEXTATTR = 0x1B;
  WRITE("abc\x08X\rY\ndef\x07");
  EXPECT_EQ(trimmed(screen()), rows({"YbX", " def"}));
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(WHEREX(), 5);
  EXPECT_EQ(WHEREY(), 2);
  EXPECT_EQ(VIDEO.attr(1, 1), 0x1B);
  EXPECT_EQ(VIDEO.attr(4, 1), 0x07) << "a cursor move paints nothing";
}

TEST_F(ConsoleOutput, BackspaceStopsAtTheLeftEdge) {
  WRITE("\x08\x08Z");
  EXPECT_EQ(trimmed(screen()), rows({"Z"}));
}

TEST_F(ConsoleOutput, GlyphInColumn80WrapsAtOnce) {
  GOTOXY(79, 3);
  WRITE("ab");
  EXPECT_EQ(VIDEO.ch(79, 3), 'a');
  EXPECT_EQ(VIDEO.ch(80, 3), 'b');
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 4);
}

TEST_F(ConsoleOutput, BottomRowScrollsTheScreenUpInTheCurrentAttribute) {
  WRITE("top");
  GOTOXY(1, 25);
  WRITE("bottom");
  TEXTATTR = 0x4E;
  WRITELN("");
  EXPECT_EQ(trimmed(screen()).substr(0, 1), "\n") << "row 1 scrolled away";
  EXPECT_EQ(VIDEO.ch(1, 24), 'b');
  EXPECT_EQ(VIDEO.attr(1, 25), 0x4E);
  EXPECT_EQ(WHEREY(), 25);
  // A glyph in the very last cell scrolls too.
  GOTOXY(80, 25);
  WRITE("Z");
  EXPECT_EQ(VIDEO.ch(80, 24), 'Z');
  EXPECT_EQ(VIDEO.ch(1, 23), 'b');
}

TEST_F(ConsoleOutput, WindowConfinesOutputCoordinatesAndScrolling) {
  WRITE("outside");
  WINDOW(11, 3, 20, 4);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 1);
  WRITE("0123456789abcdefghijKLM");
  EXPECT_EQ(trimmed(screen()), rows({"outside", "", "          abcdefghij", "          KLM"}));
  GOTOXY(11, 1);  // outside the window: ignored
  EXPECT_EQ(WHEREX(), 4);
  CLRSCR();
  EXPECT_EQ(trimmed(screen()), rows({"outside"}));
  WINDOW(5, 5, 4, 4);  // empty: ignored
  EXPECT_EQ(WINDMIN.x, 11);
}

class ConsoleLines : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    for (int r = 1; r <= ROWS; ++r) {
      GOTOXY(1, r);
      WRITE(std::string(1, static_cast<char>('A' + r - 1)));
    }
  }
};

TEST_F(ConsoleLines, InsertLineMovesRowsDownAndBlanksInTextattr) {
  GOTOXY(5, 2);
  TEXTATTR = 0x0F;
  INSLINE();
  EXPECT_EQ(VIDEO.ch(1, 2), ' ');
  EXPECT_EQ(VIDEO.attr(1, 2), 0x0F);
  EXPECT_EQ(VIDEO.attr(80, 2), 0x0F);
  EXPECT_EQ(VIDEO.ch(1, 3), 'B');
  EXPECT_EQ(VIDEO.ch(1, 25), 'X') << "the bottom row is lost";
  EXPECT_EQ(VIDEO.ch(1, 1), 'A');
  EXPECT_EQ(WHEREX(), 5) << "the cursor stays";
  EXPECT_EQ(WHEREY(), 2);
}

TEST_F(ConsoleLines, DeleteLineMovesRowsUpAndBlanksTheBottomRow) {
  GOTOXY(1, 24);
  TEXTATTR = 0x0F;
  DELLINE();
  EXPECT_EQ(VIDEO.ch(1, 24), 'Y');
  EXPECT_EQ(VIDEO.ch(1, 25), ' ');
  EXPECT_EQ(VIDEO.attr(40, 25), 0x0F);
  EXPECT_EQ(VIDEO.ch(1, 23), 'W');
}

class ConsoleKeys : public ConsoleTest {};

TEST_F(ConsoleKeys, ExtendedKeyReadsAsZeroThenScanCode) {
  keys({"F1", "q"});
  EXPECT_TRUE(KEYPRESSED());
  EXPECT_EQ(READKEY(), 0);
  EXPECT_TRUE(KEYPRESSED()) << "the scan code still waits";
  EXPECT_EQ(READKEY(), 59);
  EXPECT_EQ(READKEY(), 'q');
  EXPECT_FALSE(KEYPRESSED());
}

// A key that waits is read without a show; a read that has to wait shows
// the screen as drawn, with the cursor, first. The memory device ends the
// run at a wait that its script cannot answer, after that show.
TEST_F(ConsoleKeys, ReadShowsTheScreenBeforeWaiting) {
  WRITE("hello");
  keys({"x"});
  EXPECT_EQ(READKEY(), 'x');
  EXPECT_EQ(device.shows, 0) << "a waiting key needs no wait";
  GOTOXY(3, 4);
  WRITE("world");
  const RunEnded ended = test_support::run_end_of([] { READKEY(); });
  EXPECT_EQ(ended.code, MemoryDevice::kScriptEnded) << "the read waited";
  EXPECT_EQ(device.shows, 1);
  EXPECT_TRUE(device.last_shown == VIDEO) << "the screen as drawn before the wait";
  EXPECT_EQ(device.last_shown.text().substr(0, 5), "hello");
  EXPECT_EQ(device.shown_col, 8);
  EXPECT_EQ(device.shown_row, 4);
  device.push_break();
  EXPECT_EQ(test_support::run_end_of([] { READKEY(); }).code, 255) << "the break must end the run";
}

TEST_F(ConsoleKeys, BreakDropsKeysWritesCaretCAndEndsWith255) {
  GOTOXY(1, 5);
  WRITE("text");
  device.push_break();
  keys({"a", "b"});
  try {
    READKEY();
    FAIL() << "the run must end";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.code, 255);
    EXPECT_EQ(ended.shell_text, "^C\r\n");
  }
  EXPECT_EQ(row(5).substr(0, 6), "text^C");
  EXPECT_EQ(WHEREY(), 6);
  EXPECT_EQ(device.keys_left(), 0u);
}

TEST_F(ConsoleKeys, BreakEndsTheRunAtTheNextConsoleWrite) {
  device.push_break();
  ASSERT_FALSE(KEYPRESSED());
  EXPECT_THROW(WRITE("x"), RunEnded);
}

TEST_F(ConsoleKeys, VideoModeQueryAndSound) {
  REGISTERS regs;
  regs.AH = 0x0F;
  device.mode = 7;
  INTR(0x10, regs);
  EXPECT_EQ(regs.AL, 7);
  SOUND(18);
  EXPECT_EQ(device.bells, 0) << "18 Hz and below make no tone";
  SOUND(250);
  DELAY(100);
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(device.delays, std::vector<int>{100});
  EXPECT_EQ(device.shows, 1) << "a delay shows the screen first";
}

}  // namespace
}  // namespace console
