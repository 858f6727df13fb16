// Reads the terminal description through ncurses' terminfo library:
// setupterm once, then the capabilities straight from its tables, and tiparm.
#include "terminal/posix/terminfo.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "keys/key.h"
#include "terminal/posix/numeric_capability.h"

namespace console {
namespace {

// The capabilities of the loaded description that the program uses, by
// their short names, read straight from the description's tables. The
// terminfo header names every capability by its long name as a macro, and
// the caps' fields carry those same long names, so this is filled below the
// header and the caps above it. Looking each capability up by its name
// (tigetstr) would search the name tables once for every one of them.
struct Description {
  bool hc, gn, am, xenl, bce;
  // As the terminal library's older tables keep it: a count of colours
  // beyond 32767 (a direct-colour terminal) reads as 32767, which the
  // program treats the same.
  int colors;
  const char *smcup, *rmcup, *civis, *cnorm, *smkx, *rmkx, *sgr0, *bold, *rev, *smul, *blink,
      *clear, *el, *cr, *cud1, *cuf1, *bel, *il1, *dl1, *ind, *ri, *rmam, *smam, *ich1, *smir,
      *rmir, *cup, *cuf, *hpa, *vpa, *ech, *csr, *ich, *setaf, *setab;
  // In the order of kKeyCodes below, then kf1 to kf36.
  const char* keys[11];
  const char* function_keys[36];
};
Description loaded_description();
std::string string_cap(const char* s);
// A parameterised capability that fails the check before use
// (terminal/numeric_capability.h) is replaced by its built-in form.
using TwoParameters = std::function<std::string(int, int)>;
using OneParameter = std::function<std::string(int)>;
TwoParameters two_parameters(const char* s, TwoParameters builtin);
OneParameter one_parameter(const char* s, OneParameter builtin);
// xterm: set when the description's string is xterm's own.
OneParameter colour_parameter(const char* text, OneParameter builtin, bool& xterm);

// xterm's setaf (foreground) or setab: the built-in ones are its forms.
std::function<std::string(int)> xterm_colour(bool foreground) {
  return [foreground](int n) { return builtin_colour(foreground, n); };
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

TerminalCaps caps_from_description(const Description& d) {
  TerminalCaps caps;
  caps.colours = d.colors > 0 ? d.colors : 0;
  caps.auto_right_margin = d.am;
  caps.eat_newline_glitch = d.xenl;
  caps.back_colour_erase = d.bce;
  caps.enter_ca_mode = string_cap(d.smcup);
  caps.exit_ca_mode = string_cap(d.rmcup);
  caps.cursor_invisible = string_cap(d.civis);
  caps.cursor_normal = string_cap(d.cnorm);
  caps.keypad_xmit = string_cap(d.smkx);
  caps.keypad_local = string_cap(d.rmkx);
  caps.exit_attribute_mode = string_cap(d.sgr0);
  caps.enter_bold_mode = string_cap(d.bold);
  caps.enter_reverse_mode = string_cap(d.rev);
  caps.enter_underline_mode = string_cap(d.smul);
  caps.enter_blink_mode = string_cap(d.blink);
  caps.clear_screen = string_cap(d.clear);
  caps.clr_eol = string_cap(d.el);
  caps.carriage_return = string_cap(d.cr);
  caps.cursor_down = string_cap(d.cud1);
  caps.cursor_right = string_cap(d.cuf1);
  caps.bell = string_cap(d.bel);
  caps.insert_line = string_cap(d.il1);
  caps.delete_line = string_cap(d.dl1);
  caps.scroll_forward = string_cap(d.ind);
  caps.scroll_reverse = string_cap(d.ri);
  caps.exit_am_mode = string_cap(d.rmam);
  caps.enter_am_mode = string_cap(d.smam);
  caps.insert_character = string_cap(d.ich1);
  caps.enter_insert_mode = string_cap(d.smir);
  caps.exit_insert_mode = string_cap(d.rmir);
  TerminalCaps basics = builtin_caps(256);
  caps.cursor_address = two_parameters(d.cup, std::move(basics.cursor_address));
  caps.parm_right_cursor = one_parameter(d.cuf, std::move(basics.parm_right_cursor));
  caps.column_address = one_parameter(d.hpa, std::move(basics.column_address));
  caps.row_address = one_parameter(d.vpa, std::move(basics.row_address));
  caps.erase_chars = one_parameter(d.ech, std::move(basics.erase_chars));
  caps.change_scroll_region = two_parameters(d.csr, std::move(basics.change_scroll_region));
  if (caps.insert_character.empty()) {
    if (const OneParameter ich = one_parameter(d.ich, nullptr)) caps.insert_character = ich(1);
  }
  bool xterm_foreground = false;
  bool xterm_background = false;
  if (caps.colours >= 8) {
    caps.set_a_foreground =
        colour_parameter(d.setaf, std::move(basics.set_a_foreground), xterm_foreground);
    caps.set_a_background =
        colour_parameter(d.setab, std::move(basics.set_a_background), xterm_background);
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

// A boolean as tigetflag gives it: the table's char as an int, which is
// TRUE (1) when the terminal has the capability.
bool flag(int value) { return value > 0; }

Description loaded_description() {
  Description d{};
  d.hc = flag(hard_copy);
  d.gn = flag(generic_type);
  d.am = flag(auto_right_margin);
  d.xenl = flag(eat_newline_glitch);
  d.bce = flag(back_color_erase);
  d.colors = max_colors;
  d.smcup = enter_ca_mode;
  d.rmcup = exit_ca_mode;
  d.civis = cursor_invisible;
  d.cnorm = cursor_normal;
  d.smkx = keypad_xmit;
  d.rmkx = keypad_local;
  d.sgr0 = exit_attribute_mode;
  d.bold = enter_bold_mode;
  d.rev = enter_reverse_mode;
  d.smul = enter_underline_mode;
  d.blink = enter_blink_mode;
  d.clear = clear_screen;
  d.el = clr_eol;
  d.cr = carriage_return;
  d.cud1 = cursor_down;
  d.cuf1 = cursor_right;
  d.bel = bell;
  d.il1 = insert_line;
  d.dl1 = delete_line;
  d.ind = scroll_forward;
  d.ri = scroll_reverse;
  d.rmam = exit_am_mode;
  d.smam = enter_am_mode;
  d.ich1 = insert_character;
  d.smir = enter_insert_mode;
  d.rmir = exit_insert_mode;
  d.cup = cursor_address;
  d.cuf = parm_right_cursor;
  d.hpa = column_address;
  d.vpa = row_address;
  d.ech = erase_chars;
  d.csr = change_scroll_region;
  d.ich = parm_ich;
  d.setaf = set_a_foreground;
  d.setab = set_a_background;
  const char* const keys[] = {key_home, key_end,   key_ppage, key_npage, key_up, key_down,
                              key_left, key_right, key_ic,    key_dc,    key_b2};
  static_assert(sizeof keys / sizeof keys[0] == sizeof d.keys / sizeof d.keys[0]);
  std::copy(std::begin(keys), std::end(keys), d.keys);
  const char* const function_keys[] = {
      key_f1,  key_f2,  key_f3,  key_f4,  key_f5,  key_f6,  key_f7,  key_f8,  key_f9,
      key_f10, key_f11, key_f12, key_f13, key_f14, key_f15, key_f16, key_f17, key_f18,
      key_f19, key_f20, key_f21, key_f22, key_f23, key_f24, key_f25, key_f26, key_f27,
      key_f28, key_f29, key_f30, key_f31, key_f32, key_f33, key_f34, key_f35, key_f36};
  static_assert(sizeof function_keys / sizeof function_keys[0] ==
                sizeof d.function_keys / sizeof d.function_keys[0]);
  std::copy(std::begin(function_keys), std::end(function_keys), d.function_keys);
  return d;
}

std::string string_cap(const char* s) { return present(s) ? without_padding(s) : std::string(); }

// A parameterised capability as a function of its parameters: none when
// the description lacks it, the built-in form when it fails the check.
TwoParameters two_parameters(const char* s, TwoParameters builtin) {
  if (!present(s)) return nullptr;
  if (!takes_numbers_only(s)) return builtin;
  return interpreted(s);
}

OneParameter one_parameter(const char* s, OneParameter builtin) {
  if (!present(s)) return nullptr;
  if (!takes_numbers_only(s)) return builtin;
  return [make = interpreted(s)](int a) { return make(a, 0); };
}

// xterm's setaf and setab for 256 colours, which most descriptions of today
// share: the same as the built-in ones, made without the interpreter.
constexpr std::string_view kXtermForeground =
    "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
constexpr std::string_view kXtermBackground =
    "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";

// setaf or setab. Other forms than xterm's get the palette's sixteen
// colours made once, since each takes the interpreter.
OneParameter colour_parameter(const char* text, OneParameter builtin, bool& xterm) {
  xterm = false;
  if (!present(text)) return {};
  xterm = text == kXtermForeground || text == kXtermBackground;
  if (text == kXtermForeground) return xterm_colour(true);
  if (text == kXtermBackground) return xterm_colour(false);
  if (!takes_numbers_only(text)) return builtin;
  OneParameter make = one_parameter(text, nullptr);
  std::array<std::string, 16> palette;
  for (int c = 0; c < 16; ++c) palette[static_cast<std::size_t>(c)] = make(c);
  return [palette = std::move(palette), make = std::move(make)](int c) {
    return c >= 0 && c < 16 ? palette[static_cast<std::size_t>(c)] : make(c);
  };
}

// The key capabilities and the PC codes they stand for. F1 to F12 follow
// as kf1 to kf12, with Shift as kf13 to kf24 and with Ctrl as kf25 to kf36,
// as most descriptions number them.
// The codes of khome, kend, kpp, knp, kcuu1, kcud1, kcub1, kcuf1, kich1,
// kdch1 and kb2, as Description::keys holds them.
constexpr std::uint8_t kKeyCodes[] = {
    scancode::HOME,   scancode::END,    scancode::PGUP,   scancode::PGDN,
    scancode::UP,     scancode::DOWN,   scancode::LEFT,   scancode::RIGHT,
    scancode::INSERT, scancode::DELETE, scancode::CENTER,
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

std::vector<KeySequence> keys_from_description(const Description& d) {
  static_assert(sizeof kKeyCodes == sizeof d.keys / sizeof d.keys[0]);
  std::vector<KeySequence> keys;
  keys.reserve(sizeof kKeyCodes + 36);
  for (std::size_t i = 0; i < sizeof kKeyCodes; ++i) {
    if (present(d.keys[i])) keys.push_back({d.keys[i], kKeyCodes[i]});
  }
  for (int n = 1; n <= 36; ++n) {
    const char* s = d.function_keys[n - 1];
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

bool load_terminal_description(const char* term, TerminalDescription& out, std::string& why_not) {
  const std::string name = quoted_term(term);
  const auto cannot_place_cursor = [&] {
    why_not = "the terminal type " + name + " cannot place the cursor (check TERM)";
    return false;
  };
  if (std::strcmp(term, "dumb") == 0) return cannot_place_cursor();
  TERMINAL* previous = cur_term;
  int err = 0;
  // Only the description is wanted from the library: told of no terminal
  // (-1), it reads neither the modes nor the size of one, which the session
  // and the frames take for themselves.
  if (setupterm(term, -1, &err) != 0) {  // OK is 0
    // The library fails a hard-copy type (err 1) as a kind of its own: the
    // description is there, and says the terminal prints on paper.
    if (err == 1) return cannot_place_cursor();
    // No entry for TERM (err 0), or no database at all (-1): the built-in
    // basics, which every terminal in use today understands.
    out.caps = builtin_caps(builtin_colours(term));
    out.keys.clear();
    out.builtin = true;
    return true;
  }
  if (previous != nullptr && previous != cur_term) del_curterm(previous);
  const Description d = loaded_description();
  if (d.hc || d.gn || !present(d.cup)) return cannot_place_cursor();
  out.caps = caps_from_description(d);
  out.keys = keys_from_description(d);
  out.builtin = false;
  return true;
}

}  // namespace console
