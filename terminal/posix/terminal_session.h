// The terminal session: the terminal's line modes and screen modes while the
// program holds it, and what the signals (signals.h) leave for it to do.
//
// open() takes the shell's modes and installs the signal handlers (those of
// the deadly signals that only come from outside at the first write, and
// blocks those signals until then: signals.h); enter()
// gives the terminal the program's modes (raw, no echo, eight bits) and
// screen (the alternate screen, the cursor hidden, keypad mode); leave()
// gives back the user's; close() leaves and puts back the handlers of the
// signals that the program handles itself (break, hang-up, stop, resize)
// or ignores. The fatal signals' handlers and their stack stay: once the
// terminal is given back they only pass the signal on to what was there
// before.
//
// The handlers only record what happened and wake the input; the session
// acts on it when the program next looks (take_events). While the program
// holds the terminal, the rescue stands ready to give it back should the
// process end on a signal, an uncaught exception or an exit() that
// bypasses close().
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "frame/terminal_caps.h"
#include "terminal/posix/signals.h"

namespace console {

class TerminalSession {
 public:
  TerminalSession() = default;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() { close(); }

  // in_fd holds the line modes and the keys, out_fd takes the bytes. Writes
  // nothing. Only one session is open at a time.
  bool open(int in_fd, int out_fd, const TerminalCaps& caps, std::string& why_not);
  void close();

  // enter() and restore_program_modes() set the line modes at once; their
  // screen modes go out with the next write, so that the first frame
  // leaves in one write with them.
  void enter();
  void leave();
  // Puts the program's modes back after something else ran on the terminal
  // (a stop that the program could not catch).
  void restore_program_modes();

  // The bytes that tidy the screen just before the user's screen comes
  // back: the cursor to the start of the terminal's bottom row and that row
  // cleared. A terminal without an alternate screen keeps the program's last
  // page above the shell's prompt then. They depend on the terminal's size,
  // so the device sets them again when that changes.
  void set_parting(std::string_view bytes);

  // Writes all of bytes in one write(2) where the terminal takes them, on
  // through short writes and interruptions. Nothing once the terminal is
  // gone.
  void write_all(std::string_view bytes);
  bool gone() const { return gone_; }
  // The terminal has hung up: nothing more is written to it.
  void set_gone();

  int wake_fd() const;
  void drain_wake();
  SignalEvents take_events();
  bool break_requested() const;
  // Gives the terminal back, stops the process and, once it continues,
  // takes the terminal again.
  void stop_here();

  // Whether the terminal on in_fd or out_fd reports a hang-up.
  bool hung_up_now() const;

 private:
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool open_ = false;
  bool entered_ = false;
  bool gone_ = false;
  // The line modes the shell had, given back at leave().
  termios shell_modes_{};
  std::string enter_bytes_;
  void write_bytes(std::string_view bytes);

  std::string resume_bytes_;
  std::string pending_;
  std::string leave_bytes_;
  std::string parting_;
  // The screen modes of the end of the run, after the parting bytes.
  std::string exit_modes_;
  std::string exit_attribute_mode_;
  void make_leave_bytes();
};

}  // namespace console
