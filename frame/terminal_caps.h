// What the presenter's output needs to know of a terminal: its capability
// strings, ready to send, and the parameterised ones as functions.
//
// The presenter fills it once at start-up from the terminal description
// (terminal/posix/terminfo.cpp, the one file that includes the terminfo header), or,
// for a terminal type that no description names, from builtin_caps(): the
// ECMA-48/xterm basics that every current terminal speaks. The output side
// (frame/frame_output.*) works only on this struct, so it can be tested
// without a terminal.
//
// Strings hold no padding ("$<5>"); an empty string or an empty function
// means the terminal lacks the capability.
#pragma once

#include <functional>
#include <string>

namespace console {

struct TerminalCaps {
  // max_colors; below 8 the display is monochrome.
  int colours = 0;
  // am and xenl: a glyph in the last column wraps at once (am), unless the
  // terminal keeps the cursor there until the next glyph (xenl).
  bool auto_right_margin = false;
  bool eat_newline_glitch = false;
  // bce: an erase fills with the current background colour.
  bool back_colour_erase = false;
  // The terminal's sgr0, setaf and setab are the ECMA-48 forms, so one
  // "ESC [ ... m" may carry attributes and both colours together.
  bool ecma48_sgr = false;

  std::string enter_ca_mode;         // smcup: the alternate screen
  std::string exit_ca_mode;          // rmcup
  std::string cursor_invisible;      // civis
  std::string cursor_normal;         // cnorm
  std::string keypad_xmit;           // smkx
  std::string keypad_local;          // rmkx
  std::string exit_attribute_mode;   // sgr0
  std::string enter_bold_mode;       // bold
  std::string enter_reverse_mode;    // rev
  std::string enter_underline_mode;  // smul
  std::string enter_blink_mode;      // blink
  std::string clear_screen;          // clear: blanks all and homes the cursor
  std::string clr_eol;               // el
  std::string carriage_return;       // cr
  std::string cursor_down;           // cud1 (often LF)
  std::string cursor_right;          // cuf1
  std::string bell;                  // bel
  std::string insert_line;           // il1
  std::string delete_line;           // dl1
  std::string scroll_forward;        // ind
  std::string scroll_reverse;        // ri
  // For the bottom right cell of a terminal that wraps at once: a glyph
  // there would scroll it, so it goes in with the automatic margins off, or
  // one cell to the left and pushed into place by an insert.
  std::string exit_am_mode;       // rmam
  std::string enter_am_mode;      // smam
  std::string insert_character;   // ich1, or ich with 1
  std::string enter_insert_mode;  // smir
  std::string exit_insert_mode;   // rmir

  // cup, 0-based row and column.
  std::function<std::string(int row, int col)> cursor_address;
  // cuf: n columns to the right, on the same row.
  std::function<std::string(int n)> parm_right_cursor;
  // hpa and vpa: to a 0-based column of the cursor's row, or to a 0-based
  // row in the cursor's column.
  std::function<std::string(int col)> column_address;
  std::function<std::string(int row)> row_address;
  // ech: n cells from the cursor blanked (with the pen's background where
  // the terminal has bce), the cursor left where it is.
  std::function<std::string(int n)> erase_chars;
  // csr, 0-based first and last row of the region.
  std::function<std::string(int top, int bottom)> change_scroll_region;
  // setaf and setab, terminal colour numbers (0 black, 1 red, ... 7 white,
  // 8 to 15 the bright ones).
  std::function<std::string(int colour)> set_a_foreground;
  std::function<std::string(int colour)> set_a_background;
};

// Whether a glyph can go into every cell, the bottom right one of a
// terminal that wraps at once included.
inline bool fills_corner(const TerminalCaps& caps) {
  return !caps.auto_right_margin || caps.eat_newline_glitch ||
         (!caps.exit_am_mode.empty() && !caps.enter_am_mode.empty()) ||
         !caps.insert_character.empty() ||
         (!caps.enter_insert_mode.empty() && !caps.exit_insert_mode.empty());
}

// The built-in description of the ECMA-48/xterm basics, with the given
// number of colours (8, 16 or 256; 0 for none).
TerminalCaps builtin_caps(int colours);

// The built-in setaf (foreground) or setab, xterm's own forms: 30-37 (40-47)
// for the first eight colours, 90-97 (100-107) for the bright ones, the
// 256-colour form beyond.
std::string builtin_colour(bool foreground, int n);

}  // namespace console
