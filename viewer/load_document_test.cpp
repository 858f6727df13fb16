// --load through real files: the program file written as the write-back
// writes it, every problem of the text reported with nothing stored, the
// text's encoding said when it is not UTF-8, the document of another
// program file taken as stored, and a write-back that fails said in one
// line.
#include "viewer/load_document.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exchange/load_text.h"
#include "record/record.h"
#include "test_support/console_fixture.h"
#include "test_support/documents.h"
#include "test_support/files.h"
#include "test_support/outputs.h"
#include "test_support/program_image.h"

namespace viewer {
namespace {

using test_support::contents;
using test_support::Image;
using test_support::Outputs;

// --load on a program file of its own in a scratch directory, with an
// earlier document in memory that has a line beyond its MAXENT.
class LoadCommand : public test_support::ConsoleTest {
 protected:
  static constexpr std::size_t RECORDAT = 9248;

  void SetUp() override {
    ConsoleTest::SetUp();
    test_support::load_numbered_document(23, "Title \xC9\xCD\xBB \x01");
    record::TXTEQU[5] = "caf\x82  ";
    record::TXTEQU[24] = "beyond MAXENT";
    image_ = test_support::filler_image(40000);
    test_support::put_record(image_, RECORDAT, test_support::file_record(RECORDAT - 1));
    record::CONFIGOFFSET = static_cast<std::int32_t>(RECORDAT - 1);
    test_support::write_file(dir_.file("guide"), image_, 0755);
    test_support::use_program_file(dir_.file("guide"));
  }

  Outputs load(const std::string& text, std::optional<exchange::Encoding> encoding = std::nullopt,
               bool translit = false) {
    const std::string file = dir_.file("notes.md");
    test_support::write_file(file, text, 0644);
    std::FILE* err = std::tmpfile();
    const int code = load_document(file, "guide", err, encoding, translit);
    return {code, {}, contents(err)};
  }

  Image program() const { return test_support::read_image(dir_.file("guide")); }

  test_support::ScratchDir dir_;
  Image image_;
};

TEST_F(LoadCommand, StoresTheTextAsTheLoadOfItsLinesWould) {
  const Outputs o = load("New title\n\tindented \u263A\r\ncaf\u00e9\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  // In memory: the lines, then empty lines to 23, as the text load leaves
  // them; the program file holds that document.
  EXPECT_EQ(record::MAXENT, 23);
  EXPECT_EQ(record::TXTEQU[0].view(), "New title");
  EXPECT_EQ(record::TXTEQU[1].view(), "        indented \x01");
  EXPECT_EQ(record::TXTEQU[2].view(), "caf\x82");
  for (int i = 3; i <= 23; ++i) EXPECT_EQ(record::TXTEQU[i].size(), 0u) << i;
  EXPECT_EQ(record::TXTEQU[24].view(), "") << "nothing of the earlier document stays";
  EXPECT_TRUE(program() == test_support::expected_after_write_back(image_, RECORDAT));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"guide", "notes.md"}));
}

TEST_F(LoadCommand, ReportsEveryProblemAndStoresNothing) {
  std::string text = "ok\nabcd\u017f\n" + std::string(93, 'y') + "\n\x1b[1m\n";
  for (int i = 0; i < 300; ++i) text += "x\n";
  const Outputs o = load(text);
  EXPECT_EQ(o.code, 1);
  const std::string at = "guide: " + dir_.file("notes.md");
  EXPECT_EQ(o.err, at + ":2:5: '\u017f' (U+017F) has no code page 437 form\n" + at +
                       ":3: line is 93 characters, the most is 79\n" + at +
                       ":4:1: control character U+001B is not text\n" + at +
                       ":278: the text has 304 lines, the most is 277 (the title and 276 lines)\n");
  EXPECT_TRUE(program() == image_) << "nothing stored";
}

TEST_F(LoadCommand, ManyProblemsAreCounted) {
  const Outputs o = load(std::string(12, '\x01') + "\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.err.find("guide: " + dir_.file("notes.md") + ": 2 more problems\n"),
            std::string::npos)
      << o.err;
}

