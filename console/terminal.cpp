// The terminal presenter on ncursesw: the one file of the program that talks
// to the terminal library.
//
// The console draws into its 80x25 video buffer; show() copies the rows of
// that buffer that changed since the last show into the library's screen
// (rows that moved by one line are scrolled there), cell by cell, each byte
// as its code page 437 glyph and each attribute as colours or monochrome
// video, and one doupdate sends only what changed, in a single write (with
// insert/delete line or a scroll region where whole rows moved). Input does
// not go through the library: the presenter reads the bytes itself, after
// poll(2) on standard input and on a self-pipe that the signal handlers
// write to, and hands them to the key decoder, so a wait for a key sleeps
// in the kernel until a byte, a resize or a signal arrives. Decoded keys wait in a fixed ring; the presenter
// reads from the terminal only while the ring has room, so a paste of any
// length is taken in order and none of it is lost: the rest waits in the
// kernel's buffer.
//
// Signals only record what happened and wake the poll; everything else is
// done at the next key wait, delay or show, outside the handler.

#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <optional>
#include <string_view>

#include "console/cp437.h"
#include "console/key_decoder.h"

namespace {
// The size of the program's screen, named before the terminal library's
// header, whose COLS and LINES are the size of the terminal.
constexpr int kScreenCols = console::COLS;
constexpr int kScreenRows = console::ROWS;
// The smallest terminal that shows the screen: 80x24 leaves out the title.
constexpr int kMinRows = kScreenRows - 1;
}  // namespace

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>
// The terminal description header names every capability as a macro; this
// one would rename the device's own bell().
#undef bell

