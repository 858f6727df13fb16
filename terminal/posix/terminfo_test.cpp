// The terminal description: padding taken out of the strings, the simple
// parameterised forms made without the interpreter, the caps of
// a few real descriptions, the built-in basics for a TERM that none names,
// and the terminals that cannot show the screen.
#include "terminal/posix/terminfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "keys/key.h"
#include "terminal/posix/decimal_template.h"
#include "test_support/child.h"
#include "test_support/files.h"

namespace console {
namespace {

TEST(Terminfo, PaddingIsTakenOut) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x1b[H$<5>", "\x1b[H"},
      {"$<2*/>\x1b[K", "\x1b[K"},
      {"a$<1.5*>b", "ab"},
      {"$<>", "$<>"},  // no delay in it: not padding
      {"$<x>", "$<x>"},
      {"$<5", "$<5"},  // not closed
      {"$", "$"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(without_padding(c.in), c.out) << c.in;
}

TEST(Terminfo, ReadsTheCapsAndKeysOfADescription) {
  TerminalDescription d;
  std::string why_not;
  ASSERT_TRUE(load_terminal_description("xterm-256color", d, why_not)) << why_not;
  EXPECT_FALSE(d.builtin);
  EXPECT_EQ(d.caps.colours, 256);
  EXPECT_TRUE(d.caps.ecma48_sgr);
  EXPECT_EQ(d.caps.cursor_address(2, 9), "\x1b[3;10H");
  EXPECT_EQ(d.caps.change_scroll_region(1, 23), "\x1b[2;24r");
  EXPECT_EQ(d.caps.set_a_foreground(12), "\x1b[94m");
  EXPECT_EQ(d.caps.parm_right_cursor(12), "\x1b[12C");
  EXPECT_EQ(d.caps.cursor_right, "\x1b[C");
  EXPECT_EQ(d.caps.column_address(13), "\x1b[14G");
  EXPECT_EQ(d.caps.row_address(1), "\x1b[2d");
  EXPECT_EQ(d.caps.erase_chars(6), "\x1b[6X");
  EXPECT_EQ(d.caps.enter_ca_mode.substr(0, 8), "\x1b[?1049h");
  EXPECT_EQ(d.caps.bell, "\x07");
  bool home = false;
  bool f12 = false;
  for (const KeySequence& k : d.keys) {
    home = home || (k.bytes == "\x1bOH" && k.code == scancode::HOME);
    f12 = f12 || (k.bytes == "\x1b[24~" && k.code == scancode::F12);
  }
  EXPECT_TRUE(home);
  EXPECT_TRUE(f12);

  // vt100 pads its cursor moves, and has no colours.
  ASSERT_TRUE(load_terminal_description("vt100", d, why_not)) << why_not;
  EXPECT_EQ(d.caps.cursor_address(0, 0), "\x1b[1;1H");
  EXPECT_EQ(d.caps.colours, 0);
  EXPECT_FALSE(d.caps.ecma48_sgr);
  EXPECT_FALSE(d.caps.set_a_foreground);
  EXPECT_EQ(d.caps.cursor_right, "\x1b[C");
  EXPECT_FALSE(d.caps.column_address);
  EXPECT_FALSE(d.caps.row_address);
  EXPECT_FALSE(d.caps.erase_chars);
}

TEST(Terminfo, SimpleDecimalFormsAreMadeAsTheInterpreterMakesThem) {
  // Forms from real descriptions, and near misses that must be left to the
  // interpreter; either way the result is the interpreter's.
  const struct {
    const char* text;
    bool direct;
  } cases[] = {
      {"\x1b[%i%p1%d;%p2%dH", true},  // cup of xterm and most others
      {"\x1b[%i%p1%d;%p2%dr", true},  // csr
      {"\x1b[%p1%dC", true},          // cuf
      {"\x1b[%i%p1%dG", true},        // hpa
      {"\x1b[%i%p1%dd", true},        // vpa
      {"\x1b[%p1%dX", true},          // ech
      {"\x1b[3%p1%dm", true},         // setaf of 8 colours
      {"\x1b&a%p2%dc%p1%dY", true},   // hp: column first
      {"100%%%p1%d", true},
      {"\x1b[H", true},
      {"", true},
      {"\x1b[%i%p1%d;%p2%dH$<5>", false},  // padding
      {"\x1b[%p1%02dC", false},            // a width
      {"\x1b[%p1%d;%i%p2%dH", false},      // %i after a parameter
      {"\x1b=%p1%' '%+%c%p2%' '%+%c", false},
      {"\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", false},
      {"\x1b[%p1%{1}%+%dm", false},
      {"\x1b[%p1%x", false},
      {"50%", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecimalTemplate::parse(c.text).has_value(), c.direct) << c.text;
    const auto made = parameterised(c.text);
    const auto reference = interpreted(c.text);
    for (int a = 0; a <= 300; a += 7) {
      for (int b : {0, 1, 9, 10, 79, 99, 100, 299}) {
        ASSERT_EQ(made(a, b), reference(a, b)) << c.text << " with " << a << ", " << b;
      }
    }
  }
}

TEST(Terminfo, XtermColoursAreMadeAsTheInterpreterMakesThem) {
  TerminalDescription d;
  std::string why_not;
  ASSERT_TRUE(load_terminal_description("xterm-256color", d, why_not)) << why_not;
  const auto fg = interpreted("\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m");
  const auto bg = interpreted("\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m");
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(d.caps.set_a_foreground(c), fg(c, 0)) << c;
    ASSERT_EQ(d.caps.set_a_background(c), bg(c, 0)) << c;
  }
}

TEST(Terminfo, AnUnknownTypeGetsTheBuiltInBasics) {
  TerminalDescription d;
  std::string why_not;
  unsetenv("COLORTERM");
  ASSERT_TRUE(load_terminal_description("lisero-unknown-term", d, why_not));
  EXPECT_TRUE(d.builtin);
  EXPECT_TRUE(d.keys.empty());
  EXPECT_TRUE(static_cast<bool>(d.caps.cursor_address));
  EXPECT_EQ(d.caps.colours, 8);
  ASSERT_TRUE(load_terminal_description("lisero-unknown-256color", d, why_not));
  EXPECT_EQ(d.caps.colours, 256);
}

TEST(Terminfo, RefusesTerminalsThatCannotPlaceTheCursor) {
  // The hard-copy types as the terminal database describes them, which the
  // library fails with a reason of their own; compiled here, since a small
  // system's database has neither.
  test_support::ScratchDir dir;
  const std::string source = dir.file("hardcopy.src");
  test_support::write_file(source,
                           "tty33|tty|model 33 teletype,\n\tbel=^G, cols#72, cr=\\r, hc, ind=\\n, "
                           "os,\n"
                           "lpr|printer|line printer,\n\tbel=^G, cols#132, cr=\\r, cub1=^H, "
                           "ff=\\f, hc, ind=\\n, lines#66, os,\n",
                           0644);
  const std::string tic = "tic -o " + dir.file("terminfo") + " " + source + " 2>/dev/null";
  ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
  // In a child: the terminal library keeps what it read of a hard-copy
  // type, which no one can free, and TERMINFO stays the child's.
  EXPECT_EQ(test_support::in_child([&] {
              ::setenv("TERMINFO", dir.file("terminfo").c_str(), 1);
              for (const char* term : {"dumb", "tty33", "lpr"}) {
                TerminalDescription d;
                std::string why_not;
                EXPECT_FALSE(load_terminal_description(term, d, why_not)) << term;
                EXPECT_EQ(why_not, "the terminal type \"" + std::string(term) +
                                       "\" cannot place the cursor (check TERM)");
              }
            }),
            0);
}

}  // namespace
}  // namespace console
