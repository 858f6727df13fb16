// What the program does with each signal while it holds the terminal.
#include "terminal/posix/signals.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>

namespace console {
namespace {

// Only the mapping is checked: signal_role() is called with each number, while no handler is
// installed and no signal raised, so the test leaves the process's signal state alone.
TEST(SignalRole, EverySignalThatEndsTheProcessGivesTheTerminalBackFirst) {
  struct Case {
    int sig;
    SignalRole role;
  };
  // SIGRTMIN and SIGRTMAX are run-time values in glibc, so this table cannot be constexpr. SIGKILL
  // and SIGSTOP belong under kLeave because no handler can catch them; SIGTTIN and SIGTTOU are
  // expected there too, unlike SIGTSTP, though all three stop a process by default.
  const Case cases[] = {
      {SIGINT, SignalRole::kBreak},     {SIGTERM, SignalRole::kBreak},
      {SIGQUIT, SignalRole::kBreak},    {SIGHUP, SignalRole::kHangUp},
      {SIGWINCH, SignalRole::kResize},  {SIGTSTP, SignalRole::kStop},
      {SIGCONT, SignalRole::kContinue}, {SIGPIPE, SignalRole::kIgnore},
      {SIGXFSZ, SignalRole::kIgnore},   {SIGSEGV, SignalRole::kFault},
      {SIGBUS, SignalRole::kFault},     {SIGFPE, SignalRole::kFault},
      {SIGILL, SignalRole::kFault},     {SIGABRT, SignalRole::kFault},
      {SIGUSR1, SignalRole::kDeadly},   {SIGUSR2, SignalRole::kDeadly},
      {SIGALRM, SignalRole::kDeadly},   {SIGVTALRM, SignalRole::kDeadly},
      {SIGPROF, SignalRole::kDeadly},   {SIGXCPU, SignalRole::kDeadly},
      {SIGTRAP, SignalRole::kDeadly},   {SIGSYS, SignalRole::kDeadly},
      {SIGIO, SignalRole::kDeadly},     {SIGPWR, SignalRole::kDeadly},
      {SIGSTKFLT, SignalRole::kDeadly}, {SIGRTMIN, SignalRole::kDeadly},
      {SIGRTMAX, SignalRole::kDeadly},  {SIGCHLD, SignalRole::kLeave},
      {SIGURG, SignalRole::kLeave},     {SIGKILL, SignalRole::kLeave},
      {SIGSTOP, SignalRole::kLeave},    {SIGTTIN, SignalRole::kLeave},
      {SIGTTOU, SignalRole::kLeave},
  };
  // EXPECT_EQ carries on after a mismatch, so one run reports every wrong row; the abbreviation,
  // such as INT for SIGINT, tells which.
  for (const Case& c : cases) EXPECT_EQ(signal_role(c.sig), c.role) << sigabbrev_np(c.sig);
}

}  // namespace
}  // namespace console
