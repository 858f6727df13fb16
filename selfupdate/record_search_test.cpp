// The record search and the record patch on small synthetic program
// images: where the search ends and after how many probes, and the bytes
// that a write-back then leaves in the program file.
#include "selfupdate/record_search.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>

#include "selfupdate/update_config.h"
#include "state/state.h"
#include "test_support/console_fixture.h"
#include "test_support/documents.h"
#include "test_support/files.h"
#include "test_support/program_image.h"

namespace selfupdate {
namespace {

using namespace test_support;
using record::RECLEN;

struct Layout {
  std::size_t size;
  long record_at = -1;  // the whole record, with KEYID behind it
  bool keyid_behind = true;
  long pair_at = -1;         // the two bytes 30 and "L" alone
  long partial_tag_at = -1;  // the first 20 bytes of the tag
  long tag_at = -1;          // a whole 31-byte copy of the tag
  long damage_at = -1;       // a byte changed after all that
};

struct SearchCase {
  const char* name;
  Layout layout;
  std::int32_t configoffset;
  bool found;
  std::int64_t ends_at;
  std::int64_t probes;
  // Whether the write-back writes the record found: only a record with
  // KEYID directly behind it, as every program file has.
  bool written;
};

// Cases print as their names in test listings.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

Image build(const Layout& l) {
  Image image = filler_image(l.size);
  if (l.record_at >= 0) {
    put_record(image, static_cast<std::size_t>(l.record_at), file_record(4711), l.keyid_behind);
  }
  if (l.pair_at >= 0) put_tag(image, static_cast<std::size_t>(l.pair_at), 2);
  if (l.partial_tag_at >= 0) put_tag(image, static_cast<std::size_t>(l.partial_tag_at), 20);
  if (l.tag_at >= 0) put_tag(image, static_cast<std::size_t>(l.tag_at));
  if (l.damage_at >= 0) image[static_cast<std::size_t>(l.damage_at)] ^= 0x20;
  return image;
}

// Sizes: 40000 bytes hold a record at 9248 with KEYID behind it and leave
// room behind 7441 for the search from the default start.
const SearchCase kCases[] = {
    {"RecordAtStoredOffset", {40000, 9248}, 9247, true, 9248, 1, true},
    {"NoOffsetStoredSearchesFrom7441", {40000, 9248}, 0, true, 9248, 9248 - 7440, true},
    {"RecordRightAt7441", {40000, 7441}, 0, true, 7441, 1, true},
    {"FalsePairBeforeTheRecord", {40000, 9248, true, 9100}, 9000, true, 9248, 248, true},
    {"PartialTagBeforeTheRecord", {40000, 9248, true, -1, 9100}, 9000, true, 9248, 248, true},
    // Found, but not written: no KEYID behind it.
    {"RecordEndingAtTheFileEnd",
     {40000, 40000 - 22225, false},
     17000,
     true,
     40000 - 22225,
     40000 - 22225 - 17000,
     false},
    {"RecordAtOffsetZero", {30000, 0}, -1, true, 0, 1, true},
    // A full tag, or only its two first bytes, with fewer than 22225
    // bytes behind it ends the search: the full read falls short.
    {"PairTooNearTheEnd", {40000, -1, true, 39000}, 9000, false, 39000, 30000, false},
    {"TagTooNearTheEnd", {40000, -1, true, -1, -1, 20000}, 9000, false, 20000, 11000, false},
    // Without a tag the search runs to the last byte, whose 2-byte read
    // delivers one byte.
    {"NoTag", {40000}, 0, false, 39999, 39999 - 7440, false},
    {"NoTagFromAStoredOffset", {40000}, 12345, false, 39999, 39999 - 12345, false},
    // Behind the record the next copy of the tag is KEYID, with too few
    // bytes behind it for a record.
    {"OffsetBehindTheRecord", {40000, 9248}, 9300, false, 9248 + 22225, 9248 + 22225 - 9300, false},
    // A damaged record tag: the first copy of the tag met is KEYID, and
    // with room behind it the search takes it for the record. The
    // write-back refuses it, as nothing lies behind it where KEYID should.
    {"DamagedTagMakesKEYIDLookLikeTheRecord",
     {60000, 9248, true, -1, -1, -1, 9250},
     9247,
     true,
     9248 + 22225,
     22226,
     false},
    {"OffsetBehindTheFileEnd", {40000, 9248}, 50000, false, 50001, 1, false},
    {"ImageShorterThanTheDefaultStart", {5000}, 0, false, 7441, 1, false},
    {"NegativeOffset", {40000, 9248}, -5, false, -4, 1, false},
    {"LowestOffset", {40000, 9248}, INT32_MIN, false, std::int64_t{INT32_MIN} + 1, 1, false},
    {"HighestOffset", {40000, 9248}, INT32_MAX, false, std::int64_t{INT32_MAX} + 1, 1, false},
};

class RecordSearch : public ConsoleTest, public ::testing::WithParamInterface<SearchCase> {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    load_numbered_document(30, "Loaded document");
  }
};

TEST_P(RecordSearch, EndsWhereTheProbeLoopEnds) {
  const SearchCase& c = GetParam();
  const Image image = build(c.layout);
  const SearchResult r = FINDRECORD(image, c.configoffset, stored_key());
  EXPECT_EQ(r.found, c.found);
  EXPECT_EQ(r.offset, c.ends_at);
  EXPECT_EQ(r.probes, c.probes);
}

// The same image as a program file: a found record is rewritten and the
// rest of the file stays as it was; a record not found, or one without
// KEYID behind it, leaves the file unchanged and ends the run with 7.
TEST_P(RecordSearch, LeavesTheseBytesInTheProgramFile) {
  const SearchCase& c = GetParam();
  const Image image = build(c.layout);
  ScratchDir dir;
  write_file(dir.file("prog"), image, 0755);
  use_program_file(dir.file("prog"));
  record::CONFIGOFFSET = c.configoffset;

  const console::RunEnded ended = run_end_of(UPDATECONFIG);
  const Image after = read_image(state::PROGRAMPATH);
  if (c.written) {
    EXPECT_EQ(ended.code, -1) << "returned";
    EXPECT_TRUE(after == expected_after_write_back(image, static_cast<std::size_t>(c.ends_at)));
    // The next write-back finds the record at its first probe.
    const SearchResult again =
        FINDRECORD(after, static_cast<std::int32_t>(c.ends_at - 1), stored_key());
    EXPECT_TRUE(again.found);
    EXPECT_EQ(again.probes, 1);
  } else {
    EXPECT_EQ(ended.code, 7);
    EXPECT_EQ(ended.shell_text, "File corrupted: Re-load from distribution disk!\r\n");
    EXPECT_TRUE(after == image) << "unchanged";
  }
  // The file that was started goes with the run's hold on it: on Windows
  // the old program stays under a name of its own for as long as it is open.
  state::close_program_directory(state::PROGRAMDIR);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"prog"}) << "no copy left behind";
}

