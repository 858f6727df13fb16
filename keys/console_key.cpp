#include "keys/console_key.h"

#include <optional>

#include "charset/cp437.h"

namespace console {
namespace {

namespace vk {
constexpr std::uint16_t SPACE = 0x20;
constexpr std::uint16_t ESCAPE = 0x1B;
constexpr std::uint16_t TWO = 0x32;  // '2': Ctrl-2 types NUL, as Ctrl-@ does
}  // namespace vk

// The keys that only change what the others do: Shift, Ctrl, Alt, Caps
// Lock, the Windows keys, Num Lock and Scroll Lock, and the left and right
// forms of the first three.
bool modifier_alone(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x14:
    case 0x5B:
    case 0x5C:
    case 0x90:
    case 0x91: return true;
    default: return virtual_key >= 0xA0 && virtual_key <= 0xA5;
  }
}

bool ctrl_held(std::uint32_t control) {
  return (control & (console_control::LEFT_CTRL | console_control::RIGHT_CTRL)) != 0;
}

bool alt_held(std::uint32_t control) {
  return (control & (console_control::LEFT_ALT | console_control::RIGHT_ALT)) != 0;
}

// The scan code of an extended key with Shift or Ctrl held, as the PC's
// keyboard gives it; the cursor and editing keys keep theirs, as the
// modified forms of them do on Linux.
std::optional<std::uint8_t> extended_code(std::uint16_t scan, std::uint32_t control) {
  const bool shift = (control & console_control::SHIFT) != 0;
  const bool ctrl = ctrl_held(control);
  if (scan >= scancode::F1 && scan <= scancode::F10) {
    const auto n = static_cast<std::uint8_t>(scan - scancode::F1);
    if (ctrl) return static_cast<std::uint8_t>(scancode::CTRL_F1 + n);
    if (shift) return static_cast<std::uint8_t>(scancode::SHIFT_F1 + n);
    return static_cast<std::uint8_t>(scan);
  }
  // F11 and F12 are 87 and 88 on the keyboard, 133 and 134 to programs;
  // 135 and 136 with Shift, 137 and 138 with Ctrl.
  if (scan == 87 || scan == 88) {
    const auto n = static_cast<std::uint8_t>(scan - 87);
    if (ctrl) return static_cast<std::uint8_t>(137 + n);
    if (shift) return static_cast<std::uint8_t>(135 + n);
    return static_cast<std::uint8_t>(scancode::F11 + n);
  }
  switch (scan) {
    case scancode::HOME:
    case scancode::UP:
    case scancode::PGUP:
    case scancode::LEFT:
    case scancode::CENTER:
    case scancode::RIGHT:
    case scancode::END:
    case scancode::DOWN:
    case scancode::PGDN:
    case scancode::INSERT:
    case scancode::DELETE: return static_cast<std::uint8_t>(scan);
    default: return std::nullopt;
  }
}

// A character typed: control characters as themselves (Delete, which some
// keyboards give for Backspace, as Backspace), any other as its code page
// 437 code.
Key character_key(char16_t ch) {
  if (ch == 0x7F) return plain(8);
  if (ch < 0x20) return plain(static_cast<std::uint8_t>(ch));
  const std::optional<std::uint8_t> code = cp437::from_unicode(ch);
  return plain(code ? *code : UNKNOWN);
}

}  // namespace

bool ConsoleKeys::key_of(const ConsoleKeyEvent& event, Key& key) {
  const char16_t ch = event.character;
  if (ch >= 0xD800 && ch <= 0xDBFF) {
    high_surrogate_ = true;
    return false;
  }
  if (ch >= 0xDC00 && ch <= 0xDFFF) {
    // A character outside the basic plane, which code page 437 lacks; a
    // lone second half is no character either.
    high_surrogate_ = false;
    key = plain(UNKNOWN);
    return true;
  }
  high_surrogate_ = false;
  if (modifier_alone(event.virtual_key)) return false;
  if (event.virtual_key == vk::ESCAPE) {
    key = plain(27);
    return true;
  }
  // Alt with a key, as terminals send it on Linux (Esc and the key), is no
  // key the program knows. Ctrl and Alt together are AltGr, which types
  // the characters of many layouts.
  if (alt_held(event.control) && !ctrl_held(event.control)) {
    key = plain(UNKNOWN);
    return true;
  }
  if (ch != 0) {
    key = character_key(ch);
    return true;
  }
  if (ctrl_held(event.control) &&
      (event.virtual_key == vk::SPACE || event.virtual_key == vk::TWO)) {
    // NUL, which the PC keyboard gives as the extended key 3.
    key = scan(3);
    return true;
  }
  const std::optional<std::uint8_t> code = extended_code(event.scan_code, event.control);
  key = code ? scan(*code) : plain(UNKNOWN);
  return true;
}

}  // namespace console
