// The stored object itself, placed in the initialised data.
//
// The tag is built by a consteval function, so its text never appears in the
// program file as a string literal of its own: the only copies of it are the
// record's head and `KEYID` behind it, which is what the self-update's search
// relies on. The default document comes from default_document.txt, turned
// into code page 437 bytes by the build (embed_document.cpp).
#include "record/record.h"

namespace record {
namespace {

consteval Tag make_tag() {
  // "Lisero «» V1.20 «» 11 Nov 1988" in code page 437: « is AEh, » is AFh.
  constexpr char text[] = "Lisero \xAE\xAF V1.20 \xAE\xAF 11 Nov 1988";
  Tag t{};
  t.len = 30;
  for (int i = 0; i < 30; ++i) t.chars[i] = static_cast<std::uint8_t>(text[i]);
  return t;
}

constexpr AttrTable table(std::int16_t a1, std::int16_t a2, std::int16_t a3, std::int16_t a4,
                          std::int16_t a5, std::int16_t a6, std::int16_t a7) {
  return AttrTable{{le16(a1), le16(a2), le16(a3), le16(a4), le16(a5), le16(a6), le16(a7)}};
}

}  // namespace

// `used` keeps the object even where nothing in a build reads a field, and
// the single aggregate keeps the items in order and contiguous.
[[gnu::used]] constinit StoredData STORED = {
    make_tag(),
    {
#include "default_document.inc"
    },
    table(13, 10, 7, 12, 27, 14, 15),
    table(15, 15, 7, 15, 112, 15, 15),
    le32(0),  // stamped by the build with the record's file offset minus 1
    le16(184),
    make_tag(),
    table(0, 0, 0, 0, 0, 0, 0),
    {30, 'L'},
};

void CLAMPRECORD() {
  for (auto& line : TXTEQU) {
    if (line.len > LINECAP) line.len = LINECAP;
  }
  const std::int16_t m = MAXENT;
  if (m < PAGELEN) MAXENT = PAGELEN;
  if (m > MAXLINE) MAXENT = MAXLINE;
}

}  // namespace record
