// The record search and the record patch over a program image in memory.
//
// The search keeps the shape of a loop of small file reads on purpose: a
// probe is a position and the count of bytes a read there would deliver, so
// every result (where the search ends, and whether it found the record) is
// the one that the same loop over the file would give, including its ends
// near the end of the file.
#include "selfupdate/record_search.h"

#include <algorithm>
#include <cstring>

namespace selfupdate {
namespace {

using record::RECLEN;

// The bytes a read of n bytes at pos would deliver from an image of size
// bytes. A position before the start reads nothing, as does one at or past
// the end: the file system takes such a position as one far behind the
// file's end.
std::int64_t delivered(std::int64_t pos, std::int64_t n, std::int64_t size) {
  if (pos < 0 || pos >= size) return 0;
  return std::min(n, size - pos);
}

}  // namespace

SearchKey stored_key() {
  SearchKey key{};
  std::memcpy(&key.keyid, &record::KEYID, sizeof key.keyid);
  key.taglen[0] = record::TAGLEN[0];
  key.taglen[1] = record::TAGLEN[1];
  return key;
}

bool same_tag(std::span<const std::uint8_t, 31> tag, const record::Tag& keyid) {
  if (tag[0] != keyid.len) return false;
  return std::memcmp(tag.data() + 1, keyid.chars, keyid.size()) == 0;
}

SearchResult FINDRECORD(std::span<const std::uint8_t> image, std::int32_t configoffset,
                        const SearchKey& key) {
  const auto size = static_cast<std::int64_t>(image.size());
  const auto full = static_cast<std::int64_t>(RECLEN);
  // Wide enough that no stored offset, however large, wraps around.
  std::int64_t pos = configoffset != 0 ? configoffset : DEFAULTSTART;
  SearchResult result;
  for (;;) {
    ++pos;
    ++result.probes;
    if (delivered(pos, 2, size) == 2) {
      const auto at = static_cast<std::size_t>(pos);
      if (image[at] != key.taglen[0] || image[at + 1] != key.taglen[1]) continue;
    }
    // A probe that delivered fewer than 2 bytes gets here too, and its
    // full read falls short below.
    if (delivered(pos, full, size) == full) {
      const auto at = static_cast<std::size_t>(pos);
      if (!same_tag(image.subspan(at).first<31>(), key.keyid)) continue;
      result.found = true;
    }
    result.offset = pos;
    return result;
  }
}

record::TABREC PATCHRECORD(const record::TABREC& as_read,
                           const record::Line (&lines)[record::LINECOUNT], std::int16_t maxent,
                           std::int64_t offset) {
  record::TABREC rec = as_read;
  for (int i = 0; i < record::LINECOUNT; ++i) {
    // The length and that many characters, then 00h to the end of the
    // slot, and every slot after maxent empty: the file keeps nothing of
    // the lines it held before, nor of any byte in memory that is no part
    // of the document. A length above the capacity, which only a damaged
    // record could hold, is taken as the capacity.
    if (i <= maxent) {
      rec.TXTSTRREC[i].assign(lines[i].view());
    } else {
      rec.TXTSTRREC[i].clear();
    }
  }
  rec.OFFCNFG = static_cast<std::int32_t>(offset - 1);
  rec.MAXENTREC = maxent;
  return rec;
}

}  // namespace selfupdate