INSTANTIATE_TEST_SUITE_P(Table, RecordSearch, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(RecordSearchKey, ComparesTheTagAsAShortString) {
  const SearchKey key = stored_key();
  std::uint8_t tag[31];
  std::memcpy(tag, &record::KEYID, 31);
  EXPECT_TRUE(same_tag(tag, key.keyid));
  tag[30] ^= 1;
  EXPECT_FALSE(same_tag(tag, key.keyid)) << "the last character counts";
  tag[30] ^= 1;
  tag[0] = 29;
  EXPECT_FALSE(same_tag(tag, key.keyid)) << "the length byte counts";
  // A shorter key compares only its own characters.
  SearchKey shorter = key;
  shorter.keyid.len = 6;
  std::memcpy(tag, &record::KEYID, 31);
  tag[0] = 6;
  tag[20] = 'x';
  EXPECT_TRUE(same_tag(tag, shorter.keyid));
}

class RecordPatch : public ConsoleTest {};

// The bytes written: each slot's length and characters from memory and
// 00h for the rest of it, every slot after MAXENT empty to its last byte
// (whatever the file or the memory held there), the file's tag and
// attribute tables, OFFCNFG and MAXENTREC.
TEST_F(RecordPatch, WritesTheDocumentOffsetAndLastIndexOnly) {
  record::TABREC as_read = file_record(4711);
  for (auto& slot : as_read.TXTSTRREC) slot = std::string(79, 'S');  // an earlier draft
  load_numbered_document(30, "Loaded document");
  record::TXTEQU[1] = "";
  record::TXTEQU[2] = std::string(79, 'Z');
  record::TXTEQU[4].len = 200;  // as only a damaged record could hold
  record::TXTEQU[250] = "old text above MAXENT";
  // What is in memory for the tag and the tables never reaches the file.
  record::COLORS[5] = 0x55;
  record::ATTRIB[5] = 0x66;
  std::memset(&record::KEYTAG, 0, sizeof record::KEYTAG);

  const record::TABREC rec = PATCHRECORD(as_read, record::TXTEQU, record::MAXENT, 9248);

  EXPECT_EQ(std::memcmp(&rec.KEYIDREC, &as_read.KEYIDREC, 31), 0);
  EXPECT_EQ(std::memcmp(&rec.EGAATTR, &as_read.EGAATTR, 14), 0);
  EXPECT_EQ(std::memcmp(&rec.MONATTR, &as_read.MONATTR, 14), 0);
  EXPECT_EQ(rec.OFFCNFG, 9247);
  EXPECT_EQ(rec.MAXENTREC, 30);
  for (int i = 0; i < record::LINECOUNT; ++i) {
    const record::Line& from = record::TXTEQU[i];
    const std::size_t len = i > 30 ? 0 : i == 4 ? 79 : from.len;
    const auto* slot = reinterpret_cast<const std::uint8_t*>(&rec.TXTSTRREC[i]);
    ASSERT_EQ(slot[0], len) << i;
    EXPECT_EQ(std::memcmp(slot + 1, from.chars, len), 0) << i;
    for (std::size_t k = 1 + len; k < 80; ++k)
      ASSERT_EQ(slot[k], 0) << "slot " << i << " byte " << k;
  }
  EXPECT_EQ(rec.TXTSTRREC[3].view(), "Line 003");
  EXPECT_EQ(rec.TXTSTRREC[250].view(), "");
}

}  // namespace
}  // namespace selfupdate
