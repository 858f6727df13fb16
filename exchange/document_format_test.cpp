// The document text file format: the reading rules over bytes in memory,
// the written form byte for byte, the round trip, and the text stream
// reading exactly what the rules read from the same bytes.
#include "exchange/document_format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "exchange/text_file.h"
#include "test_support/bytes.h"
#include "test_support/directory_fixture.h"
#include "test_support/documents.h"
#include "test_support/files.h"

namespace exchange {
namespace {

using namespace std::string_literals;
using test_support::bytes_of;
using test_support::numbered_file;

// Copies only the first count slots, so a test that compares this vector also checks the count.
// Each string is built from a view with its own length, so NUL bytes inside a line survive the
// comparison.
std::vector<std::string> lines_of(const DocumentRead& doc) {
  std::vector<std::string> v;
  for (int i = 0; i < doc.count; ++i) v.emplace_back(doc.lines[i].view());
  return v;
}

struct Reading {
  const char* what;
  std::string file;
  std::vector<std::string> lines;
  // Offset of the first byte not taken. A 1Ah is not taken itself: in "ab\r\ncd\x1A" the stop is
  // 6, the place of the mark.
  std::size_t stop;
};

TEST(DocumentText, ReadingRules) {
  const std::string c79(79, 'x');
  // The letter changes exactly at the cut, so a line cut one character late would end in b. The
  // skipped 21 still count towards the stop: 100 + 2 + 4 + 2 = 108.
  const std::string c100 = std::string(79, 'a') + std::string(21, 'b');
  // Literals are split after \x1A where a hex digit follows, because a hex escape runs on as far
  // as it can: "\x1Aabc" would be one escape. The s suffix keeps the text behind a NUL.
  const Reading cases[] = {
      {"empty file: no lines", "", {}, 0},
      {"1Ah first: no lines",
       "\x1A"
       "abc\r\n",
       {},
       0},
      {"CR LF lines", "ab\r\ncd\r\n", {"ab", "cd"}, 8},
      {"no empty line after the last CR LF", "ab\r\n", {"ab"}, 4},
      {"a single CR LF is one empty line", "\r\n", {""}, 2},
      {"a last line without CR LF", "ab\r\ncd", {"ab", "cd"}, 6},
      {"LF alone is a character: one line", "ab\ncd\nef\n", {"ab\ncd\nef\n"}, 9},
      {"CR alone ends a line", "ab\rcd\ref", {"ab", "cd", "ef"}, 8},
      {"CR CR LF: an empty line between", "ab\r\r\ncd", {"ab", "", "cd"}, 7},
      {"LF before CR belongs to the line", "ab\n\r\ncd", {"ab\n", "cd"}, 7},
      {"1Ah in a line ends the file",
       "ab\r\ncd\x1A"
       "ef\r\ngh\r\n",
       {"ab", "cd"},
       6},
      {"1Ah right after CR", "ab\r\x1A\ncd", {"ab"}, 3},
      {"1Ah at the start of a line", "ab\r\n\x1A\r\ncd\r\n", {"ab"}, 4},
      {"79 characters are taken whole", c79 + "\r\nz", {c79, "z"}, 82},
      {"a 100-character line is cut to 79, the rest skipped",
       c100 + "\r\nnext\r\n",
       {c100.substr(0, 79), "next"},
       108},
      {"a 1Ah in the skipped rest ends the file",
       c100.substr(0, 90) + "\x1A"
                            "zz\r\nnext",
       {c100.substr(0, 79)},
       90},
      {"NUL, tab, other controls and high bytes are kept",
       "a\0\tb\x01\x7F\xFF  \r\n"s,
       {"a\0\tb\x01\x7F\xFF  "s},
       11},
      {"trailing blanks are kept", "   \r\n", {"   "}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DocumentRead doc = read_document(bytes_of(c.file));
    EXPECT_EQ(lines_of(doc), c.lines);
    EXPECT_FALSE(doc.more);
    EXPECT_EQ(doc.stop, c.stop);
  }
}

TEST(DocumentText, AtMost277LinesAndWhatCountsAsMore) {
  const std::string f276 = numbered_file(276);
  const std::string f277 = numbered_file(277);
  struct Case {
    const char* what;
    std::string file;
    int count;
    // True only if another line would start at the stop. One extra byte or a bare CR LF is enough,
    // but a 1Ah there ends the file and leaves it false.
    bool more;
    std::size_t stop;
  };
  const Case cases[] = {
      {"276 lines", f276, 276, false, f276.size()},
      {"277 lines", f277, 277, false, f277.size()},
      {"277 lines, the last without CR LF", f277.substr(0, f277.size() - 2), 277, false,
       f277.size() - 2},
      {"278 lines", numbered_file(278), 277, true, f277.size()},
      {"277 lines and one more CR LF", f277 + "\r\n", 277, true, f277.size()},
      {"277 lines and a single byte", f277 + "x", 277, true, f277.size()},
      {"277 lines and 1Ah",
       f277 + "\x1A"
              "more\r\n",
       277, false, f277.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DocumentRead doc = read_document(bytes_of(c.file));
    EXPECT_EQ(doc.count, c.count);
    EXPECT_EQ(doc.more, c.more);
    EXPECT_EQ(doc.stop, c.stop);
    EXPECT_EQ(doc.lines[0].view(), "File title");
    EXPECT_EQ(doc.lines[c.count - 1].view(), "File line " + std::to_string(c.count - 1));
  }
}

TEST(DocumentText, WrittenForm) {
  record::Line lines[record::LINECOUNT]{};
  lines[0] = "Title  ";  // trailing blanks are written
  lines[1] = "";
  lines[2] = std::string(79, '9');
  lines[3] = "a\tb\0c\xFF"s;
  // The second argument of format_document is the last index to write, not a count, so with 3 this
  // slot must stay out.
  lines[4] = "beyond MAXENT";
  const std::string want =
      "Title  \r\n"s + "\r\n" + std::string(79, '9') + "\r\n" + "a\tb\0c\xFF\r\n"s;
  EXPECT_EQ(format_document(lines, 3), want);
  // 7 + 0 + 79 + 6 characters and four CR LF pairs make 100 bytes.
  EXPECT_EQ(want.size(), 7u + 0 + 79 + 6 + 2 * 4) << "the lines' lengths and 2 a line";
  EXPECT_EQ(want.find('\x1A'), std::string::npos);
  // An index of -1 is a document without lines and gives no bytes at all, while 0 still writes the
  // title.
  EXPECT_EQ(format_document(lines, -1), "");
  EXPECT_EQ(format_document(lines, 0), "Title  \r\n");
}

TEST(DocumentText, WrittenAndReadBackLineForLine) {
  record::Line lines[record::LINECOUNT]{};
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < record::LINECOUNT; ++i) {
    std::string s(rng() % 80, ' ');
    for (auto& ch : s) {
      // CR and 1Ah are drawn again because they would end the line or the file on reading. LF may
      // stay, even first in a line: the reader takes just one LF behind a CR, and that is the
      // written one.
      do {
        ch = static_cast<char>(rng() % 256);
      } while (ch == '\r' || ch == '\x1A');
    }
    lines[i] = s;
  }
  const DocumentRead doc = read_document(bytes_of(format_document(lines, 276)));
  ASSERT_EQ(doc.count, 277);
  EXPECT_FALSE(doc.more);
  for (int i = 0; i < 277; ++i) EXPECT_EQ(doc.lines[i].view(), lines[i].view()) << "line " << i;
}

TEST(DocumentText, StoredCrOr1AhDoesNotReadBackAsWritten) {
  record::Line lines[record::LINECOUNT]{};
  lines[0] = "T";
  // The stored CR ends a line even with no LF behind it, so three written lines come back as four.
  lines[1] = "one\rtwo";
  lines[2] = "three";
  EXPECT_EQ(lines_of(read_document(bytes_of(format_document(lines, 2)))),
            (std::vector<std::string>{"T", "one", "two", "three"}));
  // Everything from the mark on is lost, including the line "three" that is still in slot 2.
  lines[1] = "cut\x1Ahere";
  EXPECT_EQ(lines_of(read_document(bytes_of(format_document(lines, 2)))),
            (std::vector<std::string>{"T", "cut"}));
}

// The text stream must read exactly what the rules read from the same
// bytes, whatever falls on the 128-byte block boundaries.
class DocumentStream : public test_support::DirectoryTest {};

TEST_F(DocumentStream, ReadsWhatTheRulesReadFromTheSameBytes) {
  std::mt19937 rng(1988);
  const char alphabet[] = {'\r', '\n', '\x1A', 'a', 'b', ' ', '\0'};
  // With 127 letters the CR is the last byte of the first block and its LF the first of the next.
  // With 128 the CR itself opens the second block.
  std::vector<std::string> files = {"",
                                    std::string(127, 'a') + "\r\n",
                                    std::string(128, 'a') + "\r\nz",
                                    std::string(127, 'a') + "\r" + "\n",
                                    numbered_file(278),
                                    numbered_file(277) + "\r\n"};
  for (int i = 0; i < 300; ++i) {
    std::string f(rng() % 3000, ' ');
    // Ranges from 10 to 2009 and is the one-in-n chance of a 1Ah at each byte.
    const int weight_1a = static_cast<int>(rng() % 2000) + 10;  // most files get far before a 1Ah
    for (auto& ch : f) {
      const auto r = rng() % static_cast<unsigned>(weight_1a);
      // Only r == 0 gives a 1Ah. Other values that would pick it from the alphabet, such as 9 with
      // 9 % 7 == 2, become 'a', so the weight alone sets how often the mark appears.
      ch = r == 0 ? '\x1A' : alphabet[r % 7 == 2 ? 3 : r % 7];
    }
    files.push_back(f);
  }
  for (std::size_t n = 0; n < files.size(); ++n) {
    SCOPED_TRACE("file " + std::to_string(n));
    const std::string& f = files[n];
    test_support::write_file("f.txt", f);
    const DocumentRead want = read_document(bytes_of(f));

    record::Line got[record::LINECOUNT]{};
    // Index of the last line read, one less than the count, so an empty file must leave -1 here.
    std::int16_t kex = -1;
    TXTFILE.assign("f.txt");
    ASSERT_EQ(TXTFILE.reset(), 0);
    read_document_lines(TXTFILE, got, kex, [](ReadStep) { EXPECT_EQ(TXTFILE.take_error(), 0); });
    // Asked before the close, while the stream still stands where the reading stopped.
    const bool more = !at_document_end(TXTFILE);
    EXPECT_EQ(TXTFILE.close(), 0);

    EXPECT_EQ(kex + 1, want.count);
    EXPECT_EQ(more, want.more);
    // Goes through all slots, not just those read, so text left behind the last line is noticed
    // too. The first difference ends the loop to keep the report short.
    for (int i = 0; i < record::LINECOUNT; ++i) {
      if (got[i].view() != want.lines[i].view()) {
        ADD_FAILURE() << "line " << i << " differs";
        break;
      }
    }
  }
}

}  // namespace
}  // namespace exchange
