// Fuzz target for the key decoder: random bytes with random gaps between
// them, after a random Esc delay and a few random sequences of the terminal
// description.
//
// Input: byte 0 the Esc delay (0 to 63 ms); byte 1 the number of added
// sequences (0 to 3), each as a length byte (0 to 16), its bytes and a scan
// code; then pairs of a gap byte (below 80h no gap, else 1 to 127 ms, FFh a
// long pause of 10 s) and an input byte.
//
// Whatever comes in, every key is one the decoder can give, no call gives
// more than kMaxOut keys or more keys than it had bytes, a deadline is exact
// (nothing a millisecond before it), and once the last deadline has passed
// nothing waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "charset/cp437.h"
#include "keys/key.h"
#include "keys/key_decoder.h"

namespace {

using console::Key;
using console::KeyDecoder;

void require(bool ok) {
  if (!ok) std::abort();
}

// The scan codes of the built-in table, and 3 for NUL.
const std::set<std::uint8_t>& builtin_scan_codes() {
  static const std::set<std::uint8_t> codes = [] {
    std::set<std::uint8_t> s = {3,
                                console::scancode::F11,
                                console::scancode::F12,
                                console::scancode::HOME,
                                console::scancode::UP,
                                console::scancode::PGUP,
                                console::scancode::LEFT,
                                console::scancode::CENTER,
                                console::scancode::RIGHT,
                                console::scancode::END,
                                console::scancode::DOWN,
                                console::scancode::PGDN,
                                console::scancode::INSERT,
                                console::scancode::DELETE};
    for (int i = 0; i < 10; ++i) {
      s.insert(static_cast<std::uint8_t>(console::scancode::F1 + i));
      s.insert(static_cast<std::uint8_t>(console::scancode::SHIFT_F1 + i));
      s.insert(static_cast<std::uint8_t>(console::scancode::CTRL_F1 + i));
    }
    return s;
  }();
  return codes;
}

struct Checker {
  std::set<std::uint8_t> added;
  std::size_t bytes_in = 0;
  std::size_t keys_out = 0;

  void keys(const Key* out, std::size_t n) {
    require(n <= KeyDecoder::kMaxOut);
    keys_out += n;
    require(keys_out <= bytes_in);
    for (std::size_t i = 0; i < n; ++i) {
      const Key k = out[i];
      if (k.extended) {
        require(builtin_scan_codes().count(k.code) == 1 || added.count(k.code) == 1);
      } else {
        // Plain 0 never comes (NUL is extended); a byte of 80h and above only
        // as a character that code page 437 holds.
        require(k.code != 0);
        if (k.code >= 0x80) {
          require(cp437::from_unicode(cp437::to_unicode(k.code)) == k.code);
        }
      }
    }
  }

  // A deadline lies no earlier than the last byte and is exact.
  void deadline(KeyDecoder& d, std::int64_t now) {
    const std::optional<std::int64_t> due = d.deadline();
    if (!due) return;
    require(*due >= now);
    Key out[KeyDecoder::kMaxOut];
    if (*due > now) require(d.expire(*due - 1, out) == 0);
    require(d.deadline() == due);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 0;
  auto next = [&](std::uint8_t fallback) { return pos < size ? data[pos++] : fallback; };

  const int delay = next(25) % 64;
  KeyDecoder d(delay);
  Checker check;

  const int sequences = next(0) % 4;
  for (int i = 0; i < sequences; ++i) {
    const std::size_t len = next(0) % 17u;
    const std::size_t start = pos;
    pos = std::min(size, pos + len);
    const std::uint8_t scan_code = next(0);
    const std::string_view bytes(reinterpret_cast<const char*>(data + start), pos - start);
    d.add_sequence(bytes, scan_code);
    check.added.insert(scan_code);
  }

  std::int64_t now = 0;
  Key out[KeyDecoder::kMaxOut];
  while (pos + 1 < size) {
    const std::uint8_t gap = data[pos++];
    const std::uint8_t byte = data[pos++];
    if (gap == 0xFF) {
      now += 10'000;
    } else if (gap >= 0x80) {
      now += gap - 0x7F;
    }
    // The caller's loop: expire when the deadline has come before the byte.
    if (gap & 1) {
      const std::optional<std::int64_t> due = d.deadline();
      if (due && *due <= now) check.keys(out, d.expire(now, out));
    }
    ++check.bytes_in;
    check.keys(out, d.feed(byte, now, out));
    check.deadline(d, now);
  }

  check.keys(out, d.expire(std::numeric_limits<std::int64_t>::max(), out));
  require(!d.deadline());
  return 0;
}