TEST_F(LoadCommand, SaysWhenTheTextIsNotUtf8) {
  const std::string at = "guide: " + dir_.file("notes.md");
  // Code page 437: read as such, and said.
  const std::string as_cp437 =
      ": not UTF-8; read as code page 437 (--encoding cp1252 or latin1 reads it as Windows or "
      "Latin-1 text)\n";
  Outputs o = load("Old \xC9\xCD\xBB\r\ncaf\x82 \x01\x1B\r\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, at + as_cp437);
  EXPECT_EQ(record::TXTEQU[0].view(), "Old \xC9\xCD\xBB");
  EXPECT_EQ(record::TXTEQU[1].view(), "caf\x82 \x01\x1B");
  EXPECT_TRUE(program() == test_support::expected_after_write_back(image_, RECORDAT));
  // A problem of a code page 437 text comes after the line that says so.
  o = load("caf\x82\x07\r\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, at + as_cp437 + at + ":1:5: control character U+0007 is not text\n");
  // Windows-1252: read as such, and said; its letters stored as code page
  // 437, and a character that code page 437 lacks refused where it is.
  const std::string as_cp1252 =
      ": not UTF-8; read as Windows-1252 (--encoding cp437 reads it as code page 437)\n";
  o = load("Caf\xE9 cr\xE8me\r\n\xA3 \xB1\r\n");
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, at + as_cp1252);
  EXPECT_EQ(record::TXTEQU[0].view(), "Caf\x82 cr\x8Ame");
  EXPECT_EQ(record::TXTEQU[1].view(), "\x9C \xF1");
  EXPECT_TRUE(program() == test_support::expected_after_write_back(image_, RECORDAT));
  o = load("It\x92s\r\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, at + as_cp1252 + at + ":1:3: '\u2019' (U+2019) has no code page 437 form\n");
  // With look-alikes the count comes on a line of its own.
  o = load(
      "It\x92s \x93quoted\x94 \x96 \x80"
      "5\r\n",
      std::nullopt, true);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, at + as_cp1252 + at + ": 5 characters replaced by their look-alikes\n");
  EXPECT_EQ(record::TXTEQU[0].view(), "It's \"quoted\" - EUR5");
  o = load("a\u2026\n", std::nullopt, true);
  EXPECT_EQ(o.err, at + ": 1 character replaced by its look-alike\n");
  o = load(std::string(77, 'x') + "\u2026\n", std::nullopt, true);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, at + ": 1 character replaced by its look-alike\n" + at +
                       ":1: line is 80 characters with its look-alikes, the most is 79\n");
  // Asked for, it is not said.
  o = load("caf\xC3\xA9\n", exchange::Encoding::Cp437);
  EXPECT_EQ(o.code, 0);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(record::TXTEQU[0].view(), "caf\xC3\xA9");
}

TEST_F(LoadCommand, RefusesUtf8WithAStrayByte) {
  const std::string at = "guide: " + dir_.file("notes.md");
  Outputs o = load("Title \xc3\xa9\nCaf\xc3\xa9 na\xc3\xafve\n\xe9t\xe9\n");
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, at +
                       ":3:1: byte E9h is not UTF-8 (the rest of the file is); save the file as "
                       "UTF-8\n" +
                       at + ":3:3: byte E9h is not UTF-8\n");
  EXPECT_TRUE(program() == image_) << "nothing stored";
  // Read as UTF-8 when asked, a code page 437 text fails at its bytes.
  o = load("caf\x82\n", exchange::Encoding::Utf8);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, at + ":1:4: byte 82h is not UTF-8\n");
  EXPECT_TRUE(program() == image_);
}

