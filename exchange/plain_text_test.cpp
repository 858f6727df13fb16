// The document as plain text: every byte's glyph in UTF-8 and in ASCII, the
// reading of editors' text (line ends, byte-order mark, tabs, UTF-8 and
// code page 437, found or forced), every problem at its line and column,
// and the round trip of every glyph that a document can hold.
#include "exchange/plain_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "charset/utf8.h"
#include "test_support/bytes.h"

namespace exchange {
namespace {

using namespace std::string_literals;
using test_support::bytes_of;

// Copies each line's view into a string of its own, so that a whole result compares against a
// row's expected list in one step. A read with problems gives an empty list here, because
// read_plain_text clears its lines.
std::vector<std::string> lines_of(const PlainTextRead& r) {
  std::vector<std::string> v;
  for (const auto& l : r.lines) v.emplace_back(l.view());
  return v;
}

// Writes the stored problems as "line:column: what", each ended by LF, so that one string
// comparison checks position, wording and order together. It goes over r.problems, which holds at
// most kMaxProblems entries; problems that were counted beyond those do not appear.
std::string problems_of(const PlainTextRead& r) {
  std::string s;
  for (const auto& p : r.problems)
    s += std::to_string(p.line) + ":" + std::to_string(p.column) + ": " + p.what + "\n";
  return s;
}

// The bytes that a document can hold and the viewer draws as glyphs: all
// but 00h (a blank, read back as 20h) and the five that act as controls.
std::string storable_bytes() {
  // 09h stays in the set: plain_text writes its glyph, not the raw byte, which the reader would
  // expand as a tab.
  std::string s;
  // The counter is an int because an 8-bit one would wrap before it reached 256. From 1 to 255
  // there are 255 values, and the five skipped below leave 250.
  for (int b = 1; b < 256; ++b) {
    if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D || b == 0x1A) continue;
    s += static_cast<char>(b);
  }
  return s;
}

// Lines of at most 79 bytes out of s.
std::vector<record::Line> as_lines(const std::string& s) {
  std::vector<record::Line> lines;
  // substr stops at the end of s, so the last line takes what is left: 250 bytes give lines of 79,
  // 79, 79 and 13. An empty s gives no lines.
  for (std::size_t at = 0; at < s.size(); at += 79)
    lines.push_back(record::Line::of(s.substr(at, 79)));
  return lines;
}

TEST(PlainText, WritesEveryByteAsItsGlyph) {
  std::string all;
  // Appending byte by byte keeps 00h in the string, where a plain C string would end at it.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const auto lines = as_lines(all);  // 4 lines: 79, 79, 79, 19 bytes
  std::string want_utf8, want_ascii;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The expected text comes from the same cp437 functions that plain_text calls, so these
    // comparisons check that each byte is converted in its place and that lines end where they
    // should. The literal check at the end of the test is what pins values of the table itself.
    utf8::append(want_utf8, cp437::to_unicode(static_cast<std::uint8_t>(all[i])));
    want_ascii += cp437::ascii_standin(static_cast<std::uint8_t>(all[i]));
    // A line ends after offsets 78, 157 and 236, and after the last byte, offset 255, which closes
    // the short fourth line.
    if (i % 79 == 78 || i + 1 == all.size()) {
      want_utf8 += '\n';
      want_ascii += '\n';
    }
  }
  // maxent is the index of the last line and not a count: 3 takes in the title and three more
  // lines, all four of them.
  EXPECT_EQ(plain_text(lines, 3, Glyphs::Unicode), want_utf8);
  EXPECT_EQ(plain_text(lines, 3, Glyphs::Ascii), want_ascii);
  // The ASCII text is printable ASCII and line ends only.
  for (const char c : want_ascii) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
  // Spot checks of the table: a box corner, the smiley, the blank of 00h.
  EXPECT_EQ(plain_text(as_lines("\xC9\x01\x00 x"s), 0, Glyphs::Unicode), "\u2554\u263A  x\n");
}