namespace console {
namespace {

// ---------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------

volatile sig_atomic_t break_signal = 0;     // SIGINT, SIGTERM, SIGQUIT, SIGHUP
volatile sig_atomic_t hangup_signal = 0;    // SIGHUP: is the terminal still there?
volatile sig_atomic_t resize_signal = 0;    // SIGWINCH
volatile sig_atomic_t stop_signal = 0;      // SIGTSTP from outside
volatile sig_atomic_t continue_signal = 0;  // SIGCONT
// Written by the handlers to wake a poll; both ends are non-blocking.
int wake_pipe[2] = {-1, -1};

void wake_up() {
  if (wake_pipe[1] < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  switch (sig) {
    case SIGHUP:
      hangup_signal = 1;
      break_signal = 1;
      break;
    case SIGWINCH:
      resize_signal = 1;
      break;
    case SIGTSTP:
      stop_signal = 1;
      break;
    case SIGCONT:
      continue_signal = 1;
      break;
    default:
      break_signal = 1;
      break;
  }
  wake_up();
  errno = saved_errno;
}

// The signals the presenter handles while the terminal is open. The library
// installs handlers of its own for some of them (they would end the process
// at once, or stop it behind our back); ours replace them after it starts.
constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
// A write beyond the file-size limit or into a closed pipe then fails with
// an error the program reports, instead of killing it with the terminal raw.
constexpr int kIgnored[] = {SIGPIPE, SIGXFSZ};
// Faults after which the process dies; the terminal's modes are given back
// first.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

constexpr std::size_t kHandledCount = std::size(kHandled);
constexpr std::size_t kFatalCount = std::size(kFatal);
struct sigaction original_handled[kHandledCount];
struct sigaction original_fatal[kFatalCount];

// ---------------------------------------------------------------------------
// The last line of defence
// ---------------------------------------------------------------------------
//
// When the program dies without close() (a fault, an uncaught exception, an
// exit() from deep inside), the user must not be left with a raw terminal in
// the alternate screen. The rescue puts the saved line modes back and sends
// a prepared string (normal video, keypad off, cursor on, main screen), all
// with async-signal-safe calls.

struct Rescue {
  volatile sig_atomic_t armed = 0;
  termios shell_modes{};
  char bytes[256] = {};
  std::size_t len = 0;
};
Rescue rescue;

void rescue_terminal() {
  if (!rescue.armed) return;
  rescue.armed = 0;
  [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, rescue.bytes, rescue.len);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &rescue.shell_modes);
}

void on_fatal(int sig, siginfo_t* info, void*) {
  rescue_terminal();
  for (std::size_t i = 0; i < kFatalCount; ++i) {
    if (kFatal[i] == sig) sigaction(sig, &original_fatal[i], nullptr);
  }
  // A fault returns and happens again under the handler that was there
  // before (the sanitizer's, or the default). A signal that was sent, and an
  // abort, are sent again.
  if (sig == SIGABRT || info == nullptr || info->si_code <= 0) raise(sig);
}

std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
  rescue_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void rescue_at_exit() { rescue_terminal(); }

bool valid_string(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

// Adds a terminfo string to the rescue, without its padding ("$<5>"), which
// only the library's output routine understands.
void add_to_rescue(const char* capability) {
  const char* s = tigetstr(capability);
  if (!valid_string(s)) return;
  for (std::size_t i = 0; s[i] != '\0'; ++i) {
    if (s[i] == '$' && s[i + 1] == '<') {
      const char* end = std::strchr(s + i, '>');
      if (end != nullptr) {
        i = static_cast<std::size_t>(end - s);
        continue;
      }
    }
    if (rescue.len < sizeof rescue.bytes) rescue.bytes[rescue.len++] = s[i];
  }
}

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

std::int64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The Esc delay the user asked for in ESCDELAY, or the program's own.
int esc_delay_ms() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return KeyDecoder::kDefaultEscDelayMs;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return KeyDecoder::kDefaultEscDelayMs;
  return static_cast<int>(ms);
}

// TERM as it may appear in a message: quoted, printable, and not too long.
std::string quoted(const char* term) {
  const std::string_view text(term != nullptr ? term : "");
  std::string out(1, '"');
  for (char c : text.substr(0, 40)) out.push_back((c > 0x20 && c < 0x7F) ? c : '?');
  if (text.size() > 40) out.append(3, '.');
  out.push_back('"');
  return out;
}

// Checks that the terminal type is known and can show a screen, before the
// library touches the terminal, so that a refusal leaves it untouched.
bool usable_terminal_type(const char* term, std::string& why_not) {
  const std::string name = quoted(term);
  int err = 0;
  if (setupterm(term, STDOUT_FILENO, &err) != OK) {
    why_not = err == 0 ? "unknown terminal type " + name + " (check TERM)"
                       : "no terminal description can be found for " + name;
    return false;
  }
  const bool paper_only = tigetflag("hc") > 0 || tigetflag("gn") > 0;
  const bool addressable = valid_string(tigetstr("cup"));
  del_curterm(cur_term);
  if (paper_only || !addressable) {
    why_not = "the terminal type " + name + " cannot place the cursor (check TERM)";
    return false;
  }
  return true;
}

// The terminal's size from the kernel, which is the one that counts.
bool kernel_size(int& rows, int& cols) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, light
// grey) as the terminal's (black, red, green, yellow, blue, magenta, cyan,
// white).
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// ---------------------------------------------------------------------------
// The presenter
// ---------------------------------------------------------------------------

class CursesTerminal final : public Terminal {
 public:
  CursesTerminal(int esc_delay, bool utf8) : decoder_(esc_delay), utf8_(utf8) {}
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;
  ~CursesTerminal() override { close(); }

  bool start(std::string& why_not);

  void show(const VideoBuffer& screen, int cursor_col, int cursor_row) override;
  bool key_waiting() override;
  Key take_key() override;
  void wait_for_input() override;
  void discard_keys() override;
  bool break_pending() override;
  void bell() override;
  void delay(int ms) override;
  std::uint8_t video_mode() override { return monochrome_ ? 7 : 3; }
  void enter_program_screen() override;
  void leave_program_screen() override;
  void close() override;

 private:
  struct Style {
    bool ready = false;
    bool invisible = false;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    // What a blank cell of this style shows: its background, and whether it
    // is reversed, underlined or blinking. Two styles with the same look are
    // the same for a blank, whatever their foreground.
    int blank_look = 0;
  };

