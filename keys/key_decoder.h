// The key decoder: turns the bytes a terminal sends into keys.
//
// A pure push parser. Bytes go in with the time at which they arrived, keys
// come out; it owns no file descriptor and no clock, so the Esc timeout can
// be tested to the millisecond and the decoder can be fuzzed. One table maps
// terminal sequences to keys: the common encodings that terminals send
// whatever TERM says are built in, and the terminal description's own
// sequences are added at start-up. A sequence that is still incomplete waits
// for more bytes; after the Esc delay a lone Esc is the Esc key, and Esc with
// anything after it in the delay is one unknown key: Alt and a key (Esc and
// the key, as terminals send it), or a sequence cut short. A sequence that
// no table knows is one unknown key too, however long: CSI runs to its final
// byte, SS3 takes one byte, and a mouse report (ESC [ M and three bytes, or
// the CSI forms) is one key, whatever its bytes. A control byte or a byte of
// 80h and above never belongs to a sequence (but for the bytes of a mouse
// report or a control string); it ends what waits and then counts as a key.
// Esc and a key typed apart, later than the delay, stay the two keys.
//
// A control string, as terminals send their reports (OSC ESC ], DCS ESC P,
// APC ESC _, PM ESC ^ and SOS ESC X), is one unknown key with all its
// bytes, up to the string terminator ST (ESC \) or BEL, however its bytes
// are spread over time: a terminal may send a long report in several
// writes, and a string cut up by the Esc delay would let its bytes count as
// keys. Only a string whose next byte does not come within a second of the
// last (kControlStringBoundMs) is cut off there; an Esc that starts
// anything but ST ends it, and so does Ctrl-C, which then counts as itself.
// Neither a string nor its end ever gives the Esc key. A terminal whose
// description names a key that starts with one of these openers (ESC P is
// a VT52's F1) sends no such strings: there the key is taken instead.
//
// Printable input is UTF-8: a character that code page 437 holds arrives as
// its byte, any other as UNKNOWN. Control bytes arrive as themselves (Enter
// 13, Tab 9, Ctrl-C 3, Backspace 7Fh and 08h both as 8); NUL (Ctrl-@,
// Ctrl-Space) is the extended key 3, as on the PC keyboard.
//
// The Esc delay counts from the last byte of what waits: the bytes of a
// sequence that arrive one at a time each within the delay of the one before
// still make the sequence, and a byte that comes later than that finds the
// waiting bytes already completed as keys of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "keys/key.h"

namespace console {

class KeyDecoder {
 public:
  static constexpr int kDefaultEscDelayMs = 25;
  // How long a control string that has begun waits for its next byte.
  static constexpr int kControlStringBoundMs = 1000;
  // At most this many keys come out of one call.
  static constexpr std::size_t kMaxOut = 32;

  // A negative delay counts as 0: a byte that arrives at the same time as
  // the one before still belongs to its sequence, any later one does not.
  explicit KeyDecoder(int esc_delay_ms = kDefaultEscDelayMs);

  // Adds (or replaces) a sequence for an extended key, as read from the
  // terminal description. Ignored are: sequences shorter than two bytes or
  // longer than 15, sequences that do not begin with Esc, and sequences with
  // anything but printable ASCII after the Esc (such a byte always ends a
  // sequence that is being typed, so the entry could never be reached). When
  // the table is full, a new sequence is ignored too.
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
  // One entry of the sequence table.
  struct Entry {
    std::uint8_t len = 0;
    char bytes[15] = {};
    Key key;

    std::string_view view() const { return {bytes, len}; }
  };
  // What the bytes received so far wait for.
  enum class Waiting : std::uint8_t { kNothing, kSequence, kUtf8, kMouse, kControlString };
  // Where the keys of one call go.
  struct Out;

  static constexpr std::size_t kMaxEntries = 320;
  static constexpr std::size_t kMaxSequence = sizeof(Entry::bytes);

  void append(std::string_view bytes, Key key);
  std::size_t first_at_or_after(std::string_view bytes) const;
  void take(std::uint8_t byte, Out& out);
  void start(std::uint8_t byte, Out& out);
  void take_sequence_byte(std::uint8_t byte, Out& out);
  void take_utf8_byte(std::uint8_t byte, Out& out);
  void take_mouse_byte(std::uint8_t byte, Out& out);
  void take_control_string_byte(std::uint8_t byte, Out& out);
  void complete_as_is(Out& out);
  bool sequence_is_whole(std::uint8_t last) const;

  // The table, sorted by its bytes.
  Entry table_[kMaxEntries];
  std::size_t entries_ = 0;
  std::int64_t esc_delay_ms_;

  Waiting waiting_ = Waiting::kNothing;
  std::int64_t last_byte_ms_ = 0;

  // The sequence so far, from its Esc. Only the first bytes are kept: no
  // entry is longer, and the end of a longer one is told by its syntax.
  std::uint8_t sequence_[kMaxSequence + 1] = {};
  std::size_t sequence_len_ = 0;
  // Whether the sequence so far is the start of a table entry.
  bool in_table_ = false;

  // A mouse report's coordinate characters still due after ESC [ M, and
  // whether the last byte may be the lead of a two-byte UTF-8 character
  // (the form that mode 1005 sends for large coordinates).
  std::uint8_t mouse_due_ = 0;
  // The character being decoded came with Alt: it is an unknown key.
  bool alt_utf8_ = false;
  bool mouse_lead_ = false;
  // The last byte of the control string so far was an Esc: ST if a
  // backslash follows.
  bool string_esc_ = false;

  // The UTF-8 character so far: its bits, the continuation bytes still due
  // and the range that the next one must lie in.
  char32_t utf8_ = 0;
  std::uint8_t utf8_due_ = 0;
  std::uint8_t utf8_low_ = 0x80;
  std::uint8_t utf8_high_ = 0xBF;
};

}  // namespace console