TEST(PlainText, WritesTheTitleAndLinesUpToMaxentWithNothingElse) {
  const std::vector<record::Line> lines = {record::Line::of("Title"), record::Line::of("one  "),
                                           record::Line::of(""), record::Line::of("three")};
  // maxent 2 covers indexes 0 to 2, so "three" is left out. The blanks after "one" stay, and the
  // empty line adds nothing but its LF.
  EXPECT_EQ(plain_text(lines, 2, Glyphs::Unicode), "Title\none  \n\n");
  EXPECT_EQ(plain_text(lines, -1, Glyphs::Unicode), "");
}

constexpr Encoding UTF8 = Encoding::Utf8;
constexpr Encoding CP437 = Encoding::Cp437;
constexpr Encoding CP1252 = Encoding::Cp1252;
constexpr Encoding LATIN1 = Encoding::Latin1;

// One text and what reading it must give. A row that leaves out `forced` has its encoding found
// from the bytes, so `encoding` then checks the detection; in a row that sets it, `encoding`
// checks that the request was followed.
struct Reading {
  const char* what;
  std::string text;
  std::vector<std::string> lines;  // code page 437
  Encoding encoding;
  std::optional<Encoding> forced = std::nullopt;
};

TEST(PlainText, ReadsTextAsEditorsWriteIt) {
  // In the tab row, "ab" fills 2 columns and the tab adds 6 blanks, so c lands in column 9. After
  // "12345678" the tab adds 8, since a tab gives at least one blank even on a tab stop. Some
  // literals are split before a letter or digit, as in "\xE9" "e", because a hex escape takes in
  // all hex digits that follow it.
  const Reading cases[] = {
      {"empty text: no lines", "", {}, UTF8},
      {"LF line ends", "a\nb\n", {"a", "b"}, UTF8},
      {"CR LF line ends", "a\r\nb\r\n", {"a", "b"}, UTF8},
      {"CR line ends", "a\rb\r", {"a", "b"}, UTF8},
      {"mixed, and a last line without an end", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, UTF8},
      {"empty lines are lines", "\n\na\n\n", {"", "", "a", ""}, UTF8},
      {"CR LF is one line end, LF CR two", "a\n\rb", {"a", "", "b"}, UTF8},
      {"a byte-order mark is skipped", "\xEF\xBB\xBFtitle\n", {"title"}, UTF8},
      {"only a leading byte-order mark is skipped", "\xEF\xBB\xBF", {}, UTF8},
      {"tabs move to the next multiple of 8",
       "\tx\nab\tc\n1234567\t8\n12345678\t9",
       {"        x", "ab      c", "1234567 8", "12345678        9"},
       UTF8},
      {"trailing blanks are kept", "a  \n", {"a  "}, UTF8},
      {"UTF-8 glyphs become their bytes",
       "caf\u00e9 \u2554\u2550\u2557 \u263A \u00a0\n",
       {"caf\x82 \xC9\xCD\xBB \x01 \xFF"},
       UTF8},
      {"not UTF-8: code page 437 bytes",
       "caf\x82\r\n\xC9\xCD\xBB\r\n",
       {"caf\x82", "\xC9\xCD\xBB"},
       CP437},
      {"code page 437 glyphs of the control range and 7Fh are bytes",
       "\x01\x0C\x1B\x7F\x1F caf\x82",
       {"\x01\x0C\x1B\x7F\x1F caf\x82"},
       CP437},
      {"tabs in code page 437", "\x82\tx\r\n", {"\x82       x"}, CP437},
      {"code page 437 as asked, UTF-8 though it is",
       "caf\xC3\xA9\n",
       {"caf\xC3\xA9"},
       CP437,
       CP437},
      {"UTF-8 as asked", "caf\u00e9\n", {"caf\x82"}, UTF8, UTF8},
      {"a byte-order mark is not skipped in code page 437",
       "\xEF\xBB\xBFx",
       {"\xEF\xBB\xBFx"},
       CP437,
       CP437},
      {"code page 437 keeps its letters of 80h to 9Fh", "\x80\x9F\n", {"\x80\x9F"}, CP437, CP437},
      {"Windows-1252 letters and signs become their code page 437 bytes",
       "Caf\xE9 cr\xE8me br\xFBl\xE9"
       "e\r\n\xA3 \xA5 \xBD \xB0 \xB1\r\n",
       {"Caf\x82 cr\x8Ame br\x96l\x82"
        "e",
        "\x9C \x9D \xAB \xF8 \xF1"},
       CP1252},
      {"Windows-1252 as asked", "\x83\xA3\xE9", {"\x9F\x9C\x82"}, CP1252, CP1252},
      {"Latin-1 as asked", "na\xEFve \xBF\xE1", {"na\x8Bve \xA8\xA0"}, LATIN1, LATIN1},
      {"an overlong form is not UTF-8", "\xC0\xAF", {"\xC0\xAF"}, CP437},
      {"a surrogate is not UTF-8", "\xED\xA0\x80", {"\xED\xA0\x80"}, CP437},
  };
  for (const auto& c : cases) {
    const PlainTextRead r = read_plain_text(bytes_of(c.text), c.forced);
    // The problems go into the failure message because a refused text has no lines left to show
    // what went wrong.
    EXPECT_TRUE(r.ok()) << c.what << "\n" << problems_of(r);
    EXPECT_EQ(lines_of(r), c.lines) << c.what;
    EXPECT_EQ(r.encoding, c.encoding) << c.what;
  }
}

