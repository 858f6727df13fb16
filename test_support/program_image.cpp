/*
 * Builds program images in memory and works out what a write-back should leave in them. A test can
 * lay filler bytes, copy a record and tags in at offsets of its choice, and compare a result with
 * the patched copy of the earlier image. Separately, the run's program path and directory, shared
 * through state, can be switched to a file on disk.
 */
#include "test_support/program_image.h"

#include <cstring>
#include <stdexcept>

#include "state/program_directory.h"
#include "state/state.h"

namespace test_support {

Image filler_image(std::size_t size) {
  // Neighbouring bytes differ by 131, and TAGLEN's two bytes (30 and 76)
  // differ by 46: the pair never occurs by chance.
  Image image(size);
  // The bytes run 17, 148, 23 (279 & 0xFF) and so on; as 131 is odd, the pattern repeats only
  // after 256 bytes.
  for (std::size_t i = 0; i < size; ++i)
    image[i] = static_cast<std::uint8_t>((i * 131 + 17) & 0xFF);
  return image;
}

record::TABREC file_record(std::int32_t offcnfg) {
  record::TABREC rec{};
  std::memcpy(&rec.KEYIDREC, &record::KEYID, sizeof rec.KEYIDREC);
  for (int i = 0; i < record::LINECOUNT; ++i) {
    record::Line& line = rec.TXTSTRREC[i];
    line.len = static_cast<std::uint8_t>(i % 80);
    for (int c = 0; c < record::LINECAP; ++c)
      line.chars[c] = static_cast<std::uint8_t>('a' + (i + c) % 26);
  }
  for (int s = 1; s <= 7; ++s) {
    rec.EGAATTR[s] = static_cast<std::int16_t>(0x100 + s);
    rec.MONATTR[s] = static_cast<std::int16_t>(0x200 + s);
  }
  rec.OFFCNFG = offcnfg;
  rec.MAXENTREC = 184;
  return rec;
}

void put_record(Image& image, std::size_t at, const record::TABREC& rec, bool keyid_behind) {
  if (at + record::RECLEN > image.size()) throw std::out_of_range("record beyond the image");
  std::memcpy(image.data() + at, &rec, record::RECLEN);
  // put_tag checks its own range, so an image too short for the tag makes this throw with the
  // record already copied.
  if (keyid_behind) put_tag(image, at + record::RECLEN);
}

void put_tag(Image& image, std::size_t at, std::size_t n) {
  if (at + n > image.size()) throw std::out_of_range("tag beyond the image");
  std::memcpy(image.data() + at, &record::KEYID, n);
}

Image expected_after_write_back(const Image& before, std::size_t at) {
  Image after = before;
  for (int i = 0; i < record::LINECOUNT; ++i) {
    // The document's lines, 00h after each, and empty slots after MAXENT.
    const std::size_t slot = at + 31 + 80 * static_cast<std::size_t>(i);
    const record::Line& line = record::TXTEQU[i];
    // MAXENT is the index of the last line, not a count, so slot MAXENT still holds text.
    const std::size_t len = i <= record::MAXENT ? line.size() : 0;
    after[slot] = static_cast<std::uint8_t>(len);
    for (std::size_t c = 0; c < 79; ++c) after[slot + 1 + c] = c < len ? line.chars[c] : 0;
  }
  // The subtraction is signed: a record at 0 gives -1, stored as four FFh bytes, and one at 256
  // gives 255, stored as FFh 00h 00h 00h.
  const auto off = static_cast<std::uint32_t>(static_cast<std::int64_t>(at) - 1);
  for (std::size_t b = 0; b < 4; ++b)
    after[at + 22219 + b] = static_cast<std::uint8_t>(off >> (8 * b));
  const auto maxent = static_cast<std::uint16_t>(static_cast<std::int16_t>(record::MAXENT));
  after[at + 22223] = static_cast<std::uint8_t>(maxent & 0xFF);
  after[at + 22224] = static_cast<std::uint8_t>(maxent >> 8);
  return after;
}

void use_program_file(const std::string& path) {
  // Close first: the assignment below overwrites PROGRAMDIR, and the old directory could no longer
  // be reached through it.
  state::close_program_directory(state::PROGRAMDIR);
  state::PROGRAMPATH = path;
  state::PROGRAMDIR = state::open_program_directory(path, path);
}

}  // namespace test_support
