// The key decoder in time: the Esc timeout to the millisecond, a byte later
// than the delay, a sequence or a control string that arrives a byte at a
// time or split over the delay, a delay of zero, and a paste of many keys
// at one time.
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "test_support/decoded_keys.h"

namespace console {
namespace {

using test_support::kEsc;
using test_support::Keys;
using test_support::kUnknown;
using test_support::text;
using test_support::operator+;
using test_support::expire;
using test_support::feed;
using test_support::show;

using scancode::F1;

// A terminal may send a string in several writes: once its opener has
// come, the string's bytes are one key however they are spread over time,
// the Esc of its ST too, as long as each byte comes within the bound of the
// one before. Only then is it cut off, and what comes later is keys again.
TEST(KeyDecoderTest, AControlStringSplitOverTheEscDelayStaysOneKey) {
  constexpr std::int64_t kBound = KeyDecoder::kControlStringBoundMs;
  for (const char* opener : {"\x1b]", "\x1bP", "\x1b_", "\x1b^", "\x1bX"}) {
    SCOPED_TRACE(show(text(opener)));
    KeyDecoder d(25);
    Keys keys;
    feed(d, std::string(opener) + "0", 1000, keys);
    feed(d, ";C", 1030, keys);
    feed(d, "\x07", 1030 + kBound, keys);
    EXPECT_EQ(show(keys), show({kUnknown}));
    feed(d, std::string(opener) + "0;C\x1b", 3000, keys);
    EXPECT_EQ(d.deadline(), 3000 + kBound);
    EXPECT_TRUE(expire(d, 3000 + kBound - 1).empty());
    feed(d, "\\;", 3000 + kBound, keys);
    EXPECT_EQ(show(keys), show({kUnknown, kUnknown, plain(';')}));
  }
  // A string that never ends is cut off at the bound after its last byte,
  // and swallows nothing typed later.
  KeyDecoder d(25);
  Keys keys;
  feed(d, "\x1b]0;", 1000, keys);
  feed(d, "C", 1020, keys);
  EXPECT_EQ(d.deadline(), 1020 + kBound);
  EXPECT_TRUE(expire(d, 1020 + kBound - 1).empty());
  EXPECT_TRUE(keys.empty());
  feed(d, ";", 1021 + kBound, keys);
  EXPECT_EQ(show(keys), show({kUnknown, plain(';')}));
  // Esc and the opener apart are the Esc key and the opener's own key.
  KeyDecoder apart(25);
  Keys typed;
  feed(apart, "\x1b", 1000, typed);
  feed(apart, "];", 1030, typed);
  EXPECT_EQ(show(typed), show({kEsc, plain(']'), plain(';')}));
}

TEST(KeyDecoderTest, PasteOfManyKeysAtOneTime) {
  const std::string_view burst =
      "Hello\x1b[Aw\x1bOP\r\xc3\xa9\x1b[1;5B\x1b[[E\x1b"
      "x\x1b[6~\x7f\x1b[99~!\x1b";
  KeyDecoder d;
  Keys keys;
  feed(d, burst, 500, keys);
  const Keys expected = text("Hello") + Keys{scan(scancode::UP), plain('w'),  scan(F1),
                                             plain(13),          plain(0x82), scan(scancode::DOWN),
                                             scan(F1 + 4),       kUnknown,    scan(scancode::PGDN),
                                             plain(8),           kUnknown,    plain('!')};
  EXPECT_EQ(show(keys), show(expected));
  // Only the last Esc waits for the delay.
  EXPECT_EQ(d.deadline(), 525);
  EXPECT_EQ(show(expire(d, 525)), show({kEsc}));

  // A long paste: every byte comes out, a few keys per call at most.
  std::string long_paste;
  for (int i = 0; i < 500; ++i) long_paste += "ab\x1b[Bc";
  Keys many;
  feed(d, long_paste, 600, many);
  EXPECT_EQ(many.size(), 2000u);
  EXPECT_EQ(d.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, EscTimeoutToTheMillisecond) {
  KeyDecoder d(25);
  EXPECT_EQ(d.deadline(), std::nullopt);
  Keys keys;
  feed(d, "\x1b", 1000, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(d.deadline(), 1025);
  EXPECT_TRUE(expire(d, 1024).empty());
  EXPECT_EQ(d.deadline(), 1025);
  EXPECT_EQ(show(expire(d, 1025)), show({kEsc}));
  EXPECT_EQ(d.deadline(), std::nullopt);
  EXPECT_TRUE(expire(d, 5000).empty());

  // Another delay, from ESCDELAY.
  KeyDecoder slow(100);
  feed(slow, "\x1b", 0, keys);
  EXPECT_EQ(slow.deadline(), 100);
  EXPECT_TRUE(expire(slow, 99).empty());
  EXPECT_EQ(show(expire(slow, 100)), show({kEsc}));
}

TEST(KeyDecoderTest, AByteLaterThanTheDelayIsNoPartOfTheSequence) {
  KeyDecoder d(25);
  Keys keys;
  // Esc, then [A 26 ms later without a call of expire in between: the Esc
  // comes first, and the rest is typed text.
  feed(d, "\x1b", 1000, keys);
  feed(d, "[A", 1026, keys);
  EXPECT_EQ(show(keys), show({kEsc, plain('['), plain('A')}));

  // At exactly the delay the byte still belongs to the sequence.
  keys.clear();
  feed(d, "\x1b", 2000, keys);
  feed(d, "[", 2025, keys);
  feed(d, "A", 2050, keys);
  EXPECT_EQ(show(keys), show({scan(scancode::UP)}));

  // A cut UTF-8 character and a cut sequence, each completed by a late byte.
  keys.clear();
  feed(d, "\xc3", 3000, keys);
  feed(d, "\xa9", 3100, keys);
  feed(d, "\x1b[1;", 4000, keys);
  feed(d, "5A", 4100, keys);
  EXPECT_EQ(show(keys), show({kUnknown, kUnknown, kUnknown, plain('5'), plain('A')}));
}

TEST(KeyDecoderTest, SequenceArrivingOneByteAtATime) {
  KeyDecoder d(25);
  Keys keys;
  // Each byte within the delay of the one before, 96 ms in all.
  const std::string_view seq = "\x1b[15;2~";
  std::int64_t t = 0;
  for (std::size_t i = 0; i < seq.size(); ++i, t += 16) {
    feed(d, seq.substr(i, 1), t, keys);
    if (i + 1 < seq.size()) {
      EXPECT_EQ(d.deadline(), t + 25);
      EXPECT_TRUE(expire(d, t + 24).empty());
    }
  }
  EXPECT_EQ(show(keys), show({scan(scancode::SHIFT_F1 + 4)}));
  EXPECT_EQ(d.deadline(), std::nullopt);

  // A UTF-8 character split the same way.
  keys.clear();
  feed(d, "\xe2", 200, keys);
  feed(d, "\x95", 220, keys);
  feed(d, "\x90", 240, keys);
  EXPECT_EQ(show(keys), show({plain(0xCD)}));
}

TEST(KeyDecoderTest, ZeroDelayStillDecodesABurst) {
  KeyDecoder d(0);
  Keys keys;
  feed(d, "\x1b[A\x1b", 10, keys);
  EXPECT_EQ(show(keys), show({scan(scancode::UP)}));
  EXPECT_EQ(d.deadline(), 10);
  EXPECT_EQ(show(expire(d, 10)), show({kEsc}));
  feed(d, "\x1b", 20, keys);
  feed(d, "[A", 21, keys);
  EXPECT_EQ(show(keys), show({scan(scancode::UP), kEsc, plain('['), plain('A')}));

  KeyDecoder negative(-5);
  feed(negative, "\x1b", 7, keys);
  EXPECT_EQ(negative.deadline(), 7);
}

}  // namespace
}  // namespace console
