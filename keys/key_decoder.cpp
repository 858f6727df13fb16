// The key decoder's table of terminal sequences and its byte-by-byte parser;
// the sequences it knows by itself are in keys/builtin_sequences.cpp.
//
// The parser waits for at most one thing at a time: an escape sequence (from
// its Esc), a mouse report, a control string or a UTF-8 character (from its
// lead byte). Every byte either
// completes keys, extends what waits, or breaks it; a broken or timed-out
// wait is completed as is (see complete_as_is), so no byte is ever lost and
// no byte is ever waited on for longer than the Esc delay.
#include "keys/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "charset/cp437.h"
#include "keys/builtin_sequences.h"

namespace console {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// The key of a byte below 80h that is not Esc. The control bytes are the
// keys that send them; only Backspace, which terminals send as 7Fh or 08h,
// and NUL, which the PC keyboard gives as an extended key, differ.
Key single_byte_key(std::uint8_t byte) {
  if (byte == 0x00) return scan(3);
  if (byte == 0x7F) return plain(8);
  return plain(byte);
}

// A byte that may follow the Esc of a sequence. Control bytes, Esc itself,
// Delete and bytes of 80h and above are keys of their own: they end a
// sequence instead of being swallowed by it.
bool sequence_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// A byte that makes Alt and a key when it follows Esc at once: a control
// key, DEL or the lead of a character beyond ASCII. Esc itself starts
// afresh, and Ctrl-C is never swallowed: it must always end the run.
bool alt_with(std::uint8_t byte) {
  if (byte == kEsc || byte == 0x03) return false;
  return byte < 0x20 || byte >= 0x7F;
}

// The byte after Esc that opens a control string: OSC, DCS, APC, PM, SOS.
bool opens_control_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

}  // namespace

struct KeyDecoder::Out {
  Key* keys;
  std::size_t count = 0;

  void add(Key key) {
    // No call produces more than two keys (what waited, completed as is,
    // then the key of the byte that broke it).
    if (count < kMaxOut) keys[count++] = key;
  }
};

KeyDecoder::KeyDecoder(int esc_delay_ms) : esc_delay_ms_(std::max(esc_delay_ms, 0)) {
  static_assert(kBuiltinSequenceCount + 96 <= kMaxEntries,
                "the built-in sequences leave room for the terminal description's own");
  // Copied whole, a fixed number of bytes each: the table is already in order.
  for (const BuiltinSequence& s : builtin_sequences()) {
    Entry& e = table_[entries_++];
    std::copy_n(s.bytes, kMaxSequence, e.bytes);
    e.len = s.len;
    e.key = s.key;
  }
}

void KeyDecoder::add_sequence(std::string_view bytes, std::uint8_t scan_code) {
  if (bytes.size() < 2 || bytes.size() > kMaxSequence) return;
  if (static_cast<std::uint8_t>(bytes[0]) != kEsc) return;
  for (char c : bytes.substr(1)) {
    if (!sequence_byte(static_cast<std::uint8_t>(c))) return;
  }
  Entry* const end = table_ + entries_;
  Entry* const at = table_ + first_at_or_after(bytes);
  if (at != end && at->view() == bytes) {
    at->key = scan(scan_code);
    return;
  }
  if (entries_ == kMaxEntries) return;
  std::move_backward(at, end, end + 1);
  ++entries_;
  std::memcpy(at->bytes, bytes.data(), bytes.size());
  at->len = static_cast<std::uint8_t>(bytes.size());
  at->key = scan(scan_code);
}

// The index of the first entry whose bytes are not less than these.
std::size_t KeyDecoder::first_at_or_after(std::string_view bytes) const {
  const Entry* const end = table_ + entries_;
  const Entry* const at = std::lower_bound(
      table_, end, bytes, [](const Entry& e, std::string_view b) { return e.view() < b; });
  return static_cast<std::size_t>(at - table_);
}

void KeyDecoder::append(std::string_view bytes, Key key) {
  Entry& e = table_[entries_++];
  std::memcpy(e.bytes, bytes.data(), bytes.size());
  e.len = static_cast<std::uint8_t>(bytes.size());
  e.key = key;
}

std::size_t KeyDecoder::feed(std::uint8_t byte, std::int64_t now_ms, Key* out) {
  Out o{out};
  // A byte that comes later than the delay is not part of what waits.
  if (waiting_ != Waiting::kNothing && now_ms > *deadline()) complete_as_is(o);
  take(byte, o);
  last_byte_ms_ = now_ms;
  return o.count;
}

