// The keys of a Windows console key event: what ReadConsoleInputW reports
// for a key pressed, as the keys the program knows.
//
// The console gives each key as a PC keyboard does: a virtual key, the PC
// scan code and the character it types, if any. An extended key (no
// character) is its scan code, which is the PC's: F1 is 59, Home 71, PgDn
// 81; Shift and Ctrl with F1 to F12 take the PC's codes of their own. A
// character is its code page 437 code, as a typed character is on Linux,
// and a character that code page 437 lacks is the unknown key; so is Alt
// with a key (but AltGr, which the console reports as Ctrl and Alt), and
// so is a key that types nothing and that the program does not know.
// Shift, Ctrl, Alt and the lock keys alone give nothing.
//
// Wine's console decodes the terminal's sequences itself, and gives a
// sequence that it does not know as an event without a key, a scan code
// or a character: that is the unknown key as well, as an unknown sequence
// is on Linux. It gives Esc without its character, as some keyboard
// layouts do on Windows too.
//
// Pure: the terminal layer's Windows form reads the events and hands their
// fields here, so that the mapping is tested on every platform.
#pragma once

#include <cstdint>

#include "keys/key.h"

namespace console {

// The fields of a KEY_EVENT_RECORD of a key pressed.
struct ConsoleKeyEvent {
  std::uint16_t virtual_key = 0;  // wVirtualKeyCode
  std::uint16_t scan_code = 0;    // wVirtualScanCode
  char16_t character = 0;         // uChar.UnicodeChar
  std::uint32_t control = 0;      // dwControlKeyState
};

// dwControlKeyState's bits, as the console API defines them.
namespace console_control {
constexpr std::uint32_t RIGHT_ALT = 0x0001;
constexpr std::uint32_t LEFT_ALT = 0x0002;
constexpr std::uint32_t RIGHT_CTRL = 0x0004;
constexpr std::uint32_t LEFT_CTRL = 0x0008;
constexpr std::uint32_t SHIFT = 0x0010;
}  // namespace console_control

// Turns the console's key events into keys; keeps the first half of a
// character outside the basic plane, which comes in two events.
class ConsoleKeys {
 public:
  // The key that the event gives, or none.
  bool key_of(const ConsoleKeyEvent& event, Key& key);

 private:
  bool high_surrogate_ = false;
};

}  // namespace console