  // The library's screen is there and ours to draw on.
  bool drawing() const { return open_ && !left_ && !gone_; }
  std::size_t room() const { return kRingSize - count_; }

  void setup_glyphs();
  void setup_keys();
  void install_signal_handlers();
  void restore_signal_handlers();

  void service_signals();
  void stop_for_signal();
  void resume_screen();
  void resize();
  void repaint();
  void draw();
  void scroll_moved_rows(int first_row, bool (&redraw)[kScreenRows + 1]);
  void draw_notice(int width, int height);
  const Style& style(std::uint8_t attr);
  short pair_for(short fg, short bg);

  void pump(int timeout_ms);
  void read_input();
  void decode_bytes();
  void expire_if_due();
  void push(const Key* keys, std::size_t n);
  void hang_up();

  SCREEN* screen_ = nullptr;
  bool open_ = false;
  bool left_ = false;  // the user's screen is back (leave_program_screen)
  bool gone_ = false;  // the terminal hung up; nothing more is written to it
  bool hung_up_break_ = false;
  bool cursor_hidden_ = false;
  bool monochrome_ = true;
  bool bright_colours_ = false;
  bool has_alternate_screen_ = false;

  KeyDecoder decoder_;
  bool utf8_;
  wchar_t glyph_[256] = {};
  Style styles_[256];
  short pairs_[16][8] = {};
  short next_pair_ = 1;

  // What the console asked to show last, for a repaint after a resize or a
  // stop.
  VideoBuffer last_{};
  int last_col_ = kScreenCols;
  int last_row_ = kScreenRows;
  bool have_last_ = false;
  int drawn_width_ = -1;
  int drawn_height_ = -1;
  // The buffer as the library's window holds it now, so that a show sends
  // only the rows that changed; not valid after the window was cleared.
  VideoBuffer drawn_{};
  bool drawn_valid_ = false;

  static constexpr std::size_t kRingSize = 4096;
  Key ring_[kRingSize];
  std::size_t head_ = 0;
  std::size_t count_ = 0;

  std::uint8_t bytes_[1024] = {};
  std::size_t byte_pos_ = 0;
  std::size_t byte_len_ = 0;
  std::int64_t bytes_time_ = 0;
};

bool CursesTerminal::start(std::string& why_not) {
  break_signal = 0;
  hangup_signal = 0;
  resize_signal = 0;
  stop_signal = 0;
  continue_signal = 0;
  tcgetattr(STDIN_FILENO, &rescue.shell_modes);
  for (std::size_t i = 0; i < kHandledCount; ++i) sigaction(kHandled[i], nullptr, &original_handled[i]);
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    why_not = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    why_not = "the terminal cannot be set up for its type " + quoted(std::getenv("TERM"));
    ::close(wake_pipe[0]);
    ::close(wake_pipe[1]);
    wake_pipe[0] = wake_pipe[1] = -1;
    return false;
  }
  set_term(screen_);
  open_ = true;
  // Until a screen has once been suspended and resumed, the library sends
  // its output buffer to the terminal after every cursor move, so a frame
  // would leave in dozens of writes, drawn row by row. Suspending it here,
  // before anything is drawn and before the modes are set, and letting the
  // first update resume it, makes every later update a single write. The
  // cost is one switch out of the alternate screen and back, at start-up.
  endwin();
  install_signal_handlers();

  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(KeyDecoder::kDefaultEscDelayMs);
  raw();
  noecho();
  nonl();
  // The library must never stop a frame half way to look for typeahead: it
  // does not read the keys, the presenter does.
  typeahead(-1);
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Lets the library move rows with insert/delete line or a scroll region
  // when the page scrolls by one line, instead of sending every row again.
  idlok(stdscr, TRUE);
  idcok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  // With the cursor hidden it need not come back to its cell after every
  // update. A terminal that cannot hide it gets it parked on the block cell.
  cursor_hidden_ = curs_set(0) != ERR;
  leaveok(stdscr, cursor_hidden_ ? TRUE : FALSE);

