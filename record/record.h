// The document record: the one fixed-size block that carries the document,
// the two attribute tables and the record's own place in the program file.
//
// The record lives in the program's initialised data. When the program
// starts, the 22225 bytes of `TABREC` and the items behind it (`KEYID`,
// `ACTATTR`, `TAGLEN`) are in memory exactly as they are stored in the
// program file, so the self-update can find the same bytes in the file by
// the tag at their head and rewrite them. Every field is a byte array with
// alignment 1: the layout is the file format, and the compiler may add no
// padding to it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace record {

static_assert(std::endian::native == std::endian::little ||
              std::endian::native == std::endian::big);

// A signed 16-bit integer stored little-endian in two bytes.
struct Int16LE {
  std::uint8_t b[2];

  constexpr operator std::int16_t() const {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
  }
  constexpr Int16LE& operator=(std::int16_t v) {
    const auto u = static_cast<std::uint16_t>(v);
    b[0] = static_cast<std::uint8_t>(u & 0xFF);
    b[1] = static_cast<std::uint8_t>(u >> 8);
    return *this;
  }
};

// A signed 32-bit integer stored little-endian in four bytes.
struct Int32LE {
  std::uint8_t b[4];

  constexpr operator std::int32_t() const {
    const std::uint32_t u = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) |
                            (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
    return static_cast<std::int32_t>(u);
  }
  constexpr Int32LE& operator=(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>((u >> (8 * i)) & 0xFF);
    return *this;
  }
};

constexpr Int16LE le16(std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  return Int16LE{{static_cast<std::uint8_t>(u & 0xFF), static_cast<std::uint8_t>(u >> 8)}};
}

constexpr Int32LE le32(std::int32_t v) {
  Int32LE r{};
  r = v;
  return r;
}

// A short string: a length byte and room for N characters of code page 437.
// Storing a longer value keeps its first N characters. The bytes after the
// length are not part of the value; storing a value sets every one of them
// to 00h, so that no earlier, longer value survives behind a shorter one.
template <std::size_t N>
struct ShortString {
  std::uint8_t len;
  std::uint8_t chars[N];

  static constexpr std::size_t capacity = N;

  // The value, with a length byte above the capacity taken as the capacity,
  // so that a damaged record can never make a reader run past the slot.
  std::string_view view() const {
    return {reinterpret_cast<const char*>(chars), len <= N ? len : N};
  }
  constexpr std::size_t size() const { return len <= N ? len : N; }
  void assign(std::string_view s) {
    const std::size_t n = s.size() < N ? s.size() : N;
    if (n != 0) std::memmove(chars, s.data(), n);  // an empty view may have no data at all
    std::memset(chars + n, 0, N - n);
    len = static_cast<std::uint8_t>(n);
  }
  // Makes the slot an empty value with every byte 00h.
  void clear() { assign({}); }
  ShortString& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  // Appends what fits.
  ShortString& operator+=(std::string_view s) {
    const std::size_t have = size();
    const std::size_t n = s.size() < N - have ? s.size() : N - have;
    if (n != 0) std::memcpy(chars + have, s.data(), n);
    len = static_cast<std::uint8_t>(have + n);
    return *this;
  }
  static ShortString of(std::string_view s) {
    ShortString r{};
    r.assign(s);
    return r;
  }
  bool operator==(const ShortString& o) const { return len == o.len && view() == o.view(); }
};

constexpr int LINECAP = 79;     // characters in one document line
constexpr int LINECOUNT = 277;  // line slots: the title (0) and body lines 1 to 276
constexpr int PAGELEN = 23;     // document lines on one screen
constexpr int MAXLINE = 276;    // highest line index

using Line = ShortString<LINECAP>;
using Tag = ShortString<30>;

// Seven attributes, numbered 1 to 7 as the program names its slots. Only the
// low byte of each entry is the attribute.
struct AttrTable {
  Int16LE slot[7];

  constexpr Int16LE& operator[](int i) { return slot[i - 1]; }
  constexpr const Int16LE& operator[](int i) const { return slot[i - 1]; }
  std::uint8_t attr(int i) const { return static_cast<std::uint8_t>(slot[i - 1].b[0]); }
};

constexpr int BARSLOT = 5;   // title and status line
constexpr int BODYSLOT = 7;  // document lines

// The record as the program file holds it.
struct TABREC {
  Tag KEYIDREC;
  Line TXTSTRREC[LINECOUNT];
  AttrTable EGAATTR;
  AttrTable MONATTR;
  Int32LE OFFCNFG;
  Int16LE MAXENTREC;
};

static_assert(sizeof(TABREC) == 22225);
static_assert(alignof(TABREC) == 1);
static_assert(offsetof(TABREC, TXTSTRREC) == 31);
static_assert(offsetof(TABREC, EGAATTR) == 22191);
static_assert(offsetof(TABREC, MONATTR) == 22205);
static_assert(offsetof(TABREC, OFFCNFG) == 22219);
static_assert(offsetof(TABREC, MAXENTREC) == 22223);

constexpr std::size_t RECLEN = sizeof(TABREC);

// The record in memory under the names the program uses, followed by the
// items that travel behind it in the initialised data.
struct StoredData {
  Tag KEYTAG;
  Line TXTEQU[LINECOUNT];
  AttrTable COLORS;
  AttrTable ATTRIB;
  Int32LE CONFIGOFFSET;
  Int16LE MAXENT;
  Tag KEYID;
  AttrTable ACTATTR;
  std::uint8_t TAGLEN[2];
};

static_assert(offsetof(StoredData, TXTEQU) == offsetof(TABREC, TXTSTRREC));
static_assert(offsetof(StoredData, COLORS) == offsetof(TABREC, EGAATTR));
static_assert(offsetof(StoredData, ATTRIB) == offsetof(TABREC, MONATTR));
static_assert(offsetof(StoredData, CONFIGOFFSET) == offsetof(TABREC, OFFCNFG));
static_assert(offsetof(StoredData, MAXENT) == offsetof(TABREC, MAXENTREC));
static_assert(offsetof(StoredData, KEYID) == RECLEN);
static_assert(sizeof(StoredData) == RECLEN + 31 + 14 + 2);
static_assert(alignof(StoredData) == 1);

// The one stored object. Defined in record.cpp.
extern StoredData STORED;

inline auto& KEYTAG = STORED.KEYTAG;
inline auto& TXTEQU = STORED.TXTEQU;
inline auto& COLORS = STORED.COLORS;
inline auto& ATTRIB = STORED.ATTRIB;
inline auto& CONFIGOFFSET = STORED.CONFIGOFFSET;
inline auto& MAXENT = STORED.MAXENT;
inline auto& KEYID = STORED.KEYID;
inline auto& ACTATTR = STORED.ACTATTR;
inline auto& TAGLEN = STORED.TAGLEN;

// The record part of the stored object as the bytes that the program file
// holds, for the self-update and the tests.
inline const std::uint8_t* stored_bytes() { return reinterpret_cast<const std::uint8_t*>(&STORED); }

// Takes a record read from a damaged program file into the ranges that the
// rest of the program relies on: every line at most 79 characters and
// 23 <= MAXENT <= 276, each value moved to its nearest valid one.
void CLAMPRECORD();

}  // namespace record
