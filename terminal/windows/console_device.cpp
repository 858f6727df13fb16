// The terminal layer's Windows form: the console device.
//
// The console keeps what the PC's video adapter kept: a grid of cells with
// the PC's attribute bytes, and more than one screen buffer. The device
// makes a screen buffer of its own and makes it the active one, which
// keeps the user's buffer as the saved video page kept the user's screen;
// the end of the run makes the user's active again. Each frame goes out
// with one WriteConsoleOutputW over the rows that changed since the last
// (console_screen.h says how cells and attributes are shown); the cursor
// is hidden in the program's buffer only, so the user's keeps its own.
//
// The keys come from the console's input events (console_input.h), read
// raw: no line input, no echo, no processed input, so that Ctrl-C is a
// key. The control events (control_handler.h) take the place of the
// signals; they only set flags, which the device acts on at the next key
// wait, delay or show.
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "terminal/terminal.h"
#include "terminal/windows/console_input.h"
#include "terminal/windows/console_screen.h"
#include "terminal/windows/control_handler.h"
#include "terminal/windows/windows_api.h"

namespace console {
namespace {

// The name the program was started as, for the notice in a small window:
// what follows the last "\\", "/" or drive colon of the command's first
// word, as in the program's other messages; characters the console might
// not show are '?'.
std::string started_name() {
  std::string name;
  const wchar_t* first = __wargv != nullptr && __wargv[0] != nullptr ? __wargv[0] : L"";
  for (const wchar_t* c = first; *c != L'\0'; ++c) {
    if (*c == L'\\' || *c == L'/' || *c == L':') {
      name.clear();
    } else {
      name += *c > 0x20 && *c < 0x7F ? static_cast<char>(*c) : '?';
    }
  }
  return name.empty() ? std::string("lisero") : name;
}

bool no_color() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0;
}

class ConsoleDevice final : public Terminal {
 public:
  ConsoleDevice(HANDLE input, bool own_input, HANDLE user_buffer)
      : input_handle_(input),
        own_input_(own_input),
        user_buffer_(user_buffer),
        colours_(no_color() ? ConsoleColours::kMonochrome : ConsoleColours::kColour),
        program_(started_name()) {}
  ConsoleDevice(const ConsoleDevice&) = delete;
  ConsoleDevice& operator=(const ConsoleDevice&) = delete;
  ~ConsoleDevice() override { close(); }

  bool start(std::string& why_not);

  void show(const VideoBuffer& screen, int cursor_col, int cursor_row) override;
  bool key_waiting() override;
  Key take_key() override { return input_->take_key(); }
  void wait_for_input() override;
  void discard_keys() override { input_->discard(); }
  bool ctrl_c_waiting() override;
  bool break_pending() override { return break_requested() || (input_ && input_->gone()); }
  void bell() override;
  void delay(int ms) override;
  std::uint8_t video_mode() override { return colours_ == ConsoleColours::kMonochrome ? 7 : 3; }
  void enter_program_screen() override;
  void leave_program_screen() override;
  void close() override;

 private:
  bool drawing() const { return open_ && !left_; }
  void pump(int timeout_ms);
  void repaint();
  void window_size(int& rows, int& cols);
  void fit_buffer(int rows, int cols);

