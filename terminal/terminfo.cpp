// Reads the terminal description through ncurses' terminfo library:
// setupterm once, then tigetstr, tigetnum, tigetflag and tiparm.
#include "terminal/terminfo.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "keys/key.h"
#include "terminal/decimal_template.h"
#include "terminal/numeric_capability.h"

namespace console {
namespace {

// The capabilities of the loaded description, by their short names. They
// are defined below the terminfo header, which names every capability by its
// long name as a macro; the caps' fields carry those same long names, so
// they are filled above it.
std::string string_cap(const char* name);
bool flag_cap(const char* name);
int number_cap(const char* name);
// A parameterised capability that fails the check before use
// (terminal/numeric_capability.h) is replaced by its built-in form.
using TwoParameters = std::function<std::string(int, int)>;
using OneParameter = std::function<std::string(int)>;
TwoParameters two_parameters(const char* name, TwoParameters builtin);
OneParameter one_parameter(const char* name, OneParameter builtin);
// xterm: set when the description's string is xterm's own.
OneParameter colour_parameter(const char* name, OneParameter builtin, bool& xterm);

// The built-in setaf (foreground) or setab.
std::function<std::string(int)> builtin_colour(bool foreground) {
  TerminalCaps caps = builtin_caps(256);
  return foreground ? std::move(caps.set_a_foreground) : std::move(caps.set_a_background);
}

// Whether sgr0, setaf and setab are the plain ECMA-48 forms, so that one
// "ESC [ ... m" can carry attributes and both colours. xterm's sgr0 also
// selects the ASCII character set first ("ESC ( B"), which the program never
// leaves. xterm's own setaf and setab (xterm_colours) are known to be.
bool standard_sgr(const TerminalCaps& caps, bool xterm_colours) {
  const std::string& reset = caps.exit_attribute_mode;
  if (reset != "\x1b[m" && reset != "\x1b[0m" && reset != "\x1b(B\x1b[m" &&
      reset != "\x1b(B\x1b[0m") {
    return false;
  }
  if (!caps.set_a_foreground || !caps.set_a_background) return false;
  if (xterm_colours) return true;
  const int colours = caps.colours >= 16 ? 16 : 8;
  for (int c = 0; c < colours; ++c) {
    const std::string n = std::to_string(c < 8 ? c : c - 8);
    const std::string f = caps.set_a_foreground(c);
    const std::string b = caps.set_a_background(c);
    const bool plain_f = f == (c < 8 ? "\x1b[3" : "\x1b[9") + n + "m";
    const bool plain_b = b == (c < 8 ? "\x1b[4" : "\x1b[10") + n + "m";
    const std::string indexed = ";5;" + std::to_string(c) + "m";
    if (!(plain_f || (c >= 8 && f == "\x1b[38" + indexed))) return false;
    if (!(plain_b || (c >= 8 && b == "\x1b[48" + indexed))) return false;
  }
  return true;
}

TerminalCaps caps_from_description() {
  TerminalCaps caps;
  const int colours = number_cap("colors");
  caps.colours = colours > 0 ? colours : 0;
  caps.auto_right_margin = flag_cap("am");
  caps.eat_newline_glitch = flag_cap("xenl");
  caps.back_colour_erase = flag_cap("bce");
  caps.enter_ca_mode = string_cap("smcup");
  caps.exit_ca_mode = string_cap("rmcup");
  caps.cursor_invisible = string_cap("civis");
  caps.cursor_normal = string_cap("cnorm");
  caps.keypad_xmit = string_cap("smkx");
  caps.keypad_local = string_cap("rmkx");
  caps.exit_attribute_mode = string_cap("sgr0");
  caps.enter_bold_mode = string_cap("bold");
  caps.enter_reverse_mode = string_cap("rev");
  caps.enter_underline_mode = string_cap("smul");
  caps.enter_blink_mode = string_cap("blink");
  caps.clear_screen = string_cap("clear");
  caps.clr_eol = string_cap("el");
  caps.carriage_return = string_cap("cr");
  caps.cursor_down = string_cap("cud1");
  caps.cursor_right = string_cap("cuf1");
  caps.bell = string_cap("bel");
  caps.insert_line = string_cap("il1");
  caps.delete_line = string_cap("dl1");
  caps.scroll_forward = string_cap("ind");
  caps.scroll_reverse = string_cap("ri");
  caps.exit_am_mode = string_cap("rmam");
  caps.enter_am_mode = string_cap("smam");
  caps.insert_character = string_cap("ich1");
  caps.enter_insert_mode = string_cap("smir");
  caps.exit_insert_mode = string_cap("rmir");
  TerminalCaps basics = builtin_caps(256);
  caps.cursor_address = two_parameters("cup", std::move(basics.cursor_address));
  caps.parm_right_cursor = one_parameter("cuf", std::move(basics.parm_right_cursor));
  caps.column_address = one_parameter("hpa", std::move(basics.column_address));
  caps.row_address = one_parameter("vpa", std::move(basics.row_address));
  caps.erase_chars = one_parameter("ech", std::move(basics.erase_chars));
  caps.change_scroll_region = two_parameters("csr", std::move(basics.change_scroll_region));
  if (caps.insert_character.empty()) {
    if (const OneParameter ich = one_parameter("ich", nullptr)) caps.insert_character = ich(1);
  }
  bool xterm_foreground = false;
  bool xterm_background = false;
  if (caps.colours >= 8) {
    caps.set_a_foreground =
        colour_parameter("setaf", std::move(basics.set_a_foreground), xterm_foreground);
    caps.set_a_background =
        colour_parameter("setab", std::move(basics.set_a_background), xterm_background);
  }
  caps.ecma48_sgr = standard_sgr(caps, xterm_foreground && xterm_background);
  return caps;
}

}  // namespace
}  // namespace console

