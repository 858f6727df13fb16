// The terminal device: the console's video buffer on a real terminal, and
// its keyboard.
//
// It ties the program's own terminal layer together: the description
// (terminal/posix/terminfo.h) says what the terminal can do, the session
// (terminal/posix/terminal_session.h) holds its modes and signals, the input
// (terminal/posix/terminal_input.h) reads and decodes its keys, and the frame
// output (frame/frame_output.h) works out the bytes from one frame to the
// next. show() sends each frame in a single write, so the terminal never
// shows half of one.
//
// Signals only record what happened; the device acts on them at the next
// key wait, delay or show (service_signals), outside the handlers.

#include "terminal/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "console/utf8_locale.h"
#include "frame/frame_output.h"
#include "keys/key_decoder.h"
#include "terminal/posix/terminal_input.h"
#include "terminal/posix/terminal_on.h"
#include "terminal/posix/terminal_session.h"
#include "terminal/posix/terminfo.h"

namespace console {
namespace {

// The Esc delay the user asked for in ESCDELAY, or the program's own.
int esc_delay_ms() {
  const char* value = std::getenv("ESCDELAY");
  if (value == nullptr || *value == '\0') return KeyDecoder::kDefaultEscDelayMs;
  char* end = nullptr;
  const long ms = std::strtol(value, &end, 10);
  if (*end != '\0' || ms < 0 || ms > 10000) return KeyDecoder::kDefaultEscDelayMs;
  return static_cast<int>(ms);
}

// The name the program was started as, for the notice on a small terminal:
// a copy called g is g there, as it is in the program's other messages.
// Bytes that the terminal might take for controls are shown as '?'.
std::string started_name() {
  std::string name;
  for (const char* c = program_invocation_short_name; c != nullptr && *c != '\0'; ++c)
    name += *c > 0x20 && *c < 0x7F ? *c : '?';
  return name.empty() ? std::string("lisero") : name;
}

bool monochrome_display(const TerminalCaps& caps) {
  const char* no_color = std::getenv("NO_COLOR");
  return caps.colours < 8 || (no_color != nullptr && *no_color != '\0');
}

class TerminalDevice final : public Terminal {
 public:
  TerminalDevice(TerminalDescription description, int in_fd, bool own_in_fd, int out_fd,
                 Glyphs glyphs)
      : description_(std::move(description)),
        in_fd_(in_fd),
        own_in_fd_(own_in_fd),
        out_fd_(out_fd),
        monochrome_(monochrome_display(description_.caps)),
        output_(description_.caps, glyphs, monochrome_ ? Display::kMonochrome : Display::kColour,
                started_name()) {}
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;
  ~TerminalDevice() override { close(); }

  bool start(std::string& why_not);

  void show(const VideoBuffer& screen, int cursor_col, int cursor_row) override;
  bool key_waiting() override;
  std::size_t keys_waiting() override;
  Key take_key() override;
  void wait_for_input() override;
  void discard_keys() override;
  bool ctrl_c_waiting() override;
  bool break_pending() override;
  void bell() override;
  void delay(int ms) override;
  std::uint8_t video_mode() override { return monochrome_ ? 7 : 3; }
  void enter_program_screen() override;
  void leave_program_screen() override;
  void close() override;

 private:
  // The program's screen is up and ours to draw on.
  bool drawing() const { return open_ && !left_ && !session_.gone(); }

  void pump(int timeout_ms);
  void service_signals();
  void repaint();
  void terminal_size(int& rows, int& cols);
  void set_parting(int rows);

