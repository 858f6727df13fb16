// The signal handlers, the flags they leave, the self-pipe and the rescue.
#include "terminal/posix/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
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
//
// An action is kept as the kernel keeps it: the handler (the C library's
// sa_handler and sa_sigaction share their place), the flags and the 64
// signals of its mask (sigset_t has room for many more, and the kernel
// neither keeps nor gives back the rest). The table so fits in one page
// instead of three, all of which the start would write.
struct SavedAction {
  void (*handler)(int) = nullptr;
  int flags = 0;
  std::uint64_t mask = 0;
};
static_assert(sizeof(sigset_t) >= sizeof(std::uint64_t));
SavedAction original[kMaxSignal];
volatile sig_atomic_t installed[kMaxSignal] = {};

SavedAction saved(const struct sigaction& action) {
  SavedAction out;
  out.handler = action.sa_handler;
  out.flags = action.sa_flags;
  std::memcpy(&out.mask, &action.sa_mask, sizeof out.mask);
  return out;
}

// Puts the action saved for sig back; safe in a signal handler.
void put_back(int sig) {
  const SavedAction& from = original[sig];
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  std::memcpy(&action.sa_mask, &from.mask, sizeof from.mask);
  action.sa_handler = from.handler;
  action.sa_flags = from.flags;
  sigaction(sig, &action, nullptr);
}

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
    put_back(sig);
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
  struct sigaction before {};
  if (sigaction(sig, &action, &before) == 0) {
    original[sig] = saved(before);
    installed[sig] = 1;
  }
}

bool fatal_role(int sig) {
  const SignalRole role = signal_role(sig);
  return role == SignalRole::kFault || role == SignalRole::kDeadly;
}

// The deadly signals that only come from outside (another process, a timer
// or a limit), none of them raised by what the program itself does: they
// are held back from the session's open to its first write, and their
// handlers installed then, so that the first screen waits for only the
// handlers that can be needed before it. SIGTRAP and SIGSYS come from the
// program's own instructions as well, and a blocked signal of that kind
// kills the process at once, so those are installed at the open.
bool held_back(int sig) {
  return signal_role(sig) == SignalRole::kDeadly && sig != SIGTRAP && sig != SIGSYS;
}

// The held-back signals that the open blocked, which were not blocked
// before: unblocked once their handlers are in place.
sigset_t unblock_later;
bool holding = false;

void install_handlers(bool held) {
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
    if (held_back(sig) != held) continue;
    switch (signal_role(sig)) {
      case SignalRole::kLeave: break;
      case SignalRole::kIgnore: take_signal(sig, ignore); break;
      case SignalRole::kFault: take_signal(sig, fatal); break;
      case SignalRole::kDeadly:
        take_signal(sig, fatal);
        // A signal that the parent ignores (or handles: a sanitizer) is
        // left as it was.
        if (installed[sig] &&
            (original[sig].handler != SIG_DFL || (original[sig].flags & SA_SIGINFO) != 0)) {
          put_back(sig);
          installed[sig] = 0;
        }
        break;
      default: take_signal(sig, plain_action); break;
    }
  }
}

// An alternate signal stack for the rescue, unless one is set up already
// (a sanitizer keeps its own). It stays with the fatal handlers once the
// session closes.
void install_rescue_stack() {
  if (own_stack) return;
  stack_t stack{};
  stack.ss_sp = rescue_stack;
  stack.ss_size = sizeof rescue_stack;
  stack.ss_flags = 0;
  // Set and asked in one call; a stack that was there before is put back.
  stack_t before{};
  if (sigaltstack(&stack, &before) != 0) return;
  if ((before.ss_flags & SS_DISABLE) == 0) {
    sigaltstack(&before, nullptr);
    return;
  }
  own_stack = true;
}

}  // namespace

bool open_wake_pipe() { return pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0; }

bool wake_pipe_open() { return wake_pipe[0] >= 0; }

void close_wake_pipe() {
  ::close(wake_pipe[0]);
  ::close(wake_pipe[1]);
  wake_pipe[0] = wake_pipe[1] = -1;
}

int wake_fd() { return wake_pipe[0]; }

void drain_wake() {
  char drain[64];
  while (read(wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

void clear_signal_flags() {
  break_signal = 0;
  hangup_signal = 0;
  resize_signal = 0;
  stop_signal = 0;
  continue_signal = 0;
}

bool break_signalled() { return break_signal != 0; }

bool hang_up_signalled() { return hangup_signal != 0; }

namespace {

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

bool take_hang_up_signal() { return take(hangup_signal); }
bool take_stop_signal() { return take(stop_signal); }
bool take_continue_signal() { return take(continue_signal); }
bool take_resize_signal() { return take(resize_signal); }

void install_signal_handlers() {
  install_rescue_stack();
  if (!holding) {
    // One call blocks them all; a signal that comes meanwhile waits, and
    // arrives once its handler is in place.
    sigset_t block;
    sigemptyset(&block);
    for (int sig = 1; sig < kMaxSignal; ++sig) {
      if (held_back(sig) && !installed[sig]) sigaddset(&block, sig);
    }
    sigset_t before;
    if (sigprocmask(SIG_BLOCK, &block, &before) == 0) {
      sigemptyset(&unblock_later);
      for (int sig = 1; sig < kMaxSignal; ++sig) {
        if (sigismember(&block, sig) == 1 && sigismember(&before, sig) == 0) {
          sigaddset(&unblock_later, sig);
        }
      }
      holding = true;
    } else {
      install_handlers(true);
    }
  }
  install_handlers(false);
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(rescue_at_exit);
    previous_terminate = std::set_terminate(on_terminate);
  }
}

void install_held_back_handlers() {
  if (!holding) return;
  install_handlers(true);
  holding = false;
  sigprocmask(SIG_UNBLOCK, &unblock_later, nullptr);
}

void restore_signal_handlers() {
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (!installed[sig] || fatal_role(sig)) continue;
    put_back(sig);
    installed[sig] = 0;
  }
}

void set_rescue(int in_fd, int out_fd, const termios& shell_modes, std::string_view bytes) {
  rescue.in_fd = in_fd;
  rescue.out_fd = out_fd;
  rescue.shell_modes = shell_modes;
  rescue.len = std::min(bytes.size(), sizeof rescue.bytes);
  std::memcpy(rescue.bytes, bytes.data(), rescue.len);
}

void arm_rescue() { rescue.armed = 1; }

void disarm_rescue() { rescue.armed = 0; }

}  // namespace console