// Another program file: an ELF file larger than any text, its record at an
// offset of its own, with a document that no text can carry.
TEST_F(LoadCommand, TakesTheDocumentOfAnotherProgramFileAsStored) {
  constexpr std::size_t OTHERAT = 1234567;
  Image other = test_support::filler_image(std::size_t{3} << 20);
  std::memcpy(other.data(),
              "\x7F"
              "ELF",
              4);
  record::TABREC rec = test_support::file_record(OTHERAT - 1);
  rec.TXTSTRREC[0] = "Bell \x07 and backspace \x08";
  rec.TXTSTRREC[1] = std::string_view("\x00\x1A\r\n\t\x1B", 6);
  rec.TXTSTRREC[30] = std::string(79, '\xB1');
  rec.TXTSTRREC[31] = "a line of an earlier document, after MAXENT";
  rec.MAXENTREC = 30;
  test_support::put_record(other, OTHERAT, rec);
  test_support::write_file(dir_.file("other"), other, 0755);

  std::FILE* err = std::tmpfile();
  EXPECT_EQ(load_document(dir_.file("other"), "guide", err), 0);
  EXPECT_EQ(contents(err), "guide: " + dir_.file("other") +
                               ": a lisero program file; its document is taken as stored\n");
  EXPECT_EQ(record::MAXENT, 30);
  for (int i = 0; i < record::LINECOUNT; ++i)
    EXPECT_EQ(record::TXTEQU[i].view(), i <= 30 ? rec.TXTSTRREC[i].view() : "") << i;
  EXPECT_TRUE(program() == test_support::expected_after_write_back(image_, RECORDAT));

  // A damaged record: refused, and nothing stored.
  const Image stored = program();
  other[OTHERAT + 22223] = 0;  // MAXENT 0 is no document
  test_support::write_file(dir_.file("other"), other, 0755);
  err = std::tmpfile();
  EXPECT_EQ(load_document(dir_.file("other"), "guide", err), 1);
  EXPECT_EQ(contents(err), "guide: " + dir_.file("other") + ": its document record (at byte " +
                               std::to_string(OTHERAT) +
                               ") is damaged: its last line index is 0, which must be 23 to 276\n");
  EXPECT_TRUE(program() == stored);
  // With an encoding named, it is read as a text.
  err = std::tmpfile();
  EXPECT_EQ(load_document(dir_.file("other"), "guide", err, exchange::Encoding::Cp437), 1);
  EXPECT_NE(contents(err).find("control character U+0000 is not text"), std::string::npos);
}

TEST_F(LoadCommand, SaysWhyTheTextCannotBeRead) {
  std::FILE* err = std::tmpfile();
  EXPECT_EQ(load_document(dir_.file("missing.md"), "guide", err), 1);
  EXPECT_EQ(contents(err),
            "guide: " + dir_.file("missing.md") + ": cannot open: No such file or directory\n");
  err = std::tmpfile();
  EXPECT_EQ(load_document(dir_.path(), "guide", err), 1);
  EXPECT_EQ(contents(err), "guide: " + dir_.path() + ": cannot read: Is a directory\n");
  // A text far larger than any document is not read to its end.
  const Outputs big = load(std::string((1 << 20) + 1, 'x'));
  EXPECT_EQ(big.code, 1);
  EXPECT_EQ(big.err,
            "guide: " + dir_.file("notes.md") +
                ": more than 1 MiB, far more than a document of 277 lines of 79 characters\n");
  EXPECT_TRUE(program() == image_);
}

TEST_F(LoadCommand, AProgramFileWithoutARecordIsLeftAsItWas) {
  image_[RECORDAT + 5] ^= 0x20;  // a damaged tag
  test_support::write_file(dir_.file("guide"), image_, 0755);
  const Outputs o = load("title\n");
  EXPECT_EQ(o.code, 7);
  EXPECT_EQ(o.err, "guide: cannot store the document in " + dir_.file("guide") +
                       ": it holds no document record (it is damaged, or not lisero)\n");
  EXPECT_TRUE(program() == image_);
}

TEST(LoadDocument, SaysWhyTheWriteBackFailedInOneLine) {
  using selfupdate::Request;
  using R = selfupdate::WriteBackResult;
  const struct {
    R result;
    std::string why;
  } cases[] = {
      {{R::Status::Failed, Request::Open, EACCES, false},
       "the program file may not be written (Permission denied)"},
      {{R::Status::Failed, Request::Open, EROFS, false},
       "the program file may not be written (Read-only file system)"},
      {{R::Status::Failed, Request::Open, ENOENT, false},
       "the program file is gone (No such file or directory)"},
      {{R::Status::Failed, Request::Changed, ENOENT, false},
       "the file there is not the program that was started"},
      {{R::Status::Failed, Request::Read, EIO, false},
       "the program file cannot be read (Input/output error)"},
      {{R::Status::Failed, Request::CreateCopy, EACCES, false},
       "no new copy may be made in its directory (Permission denied)"},
      {{R::Status::Failed, Request::WriteCopy, ENOSPC, true},
       "the new copy could not be written in full (No space left on device)"},
      {{R::Status::Failed, Request::WriteCopy, 0, true},
       "the new copy could not be written in full"},
      {{R::Status::Failed, Request::Sync, EIO, false},
       "the new copy cannot be written (Input/output error)"},
      {{R::Status::Failed, Request::Rename, EXDEV, false},
       "the new copy cannot be put in its place (Invalid cross-device link)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_write_back_failure("guide", "/d/guide", c.result),
              "guide: cannot store the document in /d/guide: " + c.why + "\n");
  }
}

}  // namespace
}  // namespace viewer
