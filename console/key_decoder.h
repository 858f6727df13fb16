// The key decoder: turns the bytes a terminal sends into keys.
//
// A pure push parser. Bytes go in with the time at which they arrived, keys
// come out; it owns no file descriptor and no clock, so the Esc timeout can
// be tested to the millisecond and the decoder can be fuzzed. One table maps
// terminal sequences to PC scan codes: the common encodings that terminals
// send whatever TERM says are built in, and the terminal description's own
// sequences are added at start-up. A sequence that is still incomplete waits
// for more bytes; after the Esc delay a lone Esc is the Esc key and an
// unfinished sequence is one unknown key.
//
// Printable input is UTF-8: a character that code page 437 holds arrives as
// its byte, any other as UNKNOWN. Control bytes arrive as themselves (Enter
// 13, Tab 9, Ctrl-C 3, Backspace 7Fh and 08h both as 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/key.h"

namespace console {

class KeyDecoder {
 public:
  static constexpr int kDefaultEscDelayMs = 25;
  // At most this many keys come out of one call.
  static constexpr std::size_t kMaxOut = 32;

  explicit KeyDecoder(int esc_delay_ms = kDefaultEscDelayMs);

  // Adds (or replaces) a sequence for an extended key, as read from the
  // terminal description. Empty sequences, sequences that do not begin with
  // Esc, and sequences longer than 15 bytes are ignored.
  void add_sequence(std::string_view bytes, std::uint8_t scan_code);

  // Gives one byte that arrived at now_ms. Writes the keys that it completes
  // to out (at most kMaxOut) and returns their number.
  std::size_t feed(std::uint8_t byte, std::int64_t now_ms, Key* out);

  // Called when no byte has arrived: completes what waits longer than the
  // Esc delay (a lone Esc, an unfinished sequence or UTF-8 character).
  std::size_t expire(std::int64_t now_ms, Key* out);

  // The time at which expire must be called, if anything is pending.
  std::optional<std::int64_t> deadline() const;

 private:
  // Implementation state: fixed-size, no heap.
  struct Entry {
    std::uint8_t len = 0;
    char bytes[15] = {};
    std::uint8_t scan_code = 0;
  };
  static constexpr std::size_t kMaxEntries = 160;
  Entry table_[kMaxEntries];
  std::size_t entries_ = 0;
  int esc_delay_ms_;
  std::uint8_t pending_[16] = {};
  std::size_t pending_len_ = 0;
  std::int64_t pending_since_ = 0;
};

}  // namespace console
