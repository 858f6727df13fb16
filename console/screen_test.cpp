// The screen and keyboard helpers: the block cell, saving and giving back
// the screen, the whole-screen clear, the key read and the tone.
#include "console/screen.h"

#include <gtest/gtest.h>

#include "state/state.h"
#include "test_support/console_fixture.h"

namespace console {
namespace {

class ScreenHelpers : public test_support::ConsoleTest {};

// Comparing the whole buffer also catches a scroll, which ordinary output to the last cell could
// cause.
TEST_F(ScreenHelpers, HideCursorChangesExactlyTheLastCell) {
  const VideoBuffer before = VIDEO;
  HIDECURSOR(80, 25);
  VideoBuffer expected = before;
  expected.bytes[3998] = 0xDB;
  expected.bytes[3999] = 0x70;
  EXPECT_EQ(VIDEO, expected);
  EXPECT_EQ(WHEREX(), 80);
  EXPECT_EQ(WHEREY(), 25);
  EXPECT_EQ(TEXTATTR, 0x07) << "the attribute is left alone";
}

// The cursor is moved away from the end of the text before the push, so 7, 9 can come back only
// from the saved COL and ROW.
TEST_F(ScreenHelpers, PushThenPopGivesScreenAndCursorBack) {
  WRITE("the user's screen");
  GOTOXY(7, 9);
  const VideoBuffer users = VIDEO;
  PUSHSCREEN();
  EXPECT_TRUE(device.program_screen);
  CLSALL();
  WRITE("the program's screen");
  POPSCREEN();
  EXPECT_EQ(VIDEO, users);
  EXPECT_EQ(WHEREX(), 7);
  EXPECT_EQ(WHEREY(), 9);
  EXPECT_FALSE(device.program_screen);
}

// The small window and the other attribute come first: a clear that kept to the window, or used
// the old colours, would leave cells that differ from blank.
TEST_F(ScreenHelpers, ClsallMakesTheWindowWholeAndBlanksInAttribute7) {
  WINDOW(10, 10, 20, 12);
  TEXTATTR = 0x1B;
  WRITE("x");
  CLSALL();
  VideoBuffer blank;
  blank.fill(0x07);
  EXPECT_EQ(VIDEO, blank);
  EXPECT_EQ(WINDMIN.x, 1);
  EXPECT_EQ(WINDMAX.y, 25);
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 1);
  EXPECT_EQ(TEXTATTR, 7);
}

// F1 arrives as 0 and then 59, and only 59 is returned. PgDn has scan code 81, which is also the
// code of the letter Q, so the two results are equal.
TEST_F(ScreenHelpers, CtrlkeyGivesCodesWithoutTellingExtendedKeysApart) {
  keys({"F1", "Q", "PgDn", "Esc"});
  EXPECT_EQ(CTRLKEY(), 59);
  EXPECT_EQ(CTRLKEY(), 81);
  EXPECT_EQ(CTRLKEY(), 81);
  EXPECT_EQ(CTRLKEY(), 27);
}

TEST_F(ScreenHelpers, CtrlCGivesTheScreenBackAndEndsWithZero) {
  WRITE("user");
  PUSHSCREEN();
  CLSALL();
  keys({"C-c", "x"});
  // Catching the exception by hand lets the test read its code and text. Row 1 was blanked by
  // CLSALL, so "user" is there again only if POPSCREEN ran before the throw.
  try {
    CTRLKEY();
    FAIL() << "Ctrl-C must end the run";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(ended.shell_text, "");
  }
  EXPECT_EQ(row(1).substr(0, 4), "user");
  EXPECT_FALSE(device.program_screen);
}

TEST_F(ScreenHelpers, ExtendedKeyWithScanCode3EndsTheRunToo) {
  PUSHSCREEN();
  device.push(scan(3));  // Ctrl-@ on a PC keyboard
  EXPECT_THROW(CTRLKEY(), RunEnded);
}

TEST_F(ScreenHelpers, MonochromeOnlyInMode7) {
  device.mode = 3;
  EXPECT_FALSE(MONOCHROME());
  device.mode = 7;
  EXPECT_TRUE(MONOCHROME());
}

TEST_F(ScreenHelpers, BeepIsOneToneOf100Ms) {
  BEEP();
  EXPECT_EQ(device.bells, 1);
  EXPECT_EQ(device.delays, std::vector<int>{100});
}

}  // namespace
}  // namespace console
