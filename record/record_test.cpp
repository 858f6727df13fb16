// The record's integers and short strings, its stored defaults, and where
// the build put it in the program file; its layout is checked as it is
// compiled (record.h).
#include "record/record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "test_support/files.h"

namespace record {
namespace {

TEST(Record, IntegersAreLittleEndian) {
  Int16LE i16{};
  i16 = -2;
  EXPECT_EQ(i16.b[0], 0xFE);
  EXPECT_EQ(i16.b[1], 0xFF);
  Int32LE i32{};
  i32 = 9247;
  EXPECT_EQ(i32.b[0], 0x1F);
  EXPECT_EQ(i32.b[1], 0x24);
  EXPECT_EQ(static_cast<std::int32_t>(i32), 9247);
}

TEST(Record, StoredDefaults) {
  const std::uint8_t tag[] = {30,  'L', 'i', 's', 'e', 'r', 'o',  ' ',  0xAE, 0xAF, ' ',
                              'V', '1', '.', '2', '0', ' ', 0xAE, 0xAF, ' ',  '1',  '1',
                              ' ', 'N', 'o', 'v', ' ', '1', '9',  '8',  '8'};
  EXPECT_EQ(std::memcmp(&KEYTAG, tag, 31), 0);
  EXPECT_EQ(std::memcmp(&KEYID, tag, 31), 0);
  EXPECT_EQ(TAGLEN[0], 30);
  EXPECT_EQ(TAGLEN[1], 'L');
  const std::int16_t colors[] = {13, 10, 7, 12, 27, 14, 15};
  const std::int16_t mono[] = {15, 15, 7, 15, 112, 15, 15};
  for (int i = 1; i <= 7; ++i) {
    EXPECT_EQ(COLORS[i], colors[i - 1]) << i;
    EXPECT_EQ(ATTRIB[i], mono[i - 1]) << i;
  }
  EXPECT_EQ(MAXENT, 184);
  for (int i = 0; i <= 184; ++i) EXPECT_LE(TXTEQU[i].len, 79) << i;
  EXPECT_GT(TXTEQU[0].len, 0) << "a title";
  for (int i = 185; i <= 276; ++i) EXPECT_EQ(TXTEQU[i].len, 0) << i;
}

TEST(Record, ShortStringsKeepTheirFirstCharacters) {
  ShortString<4> s{};
  s = "abcdef";
  EXPECT_EQ(s.view(), "abcd");
  s = "x";
  EXPECT_EQ(s.view(), "x");
  EXPECT_EQ(std::memcmp(s.chars, "x\0\0\0", 4), 0) << "nothing of the longer value stays";
  s.clear();
  EXPECT_EQ(std::memcmp(&s, "\0\0\0\0\0", 5), 0);
  s = "x";
  s += "yzw";
  EXPECT_EQ(s.view(), "xyzw");
  s.len = 200;  // as a damaged record might hold
  EXPECT_EQ(s.view().size(), 4u);
}

// The built program file: the first copy of the tag from the search's
// first probe on is the record, where its own OFFCNFG says it is.
TEST(RecordInProgramFile, FoundWhereOffcnfgSays) {
  const std::vector<std::uint8_t> image = test_support::read_image(LISERO_PROGRAM_FILE);
  ASSERT_FALSE(image.empty()) << LISERO_PROGRAM_FILE;
  const auto* tag = reinterpret_cast<const std::uint8_t*>(&KEYID);
  std::vector<std::size_t> copies;
  for (std::size_t at = 0; at + 31 <= image.size(); ++at) {
    if (std::memcmp(image.data() + at, tag, 31) == 0) copies.push_back(at);
  }
  ASSERT_EQ(copies.size(), 2u) << "the record's tag and KEYID, nothing else";
  const std::size_t at = copies[0];
  EXPECT_EQ(copies[1], at + RECLEN) << "KEYID directly behind the record";
  TABREC rec;
  std::memcpy(&rec, image.data() + at, RECLEN);
  EXPECT_EQ(static_cast<std::int32_t>(rec.OFFCNFG), static_cast<std::int32_t>(at) - 1);
  EXPECT_EQ(rec.MAXENTREC, 184);
  EXPECT_GE(at, 7441u);
  // The rest of the record is the stored record byte for byte.
  EXPECT_EQ(std::memcmp(image.data() + at, stored_bytes(), offsetof(TABREC, OFFCNFG)), 0);
  // It holds the document and nothing else: 00h after each line's length,
  // and every slot after MAXENT empty with all its bytes 00h.
  for (int i = 0; i < LINECOUNT; ++i) {
    const Line& line = rec.TXTSTRREC[i];
    if (i > 184) {
      ASSERT_EQ(line.len, 0) << "slot " << i;
    }
    for (std::size_t k = line.size(); k < Line::capacity; ++k)
      ASSERT_EQ(line.chars[k], 0) << "slot " << i << " byte " << k;
  }
}

}  // namespace
}  // namespace record
