// The document of another program file: recognised by its record wherever
// it lies, its document taken with MAXENT as stored and nothing beyond it,
// and refused with its reason when the record is damaged.
#include "exchange/program_document.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support/program_image.h"

namespace exchange {
namespace {

using test_support::Image;

constexpr std::size_t AT = 12345;

// An ELF-looking image with a record at AT, KEYID behind it, and room for
// another record behind that.
Image program_image(const record::TABREC& rec) {
  Image image = test_support::filler_image(80000);
  std::memcpy(image.data(),
              "\x7F"
              "ELF",
              4);
  test_support::put_record(image, AT, rec);
  return image;
}

// A record whose document holds bytes that no text file carries.
record::TABREC document_record() {
  record::TABREC rec = test_support::file_record(AT - 1);
  rec.TXTSTRREC[0] = "Title \x07\x08";
  rec.TXTSTRREC[1] = std::string_view("\x00\x1A\r\n\t", 5);
  rec.TXTSTRREC[276] = std::string(79, '\xDB');
  rec.MAXENTREC = 30;
  return rec;
}

// The document and nothing else: a record written by an older build keeps
// earlier lines after MAXENT and the tails of longer lines behind shorter
// ones, and none of those bytes may travel on.
TEST(ProgramDocument, TakesTheDocumentAndNothingBeyondIt) {
  record::TABREC rec = document_record();
  rec.TXTSTRREC[2] = "SECRET draft line, longer than the one stored over it";
  rec.TXTSTRREC[2].len = 5;
  rec.TXTSTRREC[31] = "SECRET line after MAXENT";
  for (const bool elf : {true, false}) {
    Image image = program_image(rec);
    if (!elf) image[0] = 'x';  // recognised by the record alone
    const ProgramDocument doc = read_program_document(image);
    ASSERT_EQ(doc.status, ProgramDocument::Status::Taken) << doc.why;
    EXPECT_EQ(doc.offset, AT);
    EXPECT_EQ(doc.maxent, 30);
    for (int i = 0; i < record::LINECOUNT; ++i) {
      const record::Line& line = doc.lines[i];
      EXPECT_EQ(line.view(), i <= 30 ? rec.TXTSTRREC[i].view() : "") << i;
      for (std::size_t k = line.size(); k < record::Line::capacity; ++k)
        ASSERT_EQ(line.chars[k], 0) << "slot " << i << " byte " << k;
    }
    EXPECT_EQ(doc.lines[2].view(), "SECRE");
    EXPECT_EQ(doc.lines[276].view(), "") << "after MAXENT";
  }
}

TEST(ProgramDocument, TellsTextsFromProgramFiles) {
  const std::string text = "Title\nELF\n";
  EXPECT_EQ(read_program_document(test_support::filler_image(30000)).status,
            ProgramDocument::Status::NotAProgram);
  EXPECT_EQ(read_program_document({reinterpret_cast<const std::uint8_t*>(text.data()), 10}).status,
            ProgramDocument::Status::NotAProgram);
  EXPECT_EQ(read_program_document({}).status, ProgramDocument::Status::NotAProgram);
  EXPECT_TRUE(starts_as_program(program_image(document_record())));
  EXPECT_FALSE(starts_as_program(Image{0x7F, 'E', 'L'}));
  // A Windows program: "MZ", and "PE" where the DOS header says; a text
  // that only starts with "MZ" is a text.
  Image pe(0x200, 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = 0x80;
  const std::string mz = "MZ is where the title begins\n";
  EXPECT_FALSE(starts_as_program(pe));
  EXPECT_FALSE(starts_as_program({reinterpret_cast<const std::uint8_t*>(mz.data()), mz.size()}));
  pe[0x80] = 'P';
  pe[0x81] = 'E';
  EXPECT_TRUE(starts_as_program(pe));
  pe[0x3C] = 0xFF;
  pe[0x3D] = 0xFF;
  EXPECT_FALSE(starts_as_program(pe)) << "a header offset past the end";
}

TEST(ProgramDocument, RefusesADamagedRecordWithItsReason) {
  const std::string at = "its document record (at byte " + std::to_string(AT) + ") is damaged: ";
  const struct {
    const char* what;
    void (*damage)(Image&);
    std::string why;
  } cases[] = {
      {"no tag at all",
       [](Image& i) {
         i[AT + 3] ^= 1;
         i[AT + record::RECLEN + 3] ^= 1;
       },
       "a program file, but it holds no lisero document record"},
      // The first copy of the tag is then KEYID, and nothing like it lies
      // behind that.
      {"a damaged tag at the head", [](Image& i) { i[AT + 3] ^= 1; },
       "its document record (at byte " + std::to_string(AT + record::RECLEN) +
           ") is damaged: the second copy of its tag is not directly behind it"},
      {"no KEYID behind it", [](Image& i) { i[AT + record::RECLEN + 30] ^= 1; },
       at + "the second copy of its tag is not directly behind it"},
      {"cut short", [](Image& i) { i.resize(AT + record::RECLEN - 1); },
       at + "the file ends inside it"},
      {"a line longer than a slot", [](Image& i) { i[AT + 31 + 80 * 11] = 80; },
       at + "line 12 is 80 characters long, the most is 79"},
      {"a last line index too small", [](Image& i) { i[AT + 22223] = 22; },
       at + "its last line index is 22, which must be 23 to 276"},
      {"a last line index too large",
       [](Image& i) {
         i[AT + 22223] = 0x15;
         i[AT + 22224] = 0x01;
       },
       at + "its last line index is 277, which must be 23 to 276"},
  };
  for (const auto& c : cases) {
    Image image = program_image(document_record());
    c.damage(image);
    const ProgramDocument doc = read_program_document(image);
    EXPECT_EQ(doc.status, ProgramDocument::Status::Damaged) << c.what;
    EXPECT_EQ(doc.why, c.why) << c.what;
  }
}

}  // namespace
}  // namespace exchange