  // Eight-bit input (UTF-8), and Ctrl-S / Ctrl-Q as keys, whatever the
  // line discipline had.
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP | IXON | IXOFF | INPCK | ICRNL | INLCR | IGNCR);
    modes.c_cflag |= CS8;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
  }

  const int colours = tigetnum("colors");
  const char* no_color = std::getenv("NO_COLOR");
  monochrome_ = colours < 8 || !has_colors() || (no_color != nullptr && *no_color != '\0');
  if (!monochrome_ && start_color() == OK) {
    bright_colours_ = ::COLORS >= 16;
  } else {
    monochrome_ = true;
  }

  has_alternate_screen_ = valid_string(tigetstr("smcup")) && valid_string(tigetstr("rmcup"));
  setup_glyphs();
  setup_keys();

  int rows = 0;
  int cols = 0;
  if (kernel_size(rows, cols) && (rows != getmaxy(stdscr) || cols != getmaxx(stdscr))) {
    resizeterm(rows, cols);
  }

  rescue.len = 0;
  add_to_rescue("sgr0");
  add_to_rescue("rmkx");
  add_to_rescue("cnorm");
  add_to_rescue("rmcup");
  rescue.armed = 1;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(rescue_at_exit);
    previous_terminate = std::set_terminate(on_terminate);
  }
  return true;
}

void CursesTerminal::setup_glyphs() {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    wchar_t wc = static_cast<wchar_t>(static_cast<unsigned char>(cp437::ascii_standin(byte)));
    if (utf8_) {
      const auto u = static_cast<wchar_t>(cp437::to_unicode(byte));
      // A glyph that the locale would not show in exactly one cell would
      // shift the rest of its row.
      if (wcwidth(u) == 1) wc = u;
    }
    if (byte == 0x00 || byte == 0x20 || wc < 0x20 || wc == 0x7F) wc = L' ';
    glyph_[b] = wc;
  }
}

void CursesTerminal::setup_keys() {
  struct Capability {
    const char* name;
    std::uint8_t code;
  };
  static constexpr Capability kKeys[] = {
      {"khome", scancode::HOME}, {"kend", scancode::END},     {"kpp", scancode::PGUP},
      {"knp", scancode::PGDN},   {"kcuu1", scancode::UP},     {"kcud1", scancode::DOWN},
      {"kcub1", scancode::LEFT}, {"kcuf1", scancode::RIGHT},  {"kich1", scancode::INSERT},
      {"kdch1", scancode::DELETE}, {"kb2", scancode::CENTER},
  };
  for (const Capability& key : kKeys) {
    const char* s = tigetstr(key.name);
    if (valid_string(s)) decoder_.add_sequence(s, key.code);
  }
  // F1 to F12, then the same with Shift (kf13 to kf24) and with Ctrl (kf25
  // to kf36), as most terminal descriptions number them. F11 and F12 have
  // their own PC codes: 133 and 134, with Shift 135 and 136, with Ctrl 137
  // and 138.
  const std::uint8_t first[3] = {scancode::F1, scancode::SHIFT_F1, scancode::CTRL_F1};
  const std::uint8_t eleventh[3] = {scancode::F11, 135, 137};
  for (int group = 0; group < 3; ++group) {
    for (int i = 0; i < 12; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "kf%d", group * 12 + i + 1);
      const char* s = tigetstr(name);
      if (!valid_string(s)) continue;
      const int code = i < 10 ? first[group] + i : eleventh[group] + (i - 10);
      decoder_.add_sequence(s, static_cast<std::uint8_t>(code));
    }
  }
}

void CursesTerminal::install_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kHandled) sigaction(sig, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int sig : kIgnored) sigaction(sig, &ignore, nullptr);

  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (std::size_t i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &fatal, &original_fatal[i]);
}

void CursesTerminal::restore_signal_handlers() {
  for (std::size_t i = 0; i < kHandledCount; ++i) sigaction(kHandled[i], &original_handled[i], nullptr);
  for (std::size_t i = 0; i < kFatalCount; ++i) sigaction(kFatal[i], &original_fatal[i], nullptr);
}

