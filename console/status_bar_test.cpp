// The title and status bars and the two string routines that shape their
// texts.
#include "console/status_bar.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "state/state.h"
#include "test_support/console_fixture.h"

namespace console {
namespace {

// One input with the result expected from each routine; what names the case when a check fails.
struct Shaped {
  const char* what;
  std::string text;
  int width;
  std::string padrt;
  std::string center;
};

TEST(StatusBarStrings, PadAndCentre) {
  // 85 characters exceed both the width of 79 and the 80 of the routines' working strings.
  const std::string s85(85, 'x');
  const std::string s34(34, 'c');
  // Where the margin is 0 or less, both routines must agree: "abcd" in 5 leaves 1 / 2 = 0 blanks
  // on the left, so the only blank goes on the right.
  const Shaped cases[] = {
      {"empty, 79", "", 79, std::string(79, ' '), std::string(79, ' ')},
      {"longer than the width", s85, 79, s85.substr(0, 79), s85.substr(0, 79)},
      {"width 0", "abc", 0, "", ""},
      {"negative width", "abc", -5, "", ""},
      {"one shorter than the width", "abcd", 5, "abcd ", "abcd "},
      {"odd margin: extra blank on the right", s34, 79, s34 + std::string(45, ' '),
       std::string(22, ' ') + s34 + std::string(23, ' ')},
      {"even margin", "ab", 6, "ab    ", "  ab  "},
      {"width 80", "a", 80, "a" + std::string(79, ' '),
       std::string(39, ' ') + "a" + std::string(40, ' ')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PADRT(c.text, c.width).view(), c.padrt) << c.what;
    EXPECT_EQ(CENTER(c.text, c.width).view(), c.center) << c.what;
  }
}

class StatusBar : public test_support::ConsoleTest {};

// The marks in column 80 have attributes of their own, so a bar one cell too long would change a
// character or a colour. A scroll would lift the status line into row 24, which must stay blank.
TEST_F(StatusBar, DrawsBothBarsAndLeavesColumn80Alone) {
  record::TXTEQU[0] = std::string(79, 'T');
  VIDEO.set(80, 1, '1', 0x42);
  VIDEO.set(80, 25, '2', 0x43);
  TEXTATTR = 0x4F;
  DISPLAYSTATUS(std::string(85, 'S'));
  EXPECT_EQ(row(1), std::string(79, 'T') + "1");
  EXPECT_EQ(row(25), std::string(79, 'S') + "2");
  EXPECT_EQ(VIDEO.attrs().substr(0, VIDEO.attrs().find('\n')), "1Bx79 42x1");
  EXPECT_EQ(row(24), std::string(80, ' ')) << "no scroll";
  EXPECT_EQ(TEXTATTR, 0x0F) << "the body attribute is left in force";
  EXPECT_EQ(WHEREX(), 80);
  EXPECT_EQ(WHEREY(), 25);
}

TEST_F(StatusBar, EmptyTextGivesABlankBar) {
  record::TXTEQU[0] = "Title";
  DISPLAYSTATUS("");
  EXPECT_EQ(row(25), std::string(80, ' '));
  const std::string attrs = VIDEO.attrs();
  // The attribute text ends in a newline, so the search starts at size - 2 to step over it and
  // find the one before the last row.
  EXPECT_EQ(attrs.substr(attrs.rfind('\n', attrs.size() - 2) + 1), "1Bx79 07x1\n");
}

// F9 leaves its scan code 67 and Enter its character code 13; the second call gets Enter only if
// the first took a single key.
TEST_F(StatusBar, ErrorWaitsForOneKeyAndKeepsIt) {
  keys({"F9", "Enter"});
  DISPLAYERROR(" message");
  EXPECT_EQ(state::KBKEY, 67);
  EXPECT_EQ(row(25).substr(0, 8), " message");
  DISPLAYERROR(" again");
  EXPECT_EQ(state::KBKEY, 13);
}

}  // namespace
}  // namespace console