#include <term.h>

namespace console {
namespace {

bool present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

std::string string_cap(const char* name) {
  const char* s = tigetstr(name);
  return present(s) ? without_padding(s) : std::string();
}

bool flag_cap(const char* name) { return tigetflag(name) > 0; }

int number_cap(const char* name) { return tigetnum(name); }

// A parameterised capability as a function of its parameters: none when
// the description lacks it, the built-in form when it fails the check.
TwoParameters two_parameters(const char* name, TwoParameters builtin) {
  const char* s = tigetstr(name);
  if (!present(s)) return nullptr;
  if (!takes_numbers_only(s)) return builtin;
  return parameterised(s);
}

OneParameter one_parameter(const char* name, OneParameter builtin) {
  const char* s = tigetstr(name);
  if (!present(s)) return nullptr;
  if (!takes_numbers_only(s)) return builtin;
  return [make = parameterised(s)](int a) { return make(a, 0); };
}

// xterm's setaf and setab for 256 colours, which most descriptions of today
// share: the same as the built-in ones, made without the interpreter.
constexpr std::string_view kXtermForeground =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr std::string_view kXtermBackground =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

// setaf or setab. Other forms than xterm's get the palette's sixteen
// colours made once, since each takes the interpreter.
OneParameter colour_parameter(const char* name, OneParameter builtin, bool& xterm) {
  const char* text = tigetstr(name);
  xterm = false;
  if (!present(text)) return {};
  xterm = text == kXtermForeground || text == kXtermBackground;
  if (text == kXtermForeground) return builtin_colour(true);
  if (text == kXtermBackground) return builtin_colour(false);
  if (!takes_numbers_only(text)) return builtin;
  OneParameter make = one_parameter(name, nullptr);
  std::array<std::string, 16> palette;
  for (int c = 0; c < 16; ++c) palette[static_cast<std::size_t>(c)] = make(c);
  return [palette = std::move(palette), make = std::move(make)](int c) {
    return c >= 0 && c < 16 ? palette[static_cast<std::size_t>(c)] : make(c);
  };
}

// The key capabilities and the PC codes they stand for. F1 to F12 follow
// as kf1 to kf12, with Shift as kf13 to kf24 and with Ctrl as kf25 to kf36,
// as most descriptions number them.
struct KeyCap {
  const char* name;
  std::uint8_t code;
};
constexpr KeyCap kKeyCaps[] = {
    {"khome", scancode::HOME},   {"kend", scancode::END},    {"kpp", scancode::PGUP},
    {"knp", scancode::PGDN},     {"kcuu1", scancode::UP},    {"kcud1", scancode::DOWN},
    {"kcub1", scancode::LEFT},   {"kcuf1", scancode::RIGHT}, {"kich1", scancode::INSERT},
    {"kdch1", scancode::DELETE}, {"kb2", scancode::CENTER},
};

// The PC code of kf<n>, n from 1 to 36. F11 and F12 have codes of their
// own: 133 and 134, with Shift 135 and 136, with Ctrl 137 and 138.
std::uint8_t function_key_code(int n) {
  const int group = (n - 1) / 12;
  const int i = (n - 1) % 12;
  constexpr int kFirst[3] = {scancode::F1, scancode::SHIFT_F1, scancode::CTRL_F1};
  constexpr int kEleventh[3] = {scancode::F11, 135, 137};
  return static_cast<std::uint8_t>(i < 10 ? kFirst[group] + i : kEleventh[group] + (i - 10));
}

std::vector<KeySequence> keys_from_description() {
  std::vector<KeySequence> keys;
  for (const KeyCap& key : kKeyCaps) {
    const char* s = tigetstr(key.name);
    if (present(s)) keys.push_back({s, key.code});
  }
  for (int n = 1; n <= 36; ++n) {
    const std::string name = "kf" + std::to_string(n);
    const char* s = tigetstr(name.c_str());
    if (present(s)) keys.push_back({s, function_key_code(n)});
  }
  return keys;
}

// The number of colours of a terminal that no description names: a TERM
// or COLORTERM that says 256 colours gets them, any other the basic eight.
int builtin_colours(const char* term) {
  const char* colorterm = std::getenv("COLORTERM");
  if (std::strstr(term, "256col") != nullptr || (colorterm != nullptr && *colorterm != '\0')) {
    return 256;
  }
  return 8;
}

}  // namespace

std::string without_padding(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      // "$<" digits, an optional ".digit", then "*" and "/" in any order.
      std::size_t j = i + 2;
      bool digits = false;
      while (j < s.size() &&
             ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == '*' || s[j] == '/')) {
        digits = digits || (s[j] >= '0' && s[j] <= '9');
        ++j;
      }
      if (digits && j < s.size() && s[j] == '>') {
        i = j;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string quoted_term(const char* term) {
  const std::string_view text(term != nullptr ? term : "");
  std::string out(1, '"');
  for (char c : text.substr(0, 40)) out.push_back((c > 0x20 && c < 0x7F) ? c : '?');
  if (text.size() > 40) out.append(3, '.');
  out.push_back('"');
  return out;
}

std::function<std::string(int, int)> parameterised(const std::string& text) {
  if (std::optional<DecimalTemplate> t = DecimalTemplate::parse(text)) {
    return [t = std::move(*t)](int a, int b) { return t.expand(a, b); };
  }
  return interpreted(text);
}

std::function<std::string(int, int)> interpreted(const std::string& text) {
  // The copy of the string keeps the function apart from the description's
  // storage. The interpreter reads as many parameters as the string names,
  // up to nine: all nine are given, so that it never reads past them; a
  // string that takes fewer ignores the rest.
  return [text](int a, int b) {
    const char* out = tiparm(text.c_str(), a, b, 0, 0, 0, 0, 0, 0, 0);
    return out != nullptr ? without_padding(out) : std::string();
  };
}

bool load_terminal_description(const char* term, int out_fd, TerminalDescription& out,
                               std::string& why_not) {
  const std::string name = quoted_term(term);
  const auto cannot_place_cursor = [&] {
    why_not = "the terminal type " + name + " cannot place the cursor (check TERM)";
    return false;
  };
  if (std::strcmp(term, "dumb") == 0) return cannot_place_cursor();
  TERMINAL* previous = cur_term;
  int err = 0;
  if (setupterm(term, out_fd, &err) != 0) {  // OK is 0
    // No entry for TERM (err 0), or no database at all (-1): the built-in
    // basics, which every terminal in use today understands.
    out.caps = builtin_caps(builtin_colours(term));
    out.keys.clear();
    out.builtin = true;
    return true;
  }
  if (previous != nullptr && previous != cur_term) del_curterm(previous);
  if (flag_cap("hc") || flag_cap("gn") || !present(tigetstr("cup"))) return cannot_place_cursor();
  out.caps = caps_from_description();
  out.keys = keys_from_description();
  out.builtin = false;
  return true;
}

}  // namespace console
