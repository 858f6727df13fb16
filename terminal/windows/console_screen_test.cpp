// The console's cells of the program's screen: glyphs as their Unicode
// characters, the attribute byte as the console's (or read as a
// monochrome adapter reads it), and the screen's place in windows of each
// kind of size.
#include "terminal/windows/console_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

VideoBuffer corners() {
  VideoBuffer v{};
  v.fill(0x1B);
  v.set(1, 1, 0xC9, 0x1F);    // ╔
  v.set(80, 25, 0x01, 0x9E);  // ☺, blink bit set
  v.set(2, 1, 0x00, 0x07);    // NUL shows as a blank
  return v;
}

TEST(ConsoleScreen, GlyphsAndAttributesGoOutAsTheyStand) {
  const ConsoleScreen s = console_screen(corners(), 25, 80, ConsoleColours::kColour, 0x07);
  EXPECT_EQ(s.at(0, 0), (ConsoleCell{u'\u2554', 0x1F}));
  EXPECT_EQ(s.at(0, 1), (ConsoleCell{u' ', 0x07}));
  EXPECT_EQ(s.at(24, 79), (ConsoleCell{u'\u263A', 0x9E})) << "blink is a bright background";
  EXPECT_EQ(s.at(12, 40), (ConsoleCell{u' ', 0x1B}));
}

TEST(ConsoleScreen, ALargerWindowCentresTheScreenIn24RowsTheTitleRowIsLeftOut) {
  const ConsoleScreen big = console_screen(corners(), 31, 100, ConsoleColours::kColour, 0x0A);
  EXPECT_EQ(big.at(3, 10), (ConsoleCell{u'\u2554', 0x1F}));
  EXPECT_EQ(big.at(27, 89), (ConsoleCell{u'\u263A', 0x9E}));
  EXPECT_EQ(big.at(2, 10), (ConsoleCell{u' ', 0x0A})) << "around the screen: the console's own";
  EXPECT_EQ(big.at(3, 9), (ConsoleCell{u' ', 0x0A}));

  const ConsoleScreen rows24 = console_screen(corners(), 24, 80, ConsoleColours::kColour, 0x07);
  EXPECT_EQ(rows24.at(0, 0), (ConsoleCell{u' ', 0x1B})) << "row 2 of the screen on top";
  EXPECT_EQ(rows24.at(23, 79), (ConsoleCell{u'\u263A', 0x9E}));
}

TEST(ConsoleScreen, ASmallWindowShowsTheNoticeAlone) {
  const ConsoleScreen s =
      console_screen(corners(), 10, 40, ConsoleColours::kColour, 0x07, "guide.exe");
  // The notice's lines, read row by row, without the blanks around them.
  std::u16string all;
  for (int row = 0; row < s.rows; ++row) {
    std::u16string line;
    for (int col = 0; col < s.cols; ++col) {
      line += s.at(row, col).ch;
      EXPECT_EQ(s.at(row, col).attr, 0x07);
    }
    const auto first = line.find_first_not_of(u' ');
    if (first == std::u16string::npos) continue;
    if (!all.empty()) all += u' ';
    all += line.substr(first, line.find_last_not_of(u' ') - first + 1);
  }
  EXPECT_EQ(all,
            u"guide.exe needs a terminal of 80x24 or more; this one is 40x10. Or try guide.exe "
            u"--print");
}

TEST(ConsoleScreen, MonochromeReadsTheByteAsAMonochromeAdapter) {
  // clang-format off
  const struct { std::uint8_t pc; std::uint16_t console; } cases[] = {
      {0x07, 0x07}, {0x0F, 0x0F}, {0x70, 0x70}, {0x1B, 0x70}, {0x3F, 0x70},
      {0x00, 0x00}, {0x08, 0x00}, {0x01, 0x8007}, {0x09, 0x800F}, {0x02, 0x07}, {0x0A, 0x0F},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(console_attribute(c.pc, ConsoleColours::kMonochrome), c.console)
        << std::hex << int{c.pc};
    EXPECT_EQ(console_attribute(c.pc, ConsoleColours::kColour), c.pc);
  }
}

}  // namespace
}  // namespace console