TEST(PlainText, TakesTheLimitsExactly) {
  std::string text;
  // Each line ends in LF, the last one too. If that final LF opened another line, the text would
  // have 278 lines and be refused.
  for (int i = 0; i < 277; ++i) text += std::string(79, 'x') + "\n";
  const PlainTextRead r = read_plain_text(bytes_of(text));
  EXPECT_TRUE(r.ok()) << problems_of(r);
  EXPECT_EQ(r.lines.size(), 277u);
  // 79 columns reached through a tab.
  EXPECT_TRUE(read_plain_text(bytes_of(std::string(1, '\t').append(71, 'x'))).ok());
}

// A text that must be refused. `text` is a std::string so that rows can hold NUL bytes through the
// s suffix, and `problems` must match the output of problems_of to the last LF.
struct Problem {
  const char* what;
  std::string text;
  std::string problems;  // line:column: what, one a line
  std::optional<Encoding> forced = std::nullopt;
};

TEST(PlainText, ReportsEveryProblemWhereItIs) {
  std::string lines278;
  for (int i = 0; i < 278; ++i) lines278 += "x\n";
  // Columns count the converted output, in which a refused character still takes one place. In
  // "caf\x82\tx\x82" read as UTF-8, the bad byte becomes a blank in column 4, the tab fills up to
  // column 8, x is in 9 and the second bad byte in 10. A line's width has column 0 and is reported
  // ahead of its characters, although it is known only after they have been read.
  const Problem cases[] = {
      {"no code page 437 form", "ok\nabcd\u017f\n",
       "2:5: '\u017f' (U+017F) has no code page 437 form\n"},
      {"a character beyond the BMP", "\U0001F600",
       "1:1: '\U0001F600' (U+1F600) has no code page 437 form\n"},
      {"a column after a tab counts the tab's width", "\t\u20ac",
       "1:9: '\u20ac' (U+20AC) has no code page 437 form\n"},
      {"a line too long", std::string(93, 'y') + "\n",
       "1:0: line is 93 characters, the most is 79\n"},
      {"too long through tabs", std::string(10, '\t'),
       "1:0: line is 80 characters, the most is 79\n"},
      {"C0 controls are not text", "a\x1b[1m\nb\0c"s,
       "1:2: control character U+001B is not text\n2:2: control character U+0000 is not text\n"},
      {"DEL and C1 controls are not text", "\x7f\u0085",
       "1:1: control character U+007F is not text\n1:2: control character U+0085 is not text\n"},
      {"controls in code page 437 text", "\x82\x07\x1a\x08\x01\x00"s,
       "1:2: control character U+0007 is not text\n"
       "1:3: control character U+001A is not text\n"
       "1:4: control character U+0008 is not text\n"
       "1:6: control character U+0000 is not text\n"},
      {"the sample of the report: Latin-1 in UTF-8",
       "Title \xc3\xa9\nCaf\xc3\xa9 na\xc3\xafve\n\xe9t\xe9\n",
       "3:1: byte E9h is not UTF-8 (the rest of the file is); save the file as UTF-8\n"
       "3:3: byte E9h is not UTF-8\n"},
      {"a single Windows-1252 byte in UTF-8", "Caf\u00e9\n\u2554\x96\u2557\n",
       "2:2: byte 96h is not UTF-8 (the rest of the file is); save the file as UTF-8\n"},
      {"the other problems of UTF-8 with strays, in their order", "\u00e9 \u017f\n\x96\n",
       "1:3: '\u017f' (U+017F) has no code page 437 form\n"
       "2:1: byte 96h is not UTF-8 (the rest of the file is); save the file as UTF-8\n"},
      {"code page 437 read as UTF-8, as asked", "caf\x82\tx\x82",
       "1:4: byte 82h is not UTF-8\n1:10: byte 82h is not UTF-8\n", UTF8},
      {"NUL in code page 437 read as such", "a\0\x01"s,
       "1:2: control character U+0000 is not text\n", CP437},
      {"glyphs the viewer would act on", "\u2022\u25d8\u25d9\u266a\u2192",
       "1:1: '\u2022' (U+2022) is code page 437 07h, which the viewer would act on as a control\n"
       "1:2: '\u25d8' (U+25D8) is code page 437 08h, which the viewer would act on as a control\n"
       "1:3: '\u25d9' (U+25D9) is code page 437 0Ah, which the viewer would act on as a control\n"
       "1:4: '\u266a' (U+266A) is code page 437 0Dh, which the viewer would act on as a control\n"
       "1:5: '\u2192' (U+2192) is code page 437 1Ah, which the viewer would act on as a control\n"},
      {"Windows-1252: undefined bytes, and characters code page 437 lacks", "It\x92s \x81 \x8A",
       "1:3: '\u2019' (U+2019) has no code page 437 form\n"
       "1:6: byte 81h is not Windows-1252\n1:8: '\u0160' (U+0160) has no code page 437 form\n",
       CP1252},
      {"Latin-1's C1 controls are not text", "a\x96", "1:2: control character U+0096 is not text\n",
       LATIN1},
      {"a byte-order mark inside the text", "a\xEF\xBB\xBF",
       "1:2: U+FEFF has no code page 437 form\n"},
      {"a direction control and a combining mark by their code points", "e\u0301\u202Ex",
       "1:2: U+0301 has no code page 437 form\n1:3: U+202E has no code page 437 form\n"},
      {"more than 277 lines", lines278,
       "278:0: the text has 278 lines, the most is 277 (the title and 276 lines)\n"},
      {"the line's width before its characters", std::string(80, 'z') + "\u017f",
       "1:0: line is 81 characters, the most is 79\n1:81: '\u017f' (U+017F) has no code page 437 "
       "form\n"},
  };
  for (const auto& c : cases) {
    const PlainTextRead r = read_plain_text(bytes_of(c.text), c.forced);
    EXPECT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(problems_of(r), c.problems) << c.what;
    // Good lines are dropped too: one problem anywhere leaves no part of the document.
    EXPECT_TRUE(r.lines.empty()) << c.what;
  }
}