  HANDLE input_handle_;
  bool own_input_;
  HANDLE user_buffer_;
  HANDLE buffer_ = INVALID_HANDLE_VALUE;
  DWORD input_mode_ = 0;
  WORD around_ = 0x07;
  ConsoleColours colours_;
  std::string program_;
  std::optional<ConsoleInput> input_;
  VideoBuffer frame_{};
  bool have_frame_ = false;
  // What the program's buffer shows; empty after a resize or a switch.
  ConsoleScreen shown_;
  int buffer_rows_ = 0;
  int buffer_cols_ = 0;
  bool open_ = false;
  bool left_ = false;
  std::int64_t ctrl_c_look_ms_ = 0;
};

bool ConsoleDevice::start(std::string& why_not) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleMode(input_handle_, &input_mode_) == 0 ||
      GetConsoleScreenBufferInfo(user_buffer_, &info) == 0) {
    why_not = "cannot read the console's modes";
    return false;
  }
  around_ = info.wAttributes;
  buffer_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer_ == INVALID_HANDLE_VALUE || !install_control_handler()) {
    why_not = "cannot set up the console";
    if (buffer_ != INVALID_HANDLE_VALUE) CloseHandle(buffer_);
    buffer_ = INVALID_HANDLE_VALUE;
    return false;
  }
  // Raw keys, and the window's size changes as events; no quick edit,
  // whose selection would hold the program's output up.
  SetConsoleMode(input_handle_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  CONSOLE_CURSOR_INFO cursor{1, FALSE};
  SetConsoleCursorInfo(buffer_, &cursor);
  set_console_rescue(input_handle_, input_mode_, user_buffer_);
  input_.emplace(input_handle_);
  open_ = true;
  SetConsoleActiveScreenBuffer(buffer_);
  arm_console_rescue();
  return true;
}

// The window's size: what the user sees of the buffer, which is what
// counts; a console that tells none counts as 80x25.
void ConsoleDevice::window_size(int& rows, int& cols) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(buffer_, &info) == 0) {
    rows = ROWS;
    cols = COLS;
    return;
  }
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  cols = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || cols <= 0) {
    rows = ROWS;
    cols = COLS;
  }
}

// The program's buffer is exactly the window, so that nothing scrolls.
void ConsoleDevice::fit_buffer(int rows, int cols) {
  if (rows == buffer_rows_ && cols == buffer_cols_) return;
  SetConsoleScreenBufferSize(buffer_, {static_cast<SHORT>(cols), static_cast<SHORT>(rows)});
  buffer_rows_ = rows;
  buffer_cols_ = cols;
  shown_ = {};
}

void ConsoleDevice::show(const VideoBuffer& screen, int, int) {
  frame_ = screen;
  have_frame_ = true;
  repaint();
}

void ConsoleDevice::repaint() {
  if (!drawing() || !have_frame_) return;
  // The keyboard is read while the program draws, so that a Ctrl-C is
  // seen however long it works between its waits.
  input_->pump(0);
  if (input_->take_resize()) shown_ = {};
  int rows = 0;
  int cols = 0;
  window_size(rows, cols);
  fit_buffer(rows, cols);
  ConsoleScreen next = console_screen(frame_, rows, cols, colours_, around_, program_);
  // The rows that changed, written in one call.
  int first = 0;
  int last = rows - 1;
  if (shown_.rows == rows && shown_.cols == cols) {
    const auto row_same = [&](int r) {
      for (int c = 0; c < cols; ++c) {
        if (!(shown_.at(r, c) == next.at(r, c))) return false;
      }
      return true;
    };
    while (first < rows && row_same(first)) ++first;
    if (first == rows) return;
    while (last > first && row_same(last)) --last;
  }
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>((last - first + 1) * cols));
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < cols; ++c) {
      CHAR_INFO& out = cells[static_cast<std::size_t>((r - first) * cols + c)];
      out.Char.UnicodeChar = static_cast<WCHAR>(next.at(r, c).ch);
      out.Attributes = next.at(r, c).attr;
    }
  }
  SMALL_RECT area{0, static_cast<SHORT>(first), static_cast<SHORT>(cols - 1),
                  static_cast<SHORT>(last)};
  WriteConsoleOutputW(buffer_, cells.data(),
                      {static_cast<SHORT>(cols), static_cast<SHORT>(last - first + 1)}, {0, 0},
                      &area);
  shown_ = std::move(next);
}

