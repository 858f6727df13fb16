/*
 * Runs a KeyDecoder on strings of bytes and turns the resulting keys into text for comparison.
 * feed passes the bytes in and expire collects what the decoder still holds back; decode does
 * both, in that order. expect_decodes builds on decode and show, with a new decoder for each case.
 */
#include "test_support/decoded_keys.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace test_support {

using console::Key;
using console::KeyDecoder;

Keys text(std::string_view s) {
  Keys keys;
  for (char c : s) keys.push_back(console::plain(static_cast<std::uint8_t>(c)));
  return keys;
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string show(const Keys& keys) {
  std::string s;
  for (const Key& k : keys) {
    char buf[16];
    // A scan code of 72 shows as [72], a plain 27 as 1Bh and a space as 20h, since quotes start
    // above 0x20.
    if (k.extended) {
      std::snprintf(buf, sizeof buf, "[%u] ", k.code);
    } else if (k.code > 0x20 && k.code < 0x7F) {
      std::snprintf(buf, sizeof buf, "'%c' ", k.code);
    } else {
      std::snprintf(buf, sizeof buf, "%02Xh ", k.code);
    }
    s += buf;
  }
  return s;
}

void feed(KeyDecoder& d, std::string_view bytes, std::int64_t at, Keys& keys) {
  for (char c : bytes) {
    Key out[KeyDecoder::kMaxOut];
    const std::size_t n = d.feed(static_cast<std::uint8_t>(c), at, out);
    // Checked before the copy, since a larger count would read past out; a failure leaves feed at
    // once.
    ASSERT_LE(n, KeyDecoder::kMaxOut);
    keys.insert(keys.end(), out, out + n);
  }
}

Keys expire(KeyDecoder& d, std::int64_t at) {
  Key out[KeyDecoder::kMaxOut];
  const std::size_t n = d.expire(at, out);
  // Not ASSERT_LE, whose bare return does not compile in a function that returns a value.
  EXPECT_LE(n, KeyDecoder::kMaxOut);
  return Keys(out, out + n);
}

Keys decode(KeyDecoder& d, std::string_view bytes) {
  Keys keys;
  feed(d, bytes, 0, keys);
  return keys + expire(d, kForever);
}

Keys decode(std::string_view bytes) {
  KeyDecoder d;
  return decode(d, bytes);
}

void expect_decodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string escaped;
    for (char ch : c.bytes) {
      const auto b = static_cast<unsigned char>(ch);
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      escaped += (b >= 0x20 && b < 0x7F) ? std::string(1, ch) : std::string(buf);
    }
    EXPECT_EQ(show(decode(c.bytes)), show(c.keys)) << "bytes: " << escaped;
  }
}

}  // namespace test_support