  TerminalDescription description_;
  int in_fd_;
  bool own_in_fd_;
  int out_fd_;
  bool monochrome_;
  TerminalSession session_;
  std::optional<TerminalInput> input_;
  FrameOutput output_;
  Frame frame_{};
  bool have_frame_ = false;
  bool open_ = false;
  bool left_ = false;  // the user's screen is back (leave_program_screen)
  bool hung_up_break_ = false;
  int parting_rows_ = 0;  // the terminal's rows that the parting bytes are for
  // When ctrl_c_waiting last read the terminal.
  std::int64_t ctrl_c_look_ms_ = 0;
  // When the keyboard was last read, on the clock of monotonic_ms.
  std::int64_t pumped_ms_ = -1;
  // The terminal's size as last asked (terminal_size); asked again only
  // after a signal that it may have changed.
  bool size_known_ = false;
  int term_rows_ = 0;
  int term_cols_ = 0;
};

bool TerminalDevice::start(std::string& why_not) {
  if (!session_.open(in_fd_, out_fd_, description_.caps, why_not)) return false;
  input_.emplace(in_fd_, session_.wake_fd(), esc_delay_ms());
  input_->add_sequences(description_.keys);
  open_ = true;
  int rows = 0;
  int cols = 0;
  terminal_size(rows, cols);
  set_parting(rows);
  session_.enter();
  return true;
}

// At the end the cursor goes to the start of the terminal's bottom row, and
// that row (the status line) is cleared: without an alternate screen the
// last page stays above the shell's prompt, as pagers leave it.
void TerminalDevice::set_parting(int rows) {
  if (rows == parting_rows_) return;
  parting_rows_ = rows;
  const TerminalCaps& caps = description_.caps;
  if (!caps.cursor_address) return;
  // A scroll region that the frames kept is given back to the whole screen
  // first, so that neither the end nor a stop leaves one set.
  std::string parting;
  if (caps.change_scroll_region && rows > 1) parting = caps.change_scroll_region(0, rows - 1);
  session_.set_parting(parting + caps.cursor_address(rows - 1, 0) + caps.clr_eol);
}

// The terminal's size as the kernel tells it, which is the one that counts.
// A terminal that tells none (0 rows or columns, as a pseudo-terminal that
// nobody sized) counts as 80x25. The kernel signals every change of it
// (SIGWINCH, caught from the start), so it is asked once, and again only
// after a resize, a stop or a resume.
void TerminalDevice::terminal_size(int& rows, int& cols) {
  if (!size_known_) {
    winsize ws{};
    if (ioctl(out_fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
      term_rows_ = ROWS;
      term_cols_ = COLS;
    } else {
      term_rows_ = ws.ws_row;
      term_cols_ = ws.ws_col;
    }
    size_known_ = true;
  }
  rows = term_rows_;
  cols = term_cols_;
}

void TerminalDevice::service_signals() {
  if (!open_) return;
  const SignalEvents events = session_.take_events();
  if (events.stop || events.resume || events.resize) size_known_ = false;
  if (events.hang_up) {
    input_->stop_reading();
    hung_up_break_ = true;
  }
  if (events.stop) {
    // The terminal is the user's while the program is stopped.
    session_.stop_here();
    output_.forget();
    repaint();
  }
  if (events.resume) {
    // Stopped by a signal that could not be caught: whatever ran meanwhile
    // may have changed the modes and the screen.
    if (drawing()) {
      session_.restore_program_modes();
      output_.forget();
      repaint();
    }
  }
  if (events.resize) {
    output_.forget();
    repaint();
  }
}

void TerminalDevice::show(const VideoBuffer& screen, int cursor_col, int cursor_row) {
  frame_.screen = screen;
  frame_.cursor_col = cursor_col;
  frame_.cursor_row = cursor_row;
  have_frame_ = true;
  service_signals();
  repaint();
}

void TerminalDevice::repaint() {
  if (!drawing() || !have_frame_) return;
  // What the terminal holds is taken first, so that the keyboard is read
  // while the program draws, however long it works between its waits; it
  // is not read twice in the same millisecond (a key wait reads it just
  // before it shows the frame).
  if (!input_->hung_up() && monotonic_ms() != pumped_ms_) {
    input_->pump(0);
    pumped_ms_ = monotonic_ms();
  }
  terminal_size(frame_.term_rows, frame_.term_cols);
  set_parting(frame_.term_rows);
  session_.write_all(output_.update(frame_));
}

void TerminalDevice::bell() {
  if (drawing()) session_.write_all(description_.caps.bell);
}

void TerminalDevice::delay(int ms) {
  const std::int64_t until = monotonic_ms() + ms;
  for (;;) {
    const std::int64_t left = until - monotonic_ms();
    // A Ctrl-C cuts the delay (a tone, mostly) short: the key read after it
    // ends the run.
    if (left <= 0 || break_pending() || input_->ctrl_c_next()) return;
    pump(static_cast<int>(std::min<std::int64_t>(left, 1000000)));
  }
}

void TerminalDevice::enter_program_screen() {
  if (!open_ || session_.gone() || !left_) return;
  left_ = false;
  size_known_ = false;
  session_.enter();
  output_.forget();
  repaint();
}

void TerminalDevice::leave_program_screen() {
  if (!drawing()) return;
  session_.leave();
  output_.forget();
  left_ = true;
}

void TerminalDevice::close() {
  if (open_) session_.close();
  open_ = false;
  if (own_in_fd_) ::close(in_fd_);
  own_in_fd_ = false;
}

bool TerminalDevice::key_waiting() {
  pump(0);
  return input_->key_waiting();
}

std::size_t TerminalDevice::keys_waiting() {
  pump(0);
  return input_->keys();
}

Key TerminalDevice::take_key() { return input_->take_key(); }

void TerminalDevice::wait_for_input() {
  while (!input_->key_waiting() && !break_pending()) pump(-1);
}

void TerminalDevice::discard_keys() { input_->discard(); }

// Asked between the steps of long work, such as every block of a file being
// read: the terminal is read at most every 10 ms, which is soon enough for
// a key and costs the work nothing.
bool TerminalDevice::ctrl_c_waiting() {
  if (!open_) return false;
  const std::int64_t now = monotonic_ms();
  if (now - ctrl_c_look_ms_ >= 10) {
    ctrl_c_look_ms_ = now;
    pump(0);
  }
  return input_->ctrl_c_next();
}

bool TerminalDevice::break_pending() {
  service_signals();
  return session_.break_requested() || hung_up_break_;
}

void TerminalDevice::pump(int timeout_ms) {
  if (!open_) return;
  service_signals();
  input_->pump(timeout_ms);
  pumped_ms_ = monotonic_ms();
  if (input_->hung_up() && !hung_up_break_) {
    session_.set_gone();
    hung_up_break_ = true;
  }
  service_signals();
}

// The terminal to read keys from: standard input, or else the controlling
// terminal, as a pager reads them when its input is a pipe. -1 when there
// is none.
int key_terminal(bool& own) {
  own = false;
  if (isatty(STDIN_FILENO) != 0) return STDIN_FILENO;
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  if (isatty(fd) == 0) {
    ::close(fd);
    return -1;
  }
  own = true;
  return fd;
}

}  // namespace

bool standard_output_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<Terminal> Terminal::open(bool output_is_terminal, std::string& why_not,
                                         Refusal& refusal) {
  refusal = Refusal::NoTerminal;
  if (!output_is_terminal) {
    why_not = "standard output is not a terminal";
    return nullptr;
  }
  bool own = false;
  const int in_fd = key_terminal(own);
  if (in_fd < 0) {
    why_not =
        "standard input is not a terminal, and there is no controlling terminal to read keys from";
    return nullptr;
  }
  const auto refuse = [&] {
    if (own) ::close(in_fd);
    return nullptr;
  };
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    why_not = "TERM is not set, so the terminal type is unknown";
    refusal = Refusal::TerminalType;
    return refuse();
  }
  const Glyphs glyphs = utf8_locale() ? Glyphs::kUtf8 : Glyphs::kAscii;
  TerminalDescription description;
  if (!load_terminal_description(term, description, why_not)) {
    refusal = Refusal::TerminalType;
    return refuse();
  }
  auto terminal =
      std::make_unique<TerminalDevice>(std::move(description), in_fd, own, STDOUT_FILENO, glyphs);
  if (!terminal->start(why_not)) return nullptr;
  return terminal;
}

std::unique_ptr<Terminal> open_terminal_on(int in_fd, int out_fd, TerminalDescription description,
                                           Glyphs glyphs, std::string& why_not) {
  auto terminal =
      std::make_unique<TerminalDevice>(std::move(description), in_fd, false, out_fd, glyphs);
  if (!terminal->start(why_not)) return nullptr;
  return terminal;
}

}  // namespace console
