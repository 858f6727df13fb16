// The key decoder: every built-in encoding family as a table of bytes and
// the keys they give, the Esc timeout to the millisecond, UTF-8, unknown and
// broken sequences, the terminal description's own sequences, and input that
// arrives a byte at a time or as one burst.
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace console {
namespace {

using Keys = std::vector<Key>;

constexpr Key kEsc = plain(27);
constexpr Key kUnknown = plain(UNKNOWN);
constexpr std::int64_t kForever = 1'000'000'000;

Keys text(std::string_view s) {
  Keys keys;
  for (char c : s) keys.push_back(plain(static_cast<std::uint8_t>(c)));
  return keys;
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Keys written out readably, so that a failing case shows what came out.
std::string show(const Keys& keys) {
  std::string s;
  for (const Key& k : keys) {
    char buf[16];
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

// Feeds the bytes one by one at the time `at`, collecting the keys, and
// checks that no call gives more than kMaxOut.
void feed(KeyDecoder& d, std::string_view bytes, std::int64_t at, Keys& keys) {
  for (char c : bytes) {
    Key out[KeyDecoder::kMaxOut];
    const std::size_t n = d.feed(static_cast<std::uint8_t>(c), at, out);
    ASSERT_LE(n, KeyDecoder::kMaxOut);
    keys.insert(keys.end(), out, out + n);
  }
}

Keys expire(KeyDecoder& d, std::int64_t at) {
  Key out[KeyDecoder::kMaxOut];
  const std::size_t n = d.expire(at, out);
  EXPECT_LE(n, KeyDecoder::kMaxOut);
  return Keys(out, out + n);
}

// The keys of bytes that arrive together, once the Esc delay has passed.
Keys decode(KeyDecoder& d, std::string_view bytes) {
  Keys keys;
  feed(d, bytes, 0, keys);
  return keys + expire(d, kForever);
}

Keys decode(std::string_view bytes) {
  KeyDecoder d;
  return decode(d, bytes);
}

struct Case {
  std::string_view bytes;
  Keys keys;
};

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

using scancode::F1;
using scancode::F6;

TEST(KeyDecoderTest, CursorKeysInEveryEncoding) {
  expect_decodes({
      {"\x1b[A", {scan(scancode::UP)}},      {"\x1b[B", {scan(scancode::DOWN)}},
      {"\x1b[C", {scan(scancode::RIGHT)}},   {"\x1b[D", {scan(scancode::LEFT)}},
      {"\x1bOA", {scan(scancode::UP)}},      {"\x1bOB", {scan(scancode::DOWN)}},
      {"\x1bOC", {scan(scancode::RIGHT)}},   {"\x1bOD", {scan(scancode::LEFT)}},
      {"\x1b[H", {scan(scancode::HOME)}},    {"\x1b[F", {scan(scancode::END)}},
      {"\x1bOH", {scan(scancode::HOME)}},    {"\x1bOF", {scan(scancode::END)}},
      {"\x1b[1~", {scan(scancode::HOME)}},   {"\x1b[4~", {scan(scancode::END)}},
      {"\x1b[7~", {scan(scancode::HOME)}},   {"\x1b[8~", {scan(scancode::END)}},
      {"\x1b[5~", {scan(scancode::PGUP)}},   {"\x1b[6~", {scan(scancode::PGDN)}},
      {"\x1b[2~", {scan(scancode::INSERT)}}, {"\x1b[3~", {scan(scancode::DELETE)}},
      {"\x1b[E", {scan(scancode::CENTER)}},  {"\x1bOE", {scan(scancode::CENTER)}},
      {"\x1b[G", {scan(scancode::CENTER)}},
  });
}

TEST(KeyDecoderTest, ModifiedCursorKeysAreThePlainKeys) {
  expect_decodes({
      {"\x1b[1;5A", {scan(scancode::UP)}},
      {"\x1b[1;2B", {scan(scancode::DOWN)}},
      {"\x1b[1;3C", {scan(scancode::RIGHT)}},
      {"\x1b[1;8D", {scan(scancode::LEFT)}},
      {"\x1b[1;5H", {scan(scancode::HOME)}},
      {"\x1b[1;2F", {scan(scancode::END)}},
      {"\x1b[5;5~", {scan(scancode::PGUP)}},
      {"\x1b[6;2~", {scan(scancode::PGDN)}},
      {"\x1b[3;5~", {scan(scancode::DELETE)}},
      // rxvt's forms.
      {"\x1b[a", {scan(scancode::UP)}},
      {"\x1bOd", {scan(scancode::LEFT)}},
      {"\x1b[5^", {scan(scancode::PGUP)}},
      {"\x1b[7$", {scan(scancode::HOME)}},
      {"\x1b[8@", {scan(scancode::END)}},
  });
}

TEST(KeyDecoderTest, FunctionKeysInEveryEncoding) {
  expect_decodes({
      {"\x1bOP", {scan(F1)}},
      {"\x1bOQ", {scan(F1 + 1)}},
      {"\x1bOR", {scan(F1 + 2)}},
      {"\x1bOS", {scan(F1 + 3)}},
      {"\x1b[11~", {scan(F1)}},
      {"\x1b[12~", {scan(F1 + 1)}},
      {"\x1b[13~", {scan(F1 + 2)}},
      {"\x1b[14~", {scan(F1 + 3)}},
      {"\x1b[15~", {scan(F1 + 4)}},
      {"\x1b[17~", {scan(F6)}},
      {"\x1b[18~", {scan(F6 + 1)}},
      {"\x1b[19~", {scan(F6 + 2)}},
      {"\x1b[20~", {scan(F6 + 3)}},
      {"\x1b[21~", {scan(scancode::F10)}},
      {"\x1b[23~", {scan(scancode::F11)}},
      {"\x1b[24~", {scan(scancode::F12)}},
      // The Linux console.
      {"\x1b[[A", {scan(F1)}},
      {"\x1b[[B", {scan(F1 + 1)}},
      {"\x1b[[C", {scan(F1 + 2)}},
      {"\x1b[[D", {scan(F1 + 3)}},
      {"\x1b[[E", {scan(F1 + 4)}},
  });
}

TEST(KeyDecoderTest, ShiftAndCtrlFunctionKeysHaveTheirOwnCodes) {
  expect_decodes({
      {"\x1b[1;2P", {scan(84)}},
      {"\x1b[1;2Q", {scan(85)}},
      {"\x1b[1;2R", {scan(86)}},
      {"\x1b[1;2S", {scan(87)}},
      {"\x1b[15;2~", {scan(88)}},
      {"\x1b[17;2~", {scan(89)}},
      {"\x1b[18;2~", {scan(90)}},
      {"\x1b[19;2~", {scan(91)}},
      {"\x1b[20;2~", {scan(92)}},
      {"\x1b[21;2~", {scan(93)}},
      {"\x1b[1;5P", {scan(94)}},
      {"\x1b[1;5Q", {scan(95)}},
      {"\x1b[1;5R", {scan(96)}},
      {"\x1b[1;5S", {scan(97)}},
      {"\x1b[15;5~", {scan(98)}},
      {"\x1b[17;5~", {scan(99)}},
      {"\x1b[18;5~", {scan(100)}},
      {"\x1b[19;5~", {scan(101)}},
      {"\x1b[20;5~", {scan(102)}},
      {"\x1b[21;5~", {scan(103)}},
      // Other modifiers on function keys have no code: they are unknown.
      {"\x1b[1;3P", {kUnknown}},
      {"\x1b[15;3~", {kUnknown}},
      {"\x1b[23;2~", {kUnknown}},
  });
}

TEST(KeyDecoderTest, KeypadInApplicationModeGivesItsKeys) {
  expect_decodes({
      {"\x1bOM", {plain(13)}},
      {"\x1bOp\x1bOu\x1bOy", text("059")},
      {"\x1bOk\x1bOm\x1bOj\x1bOo\x1bOn\x1bOl\x1bOX", text("+-*/.,=")},
  });
}

TEST(KeyDecoderTest, SingleBytes) {
  expect_decodes({
      {"\r", {plain(13)}},
      {"\n", {plain(10)}},
      {"\t", {plain(9)}},
      {"\x01\x03\x1a", {plain(1), plain(3), plain(26)}},
      {"\x1c\x1d\x1e\x1f", {plain(0x1C), plain(0x1D), plain(0x1E), plain(0x1F)}},
      {std::string_view("\0", 1), {scan(3)}},
      {"\x7f", {plain(8)}},
      {"\x08", {plain(8)}},
      {" Az~;@C", text(" Az~;@C")},
  });
}

TEST(KeyDecoderTest, Utf8CharactersArriveAsCp437) {
  expect_decodes({
      {"\xc3\xa9", {plain(0x82)}},       // é
      {"\xc3\xbc", {plain(0x81)}},       // ü
      {"\xc2\xa3", {plain(0x9C)}},       // £
      {"\xe2\x95\x90", {plain(0xCD)}},   // ═
      {"\xc2\xa0", {plain(0xFF)}},       // no-break space
      {"\xe4\xb8\xad", {kUnknown}},      // a CJK character
      {"\xf0\x9f\x98\x80", {kUnknown}},  // an emoji, four bytes
      {"\xe2\x98\xba", {kUnknown}},      // ☺ is never Ctrl-A
      {"\xe2\x8c\x82", {kUnknown}},      // ⌂ is never 7Fh's Backspace
      {"\xc2\x85", {kUnknown}},          // a C1 control
      {"a\xc3\xa9z", {plain('a'), plain(0x82), plain('z')}},
  });
}

TEST(KeyDecoderTest, InvalidUtf8IsOneUnknownKeyPerBadPart) {
  expect_decodes({
      {"\x80", {kUnknown}},
      {"\xbf\xbf", {kUnknown, kUnknown}},
      {"\xc3"
       "a",
       {kUnknown, plain('a')}},
      {"\xe2\x82"
       "x",
       {kUnknown, plain('x')}},
      {"\xc0\xaf", {kUnknown, kUnknown}},                              // overlong
      {"\xe0\x80\x80", {kUnknown, kUnknown, kUnknown}},                // overlong
      {"\xed\xa0\x80", {kUnknown, kUnknown, kUnknown}},                // a surrogate
      {"\xf4\x90\x80\x80", {kUnknown, kUnknown, kUnknown, kUnknown}},  // above U+10FFFF
      {"\xf5\xfe\xff", {kUnknown, kUnknown, kUnknown}},
      {"\xc3\xc3\xa9", {kUnknown, plain(0x82)}},       // a cut character, then a whole one
      {"\xc3\x1b[A", {kUnknown, scan(scancode::UP)}},  // Esc breaks a character
      {"\xe2\x82", {kUnknown}},                        // cut off by the timeout
  });
}

TEST(KeyDecoderTest, UnknownSequencesAreOneKeyEach) {
  expect_decodes({
      {"\x1b[Z", {kUnknown}},
      {"\x1b[99~x", {kUnknown, plain('x')}},
      {"\x1b[?1;2c", {kUnknown}},
      {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12~a", {kUnknown, plain('a')}},
      {"\x1b[ q", {kUnknown}},
      {"\x1bOz\x1bOP", {kUnknown, scan(F1)}},
      {"\x1b[[Z", {kUnknown}},
      {"\x1b[[[", {kUnknown}},
      {"\x1b[[1x", {kUnknown, plain('x')}},  // the Linux form takes one byte
  });
}

TEST(KeyDecoderTest, EscFollowedByWhatIsNoSequence) {
  expect_decodes({
      {"\x1b", {kEsc}},
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1b\x1b[A", {kEsc, scan(scancode::UP)}},
      {"\x1b[\x1b[B", {kUnknown, scan(scancode::DOWN)}},
      {"\x1bO\r", {kUnknown, plain(13)}},
      // A control byte inside a longer sequence breaks it and still counts:
      // Ctrl-C must never be swallowed.
      {"\x1b[1;\x03", {kUnknown, plain(3)}},
      {"\x1b[1\x1b", {kUnknown, kEsc}},
      {"\x1b[[\xc3\xa9", {kUnknown, plain(0x82)}},
      {"\x1b[1;5", {kUnknown}},  // cut off by the timeout
  });
}

// Alt with a key reaches the program as Esc and the key in one read; it is
// no key of the program's, and neither half may act: Esc would end the run.
// Typed apart, later than the Esc delay, the two are the keys they are.
TEST(KeyDecoderTest, AltWithAKeyIsOneUnknownKey) {
  expect_decodes({
      {"\x1bx", {kUnknown}},
      {"\x1bq", {kUnknown}},
      {"\x1b;", {kUnknown}},
      {"\x1b@", {kUnknown}},
      {"\x1b ", {kUnknown}},
      {"\x1b"
       "1",
       {kUnknown}},
      {"\x1b[", {kUnknown}},  // Alt-[ is the start of no sequence that came
      {"\x1bO", {kUnknown}},
      {"\x1bxy", {kUnknown, plain('y')}},
      {"\x1bx\x1b[A", {kUnknown, scan(scancode::UP)}},
      // Alt with a control key or a character beyond ASCII: Alt-Enter must
      // not end the run as Esc would, nor Alt-é type an é.
      {"\x1b\r", {kUnknown}},
      {"\x1b\x7f", {kUnknown}},
      {"\x1b\t", {kUnknown}},
      {"\x1b\xc3\xa9", {kUnknown}},
      {"\x1b\xc3\xa9x", {kUnknown, plain('x')}},
      {"\x1b\xc3", {kUnknown}},  // cut off by the timeout
      {"\x1b\xc3\xa9\xc3\xa9", {kUnknown, plain(0x82)}},
      // Esc twice is two Esc keys as typed, and Ctrl-C is never swallowed.
      {"\x1b\x03", {kEsc, plain(3)}},
  });
  KeyDecoder d(25);
  Keys keys;
  feed(d, "\x1b", 1000, keys);
  feed(d, "x", 1026, keys);
  EXPECT_EQ(show(keys), show({kEsc, plain('x')}));
}

// A mouse report, sent when an earlier program left mouse tracking on, is
// one unknown key, whatever its bytes: never the keys of its coordinates.
TEST(KeyDecoderTest, MouseReportsAreOneUnknownKeyEach) {
  expect_decodes({
      // X10 and normal tracking: ESC [ M and three bytes of 20h and above.
      {"\x1b[M ;@", {kUnknown}},                // a click at column 27, row 32: no F1, no F6
      {"\x1b[M#;@", {kUnknown}},                // its release
      {"\x1b[M`!!", {kUnknown}},                // the wheel
      {"\x1b[M \xff\xff", {kUnknown}},          // far out, as raw bytes
      {"\x1b[M \xc4\x80\xc3\xbf", {kUnknown}},  // the same in UTF-8 (mode 1005)
      {"\x1b[M ;@\x1b[M#;@x", {kUnknown, kUnknown, plain('x')}},
      // SGR (mode 1006): ESC [ < button ; column ; row, then M or m.
      {"\x1b[<0;59;32M", {kUnknown}},
      {"\x1b[<0;59;32m", {kUnknown}},
      {"\x1b[<64;100;200M\x1b[<0;1;1m", {kUnknown, kUnknown}},
      // urxvt (mode 1015): ESC [ button ; column ; row M.
      {"\x1b[32;59;32M", {kUnknown}},
      // A report cut off by the delay is one unknown key, too.
      {"\x1b[M ;", {kUnknown}},
  });
}

// A control string, as a terminal sends a colour, clipboard or title
// report, is one unknown key up to its end: never the keys of its bytes
// (";" and "C" would be F1 and F9), and never Esc, which would end the run.
TEST(KeyDecoderTest, ControlStringsAreOneUnknownKeyEach) {
  expect_decodes({
      // Each kind, ended by BEL or by ST (ESC \).
      {"\x1b]0;C\x07", {kUnknown}},                       // OSC
      {"\x1b]11;rgb:ffff/ffff/ffff\x1b\\", {kUnknown}},   // OSC colour report
      {"\x1b]52;c;OztDOzs=\x07", {kUnknown}},             // OSC clipboard
      {"\x1bP1+r436f=323536\x1b\\", {kUnknown}},          // DCS
      {"\x1b_Gi=1;OK\x1b\\", {kUnknown}},                 // APC
      {"\x1b^;@C\x1b\\", {kUnknown}},                     // PM
      {"\x1bX;C\x07", {kUnknown}},                        // SOS
      {"\x1b]\x07", {kUnknown}},                          // empty
      {"\x1b]0;\xc3\xa9\r\n\t\x7f\x01\x07", {kUnknown}},  // any bytes inside
      // What follows the end is keys again.
      {"\x1b]0;C\x07;", {kUnknown, plain(';')}},
      {"\x1b]0;C\x1b\\\x1b[6~", {kUnknown, scan(scancode::PGDN)}},
      {"\x1b]0;C\x07\x1b]1;@\x07", {kUnknown, kUnknown}},
      // Cut off by the Esc delay, also just after the Esc of its ST.
      {"\x1b]0;C", {kUnknown}},
      {"\x1bP", {kUnknown}},
      {"\x1b]0;C\x1b", {kUnknown}},
      // An Esc that starts no ST ends the string and starts what it starts;
      // an Esc with a control byte is the string's cut-off end.
      {"\x1b]0;C\x1b[B", {kUnknown, scan(scancode::DOWN)}},
      {"\x1b]0;C\x1b\x1b", {kUnknown, kEsc}},
      {"\x1b]0;C\x1b\r", {kUnknown, plain(13)}},
      // Ctrl-C ends it and counts, in the string and after its Esc.
      {"\x1b]0;C\x03", {kUnknown, plain(3)}},
      {"\x1b]0;C\x1b\x03", {kUnknown, plain(3)}},
  });
}

// A VT52 sends F1 as ESC P and no control strings: where the description
// names such a key, the key wins.
TEST(KeyDecoderTest, ADescriptionsKeyGoesBeforeAControlString) {
  KeyDecoder d;
  d.add_sequence("\x1bP", F1);
  d.add_sequence("\x1b_x", F6);
  EXPECT_EQ(show(decode(d, "\x1bP;")), show({scan(F1), plain(';')}));
  EXPECT_EQ(show(decode(d, "\x1b_x")), show({scan(F6)}));
  EXPECT_EQ(show(decode(d, "\x1b];C\x07")), show({kUnknown}));
}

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

TEST(KeyDecoderTest, TerminalDescriptionAddsAndOverridesSequences) {
  KeyDecoder d;
  d.add_sequence("\x1b[25~", 86);                 // rxvt's Shift-F3
  d.add_sequence("\x1b[H", scancode::END);        // an override
  d.add_sequence("\x1bxy", scancode::F10);        // neither CSI nor SS3
  d.add_sequence("\x1b[11^", scancode::CTRL_F1);  // rxvt's Ctrl-F1
  EXPECT_EQ(show(decode(d, "\x1b[25~")), show({scan(86)}));
  EXPECT_EQ(show(decode(d, "\x1b[H")), show({scan(scancode::END)}));
  EXPECT_EQ(show(decode(d, "\x1b[F")), show({scan(scancode::END)}));
  EXPECT_EQ(show(decode(d, "\x1b[11^\x1b[11~")), show({scan(scancode::CTRL_F1), scan(F1)}));
  EXPECT_EQ(show(decode(d, "\x1bxy")), show({scan(scancode::F10)}));
  // The start of the added sequence, going another way, is Alt-x and the
  // key that broke it.
  EXPECT_EQ(show(decode(d, "\x1bxz")), show({kUnknown, plain('z')}));
  EXPECT_EQ(show(decode(d, "\x1bx")), show({kUnknown}));
  EXPECT_EQ(show(decode(d, "\x1bx\x1b[A")), show({kUnknown, scan(scancode::UP)}));
}

TEST(KeyDecoderTest, UnusableSequencesAreIgnored) {
  KeyDecoder d;
  d.add_sequence("", scancode::F1);
  d.add_sequence("\x1b", scancode::F1);  // would swallow every Esc
  d.add_sequence("a", scancode::F1);
  d.add_sequence("\x08", scancode::F1);
  d.add_sequence("\x1b[1;\x03", scancode::F1);          // a control byte inside
  d.add_sequence("\x1b[1234567890123~", scancode::F1);  // 16 bytes
  EXPECT_EQ(show(decode(d, "\x1b")), show({kEsc}));
  EXPECT_EQ(show(decode(d, "a\x08\x1b[1;\x03")), show({plain('a'), plain(8), kUnknown, plain(3)}));
  EXPECT_EQ(show(decode(d, "\x1b[1234567890123~")), show({kUnknown}));

  // The longest sequence that is kept, 15 bytes.
  d.add_sequence("\x1b[123456789012~", scancode::F12);
  EXPECT_EQ(show(decode(d, "\x1b[123456789012~")), show({scan(scancode::F12)}));

  // A full table keeps what it has.
  for (int i = 0; i < 400; ++i) d.add_sequence("\x1b[" + std::to_string(1000 + i) + "~", 1);
  EXPECT_EQ(show(decode(d, "\x1b[A\x1b[123456789012~")),
            show({scan(scancode::UP), scan(scancode::F12)}));
}

}  // namespace
}  // namespace console