// ---------------------------------------------------------------------------
// Signals, outside the handlers
// ---------------------------------------------------------------------------

void CursesTerminal::service_signals() {
  if (hangup_signal) {
    hangup_signal = 0;
    // A hang-up from a terminal that has gone away shows on the descriptor;
    // a SIGHUP sent by hand to a live terminal is an ordinary break.
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, POLLOUT, 0}};
    if (poll(fds, 2, 0) > 0 &&
        ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      gone_ = true;
    }
  }
  if (stop_signal) {
    stop_signal = 0;
    stop_for_signal();
  }
  if (continue_signal) {
    continue_signal = 0;
    // Stopped by a signal we could not catch: whatever ran meanwhile may
    // have changed the modes and the screen.
    if (drawing()) {
      reset_prog_mode();
      keypad(stdscr, TRUE);
      clearok(curscr, TRUE);
      repaint();
    }
  }
  if (resize_signal) {
    resize_signal = 0;
    resize();
  }
}

// SIGTSTP from outside: the terminal is the user's while the program is
// stopped. SIGSTOP stops the process even where SIGTSTP would be ignored (a
// process group without a job-control shell).
void CursesTerminal::stop_for_signal() {
  if (drawing()) {
    keypad(stdscr, FALSE);
    endwin();
  }
  raise(SIGSTOP);
  continue_signal = 0;
  if (drawing()) resume_screen();
}

// Takes the terminal again after endwin: the update puts back the modes and
// the alternate screen, and the whole screen is sent again.
void CursesTerminal::resume_screen() {
  keypad(stdscr, TRUE);
  if (cursor_hidden_) curs_set(0);
  clearok(curscr, TRUE);
  repaint();
}

void CursesTerminal::resize() {
  int rows = 0;
  int cols = 0;
  if (!open_ || !kernel_size(rows, cols)) return;
  resizeterm(rows, cols);
  drawn_width_ = -1;
  if (drawing()) {
    clearok(curscr, TRUE);
    repaint();
  }
}

// ---------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------

void CursesTerminal::show(const VideoBuffer& screen, int cursor_col, int cursor_row) {
  last_ = screen;
  last_col_ = cursor_col;
  last_row_ = cursor_row;
  have_last_ = true;
  service_signals();
  repaint();
}

void CursesTerminal::repaint() {
  if (!drawing()) return;
  draw();
  wnoutrefresh(stdscr);
  doupdate();
}

namespace {

// The look of a blank: its background alone, unless the style reverses,
// underlines or blinks, which a blank shows too (on some terminals blink is
// a bright background); such a style looks only like itself.
int blank_look(attr_t attrs, short background, std::uint8_t attr) {
  if ((attrs & (A_REVERSE | A_UNDERLINE | A_BLINK)) != 0) return 0x1000 + attr;
  return background;
}

bool same_row(const VideoBuffer& a, int row_a, const VideoBuffer& b, int row_b) {
  return std::memcmp(a.bytes.data() + VideoBuffer::offset(1, row_a),
                     b.bytes.data() + VideoBuffer::offset(1, row_b), 2 * kScreenCols) == 0;
}

// A run of at least this many rows that moved by one is scrolled in the
// library's window instead of being built again.
constexpr int kMinScrolledRows = 3;

}  // namespace

