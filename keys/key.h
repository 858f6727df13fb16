// One key as the keyboard delivers it: an ordinary key's character code, or
// an extended key's PC scan code (function and cursor keys). `READKEY` hands
// an extended key on as 0 followed by its scan code.
#pragma once

#include <cstdint>

namespace console {

struct Key {
  std::uint8_t code = 0;
  bool extended = false;

  bool operator==(const Key&) const = default;
};

constexpr Key plain(std::uint8_t code) { return Key{code, false}; }
constexpr Key scan(std::uint8_t code) { return Key{code, true}; }

// Scan codes of the extended keys the program knows.
namespace scancode {
constexpr std::uint8_t F1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t F6 = 64;
constexpr std::uint8_t F9 = 67;
constexpr std::uint8_t F10 = 68;
constexpr std::uint8_t F11 = 133;
constexpr std::uint8_t F12 = 134;
constexpr std::uint8_t SHIFT_F1 = 84;  // to 93
constexpr std::uint8_t CTRL_F1 = 94;   // to 103
constexpr std::uint8_t HOME = 71;
constexpr std::uint8_t UP = 72;
constexpr std::uint8_t PGUP = 73;
constexpr std::uint8_t LEFT = 75;
constexpr std::uint8_t CENTER = 76;  // keypad 5
constexpr std::uint8_t RIGHT = 77;
constexpr std::uint8_t END = 79;
constexpr std::uint8_t DOWN = 80;
constexpr std::uint8_t PGDN = 81;
constexpr std::uint8_t INSERT = 82;
constexpr std::uint8_t DELETE = 83;
}  // namespace scancode

// The keys the pager answers, as CTRLKEY gives them: an ordinary key's
// character code, or an extended key's scan code alone. A printable
// character with the same code acts as the key.
constexpr std::uint8_t ENTK = 13;
constexpr std::uint8_t ESCK = 27;
constexpr std::uint8_t FNK1 = scancode::F1;    // ";"
constexpr std::uint8_t FNK6 = scancode::F6;    // "@"
constexpr std::uint8_t FNK9 = scancode::F9;    // "C"
constexpr std::uint8_t HOME = scancode::HOME;  // "G"
constexpr std::uint8_t ARUP = scancode::UP;    // "H"
constexpr std::uint8_t PGUP = scancode::PGUP;  // "I"
constexpr std::uint8_t ENDF = scancode::END;   // "O"
constexpr std::uint8_t ARDN = scancode::DOWN;  // "P"
constexpr std::uint8_t PGDN = scancode::PGDN;  // "Q"

// The code of a character that code page 437 lacks, or of an escape
// sequence that no table knows. The pager answers it with its tone.
constexpr std::uint8_t UNKNOWN = 0x7F;

}  // namespace console