std::size_t KeyDecoder::expire(std::int64_t now_ms, Key* out) {
  Out o{out};
  if (waiting_ != Waiting::kNothing && now_ms >= *deadline()) complete_as_is(o);
  return o.count;
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
  if (waiting_ == Waiting::kNothing) return std::nullopt;
  constexpr std::int64_t kLatest = std::numeric_limits<std::int64_t>::max();
  // A control string that has begun waits for the rest of the terminal's
  // report; only the Esc key and sequences wait no longer than the delay.
  const std::int64_t wait = waiting_ == Waiting::kControlString
                                ? std::max<std::int64_t>(kControlStringBoundMs, esc_delay_ms_)
                                : esc_delay_ms_;
  if (last_byte_ms_ > kLatest - wait) return kLatest;
  return last_byte_ms_ + wait;
}

void KeyDecoder::take(std::uint8_t byte, Out& out) {
  switch (waiting_) {
    case Waiting::kNothing: start(byte, out); break;
    case Waiting::kSequence: take_sequence_byte(byte, out); break;
    case Waiting::kUtf8: take_utf8_byte(byte, out); break;
    case Waiting::kMouse: take_mouse_byte(byte, out); break;
    case Waiting::kControlString: take_control_string_byte(byte, out); break;
  }
}

// A byte with nothing waiting: a key of its own, or the start of a sequence
// or of a UTF-8 character.
void KeyDecoder::start(std::uint8_t byte, Out& out) {
  if (byte == kEsc) {
    waiting_ = Waiting::kSequence;
    sequence_[0] = kEsc;
    sequence_len_ = 1;
    in_table_ = true;
    return;
  }
  if (byte < 0x80) {
    out.add(single_byte_key(byte));
    return;
  }
  // Lead bytes, with the range of the first continuation byte that keeps
  // the character shortest-form and outside the surrogates. C0h, C1h and
  // F5h to FFh never lead, and a stray continuation byte is one bad byte.
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_ = byte & 0x1Fu;
    utf8_due_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_ = byte & 0x0Fu;
    utf8_due_ = 2;
    if (byte == 0xE0) utf8_low_ = 0xA0;
    if (byte == 0xED) utf8_high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_ = byte & 0x07u;
    utf8_due_ = 3;
    if (byte == 0xF0) utf8_low_ = 0x90;
    if (byte == 0xF4) utf8_high_ = 0x8F;
  } else {
    out.add(plain(UNKNOWN));
    return;
  }
  waiting_ = Waiting::kUtf8;
}

void KeyDecoder::take_utf8_byte(std::uint8_t byte, Out& out) {
  if (byte < utf8_low_ || byte > utf8_high_) {
    // The character so far is one bad key; the byte that broke it starts
    // afresh, so that a lead byte or an Esc after a cut character counts.
    waiting_ = Waiting::kNothing;
    alt_utf8_ = false;
    out.add(plain(UNKNOWN));
    start(byte, out);
    return;
  }
  utf8_ = (utf8_ << 6) | (byte & 0x3Fu);
  utf8_low_ = 0x80;
  utf8_high_ = 0xBF;
  if (--utf8_due_ > 0) return;
  waiting_ = Waiting::kNothing;
  const std::optional<std::uint8_t> b = cp437::from_unicode(utf8_);
  out.add(plain(b && !alt_utf8_ ? *b : UNKNOWN));
  alt_utf8_ = false;
}

void KeyDecoder::take_sequence_byte(std::uint8_t byte, Out& out) {
  if (sequence_len_ == 1 && alt_with(byte)) {
    // Alt with a control key (Alt-Enter, Alt-Backspace) or with a character
    // beyond ASCII: one unknown key as well. A character's bytes are taken
    // whole, so that none of them counts as a key of its own.
    waiting_ = Waiting::kNothing;
    if (byte < 0x80) {
      out.add(plain(UNKNOWN));
      return;
    }
    start(byte, out);
    if (waiting_ == Waiting::kUtf8) alt_utf8_ = true;
    return;
  }
  if (!sequence_byte(byte)) {
    complete_as_is(out);
    start(byte, out);
    return;
  }
  // Past the kept bytes only the count goes on, and stops at one more than
  // their number: all that matters then is that the sequence is long.
  if (sequence_len_ < sizeof(sequence_)) sequence_[sequence_len_] = byte;
  if (sequence_len_ <= sizeof(sequence_)) ++sequence_len_;

  if (in_table_) {
    // The table is sorted, so the entries that start with the sequence so
    // far lie together, a whole match first.
    const std::string_view so_far(reinterpret_cast<const char*>(sequence_), sequence_len_);
    const std::size_t i = first_at_or_after(so_far);
    in_table_ = i < entries_ && table_[i].view().substr(0, so_far.size()) == so_far;
    if (in_table_ && table_[i].len == so_far.size()) {
      // A whole entry is taken at once, even if a longer one starts with
      // it: waiting would delay every such key by the Esc delay.
      waiting_ = Waiting::kNothing;
      out.add(table_[i].key);
      return;
    }
    if (in_table_) return;
  }

  const std::uint8_t introducer = sequence_[1];
  if (sequence_len_ == 2 && opens_control_string(byte)) {
    // A string that the terminal sends, not a key; unless the terminal's
    // description names a key that starts so (a VT52's F1 is ESC P), which
    // the table has taken above.
    waiting_ = Waiting::kControlString;
    string_esc_ = false;
    return;
  }
  if (sequence_len_ == 3 && introducer == '[' && byte == 'M') {
    // A mouse report of X10 and normal tracking: three characters of 20h
    // and above follow, which must not count as keys.
    waiting_ = Waiting::kMouse;
    mouse_due_ = 3;
    mouse_lead_ = false;
    return;
  }
  if (introducer == '[' || introducer == 'O') {
    // A CSI or SS3 sequence that the table does not know is one unknown key,
    // once its syntax says that it is whole.
    if (sequence_is_whole(byte)) {
      waiting_ = Waiting::kNothing;
      out.add(plain(UNKNOWN));
    }
    return;
  }
  // Esc and a byte that starts no known sequence, in one read: Alt and a
  // key, which is no key of the program's.
  if (sequence_len_ == 2) {
    waiting_ = Waiting::kNothing;
    out.add(plain(UNKNOWN));
    return;
  }
  // The start of a sequence from the terminal description that went
  // another way: what came before this byte is completed as is, and the
  // byte itself is a key of its own.
  --sequence_len_;
  complete_as_is(out);
  start(byte, out);
}