void CursesTerminal::draw() {
  const int height = getmaxy(stdscr);
  const int width = getmaxx(stdscr);
  if (width != drawn_width_ || height != drawn_height_) {
    werase(stdscr);
    drawn_valid_ = false;
    drawn_width_ = width;
    drawn_height_ = height;
  }
  if (width < kScreenCols || height < kMinRows) {
    draw_notice(width, height);
    return;
  }
  if (!have_last_) return;
  // On 80x24 the title row is left out; the page and the status line stay.
  const int first_row = height >= kScreenRows ? 1 : 2;
  bool redraw[kScreenRows + 1] = {};
  if (drawn_valid_) scroll_moved_rows(first_row, redraw);
  cchar_t cells[kScreenCols];
  for (int row = first_row; row <= kScreenRows; ++row) {
    if (drawn_valid_ && !redraw[row] && same_row(last_, row, drawn_, row)) continue;
    // A blank shows only its background, so a blank whose look matches the
    // cell before it takes that cell's style: the terminal is then not
    // switched to another foreground for the blanks and back for the text,
    // and the end of a row is one erase in the colours of its text.
    const Style* before = nullptr;
    for (int col = 1; col <= kScreenCols; ++col) {
      const Style* s = &style(last_.attr(col, row));
      const wchar_t glyph = s->invisible ? L' ' : glyph_[last_.ch(col, row)];
      if (glyph == L' ' && before != nullptr && before->blank_look == s->blank_look) s = before;
      const wchar_t text[2] = {glyph, L'\0'};
      setcchar(&cells[col - 1], text, s->attrs, s->pair, nullptr);
      before = s;
    }
    mvwadd_wchnstr(stdscr, row - first_row, 0, cells, kScreenCols);
  }
  drawn_ = last_;
  drawn_valid_ = true;
  if (!cursor_hidden_ && last_row_ >= first_row) {
    wmove(stdscr, last_row_ - first_row, std::clamp(last_col_, 1, kScreenCols) - 1);
  }
}

// Rows that moved up or down by one since the last show, as the page does
// on an arrow key, are scrolled in the library's window: they need not be
// built again, and the update sends the move as a scroll. The row that the
// scroll leaves blank is marked for drawing.
void CursesTerminal::scroll_moved_rows(int first_row, bool (&redraw)[kScreenRows + 1]) {
  for (const int shift : {1, -1}) {
    int best_top = 0;
    int best_len = 0;
    int top = 0;
    int len = 0;
    for (int row = first_row; row <= kScreenRows; ++row) {
      const int from = row + shift;
      const bool moved = from >= first_row && from <= kScreenRows &&
                         same_row(last_, row, drawn_, from) && !same_row(last_, row, drawn_, row);
      if (!moved) {
        len = 0;
        continue;
      }
      if (len++ == 0) top = row;
      if (len > best_len) {
        best_len = len;
        best_top = top;
      }
    }
    if (best_len < kMinScrolledRows) continue;
    // The scrolled region takes in the row the lines move out of.
    const int region_top = shift > 0 ? best_top : best_top - 1;
    const int region_bottom = shift > 0 ? best_top + best_len : best_top + best_len - 1;
    if (wsetscrreg(stdscr, region_top - first_row, region_bottom - first_row) != OK) return;
    scrollok(stdscr, TRUE);
    const bool scrolled = wscrl(stdscr, shift) == OK;
    scrollok(stdscr, FALSE);
    wsetscrreg(stdscr, 0, getmaxy(stdscr) - 1);
    if (!scrolled) {
      drawn_valid_ = false;  // whatever the window holds now, it is all drawn again
      return;
    }
    auto* bytes = drawn_.bytes.data();
    const auto row_bytes = static_cast<std::size_t>(2 * kScreenCols);
    const auto at = [&](int row) { return bytes + VideoBuffer::offset(1, row); };
    std::memmove(at(shift > 0 ? region_top : region_top + 1),
                 at(shift > 0 ? region_top + 1 : region_top),
                 row_bytes * static_cast<std::size_t>(region_bottom - region_top));
    redraw[shift > 0 ? region_bottom : region_top] = true;
    return;
  }
}

