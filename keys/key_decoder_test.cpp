// The key decoder: every built-in encoding family as a table of bytes and
// the keys they give, UTF-8, unknown and broken sequences, Alt, mouse
// reports and a terminal's control strings, and the terminal description's
// own sequences. How the keys depend on when the bytes come is tested in
// key_decoder_timing_test.cpp.
#include "keys/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/decoded_keys.h"

namespace console {
namespace {

using test_support::decode;
using test_support::expect_decodes;
using test_support::feed;
using test_support::kEsc;
using test_support::Keys;
using test_support::kUnknown;
using test_support::show;
using test_support::text;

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