// The PC speaker's tone of 100 ms by Beep, where the system can sound it,
// and the console's bell otherwise (a bell moves no cell and no cursor).
// Beep waits until the tone is over, so it sounds beside the run, which
// goes on to its own delay of the tone's length.
void ConsoleDevice::bell() {
  if (!drawing()) return;
  const HANDLE buffer = buffer_;
  std::thread([buffer] {
    if (Beep(800, 100) == 0) {
      DWORD written = 0;
      WriteConsoleW(buffer, L"\a", 1, &written, nullptr);
    }
  }).detach();
}

void ConsoleDevice::delay(int ms) {
  const std::int64_t until = monotonic_ms() + ms;
  for (;;) {
    const std::int64_t left = until - monotonic_ms();
    // A Ctrl-C cuts the delay (a tone, mostly) short: the key read after it
    // ends the run.
    if (left <= 0 || break_pending() || input_->ctrl_c_next()) return;
    pump(static_cast<int>(left < 1000000 ? left : 1000000));
  }
}

void ConsoleDevice::pump(int timeout_ms) {
  if (!open_) return;
  input_->pump(timeout_ms);
  if (input_->take_resize()) {
    shown_ = {};
    repaint();
  }
}

bool ConsoleDevice::key_waiting() {
  pump(0);
  return input_->key_waiting();
}

void ConsoleDevice::wait_for_input() {
  while (!input_->key_waiting() && !break_pending()) pump(-1);
}

// Asked between the steps of long work: the console is read at most every
// 10 ms.
bool ConsoleDevice::ctrl_c_waiting() {
  if (!open_) return false;
  const std::int64_t now = monotonic_ms();
  if (now - ctrl_c_look_ms_ >= 10) {
    ctrl_c_look_ms_ = now;
    pump(0);
  }
  return input_->ctrl_c_next();
}

void ConsoleDevice::enter_program_screen() {
  if (!open_ || !left_) return;
  left_ = false;
  SetConsoleMode(input_handle_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
  SetConsoleActiveScreenBuffer(buffer_);
  arm_console_rescue();
  shown_ = {};
  repaint();
}

void ConsoleDevice::leave_program_screen() {
  if (!drawing()) return;
  disarm_console_rescue();
  SetConsoleActiveScreenBuffer(user_buffer_);
  SetConsoleMode(input_handle_, input_mode_);
  left_ = true;
}

void ConsoleDevice::close() {
  if (open_) {
    leave_program_screen();
    CloseHandle(buffer_);
    buffer_ = INVALID_HANDLE_VALUE;
    remove_control_handler();
  }
  open_ = false;
  if (own_input_) CloseHandle(input_handle_);
  own_input_ = false;
}

// The console to read keys from: standard input, or else the console's
// own input (CONIN$), as a pager reads them from the terminal when its
// input is a pipe.
HANDLE key_console(bool& own) {
  own = false;
  const HANDLE standard = GetStdHandle(STD_INPUT_HANDLE);
  if (is_console(standard)) return standard;
  const HANDLE conin =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (!is_console(conin)) {
    if (conin != INVALID_HANDLE_VALUE) CloseHandle(conin);
    return INVALID_HANDLE_VALUE;
  }
  own = true;
  return conin;
}

}  // namespace

bool standard_output_is_terminal() { return is_console(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::unique_ptr<Terminal> Terminal::open(bool output_is_terminal, std::string& why_not,
                                         Refusal& refusal) {
  refusal = Refusal::NoTerminal;
  if (!output_is_terminal) {
    why_not = "standard output is not a console";
    return nullptr;
  }
  bool own = false;
  const HANDLE input = key_console(own);
  if (input == INVALID_HANDLE_VALUE) {
    why_not = "standard input is not a console, and there is no console to read keys from";
    return nullptr;
  }
  auto device = std::make_unique<ConsoleDevice>(input, own, GetStdHandle(STD_OUTPUT_HANDLE));
  if (!device->start(why_not)) return nullptr;
  return device;
}

}  // namespace console