// The notice on a terminal too small for the screen, centred, broken at
// blanks into lines that fit.
void CursesTerminal::draw_notice(int width, int height) {
  if (width < 1 || height < 1) return;
  char text[128];
  const int len = std::snprintf(text, sizeof text,
                                "lisero needs a terminal of %dx%d or more; this one is %dx%d.",
                                kScreenCols, kMinRows, width, height);
  const std::string_view all(text, static_cast<std::size_t>(std::clamp(len, 0, 127)));
  std::string_view pieces[16];
  int count = 0;
  std::size_t pos = 0;
  const auto w = static_cast<std::size_t>(width);
  while (pos < all.size() && count < 16) {
    std::size_t take = std::min(w, all.size() - pos);
    std::size_t next = pos + take;
    if (pos + take < all.size()) {
      const std::size_t blank = all.rfind(' ', pos + take);
      if (blank != std::string_view::npos && blank > pos) {
        take = blank - pos;
        next = blank + 1;
      }
    }
    pieces[count++] = all.substr(pos, take);
    pos = next;
  }
  werase(stdscr);
  drawn_valid_ = false;
  const int top = std::max(0, (height - count) / 2);
  for (int i = 0; i < count && top + i < height; ++i) {
    const int n = static_cast<int>(pieces[i].size());
    mvwaddnstr(stdscr, top + i, std::max(0, (width - n) / 2), pieces[i].data(), n);
  }
}

const CursesTerminal::Style& CursesTerminal::style(std::uint8_t attr) {
  Style& s = styles_[attr];
  if (s.ready) return s;
  s.ready = true;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  s.attrs = blink ? A_BLINK : A_NORMAL;
  if (monochrome_) {
    // The monochrome adapter's reading of an attribute: black on black is
    // invisible, a light background is reverse video, blue (01h) is
    // underline, the intensity bit is bold.
    if ((fg & 7) == 0 && bg == 0) {
      s.invisible = true;
      s.attrs = A_NORMAL;
      return s;
    }
    if (bg != 0) {
      s.attrs |= A_REVERSE;
    } else if ((fg & 7) == 1) {
      s.attrs |= A_UNDERLINE;
    }
    if ((fg & 8) != 0) s.attrs |= A_BOLD;
    s.blank_look = blank_look(s.attrs, 0, attr);
    return s;
  }
  short cfg = kPcToCurses[fg & 7];
  if ((fg & 8) != 0) {
    if (bright_colours_) {
      cfg = static_cast<short>(cfg + 8);
    } else {
      s.attrs |= A_BOLD;
    }
  }
  s.pair = pair_for(cfg, kPcToCurses[bg]);
  short pair_fg = 0;
  short pair_bg = 0;
  pair_content(s.pair, &pair_fg, &pair_bg);
  s.blank_look = blank_look(s.attrs, pair_bg, attr);
  return s;
}

// Colour pairs are made as attributes first appear; a terminal with fewer
// pairs than the program needs shows the rest in light grey on black.
short CursesTerminal::pair_for(short fg, short bg) {
  short& pair = pairs_[fg][bg];
  if (pair != 0) return pair;
  if (next_pair_ < ::COLOR_PAIRS && init_pair(next_pair_, fg, bg) == OK) {
    pair = next_pair_++;
    return pair;
  }
  if (fg != COLOR_WHITE || bg != COLOR_BLACK) return pair_for(COLOR_WHITE, COLOR_BLACK);
  return 0;
}

void CursesTerminal::bell() {
  if (drawing()) beep();
}

void CursesTerminal::delay(int ms) {
  const std::int64_t until = now_ms() + ms;
  for (;;) {
    const std::int64_t left = until - now_ms();
    if (left <= 0 || break_pending()) return;
    pump(static_cast<int>(std::min<std::int64_t>(left, 1000000)));
  }
}

void CursesTerminal::enter_program_screen() {
  if (!open_ || gone_ || !left_) return;
  left_ = false;
  resume_screen();
}

void CursesTerminal::leave_program_screen() {
  if (!drawing()) return;
  if (!has_alternate_screen_) {
    // Without an alternate screen the user's screen is gone; at least the
    // viewer does not stay behind on it.
    werase(stdscr);
    drawn_valid_ = false;
    wnoutrefresh(stdscr);
    doupdate();
  }
  keypad(stdscr, FALSE);
  endwin();
  left_ = true;
}

