// The Windows console's key events as keys: the events as the console and
// wine's console report them (recorded under wine 8 in tmux), each with the
// key the program must see.
#include "keys/console_key.h"

#include <gtest/gtest.h>

#include <vector>

namespace console {
namespace {

// Short names for the control-state bits used in the table. key_of tests left and right Ctrl, and
// left and right Alt, with one mask each, so the left bit alone stands for either side here.
constexpr std::uint32_t SHIFT = console_control::SHIFT;
constexpr std::uint32_t CTRL = console_control::LEFT_CTRL;
constexpr std::uint32_t ALT = console_control::LEFT_ALT;
// Alt together with Ctrl (0x0001 | 0x0008 = 0x0009) gets past key_of's Alt check, which gives the
// unknown key only when Ctrl is up, so the typed character decides.
constexpr std::uint32_t ALTGR = console_control::RIGHT_ALT | console_control::LEFT_CTRL;

// One row of the table. The event's braces follow ConsoleKeyEvent's field order: virtual key, scan
// code, character, control state.
struct Case {
  const char* what;
  ConsoleKeyEvent event;
  // What key_of must return; false means the event yields no key, which differs from yielding the
  // unknown key.
  bool gives;
  // Compared only when gives is true; the other rows leave it empty.
  Key key;
};

// Rows with a character check the plain path, rows without one mostly the scan code path. 'C' and
// F9 share the number 67, so that pair shows plain and scan keys stay distinct. Ctrl-F10 has scan
// code 68, and 68 - 59 = 9 gives CTRL_F1 + 9.
TEST(ConsoleKeyEvents, EachEventGivesThePagersKey) {
  // clang-format off
  const Case cases[] = {
      {"a",              {0x41, 30, u'a', 0},      true,  plain('a')},
      {"C (F9's twin)",  {0x43, 46, u'C', SHIFT},  true,  plain('C')},
      {";",              {0xBA, 39, u';', 0},      true,  plain(';')},
      {"e acute",        {0x00, 0, u'\u00e9', 0},  true,  plain(0x82)},
      {"euro sign",      {0x00, 0, u'\u20ac', 0},  true,  plain(UNKNOWN)},
      {"Enter",          {0x0D, 28, 13, 0},        true,  plain(13)},
      {"Backspace",      {0x08, 14, 8, 0},         true,  plain(8)},
      {"Delete as 7Fh",  {0x08, 14, 0x7F, 0},      true,  plain(8)},
      {"Tab",            {0x09, 15, 9, 0},         true,  plain(9)},
      {"Ctrl-A",         {0x41, 30, 1, CTRL},      true,  plain(1)},
      {"Ctrl-C",         {0x43, 46, 3, CTRL},      true,  plain(3)},
      {"Ctrl-Space",     {0x20, 57, 0, CTRL},      true,  scan(3)},
      {"Esc, wine",      {0x1B, 1, 0, 0},          true,  plain(27)},
      {"Esc, Windows",   {0x1B, 1, 27, 0},         true,  plain(27)},
      {"F1",             {0x70, 59, 0, 0},         true,  scan(scancode::F1)},
      {"F6",             {0x75, 64, 0, 0},         true,  scan(scancode::F6)},
      {"F9",             {0x78, 67, 0, 0},         true,  scan(scancode::F9)},
      {"Shift-F1",       {0x70, 59, 0, SHIFT},     true,  scan(scancode::SHIFT_F1)},
      {"Ctrl-F10",       {0x79, 68, 0, CTRL},      true,  scan(scancode::CTRL_F1 + 9)},
      {"F11",            {0x7A, 87, 0, 0},         true,  scan(scancode::F11)},
      {"F12",            {0x7B, 88, 0, 0},         true,  scan(scancode::F12)},
      {"Home",           {0x24, 71, 0, 0x100},     true,  scan(scancode::HOME)},
      {"End",            {0x23, 79, 0, 0},         true,  scan(scancode::END)},
      {"Up",             {0x26, 72, 0, 0},         true,  scan(scancode::UP)},
      {"PgUp",           {0x21, 73, 0, 0},         true,  scan(scancode::PGUP)},
      {"PgDn",           {0x22, 81, 0, 0},         true,  scan(scancode::PGDN)},
      {"Down",           {0x28, 80, 0, 0},         true,  scan(scancode::DOWN)},
      {"Ctrl-Down",      {0x28, 80, 0, CTRL},      true,  scan(scancode::DOWN)},
      {"keypad 5",       {0x0C, 76, 0, 0},         true,  scan(scancode::CENTER)},
      {"Delete",         {0x2E, 83, 0, 0x100},     true,  scan(scancode::DELETE)},
      {"Alt-a",          {0x41, 30, u'a', ALT},    true,  plain(UNKNOWN)},
      {"AltGr-Q (@)",    {0x51, 16, u'@', ALTGR},  true,  plain('@')},
      {"wine, unknown",  {0x00, 0, 0, 0},          true,  plain(UNKNOWN)},
      {"Pause",          {0x13, 69, 0, 0},         true,  plain(UNKNOWN)},
      {"Shift alone",    {0x10, 42, 0, SHIFT},     false, {}},
      {"Ctrl alone",     {0x11, 29, 0, CTRL},      false, {}},
      {"Alt alone",      {0x12, 56, 0, ALT},       false, {}},
      {"Caps Lock",      {0x14, 58, 0, 0},         false, {}},
      {"left Windows",   {0x5B, 91, 0, 0x100},     false, {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // A new object for each row, so no state carries over and the rows may stand in any order.
    ConsoleKeys keys;
    Key key{};
    EXPECT_EQ(keys.key_of(c.event, key), c.gives) << c.what;
    // key_of leaves key unwritten when it returns false, so there is nothing to compare then.
    if (c.gives) {
      EXPECT_EQ(key, c.key) << c.what;
    }
  }
}

// U+1F600 arrives as the halves D83D and DE00. The first gives nothing and the second gives the
// unknown key, so one character never counts as two keys.
TEST(ConsoleKeyEvents, ACharacterOutsideTheBasicPlaneIsOneUnknownKey) {
  ConsoleKeys keys;
  Key key{};
  EXPECT_FALSE(keys.key_of({0, 0, 0xD83D, 0}, key));
  // ASSERT stops the test here if no key came, since the comparison after it would read a key that
  // was never set.
  ASSERT_TRUE(keys.key_of({0, 0, 0xDE00, 0}, key));
  EXPECT_EQ(key, plain(UNKNOWN));
  // An ordinary letter after the pair must decode as usual, with nothing left over from the
  // halves.
  ASSERT_TRUE(keys.key_of({0x41, 30, u'a', 0}, key));
  EXPECT_EQ(key, plain('a'));
}

}  // namespace
}  // namespace console
