// The encoding of a text file on the texts that must be told apart: code
// page 437 as the dump writes it (the built-in manual, every glyph, box
// drawing that forms UTF-8 by accident), UTF-8 with a stray byte of
// Latin-1 or Windows-1252, and plain UTF-8.
#include "exchange/text_encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/document_format.h"
#include "exchange/plain_text.h"
#include "record/record.h"
#include "test_support/bytes.h"

namespace exchange {
namespace {

using test_support::bytes_of;

// The document as the dump writes it: code page 437, CR LF.
std::string dump_of(const std::vector<record::Line>& lines) {
  return format_document(lines, static_cast<std::int16_t>(lines.size() - 1));
}

// The built-in manual, as F6 of a fresh program writes it.
std::vector<record::Line> manual() {
  return {std::begin(record::TXTEQU), std::begin(record::TXTEQU) + record::MAXENT + 1};
}

// Every byte that a document can hold and the dump writes, in byte order,
// 16 to a line after a title, as a chart of the code page; all but 09h,
// which a text reading takes for a tab.
std::vector<record::Line> every_glyph() {
  std::vector<record::Line> lines = {record::Line::of("Every glyph")};
  std::string line;
  for (int b = 1; b < 256; ++b) {
    if (b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D || b == 0x1A) continue;
    line += static_cast<char>(b);
    if (b % 16 == 15) {
      lines.push_back(record::Line::of(line));
      line.clear();
    }
  }
  lines.push_back(record::Line::of(line));
  return lines;
}

// Every byte 80h-FFh after every box drawing and block byte (C0h-DFh), the
// pairs that UTF-8 takes for its two-byte sequences.
std::vector<record::Line> every_pair() {
  std::vector<record::Line> lines = {record::Line::of("Pairs")};
  for (int lead = 0xC0; lead <= 0xDF; ++lead) {
    for (int half = 0x80; half <= 0xFF; half += 32) {
      std::string line;
      for (int b = half; b < half + 32; ++b) {
        line += static_cast<char>(lead);
        line += static_cast<char>(b);
      }
      lines.push_back(record::Line::of(line));
    }
  }
  return lines;
}

struct Case {
  const char* what;
  std::string text;
  Encoding encoding;
  bool strays;
  std::size_t first_stray;
};

TEST(TextEncoding, TellsCodePage437FromUtf8WithStrays) {
  ASSERT_EQ(record::MAXENT, 184) << "the built-in manual";
  const Case cases[] = {
      {"ASCII", "plain\r\ntext\n", Encoding::Utf8, false, 0},
      {"UTF-8", "caf\u00e9 \u2554\u2550\u2557 \u2019quoted\u2019\n", Encoding::Utf8, false, 0},
      {"nothing", "", Encoding::Utf8, false, 0},
      {"the dump of the built-in manual", dump_of(manual()), Encoding::Cp437, false, 0},
      {"the dump of every glyph", dump_of(every_glyph()), Encoding::Cp437, false, 0},
      {"the dump of every UTF-8 pair", dump_of(every_pair()), Encoding::Cp437, false, 0},
      // CDh BBh is U+037B, which code page 437 lacks.
      {"box drawing that is UTF-8 by accident", "\xC9\xCD\xBB caf\x82\r\n", Encoding::Cp437, false,
       0},
      // Each row's last two bytes are a pair (U+02FB, U+03B9, U+02BC):
      // two in three of the bytes 80h-FFh.
      {"the tightest box grid", "\xC9\xCB\xBB\r\n\xCC\xCE\xB9\r\n\xC8\xCA\xBC\r\n", Encoding::Cp437,
       false, 0},
      {"accented letters alone", "Caf\x82 na\x8Bve\r\n", Encoding::Cp437, false, 0},
      {"Latin-1 with no UTF-8 at all", "caf\xE9\n", Encoding::Cp1252, false, 0},
      {"the sample of the report: a Latin-1 \u00e9 in UTF-8",
       "Title \xc3\xa9\nCaf\xc3\xa9 na\xc3\xafve\n\xe9t\xe9\n", Encoding::Utf8, true, 22},
      {"a Windows-1252 dash in UTF-8", "Caf\u00e9 \x96 bar\n", Encoding::Utf8, true, 6},
      {"a Windows-1252 dash beside box drawing", "\u2554\u2550\u2557 a \x96 b\n", Encoding::Utf8,
       true, 12},
      // Characters that code page 437 lacks beside the stray: nearly every
      // byte 80h-FFh is in a UTF-8 sequence, which code page 437 text
      // never has.
      {"quotes that code page 437 lacks and a stray",
       "\u2018caf\xe9\u2019 \u201cna\u00efve\u201d \u2013 ok\n", Encoding::Utf8, true, 6},
      // The limit of the rule: a lone pair that decodes to a character of
      // code page 437 makes a code page 437 text look like UTF-8 with a
      // stray, and --encoding cp437 reads it.
      {"code page 437 whose one pair is a letter: \u251c\u00f3 is \u00f3", "\xC3\xA2 caf\x82\r\n",
       Encoding::Utf8, true, 6},
  };
  for (const auto& c : cases) {
    const EncodingFound found = find_encoding(bytes_of(c.text));
    EXPECT_EQ(found.encoding, c.encoding) << c.what;
    EXPECT_EQ(found.strays, c.strays) << c.what;
    EXPECT_EQ(found.first_stray, c.first_stray) << c.what;
  }
}

// Code page 437 against Windows-1252 (and Latin-1, its printable part): the
// two texts of editors that came to grief as code page 437, texts that a
// rule taking every letter of C0h-FFh or every byte of 80h-9Fh for
// Windows-1252 would misread, and the edges of the vote.
TEST(TextEncoding, TellsWindows1252FromCodePage437) {
  const struct {
    const char* what;
    std::string text;
    Encoding encoding;
  } cases[] = {
      {"Notepad's ANSI: quotes, dashes and the euro sign",
       "It\x92s \x93quoted\x94 \x96 fine \x97 at \x80"
       "5\r\n",
       Encoding::Cp1252},
      {"Latin-1: accented letters and signs",
       "Caf\xE9 cr\xE8me br\xFBl\xE9"
       "e\n\xA3 \xA5 \xBD \xB0 \xB1\n",
       Encoding::Cp1252},
      {"only an apostrophe", "Don\x92t\r\n", Encoding::Cp1252},
      {"the same in UTF-8", "It\u2019s \u201cquoted\u201d \u2013 caf\u00e9 cr\u00e8me \u20ac5\n",
       Encoding::Utf8},
      {"code page 437 German: umlauts inside words, \u00df after a letter",
       "Gr\x94\xE1"
       "e aus K\x94ln, sch\x94ne K\x84se\r\n",
       Encoding::Cp437},
      {"code page 437 French: \u00e9 starting and ending words, \u00e0 alone",
       "L'\x82t\x82 \x85 Paris, un caf\x82 na\x8B"
       "f\r\n",
       Encoding::Cp437},
      {"code page 437 box drawing beside a word", "\xDA\xC4\xC4Title\xC4\xC4\xBF\r\n",
       Encoding::Cp437},
      // The edges of the vote.
      {"a tie: one vote each", "caf\xE9 na\x8Bve\r\n", Encoding::Cp437},
      {"one vote more for Windows-1252", "caf\xE9 cr\xE8me na\x8Bve\r\n", Encoding::Cp1252},
      {"no vote at all", "\x82t\x82 \xB3\r\n", Encoding::Cp437},
      {"a control byte decides at once", "caf\xE9 cr\xE8me br\xFBl\xE9 \x10\r\n", Encoding::Cp437},
      {"so does a byte that Windows-1252 lacks", "caf\xE9 cr\xE8me M\x81nchen\r\n",
       Encoding::Cp437},
      {"an apostrophe before a capital: no vote", "L\x92OR\r\n", Encoding::Cp437},
      {"a dash after a letter: no vote", "a\x96\r\n", Encoding::Cp437},
      {"a dash after a blank", "a \x96\r\n", Encoding::Cp1252},
      {"a Latin-1 letter starting a word",
       "\xEA"
       "tre\r\n",
       Encoding::Cp1252},
      {"a capital starting a word before a capital: no vote",
       "\xC9"
       "COLE\r\n",
       Encoding::Cp437},
      {"a letter standing as a word", "Questo \xE8 vero\r\n", Encoding::Cp1252},
      {"a no-break space before a digit or a colon",
       "dpkg\xA0"
       "1.13 et\xA0:\r\n",
       Encoding::Cp1252},
      {"guillemets at a word",
       "Abschnitt \xBB"
       "3perl\xAB\r\n",
       Encoding::Cp1252},
      {"code page 437 \u00e4 starting a Swedish word", "Standard \x84r att\r\n", Encoding::Cp437},
      // The limit of the rule: \u00df after a letter and nothing else.
      {"code page 437 \u00df alone",
       "au\xE1"
       "erdem\r\n",
       Encoding::Cp1252},
      {"the euro sign before a letter: no vote",
       " \x80"
       "a\r\n",
       Encoding::Cp437},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_encoding(bytes_of(c.text)).encoding, c.encoding) << c.what;
  }
  // Both samples read as they were written.
  const PlainTextRead latin = read_plain_text(bytes_of(cases[1].text));
  ASSERT_TRUE(latin.ok());
  EXPECT_EQ(latin.lines[0].view(),
            "Caf\x82 cr\x8Ame br\x96l\x82"
            "e");
  EXPECT_EQ(latin.lines[1].view(), "\x9C \x9D \xAB \xF8 \xF1");
  const PlainTextRead windows = read_plain_text(bytes_of(cases[0].text), std::nullopt, true);
  ASSERT_TRUE(windows.ok());
  EXPECT_EQ(windows.lines[0].view(), "It's \"quoted\" - fine - at EUR5");
}

// Each dump loads back as the document it was written from.
TEST(TextEncoding, DumpsReadBackAsTheirDocuments) {
  for (const auto& lines : {manual(), every_glyph(), every_pair()}) {
    const std::string dump = dump_of(lines);
    const PlainTextRead r = read_plain_text(bytes_of(dump));
    ASSERT_TRUE(r.ok()) << r.problems[0].line << ":" << r.problems[0].column << ": "
                        << r.problems[0].what;
    EXPECT_EQ(r.encoding, Encoding::Cp437);
    ASSERT_EQ(r.lines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(r.lines[i].view(), lines[i].view()) << lines[0].view() << " line " << i;
  }
}

}  // namespace
}  // namespace exchange
