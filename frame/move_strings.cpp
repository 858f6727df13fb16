// The kept strings of the moves, the erases and the pen changes.
#include "frame/move_strings.h"

#include "frame/sgr.h"

namespace console {

namespace {

// How much text_ holds before it is emptied, all the entries with it.
constexpr std::size_t kTextRoom = 8192;

}  // namespace

// Looks up a direct-mapped cache: the hash only picks the slot, so a hit needs kind, a and b all
// equal. On a miss `make` runs and its string takes the slot over from whatever key held it.
// `caps` is no part of the key, so one MoveStrings must serve one set of capabilities.
template <class Make>
std::string_view MoveStrings::kept(Kind kind, int a, int b, Make make) {
  const auto hash = (static_cast<std::uint32_t>(kind) * 0x9E3779B1u) ^
                    (static_cast<std::uint32_t>(a) * 0x85EBCA77u) ^
                    (static_cast<std::uint32_t>(b) * 0xC2B2AE3Du);
  // With 256 slots only the low 8 bits choose. Multiplication carries bits upward only, so without
  // the shift the flags of a pen key, from bit 16 up, would never affect the slot.
  Entry& e = entries_[(hash ^ (hash >> 15)) % entries_.size()];
  if (e.kind == kind && e.a == a && e.b == b) return {text_.data() + e.at, e.size};
  std::string made = make();
  // Entry::size is one byte. A longer string takes no slot and is made again at each request.
  if (made.size() > 255) {
    long_ = std::move(made);
    return long_;
  }
  // The offsets of all entries point into text_, so both are emptied together, before `e` is
  // filled in. With 8190 bytes held, a string of 5 would make 8195: it goes to offset 0 instead.
  if (text_.size() + made.size() > kTextRoom) {
    entries_.fill(Entry{});
    text_.clear();
  }
  // Room for the strings of the first frames, so that the buffer is not
  // copied again and again as it starts to grow.
  if (text_.capacity() < 1024) text_.reserve(1024);
  e.kind = kind;
  e.a = a;
  e.b = b;
  // Taken before the append, as the string will start at the present end; kTextRoom keeps it
  // within 16 bits.
  e.at = static_cast<std::uint16_t>(text_.size());
  e.size = static_cast<std::uint8_t>(made.size());
  text_ += made;
  return {text_.data() + e.at, e.size};
}

std::string_view MoveStrings::address(const TerminalCaps& caps, int row, int col) {
  if (!caps.cursor_address) return {};
  return kept(Kind::kAddress, row, col, [&] { return caps.cursor_address(row, col); });
}
std::string_view MoveStrings::region(const TerminalCaps& caps, int top, int bottom) {
  if (!caps.change_scroll_region) return {};
  return kept(Kind::kRegion, top, bottom, [&] { return caps.change_scroll_region(top, bottom); });
}
std::size_t MoveStrings::shortest_address(const TerminalCaps& caps) {
  // -1 means not measured yet. A missing capability measures 0, and that is kept too.
  if (shortest_address_ < 0) shortest_address_ = static_cast<int>(address(caps, 0, 0).size());
  return static_cast<std::size_t>(shortest_address_);
}
std::size_t MoveStrings::shortest_column(const TerminalCaps& caps) {
  if (shortest_column_ < 0) shortest_column_ = static_cast<int>(column(caps, 0).size());
  return static_cast<std::size_t>(shortest_column_);
}
std::string_view MoveStrings::right(const TerminalCaps& caps, int n) {
  if (!caps.parm_right_cursor) return {};
  return kept(Kind::kRight, n, 0, [&] { return caps.parm_right_cursor(n); });
}
std::string_view MoveStrings::column(const TerminalCaps& caps, int col) {
  if (!caps.column_address) return {};
  return kept(Kind::kColumn, col, 0, [&] { return caps.column_address(col); });
}
std::string_view MoveStrings::row(const TerminalCaps& caps, int row) {
  if (!caps.row_address) return {};
  return kept(Kind::kRow, row, 0, [&] { return caps.row_address(row); });
}
std::string_view MoveStrings::erase(const TerminalCaps& caps, int n) {
  if (!caps.erase_chars) return {};
  return kept(Kind::kErase, n, 0, [&] { return caps.erase_chars(n); });
}

std::string_view MoveStrings::made_pen_change(const TerminalCaps& caps, const Look& from,
                                              const Look& to) {
  // A look in 24 bits: its colours and its attributes.
  const auto key = [](const Look& l) {
    // Foreground in bits 0 to 7, background in 8 to 15, flags above: colours 7 and 4 without flags
    // give 7 + 4 * 256 = 1031.
    return static_cast<int>(static_cast<std::uint8_t>(l.fg) | static_cast<std::uint8_t>(l.bg) << 8 |
                            l.flags << 16);
  };
  return kept(Kind::kPen, key(from), key(to), [&] { return sgr_change(caps, from, to); });
}

}  // namespace console