// The bytes of an X10 mouse report after ESC [ M: each coordinate is one
// byte, or in mode 1005 a two-byte UTF-8 character; all of it is one key. A
// control byte is none of it: it ends the report and counts as a key.
void KeyDecoder::take_mouse_byte(std::uint8_t byte, Out& out) {
  if (byte < 0x20) {
    complete_as_is(out);
    start(byte, out);
    return;
  }
  if (mouse_lead_ && byte >= 0x80 && byte <= 0xBF) {
    // The second byte of a UTF-8 coordinate.
    mouse_lead_ = false;
  } else if (mouse_due_ == 0) {
    // The report ended with a byte that only looked like a lead; this one
    // is the next key.
    complete_as_is(out);
    start(byte, out);
    return;
  } else {
    --mouse_due_;
    mouse_lead_ = byte >= 0xC2 && byte <= 0xDF;
  }
  if (mouse_due_ == 0 && !mouse_lead_) {
    waiting_ = Waiting::kNothing;
    out.add(plain(UNKNOWN));
  }
}

// The bytes of a control string after its opening: all of them are the
// one key, up to ST or BEL. An Esc inside ends the string: with a backslash
// it is ST; with a byte that may follow the Esc of a sequence it starts that
// sequence; with anything else it is the string's cut-off end, and the byte
// counts on its own. Ctrl-C ends the string too, and counts: it must always
// end the run.
void KeyDecoder::take_control_string_byte(std::uint8_t byte, Out& out) {
  if (string_esc_) {
    string_esc_ = false;
    waiting_ = Waiting::kNothing;
    out.add(plain(UNKNOWN));
    if (byte == '\\') return;
    if (sequence_byte(byte)) {
      start(kEsc, out);
      take_sequence_byte(byte, out);
    } else {
      start(byte, out);
    }
    return;
  }
  if (byte == kEsc) {
    string_esc_ = true;
    return;
  }
  if (byte == 0x07) {
    waiting_ = Waiting::kNothing;
    out.add(plain(UNKNOWN));
    return;
  }
  if (byte == 0x03) {
    complete_as_is(out);
    start(byte, out);
  }
}

// Whether the CSI or SS3 sequence so far, whose latest byte is last, has
// reached its end: SS3 takes one byte after ESC O; CSI runs on through
// parameter and intermediate bytes to a final byte of 40h to 7Eh, except
// the Linux console's ESC [ [ x, which takes one byte after the second [.
bool KeyDecoder::sequence_is_whole(std::uint8_t last) const {
  if (sequence_len_ < 3) return false;
  if (sequence_[1] == 'O') return true;
  if (sequence_len_ == 3 && sequence_[2] == '[') return false;
  if (sequence_len_ == 4 && sequence_[2] == '[') return true;
  return last >= 0x40 && last <= 0x7E;
}

// Completes what waits without the bytes that it waited for. A lone Esc is
// the Esc key; Esc with anything after it (Alt and a key, ESC [ as Alt-[
// sends it, a cut sequence or mouse report) is one unknown key, as is a cut
// UTF-8 character.
void KeyDecoder::complete_as_is(Out& out) {
  if (waiting_ == Waiting::kSequence) {
    out.add(plain(sequence_len_ == 1 ? kEsc : UNKNOWN));
  } else if (waiting_ != Waiting::kNothing) {
    out.add(plain(UNKNOWN));
  }
  waiting_ = Waiting::kNothing;
  alt_utf8_ = false;
  string_esc_ = false;
}

}  // namespace console
