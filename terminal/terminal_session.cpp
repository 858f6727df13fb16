// The terminal's modes, the signal handlers and the rescue.
#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace console {

SignalRole signal_role(int sig) {
  switch (sig) {
    case SIGINT:
    case SIGTERM:
    case SIGQUIT: return SignalRole::kBreak;
    case SIGHUP: return SignalRole::kHangUp;
    case SIGWINCH: return SignalRole::kResize;
    case SIGTSTP: return SignalRole::kStop;
    case SIGCONT: return SignalRole::kContinue;
    case SIGPIPE:
    case SIGXFSZ: return SignalRole::kIgnore;
    case SIGSEGV:
    case SIGBUS:
    case SIGFPE:
    case SIGILL:
    case SIGABRT: return SignalRole::kFault;
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
    case SIGTRAP:
    case SIGSYS:
    case SIGIO:
    case SIGPWR:
    case SIGSTKFLT: return SignalRole::kDeadly;
    default:
      // The real-time signals end the process too; the C library keeps the
      // few below SIGRTMIN for itself.
      if (sig >= SIGRTMIN && sig <= SIGRTMAX) return SignalRole::kDeadly;
      return SignalRole::kLeave;
  }
}

namespace {

constexpr int kMaxSignal = 65;

volatile sig_atomic_t break_signal = 0;
volatile sig_atomic_t hangup_signal = 0;
volatile sig_atomic_t resize_signal = 0;
volatile sig_atomic_t stop_signal = 0;
volatile sig_atomic_t continue_signal = 0;
// Written by the handlers to wake a poll; both ends are non-blocking.
int wake_pipe[2] = {-1, -1};

// What each signal did before the session took it over, and whether the
// session did. A fatal handler stays in place once the session closes: with
// the rescue disarmed it only hands the signal on to what was there before,
// so putting the old one back would cost two system calls a signal at
// every start and end and change nothing.
struct sigaction original[kMaxSignal];
volatile sig_atomic_t installed[kMaxSignal] = {};

// The last line of defence: the shell's line modes and the bytes that give
// the user's screen back, ready for async-signal-safe calls.
struct Rescue {
  volatile sig_atomic_t armed = 0;
  int in_fd = -1;
  int out_fd = -1;
  termios shell_modes{};
  char bytes[512] = {};
  std::size_t len = 0;
};
Rescue rescue;

// The rescue's own stack, for a handler that runs after a stack overflow.
alignas(16) char rescue_stack[64 * 1024];
bool own_stack = false;

void wake_up() {
  if (wake_pipe[1] < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n = write(wake_pipe[1], &byte, 1);
}

void rescue_terminal() {
  if (!rescue.armed) return;
  rescue.armed = 0;
  std::size_t done = 0;
  while (done < rescue.len) {
    const ssize_t n = write(rescue.out_fd, rescue.bytes + done, rescue.len - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  tcsetattr(rescue.in_fd, TCSADRAIN, &rescue.shell_modes);
}

void on_signal(int sig) {
  const int saved_errno = errno;
  switch (signal_role(sig)) {
    case SignalRole::kHangUp:
      hangup_signal = 1;
      break_signal = 1;
      break;
    case SignalRole::kResize: resize_signal = 1; break;
    case SignalRole::kStop: stop_signal = 1; break;
    case SignalRole::kContinue: continue_signal = 1; break;
    default: break_signal = 1; break;
  }
  wake_up();
  errno = saved_errno;
}

// A fault returns and happens again under the handler that was there before
// (the sanitizer's, or the default). A signal that was sent, an abort and a
// deadly signal are sent again, and arrive once this handler returns.
void on_fatal(int sig, siginfo_t* info, void*) {
  rescue_terminal();
  if (sig > 0 && sig < kMaxSignal) {
    sigaction(sig, &original[sig], nullptr);
    installed[sig] = 0;
  }
  if (signal_role(sig) != SignalRole::kFault || sig == SIGABRT || info == nullptr ||
      info->si_code <= 0) {
    raise(sig);
  }
}

std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
  rescue_terminal();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void rescue_at_exit() { rescue_terminal(); }

void take_signal(int sig, const struct sigaction& action) {
  if (sig <= 0 || sig >= kMaxSignal) return;
  if (sigaction(sig, &action, &original[sig]) == 0) installed[sig] = 1;
}

bool fatal_role(int sig) {
  const SignalRole role = signal_role(sig);
  return role == SignalRole::kFault || role == SignalRole::kDeadly;
}

void install_handlers() {
  struct sigaction plain_action {};
  plain_action.sa_handler = on_signal;
  sigemptyset(&plain_action.sa_mask);
  plain_action.sa_flags = SA_RESTART;

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);

  struct sigaction fatal {};
  fatal.sa_sigaction = on_fatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO | SA_ONSTACK;

  for (int sig = 1; sig < kMaxSignal; ++sig) {
    // Still in place from an earlier session.
    if (installed[sig] && fatal_role(sig)) continue;
    switch (signal_role(sig)) {
      case SignalRole::kLeave: break;
      case SignalRole::kIgnore: take_signal(sig, ignore); break;
      case SignalRole::kFault: take_signal(sig, fatal); break;
      case SignalRole::kDeadly:
        take_signal(sig, fatal);
        // A signal that the parent ignores (or handles: a sanitizer) is
        // left as it was.
        if (installed[sig] &&
            (original[sig].sa_handler != SIG_DFL || (original[sig].sa_flags & SA_SIGINFO) != 0)) {
          sigaction(sig, &original[sig], nullptr);
          installed[sig] = 0;
        }
        break;
      default: take_signal(sig, plain_action); break;
    }
  }
}

// Puts back the handlers that act differently from what was there before:
// the break, stop, resize and ignored signals. The fatal handlers stay (see
// `installed`).
void restore_handlers() {
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (!installed[sig] || fatal_role(sig)) continue;
    sigaction(sig, &original[sig], nullptr);
    installed[sig] = 0;
  }
}

// An alternate signal stack for the rescue, unless one is set up already
// (a sanitizer keeps its own). It stays with the fatal handlers once the
// session closes.
void install_rescue_stack() {
  if (own_stack) return;
  stack_t now{};
  if (sigaltstack(nullptr, &now) != 0 || (now.ss_flags & SS_DISABLE) == 0) return;
  stack_t stack{};
  stack.ss_sp = rescue_stack;
  stack.ss_size = sizeof rescue_stack;
  stack.ss_flags = 0;
  own_stack = sigaltstack(&stack, nullptr) == 0;
}

void set_rescue_bytes(std::string_view bytes) {
  rescue.len = std::min(bytes.size(), sizeof rescue.bytes);
  std::memcpy(rescue.bytes, bytes.data(), rescue.len);
}

// The program's line modes: raw input of eight bits, no echo, no signals
// from keys (Ctrl-C, Ctrl-Z and Ctrl-S are keys), and output sent as it is.
termios program_modes(const termios& shell) {
  termios modes = shell;
  modes.c_iflag &= ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | IXON | IXOFF | INPCK | ICRNL |
                                          INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// When a change between the shell's line modes and the program's takes
// effect. The line discipline applies the output modes as bytes are
// written, so bytes already written keep the modes they went out with; only
// the character size and parity (c_cflag; the speeds are the shell's in
// both) act on bytes still in flight, on a serial line. Where those are the
// same, as on a pseudo-terminal or a console and on any line of eight bits
// without parity, the change is made at once: TCSADRAIN would wait until
// the reader has taken every byte, and a reader slow to read would hold up
// the start and the end of the run.
int when_to_switch(const termios& shell) {
  return program_modes(shell).c_cflag == shell.c_cflag ? TCSANOW : TCSADRAIN;
}

}  // namespace

bool TerminalSession::open(int in_fd, int out_fd, const TerminalCaps& caps, std::string& why_not) {
  if (open_ || wake_pipe[0] >= 0) {
    why_not = "the terminal is already open";
    return false;
  }
  if (tcgetattr(in_fd, &rescue.shell_modes) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    why_not = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  rescue.in_fd = in_fd;
  rescue.out_fd = out_fd;
  open_ = true;
  gone_ = false;
  break_signal = 0;
  hangup_signal = 0;
  resize_signal = 0;
  stop_signal = 0;
  continue_signal = 0;
  enter_bytes_ = caps.enter_ca_mode + caps.cursor_invisible + caps.keypad_xmit;
  resume_bytes_ = caps.cursor_invisible + caps.keypad_xmit;
  // Normal video first, then the keypad, the cursor and the user's screen;
  // the alternate screen's end puts the cursor back where the user had it.
  leave_bytes_ =
      caps.exit_attribute_mode + caps.keypad_local + caps.cursor_normal + caps.exit_ca_mode;
  set_rescue_bytes(leave_bytes_);
  install_rescue_stack();
  install_handlers();
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(rescue_at_exit);
    previous_terminate = std::set_terminate(on_terminate);
  }
  return true;
}

void TerminalSession::close() {
  if (!open_) return;
  leave();
  rescue.armed = 0;
  restore_handlers();
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
  open_ = false;
}

void TerminalSession::enter() {
  if (!open_ || entered_ || gone_) return;
  entered_ = true;
  rescue.armed = 1;
  restore_program_modes();
  pending_ = enter_bytes_;
}

void TerminalSession::leave() {
  if (!entered_) return;
  entered_ = false;
  rescue.armed = 0;
  if (gone_) return;
  write_all(leave_bytes_);
  tcsetattr(in_fd_, when_to_switch(rescue.shell_modes), &rescue.shell_modes);
}

void TerminalSession::restore_program_modes() {
  if (!open_ || gone_) return;
  const termios modes = program_modes(rescue.shell_modes);
  tcsetattr(in_fd_, when_to_switch(rescue.shell_modes), &modes);
  if (entered_) pending_ = resume_bytes_;
}

void TerminalSession::write_all(std::string_view bytes) {
  // The screen modes go out with the next frame, in the same write.
  if (!pending_.empty()) {
    std::string all = std::move(pending_);
    pending_.clear();
    all.append(bytes);
    write_bytes(all);
    return;
  }
  write_bytes(bytes);
}

void TerminalSession::write_bytes(std::string_view bytes) {
  std::size_t done = 0;
  while (!gone_ && done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // Nothing is lost by a signal; a hang-up among them stops the writing.
      if (hangup_signal && hung_up_now()) set_gone();
    } else if (n < 0 && errno == EAGAIN) {
      pollfd fd{out_fd_, POLLOUT, 0};
      poll(&fd, 1, 1000);
    } else {
      set_gone();
    }
  }
}

void TerminalSession::set_gone() {
  gone_ = true;
  rescue.armed = 0;
}

int TerminalSession::wake_fd() const { return wake_pipe[0]; }

void TerminalSession::drain_wake() {
  char drain[64];
  while (read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

SignalEvents TerminalSession::take_events() {
  SignalEvents events;
  if (hangup_signal) {
    hangup_signal = 0;
    // A hang-up from a terminal that has gone away shows on its descriptors;
    // a SIGHUP sent by hand to a live terminal is an ordinary break.
    if (hung_up_now()) {
      set_gone();
      events.hang_up = true;
    }
  }
  if (stop_signal) {
    stop_signal = 0;
    events.stop = true;
  }
  if (continue_signal) {
    continue_signal = 0;
    events.resume = true;
  }
  if (resize_signal) {
    resize_signal = 0;
    events.resize = true;
  }
  return events;
}

bool TerminalSession::break_requested() const { return break_signal != 0; }

void TerminalSession::stop_here() {
  const bool was_entered = entered_;
  leave();
  // SIGSTOP stops the process even where SIGTSTP would be ignored (a
  // process group without a job-control shell).
  raise(SIGSTOP);
  continue_signal = 0;
  if (was_entered) enter();
}

bool TerminalSession::hung_up_now() const {
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {out_fd_, POLLOUT, 0}};
  return poll(fds, 2, 0) > 0 &&
         ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace console
