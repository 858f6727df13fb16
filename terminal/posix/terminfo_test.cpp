// The terminal description: padding taken out of the strings, xterm's
// colours made without the interpreter, the caps of a few real descriptions, the built-in basics
// for a TERM that none names, and the terminals that cannot show the screen.
#include "terminal/posix/terminfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>

#include "keys/key.h"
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
  // Every key of the description, each with its PC code, and nothing else.
  // clang-format off
  const std::set<std::pair<std::string, int>> expected = {
      {"\x1bOH", 71}, {"\x1bOF", 79}, {"\x1b[5~", 73}, {"\x1b[6~", 81},
      {"\x1bOA", 72}, {"\x1bOB", 80}, {"\x1bOD", 75}, {"\x1bOC", 77},
      {"\x1b[2~", 82}, {"\x1b[3~", 83}, {"\x1bOu", 76},
      {"\x1bOP", 59}, {"\x1bOQ", 60}, {"\x1bOR", 61}, {"\x1bOS", 62},
      {"\x1b[15~", 63}, {"\x1b[17~", 64}, {"\x1b[18~", 65}, {"\x1b[19~", 66},
      {"\x1b[20~", 67}, {"\x1b[21~", 68}, {"\x1b[23~", 133}, {"\x1b[24~", 134},
      {"\x1b[1;2P", 84}, {"\x1b[1;2Q", 85}, {"\x1b[1;2R", 86}, {"\x1b[1;2S", 87},
      {"\x1b[15;2~", 88}, {"\x1b[17;2~", 89}, {"\x1b[18;2~", 90}, {"\x1b[19;2~", 91},
      {"\x1b[20;2~", 92}, {"\x1b[21;2~", 93}, {"\x1b[23;2~", 135}, {"\x1b[24;2~", 136},
      {"\x1b[1;5P", 94}, {"\x1b[1;5Q", 95}, {"\x1b[1;5R", 96}, {"\x1b[1;5S", 97},
      {"\x1b[15;5~", 98}, {"\x1b[17;5~", 99}, {"\x1b[18;5~", 100}, {"\x1b[19;5~", 101},
      {"\x1b[20;5~", 102}, {"\x1b[21;5~", 103}, {"\x1b[23;5~", 137}, {"\x1b[24;5~", 138},
  };
  // clang-format on
  std::set<std::pair<std::string, int>> read;
  for (const KeySequence& k : d.keys) read.insert({std::string(k.bytes), k.code});
  EXPECT_EQ(read, expected);
  EXPECT_EQ(d.keys.size(), expected.size());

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