// The look-alikes replace what they stand for, wherever it comes from, and
// are counted; what has none is still refused, and so is a line that they
// make too long.
TEST(PlainText, LookAlikesWhereAskedFor) {
  const struct {
    const char* what;
    std::string text;
    std::optional<Encoding> forced;
    std::vector<std::string> lines;
    // Counts characters of the source, not of the output: an ellipsis is one, though it becomes
    // three dots. The count stands even where the text is refused.
    std::size_t replaced;
    std::string problems;
  } cases[] = {
      {"UTF-8",
       "\u2018a\u2019 \u201cb\u201d \u2013 \u2014 \u2026 5\u20ac\u00a0caf\u00e9\n",
       std::nullopt,
       {"'a' \"b\" - - ... 5EUR caf\x82"},
       9,
       ""},
      {"Windows-1252",
       "It\x92s \x93quoted\x94 \x96 \x85"
       "5 \x80\r\n",
       std::nullopt,
       {"It's \"quoted\" - ...5 EUR"},
       6,
       ""},
      {"no look-alike: still refused",
       "\u2019\u0160",
       std::nullopt,
       {},
       1,
       "1:2: '\u0160' (U+0160) has no code page 437 form\n"},
      {"code page 437 bytes are glyphs", "\x92\x01", std::nullopt, {"\x92\x01"}, 0, ""},
      {"a line grown past 79",
       std::string(75, 'x').append("\u2026\u20ac"),
       std::nullopt,
       {},
       2,
       "1:0: line is 81 characters with its look-alikes, the most is 79\n"},
      {"a line of 79 with them",
       std::string(73, 'x').append("\u2026\u20ac"),
       std::nullopt,
       {std::string(73, 'x').append("...EUR")},
       2,
       ""},
  };
  for (const auto& c : cases) {
    // The limit applies after replacement: 75 x's with "..." and "EUR" make 81 columns and are
    // refused, while 73 make exactly 79.
    const PlainTextRead r = read_plain_text(bytes_of(c.text), c.forced, true);
    EXPECT_EQ(problems_of(r), c.problems) << c.what;
    EXPECT_EQ(lines_of(r), c.lines) << c.what;
    EXPECT_EQ(r.replaced, c.replaced) << c.what;
  }
  // Without them, the same text is refused at each such character.
  EXPECT_EQ(read_plain_text(bytes_of("\u2019\u2026"s)).problem_count, 2u);
}

