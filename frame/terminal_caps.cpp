// The built-in description of the ECMA-48/xterm basics, for a terminal type
// that no terminal description names.
#include "frame/terminal_caps.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace console {
namespace {

// "ESC [ a final" and "ESC [ a ; b final", formatted into a small buffer
// (GCC 12 warns wrongly, -Wrestrict, about building these by std::string
// concatenation).
std::string csi(int a, char final_byte) {
  char text[16];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d%c", a, final_byte);
  return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}
std::string csi(int a, int b, char final_byte) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "\x1b[%d;%d%c", a, b, final_byte);
  return std::string(text, static_cast<std::size_t>(n > 0 ? n : 0));
}
}  // namespace

std::string builtin_colour(bool foreground, int n) {
  // Made directly, without the formatter: a colour change is among the
  // first strings a frame needs.
  char text[24] = {'\x1b', '['};
  char* at = text + 2;
  const std::string_view head = n >= 0 && n < 8    ? (foreground ? "3" : "4")
                                : n >= 8 && n < 16 ? (foreground ? "9" : "10")
                                                   : (foreground ? "38;5;" : "48;5;");
  at = std::copy(head.begin(), head.end(), at);
  at = std::to_chars(at, text + sizeof text - 1, n >= 0 && n < 16 ? n % 8 : n).ptr;
  *at++ = 'm';
  return std::string(text, at);
}

TerminalCaps builtin_caps(int colours) {
  // Built whole rather than member by member: GCC 12 warns wrongly
  // (-Wrestrict) about assigning short literals to the strings.
  TerminalCaps caps{
      .colours = colours,
      .auto_right_margin = true,
      .eat_newline_glitch = true,
      .back_colour_erase = true,
      .ecma48_sgr = true,
      .enter_ca_mode = "\x1b[?1049h",
      .exit_ca_mode = "\x1b[?1049l",
      .cursor_invisible = "\x1b[?25l",
      .cursor_normal = "\x1b[?25h",
      .keypad_xmit = "\x1b[?1h\x1b=",
      .keypad_local = "\x1b[?1l\x1b>",
      .exit_attribute_mode = "\x1b[m",
      .enter_bold_mode = "\x1b[1m",
      .enter_reverse_mode = "\x1b[7m",
      .enter_underline_mode = "\x1b[4m",
      .enter_blink_mode = "\x1b[5m",
      .clear_screen = "\x1b[H\x1b[2J",
      .clr_eol = "\x1b[K",
      .carriage_return = "\r",
      .cursor_down = "\n",
      .cursor_right = "\x1b[C",
      .bell = "\a",
      .insert_line = "\x1b[L",
      .delete_line = "\x1b[M",
      .scroll_forward = "\n",
      .scroll_reverse = "\x1bM",
      // It holds the wrap at the right margin, so the bottom right cell needs
      // none of these.
      .exit_am_mode = {},
      .enter_am_mode = {},
      .insert_character = {},
      .enter_insert_mode = {},
      .exit_insert_mode = {},
      .cursor_address = [](int row, int col) { return csi(row + 1, col + 1, 'H'); },
      .parm_right_cursor = [](int n) { return csi(n, 'C'); },
      .column_address = [](int col) { return csi(col + 1, 'G'); },
      .row_address = [](int row) { return csi(row + 1, 'd'); },
      .erase_chars = [](int n) { return csi(n, 'X'); },
      .change_scroll_region = [](int top, int bottom) { return csi(top + 1, bottom + 1, 'r'); },
      .set_a_foreground = {},
      .set_a_background = {},
  };
  if (colours >= 8) {
    caps.set_a_foreground = [](int n) { return builtin_colour(true, n); };
    caps.set_a_background = [](int n) { return builtin_colour(false, n); };
  }
  return caps;
}

}  // namespace console
