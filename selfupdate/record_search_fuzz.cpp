// Fuzz target: the record search and the record patch. On any program image
// and any stored offset the search reads nothing outside the image, ends
// where the first probe that stops the loop lies, and finds only a true
// record: the tag where it says, with a whole record behind it. A found
// record, patched, is found again at the first probe from its new OFFCNFG,
// with the tag and the attribute tables as they were.
//
// Input: one byte chooses how the stored offset is read (0: none stored,
// 1: a small 16-bit offset, else a raw 32-bit one), four bytes hold it; the
// rest builds the image from pieces, each a byte whose value modulo 5 picks
// raw bytes from the input, the whole tag, the two bytes of TAGLEN, a run of
// zero bytes, or the first bytes of the tag. The pieces let a short input
// make an image large enough to hold a record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "record/record.h"
#include "selfupdate/record_search.h"

namespace {

using record::RECLEN;

constexpr std::size_t MAXIMAGE = 1 << 18;

std::vector<std::uint8_t> build_image(const std::uint8_t* data, std::size_t size) {
  const auto* tag = reinterpret_cast<const std::uint8_t*>(&record::KEYID);
  std::vector<std::uint8_t> image;
  std::size_t at = 0;
  auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  while (at < size && image.size() < MAXIMAGE) {
    switch (next() % 5) {
      case 0: {
        const std::size_t n = next();
        for (std::size_t i = 0; i < n && at < size; ++i) image.push_back(data[at++]);
        break;
      }
      case 1: image.insert(image.end(), tag, tag + 31); break;
      case 2: image.insert(image.end(), record::TAGLEN, record::TAGLEN + 2); break;
      case 3: image.insert(image.end(), (std::size_t{next()} + 1) * 256, 0); break;
      default: image.insert(image.end(), tag, tag + next() % 31); break;
    }
  }
  return image;
}

// Where the search must end, stated as a property of the image rather than
// as a loop: the first position from the first probe on that has fewer than
// two bytes, or the pair of TAGLEN with either too few bytes behind it or
// the whole tag.
std::int64_t first_stop(const std::vector<std::uint8_t>& image, std::int64_t first,
                        const selfupdate::SearchKey& key) {
  const auto size = static_cast<std::int64_t>(image.size());
  for (std::int64_t p = first;; ++p) {
    if (p < 0 || p + 2 > size) return p;
    const auto u = static_cast<std::size_t>(p);
    if (image[u] != key.taglen[0] || image[u + 1] != key.taglen[1]) continue;
    if (p + static_cast<std::int64_t>(RECLEN) > size) return p;
    if (std::memcmp(image.data() + u, &key.keyid, 31) == 0) return p;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  std::int32_t configoffset = 0;
  if (data[0] == 1) {
    configoffset = static_cast<std::int32_t>(data[1] | (data[2] << 8));
  } else if (data[0] > 1) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, data + 1, 4);
    configoffset = static_cast<std::int32_t>(raw);
  }
  // An image of its own size on the heap, so that any read past its end
  // meets the sanitizer.
  std::vector<std::uint8_t> image = build_image(data + 5, size - 5);
  const selfupdate::SearchKey key = selfupdate::stored_key();

  const selfupdate::SearchResult r = selfupdate::FINDRECORD(image, configoffset, key);
  const std::int64_t first = (configoffset != 0 ? configoffset : selfupdate::DEFAULTSTART) + 1;
  if (r.probes < 1 || r.offset != first + r.probes - 1) std::abort();
  if (r.offset != first_stop(image, first, key)) std::abort();
  const auto isize = static_cast<std::int64_t>(image.size());
  const bool whole = r.offset >= 0 && r.offset + static_cast<std::int64_t>(RECLEN) <= isize;
  if (r.found != whole) std::abort();
  if (!r.found) return 0;

  const auto at = static_cast<std::size_t>(r.offset);
  if (std::memcmp(image.data() + at, &key.keyid, 31) != 0) std::abort();
  record::TABREC as_read;
  std::memcpy(&as_read, image.data() + at, RECLEN);
  const record::TABREC rec =
      selfupdate::PATCHRECORD(as_read, record::TXTEQU, record::MAXENT, r.offset);
  if (std::memcmp(&rec.KEYIDREC, &as_read.KEYIDREC, 31) != 0) std::abort();
  if (std::memcmp(&rec.EGAATTR, &as_read.EGAATTR, 28) != 0) std::abort();
  if (static_cast<std::int32_t>(rec.OFFCNFG) != static_cast<std::int32_t>(r.offset - 1))
    std::abort();
  std::memcpy(image.data() + at, &rec, RECLEN);
  const selfupdate::SearchResult again =
      selfupdate::FINDRECORD(image, static_cast<std::int32_t>(rec.OFFCNFG), key);
  // A stored offset of 0 means none, so a record at offset 1 is searched
  // for from the default start again.
  if (r.offset != 1 && (!again.found || again.offset != r.offset || again.probes != 1))
    std::abort();
  return 0;
}
