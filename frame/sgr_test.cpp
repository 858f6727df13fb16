// Pen changes: one combined ECMA-48 sequence where the terminal takes it,
// the separate capabilities where not, and a reset only when something
// must be turned off; and the built-in description's strings.
#include "frame/sgr.h"

#include <gtest/gtest.h>

namespace console {
namespace {

constexpr std::uint8_t B = Look::kBold;
constexpr std::uint8_t K = Look::kBlink;
constexpr std::uint8_t R = Look::kReverse;
constexpr std::uint8_t U = Look::kUnderline;

// Each change is made for two terminals that differ only in ecma48_sgr, so the two expected
// strings show the merging alone.
TEST(Sgr, ChangesFromOneLookToAnother) {
  struct Case {
    Look from;
    Look to;
    const char* combined;
    const char* separate;
  };
  // Attributes come out in the order of kParts, whatever the order of the flags here: 1, 4, 5, 7.
  // A change to kPlainLook adds no strings after the reset, so even the merging terminal gets its
  // own exit_attribute_mode, not a sequence with 0.
  const Case cases[] = {
      {{7, 0, 0}, {7, 0, 0}, "", ""},
      {{7, 0, 0}, {15, 0, 0}, "\x1b[97m", "\x1b[97m"},
      {{7, 0, 0}, {14, 4, 0}, "\x1b[96;44m", "\x1b[96m\x1b[44m"},
      {{7, 0, 0}, {7, 4, B}, "\x1b[1;44m", "\x1b[1m\x1b[44m"},
      {{15, 4, B}, {7, 4, 0}, "\x1b[0;37;44m", "\x1b[m\x1b[37m\x1b[44m"},
      {{7, 0, 0}, kPlainLook, "\x1b[m", "\x1b[m"},
      {{-1, -1, R}, {-1, -1, U}, "\x1b[0;4m", "\x1b[m\x1b[4m"},
      {{-1, -1, 0}, {-1, -1, B | U | K | R}, "\x1b[1;4;5;7m", "\x1b[1m\x1b[4m\x1b[5m\x1b[7m"},
      {{-1, -1, 0}, {100, 17, 0}, "\x1b[38;5;100;48;5;17m", "\x1b[38;5;100m\x1b[48;5;17m"},
  };
  TerminalCaps combined = builtin_caps(256);
  TerminalCaps separate = builtin_caps(256);
  separate.ecma48_sgr = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combined);
    EXPECT_EQ(sgr_change(combined, c.from, c.to), c.combined);
    EXPECT_EQ(sgr_change(separate, c.from, c.to), c.separate);
  }
}

TEST(Sgr, FallsBackToSeparateStringsThatAreNotEcma48) {
  TerminalCaps caps = builtin_caps(8);
  // The string no longer ends in 'm', so sgr_params refuses it and the background, though
  // mergeable, goes separately too.
  caps.enter_bold_mode = "\x1b[1m$";  // not an ECMA-48 SGR
  EXPECT_EQ(sgr_change(caps, {7, 0, 0}, {7, 4, B}), "\x1b[1m$\x1b[44m");
  // change_of skips an empty capability. With no reset and no other string left, the result is
  // empty although the looks differ.
  caps.enter_blink_mode.clear();  // a terminal without blink shows it without
  EXPECT_EQ(sgr_change(caps, {7, 0, 0}, {7, 0, K}), "");
}

TEST(BuiltinCaps, XtermStrings) {
  const TerminalCaps c256 = builtin_caps(256);
  // Positions are passed from 0 and sent from 1, hence 65534 becomes 65535 below.
  EXPECT_EQ(c256.cursor_address(0, 0), "\x1b[1;1H");
  EXPECT_EQ(c256.cursor_address(65534, 65534), "\x1b[65535;65535H");
  EXPECT_EQ(c256.change_scroll_region(1, 23), "\x1b[2;24r");
  // Colours 0 to 7 follow the digit 3 or 4, and 8 to 15 follow 9 or 10 with 8 taken off: 9 gives
  // 91, 15 gives 107. From 16 on the number is sent whole, after 38;5; or 48;5;.
  EXPECT_EQ(c256.set_a_foreground(3), "\x1b[33m");
  EXPECT_EQ(c256.set_a_foreground(9), "\x1b[91m");
  EXPECT_EQ(c256.set_a_background(15), "\x1b[107m");
  EXPECT_EQ(c256.set_a_background(100), "\x1b[48;5;100m");
  EXPECT_TRUE(c256.auto_right_margin && c256.eat_newline_glitch && c256.back_colour_erase &&
              c256.ecma48_sgr);
  // Below 8 colours the setters stay empty, which change_of tests before it calls them.
  EXPECT_FALSE(builtin_caps(0).set_a_foreground);
}

}  // namespace
}  // namespace console
