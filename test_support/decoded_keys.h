// The key decoder's keys in its tests: keys made from text and joined,
// written out readably so that a failing case shows what came out, bytes
// fed to a decoder at a given time, and bytes decoded once the Esc delay
// has passed, case by case from a table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key.h"
#include "keys/key_decoder.h"

namespace test_support {

using Keys = std::vector<console::Key>;

inline constexpr console::Key kEsc = console::plain(27);
inline constexpr console::Key kUnknown = console::plain(console::UNKNOWN);
// A time long after any delay.
inline constexpr std::int64_t kForever = 1'000'000'000;

// The plain keys of the characters of s.
Keys text(std::string_view s);
Keys operator+(Keys a, const Keys& b);

// Keys written out readably: [code] for a scan code, 'c' for a printable
// character, XXh for any other.
std::string show(const Keys& keys);

// Feeds the bytes one by one at the time `at`, collecting the keys, and
// checks that no call gives more than KeyDecoder::kMaxOut.
void feed(console::KeyDecoder& d, std::string_view bytes, std::int64_t at, Keys& keys);
// The keys whose wait has ended at the time `at`.
Keys expire(console::KeyDecoder& d, std::int64_t at);

// The keys of bytes that arrive together, once the Esc delay has passed.
Keys decode(console::KeyDecoder& d, std::string_view bytes);
Keys decode(std::string_view bytes);

struct Case {
  std::string_view bytes;
  Keys keys;
};

// Each case's bytes decoded by a fresh decoder give its keys.
void expect_decodes(const std::vector<Case>& cases);

}  // namespace test_support