void CursesTerminal::close() {
  if (!open_) return;
  if (drawing()) {
    keypad(stdscr, FALSE);
    endwin();
  }
  open_ = false;
  rescue.armed = 0;
  restore_signal_handlers();
  delscreen(screen_);
  screen_ = nullptr;
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

bool CursesTerminal::key_waiting() {
  pump(0);
  return count_ > 0;
}

Key CursesTerminal::take_key() {
  if (count_ == 0) return plain(UNKNOWN);
  const Key k = ring_[head_];
  head_ = (head_ + 1) % kRingSize;
  --count_;
  return k;
}

void CursesTerminal::wait_for_input() {
  while (count_ == 0 && !break_pending()) pump(-1);
}

void CursesTerminal::discard_keys() {
  head_ = 0;
  count_ = 0;
  byte_pos_ = byte_len_ = 0;
  if (!gone_) tcflush(STDIN_FILENO, TCIFLUSH);
}

bool CursesTerminal::break_pending() {
  service_signals();
  return break_signal != 0 || hung_up_break_;
}

// One round of waiting: for a byte, a signal, or the decoder's deadline,
// at most timeout_ms (-1: no limit).
void CursesTerminal::pump(int timeout_ms) {
  service_signals();
  decode_bytes();
  expire_if_due();
  const bool want_input = open_ && !gone_ && byte_pos_ == byte_len_ && room() >= KeyDecoder::kMaxOut;
  pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t nfds = want_input ? 2 : 1;
  int timeout = timeout_ms;
  if (const auto deadline = decoder_.deadline()) {
    const auto wait = static_cast<int>(std::clamp<std::int64_t>(*deadline - now_ms(), 0, 1000000));
    if (timeout < 0 || wait < timeout) timeout = wait;
  }
  if (count_ > 0 || byte_pos_ < byte_len_) timeout = 0;
  if (poll(fds, nfds, timeout) > 0) {
    if (fds[0].revents != 0) {
      char drain[64];
      while (read(wake_pipe[0], drain, sizeof drain) > 0) {
      }
    }
    expire_if_due();
    if (want_input && fds[1].revents != 0) read_input();
  } else {
    expire_if_due();
  }
  service_signals();
}

void CursesTerminal::read_input() {
  const ssize_t n = read(STDIN_FILENO, bytes_, sizeof bytes_);
  if (n > 0) {
    byte_pos_ = 0;
    byte_len_ = static_cast<std::size_t>(n);
    bytes_time_ = now_ms();
    decode_bytes();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input on a raw terminal, or EIO: it has hung up.
    hang_up();
  }
}

void CursesTerminal::decode_bytes() {
  Key out[KeyDecoder::kMaxOut];
  while (byte_pos_ < byte_len_ && room() >= KeyDecoder::kMaxOut) {
    push(out, decoder_.feed(bytes_[byte_pos_++], bytes_time_, out));
  }
}

void CursesTerminal::expire_if_due() {
  if (byte_pos_ < byte_len_ || room() < KeyDecoder::kMaxOut) return;
  const auto deadline = decoder_.deadline();
  const std::int64_t now = now_ms();
  if (!deadline || now < *deadline) return;
  Key out[KeyDecoder::kMaxOut];
  push(out, decoder_.expire(now, out));
}

void CursesTerminal::push(const Key* keys, std::size_t n) {
  for (std::size_t i = 0; i < n && count_ < kRingSize; ++i) {
    ring_[(head_ + count_) % kRingSize] = keys[i];
    ++count_;
  }
}

void CursesTerminal::hang_up() {
  gone_ = true;
  hung_up_break_ = true;
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string& why_not) {
  if (isatty(STDOUT_FILENO) == 0) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  if (isatty(STDIN_FILENO) == 0) {
    why_not = "standard input is not a terminal";
    return nullptr;
  }
  if (wake_pipe[0] >= 0) {
    why_not = "the terminal is already open";
    return nullptr;
  }
  std::setlocale(LC_ALL, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set, so the terminal type is unknown";
    return nullptr;
  }
  if (!usable_terminal_type(term, why_not)) return nullptr;
  auto terminal = std::make_unique<CursesTerminal>(esc_delay_ms(), utf8);
  if (!terminal->start(why_not)) return nullptr;
  return terminal;
}

}  // namespace console
