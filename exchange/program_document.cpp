// The record of another program file found by its tag and checked before
// its document is taken.
#include "exchange/program_document.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace exchange {
namespace {

constexpr std::uint8_t ELFMAGIC[] = {0x7F, 'E', 'L', 'F'};

// The 31 bytes of the tag, as the program holds them in KEYID.
std::span<const std::uint8_t> tag() {
  return {reinterpret_cast<const std::uint8_t*>(&record::KEYID), sizeof(record::Tag)};
}

// The offset of the first copy of the tag, or the size of bytes where
// there is none.
std::size_t find_tag(std::span<const std::uint8_t> bytes) {
  const auto key = tag();
  const auto it = std::search(bytes.begin(), bytes.end(),
                              std::boyer_moore_horspool_searcher(key.begin(), key.end()));
  return static_cast<std::size_t>(it - bytes.begin());
}

ProgramDocument damaged(std::size_t offset, const std::string& what) {
  ProgramDocument d;
  d.status = ProgramDocument::Status::Damaged;
  d.offset = offset;
  d.why = "its document record (at byte " + std::to_string(offset) + ") is damaged: " + what;
  return d;
}

}  // namespace

namespace {

// A Windows program file (PE): "MZ", and at the offset that the DOS header
// holds at 3Ch, "PE" and two zero bytes. Two letters alone would take a
// text that starts with "MZ" for a program.
bool starts_as_windows_program(std::span<const std::uint8_t> head) {
  constexpr std::size_t NEW_HEADER_AT = 0x3C;
  if (head.size() < NEW_HEADER_AT + 4 || head[0] != 'M' || head[1] != 'Z') return false;
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < 4; ++i) at |= std::uint32_t{head[NEW_HEADER_AT + i]} << (8 * i);
  static constexpr std::uint8_t PE[] = {'P', 'E', 0, 0};
  return at <= head.size() - sizeof PE &&
         std::equal(std::begin(PE), std::end(PE), head.begin() + at);
}

}  // namespace

bool starts_as_program(std::span<const std::uint8_t> head) {
  return (head.size() >= sizeof ELFMAGIC &&
          std::equal(std::begin(ELFMAGIC), std::end(ELFMAGIC), head.begin())) ||
         starts_as_windows_program(head);
}

ProgramDocument read_program_document(std::span<const std::uint8_t> bytes) {
  const std::size_t at = find_tag(bytes);
  if (at == bytes.size()) {
    ProgramDocument none;
    if (starts_as_program(bytes)) {
      none.status = ProgramDocument::Status::Damaged;
      none.why = "a program file, but it holds no lisero document record";
    }
    return none;
  }
  if (bytes.size() - at < record::RECLEN) return damaged(at, "the file ends inside it");
  record::TABREC rec;
  std::memcpy(&rec, bytes.data() + at, record::RECLEN);
  const std::span<const std::uint8_t> behind = bytes.subspan(at + record::RECLEN);
  const auto key = tag();
  if (behind.size() < key.size() || !std::equal(key.begin(), key.end(), behind.begin()))
    return damaged(at, "the second copy of its tag is not directly behind it");
  for (int i = 0; i < record::LINECOUNT; ++i) {
    const unsigned len = rec.TXTSTRREC[i].len;
    if (len > record::LINECAP) {
      return damaged(at, "line " + std::to_string(i + 1) + " is " + std::to_string(len) +
                             " characters long, the most is 79");
    }
  }
  const std::int16_t maxent = rec.MAXENTREC;
  if (maxent < record::PAGELEN || maxent > record::MAXLINE) {
    return damaged(
        at, "its last line index is " + std::to_string(maxent) + ", which must be 23 to 276");
  }
  ProgramDocument doc;
  doc.status = ProgramDocument::Status::Taken;
  doc.offset = at;
  doc.maxent = maxent;
  // The document, and nothing of what the record holds beyond it.
  for (int i = 0; i <= maxent; ++i) doc.lines[i] = rec.TXTSTRREC[i].view();
  return doc;
}

}  // namespace exchange
