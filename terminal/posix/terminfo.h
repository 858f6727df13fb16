// The terminal description: what TERM's terminfo entry says the terminal
// can do, and the sequences its keys send.
//
// Loaded once at start-up, on the terminal the program writes to. The
// description stays loaded for the run, because its parameterised strings
// (but xterm's colours) are worked out by the terminfo library on each call. A TERM that the
// database does not hold gets the built-in ECMA-48/xterm basics instead, and so does each
// parameterised capability that fails the check before use
// (terminal/numeric_capability.h); a TERM that says the terminal cannot
// place the cursor is refused. terminal/posix/terminfo.cpp is the only file of the
// program that includes the terminfo header, whose capability macros
// (`bell`, `lines`, `columns`, ...) would otherwise clash with the
// program's own names.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/terminal_caps.h"

namespace console {

// A key's sequence as the description gives it, and the PC scan code of
// the key.
struct KeySequence {
  std::string bytes;
  std::uint8_t code = 0;
};

struct TerminalDescription {
  TerminalCaps caps;
  std::vector<KeySequence> keys;
  // TERM named no description: caps are the built-in basics and keys is
  // empty (the key decoder knows the common encodings by itself).
  bool builtin = false;
};

// Loads the description of `term`. False, with a one-line reason, for a
// terminal that cannot show the screen: a hard-copy or generic one (dumb),
// or one without cursor addressing.
bool load_terminal_description(const char* term, TerminalDescription& out, std::string& why_not);

// A capability string without its padding ("$<5>", "$<2*/>"), which only
// the terminfo library's own output routine acts on.
std::string without_padding(std::string_view s);

// A parameterised capability string as a function of up to two parameters,
// made by the terminfo library's interpreter, padding taken out.
std::function<std::string(int, int)> interpreted(const std::string& text);

// TERM as it may appear in a message: quoted, printable, and not too long.
std::string quoted_term(const char* term);

}  // namespace console
