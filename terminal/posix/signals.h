// The signals while the program holds the terminal: what each one means to
// the program, the handlers, the flags they leave, the self-pipe that
// wakes the input and the last-resort rescue of the terminal.
//
// The handlers only record what happened and write a byte to the self-pipe
// that the input waits on; the terminal session (terminal_session.h) does
// the rest outside them, when the program next looks. A signal that would
// end the process gives the terminal back first, in the rescue:
// async-signal-safe calls only, on an alternate signal stack of its own so
// that a stack overflow still reaches it. The rescue runs too on an
// uncaught exception and on an exit() that bypasses the session's close().
//
// The fatal signals' handlers and their stack stay once they are in place:
// with the rescue disarmed they only pass the signal on to what was there
// before.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string_view>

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

// The self-pipe: opened and closed with the session, both ends
// non-blocking. open_wake_pipe() leaves errno on failure.
bool open_wake_pipe();
bool wake_pipe_open();
void close_wake_pipe();
int wake_fd();
// Reads away the bytes the handlers wrote.
void drain_wake();

// The flags that the handlers set. Each take_ reads one and clears it; a
// break stays until the run ends.
void clear_signal_flags();
bool break_signalled();
bool hang_up_signalled();
bool take_hang_up_signal();
bool take_stop_signal();
bool take_continue_signal();
bool take_resize_signal();

// Installs the handlers, and the first time the rescue's stack and its
// hooks on exit() and std::terminate. The deadly signals that only come
// from outside (SIGUSR1, SIGALRM, the real-time signals, ...) are blocked
// instead, and their handlers installed by install_held_back_handlers(),
// which the session calls after its first write: a signal sent in between
// arrives then, and gives the terminal back as at any other time.
void install_signal_handlers();
void install_held_back_handlers();
// Puts back the handlers that act differently from what was there before:
// the break, stop, resize and ignored signals. The fatal handlers stay.
void restore_signal_handlers();

// What the rescue gives back: the shell's line modes on in_fd, and the
// bytes that give the user's screen back on out_fd (at most 512 of them).
// Armed, the rescue acts on the next fatal signal, uncaught exception or
// exit(); it acts once, and disarms itself.
void set_rescue(int in_fd, int out_fd, const termios& shell_modes, std::string_view bytes);
void arm_rescue();
void disarm_rescue();

}  // namespace console
