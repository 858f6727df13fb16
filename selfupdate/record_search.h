// Finding the stored record inside a program image and building the bytes
// that the write-back puts there.
//
// Both are pure functions over bytes in memory: the write-back reads the
// whole program file first and runs the search over it, and the build's
// stamping tool runs the same search over the freshly linked program. The
// search is the probe loop of the write-back as it would run through a file:
// one probe per byte from the stored offset on, a 2-byte test against
// `TAGLEN`, then a full record read and a comparison of its tag with `KEYID`.
// Nothing here reads or writes outside the image it is given.
#pragma once

#include <cstdint>
#include <span>

#include "record/record.h"

namespace selfupdate {

// The search's first probe lies one byte behind its start: the stored
// offset, or this when no offset is stored.
constexpr std::int64_t DEFAULTSTART = 7440;

// What the search looks for. The tag is never spelt out in the program's
// source; the key is taken from the items in memory.
struct SearchKey {
  record::Tag keyid;
  std::uint8_t taglen[2];
};

// KEYID and TAGLEN as the program holds them.
SearchKey stored_key();

struct SearchResult {
  bool found = false;
  // Where the search ended: the record's offset when found, else the probe
  // at which the full read fell short.
  std::int64_t offset = 0;
  // Probes made, the first one included.
  std::int64_t probes = 0;
};

// The search from `configoffset` + 1, or from DEFAULTSTART + 1 when it is 0.
// A probe reads as a file would: nothing at a position before the start or
// at or past the end, and fewer bytes than asked near the end. A probe
// whose 2-byte read comes back whole and differs from TAGLEN moves on; so
// does a probe whose full 22225-byte read comes back whole with a tag that
// is not KEYID. Any other probe ends the search, found exactly when the
// full read came back whole.
SearchResult FINDRECORD(std::span<const std::uint8_t> image, std::int32_t configoffset,
                        const SearchKey& key);

// Whether the 31 bytes at `tag` hold the same short string as `keyid`: the
// same length byte and the same characters.
bool same_tag(std::span<const std::uint8_t, 31> tag, const record::Tag& keyid);

// The record to write at `offset`, built from the record as read there:
// line slots 0 to maxent get the length and characters of the line in
// `lines` and 00h in the rest of their bytes, every slot after maxent is
// empty with all its bytes 00h; OFFCNFG becomes offset - 1 and MAXENTREC
// `maxent`; the tag and both attribute tables stay as read.
record::TABREC PATCHRECORD(const record::TABREC& as_read,
                           const record::Line (&lines)[record::LINECOUNT], std::int16_t maxent,
                           std::int64_t offset);

}  // namespace selfupdate