TEST(PlainText, ReportsTheFirstProblemsAndCountsTheRest) {
  const PlainTextRead r = read_plain_text(bytes_of(std::string(500, '\x01')));
  EXPECT_EQ(r.problems.size(), PlainTextRead::kMaxProblems);
  // Ten controls are kept with their messages and the other 490 are only counted. The width is
  // reported first and takes a slot, so nine of the ten fit in the list and the tenth just adds to
  // the count: 1 + 10 + 490 = 501.
  EXPECT_EQ(r.problem_count, 501u);  // 500 controls and the width
  EXPECT_EQ(r.problems[0].what, "line is 500 characters, the most is 79");
  EXPECT_EQ(r.problems[1].column, 1);
  // Slot 0 holds the width, so slot 9 holds the ninth control, in column 9.
  EXPECT_EQ(r.problems[9].column, 9);
}

TEST(PlainText, EveryStorableGlyphComesBackAsItsByte) {
  const std::string bytes = storable_bytes();
  ASSERT_EQ(bytes.size(), 250u);
  const auto lines = as_lines(bytes);
  const auto maxent = static_cast<std::int16_t>(lines.size() - 1);
  const std::string text = plain_text(lines, maxent, Glyphs::Unicode);
  // No encoding is forced, so the written text must also be recognised as UTF-8. Look-alikes are
  // off, which matters for FFh: its glyph is the no-break space, which would otherwise come back
  // as an ordinary blank.
  const PlainTextRead r = read_plain_text(bytes_of(text));
  ASSERT_TRUE(r.ok()) << problems_of(r);
  // This must stop the test on a mismatch, because the loop below indexes both lists by the same
  // i.
  ASSERT_EQ(r.lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(r.lines[i].view(), lines[i].view()) << i;
  // Writing the lines once more closes the circle in the other direction, from text to lines to
  // the same text.
  EXPECT_EQ(plain_text(r.lines, maxent, Glyphs::Unicode), text);
}

}  // namespace
}  // namespace exchange
