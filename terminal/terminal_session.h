// The terminal session: the terminal's line modes and screen modes while the
// program holds it, and the signals that can take it away.
//
// open() takes the shell's modes and installs the signal handlers; enter()
// gives the terminal the program's modes (raw, no echo, eight bits) and
// screen (the alternate screen, the cursor hidden, keypad mode); leave()
// gives back the user's; close() leaves and puts back the handlers of the
// signals that the program handles itself (break, hang-up, stop, resize)
// or ignores. The fatal signals' handlers and their stack stay: once the
// terminal is given back they only pass the signal on to what was there
// before.
//
// The handlers only record what happened and write a byte to a self-pipe
// that the input waits on; the rest is done outside them, when the program
// next looks (take_events). A signal that would end the process gives the
// terminal back first, in the last-resort rescue: async-signal-safe calls
// only, on an alternate signal stack of its own so that a stack overflow
// still reaches it. The rescue runs too on an uncaught exception and on an
// exit() that bypasses close().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/terminal_caps.h"

namespace console {

// What the program does with a signal while it holds the terminal.
enum class SignalRole : std::uint8_t {
  kLeave,     // harmless by default, or not to be caught (SIGCHLD, SIGKILL)
  kBreak,     // SIGINT, SIGTERM, SIGQUIT: a break request
  kHangUp,    // SIGHUP: a break request; the terminal may be gone
  kResize,    // SIGWINCH
  kStop,      // SIGTSTP from outside: give the terminal back and stop
  kContinue,  // SIGCONT: take the terminal again
  kIgnore,    // SIGPIPE, SIGXFSZ: the write fails instead, and is reported
  kFault,     // a fault: give the terminal back, then fault again as before
  kDeadly,    // any other that ends the process: give the terminal back, die of it
};
SignalRole signal_role(int sig);

// What the signals left since the last look.
struct SignalEvents {
  bool hang_up = false;
  bool stop = false;
  bool resume = false;
  bool resize = false;
};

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
  bool entered() const { return entered_; }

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
  std::string enter_bytes_;
  void write_bytes(std::string_view bytes);

  std::string resume_bytes_;
  std::string pending_;
  std::string leave_bytes_;
};

}  // namespace console
