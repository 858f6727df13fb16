// What the terminal session does with each signal.
#include "terminal/posix/terminal_session.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "test_support/pty.h"

namespace console {
namespace {

// Deep enough to run out of any stack; the volatile frame keeps the
// compiler from turning it into a loop.
volatile int never = -1;

int overflow(int depth) {
  if (depth == never) return 0;
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow(depth + 1) + frame[0];
}

// A process that dies of a stack overflow in the program's screen still
// gives the terminal its modes and the user's screen back.
TEST(TerminalSession, AStackOverflowStillGivesTheTerminalBack) {
  const test_support::Pty pty;
  ASSERT_TRUE(pty.ok());
  const int slave = pty.slave;
  TerminalCaps caps;
  caps.enter_ca_mode = "<enter>";
  caps.exit_ca_mode = "<leave>";
  TerminalSession session;
  std::string why_not;
  ASSERT_TRUE(session.open(slave, slave, caps, why_not)) << why_not;
  session.enter();
  session.write_all("<frame>");
  EXPECT_EQ(pty.read_all(), "<enter><frame>");
  termios raw{};
  tcgetattr(slave, &raw);
  EXPECT_EQ(raw.c_lflag & ICANON, 0u);
  const pid_t child = fork();
  if (child == 0) {
    _exit(overflow(0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // It dies of the fault (or, under a sanitizer, of its report).
  EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(pty.read_all(), "<leave>");
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_NE(after.c_lflag & ICANON, 0u);
  // The parent still holds the terminal; its own close gives it back again.
  tcsetattr(slave, TCSANOW, &raw);
  session.close();
  EXPECT_EQ(pty.read_all(), "<leave>");
}

// After close, every signal does what it did before the session: a break
// signal's handler is the shell's again, and the fatal ones, whose handlers
// stay, kill the process as before without a byte to the terminal. A
// second session takes them all over again.
TEST(TerminalSession, AfterCloseSignalsActAsBefore) {
  const test_support::Pty pty;
  ASSERT_TRUE(pty.ok());
  const int slave = pty.slave;
  TerminalCaps caps;
  caps.exit_ca_mode = "<leave>";
  for (const int sig : {SIGINT, SIGUSR1, SIGRTMIN + 3, SIGTERM}) {
    const pid_t child = fork();
    if (child == 0) {
      std::string why_not;
      for (int round = 0; round < 2; ++round) {
        TerminalSession session;
        if (!session.open(slave, slave, caps, why_not)) _exit(90);
        session.enter();
        session.close();
      }
      struct sigaction now {};
      sigaction(SIGINT, nullptr, &now);
      if (now.sa_handler != SIG_DFL) _exit(91);
      raise(sig);
      _exit(92);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << sigabbrev_np(sig) << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << sigabbrev_np(sig);
    EXPECT_EQ(pty.read_all(), "<leave><leave>") << sigabbrev_np(sig);
  }
}

// The handlers of the deadly signals that only come from outside go in
// after the first write; one sent before it, while the program starts, is
// not lost: it arrives then, and the terminal is given back before the
// process dies of it.
TEST(TerminalSession, ADeadlySignalAtTheStartStillGivesTheTerminalBack) {
  const test_support::Pty pty;
  ASSERT_TRUE(pty.ok());
  const int slave = pty.slave;
  TerminalCaps caps;
  caps.enter_ca_mode = "<enter>";
  caps.exit_ca_mode = "<leave>";
  for (const int sig : {SIGUSR1, SIGALRM, SIGRTMIN + 3}) {
    const pid_t child = fork();
    if (child == 0) {
      TerminalSession session;
      std::string why_not;
      if (!session.open(slave, slave, caps, why_not)) _exit(90);
      session.enter();
      raise(sig);
      session.write_all("<frame>");
      _exit(91);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << sigabbrev_np(sig) << " " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << sigabbrev_np(sig);
    // Held back, the signal arrives after the frame; where an earlier
    // session of this process left its handler in place, at once.
    const std::string got = pty.read_all();
    EXPECT_TRUE(got == "<enter><frame><leave>" || got == "<leave>") << got;
  }
}

}  // namespace
}  // namespace console
