// The terminal's line modes and screen modes.
#include "terminal/posix/terminal_session.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "terminal/posix/signals.h"

namespace console {

namespace {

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
  if (open_ || wake_pipe_open()) {
    why_not = "the terminal is already open";
    return false;
  }
  if (tcgetattr(in_fd, &shell_modes_) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  if (!open_wake_pipe()) {
    why_not = std::string("cannot set up the terminal: ") + std::strerror(errno);
    return false;
  }
  in_fd_ = in_fd;
  out_fd_ = out_fd;
  open_ = true;
  gone_ = false;
  clear_signal_flags();
  enter_bytes_ = caps.enter_ca_mode + caps.cursor_invisible + caps.keypad_xmit;
  resume_bytes_ = caps.cursor_invisible + caps.keypad_xmit;
  exit_attribute_mode_ = caps.exit_attribute_mode;
  exit_modes_ = caps.keypad_local + caps.cursor_normal + caps.exit_ca_mode;
  parting_.clear();
  make_leave_bytes();
  install_signal_handlers();
  return true;
}

// Normal video first, then the parting, the keypad, the cursor and the
// user's screen; the alternate screen's end puts the cursor back where the
// user had it.
void TerminalSession::make_leave_bytes() {
  leave_bytes_ = exit_attribute_mode_ + parting_ + exit_modes_;
  // A signal in between finds the rescue disarmed, never half written.
  disarm_rescue();
  set_rescue(in_fd_, out_fd_, shell_modes_, leave_bytes_);
  if (entered_ && !gone_) arm_rescue();
}

void TerminalSession::set_parting(std::string_view bytes) {
  if (bytes == parting_) return;
  parting_ = bytes;
  make_leave_bytes();
}

void TerminalSession::close() {
  if (!open_) return;
  leave();
  disarm_rescue();
  install_held_back_handlers();
  restore_signal_handlers();
  close_wake_pipe();
  open_ = false;
}

void TerminalSession::enter() {
  if (!open_ || entered_ || gone_) return;
  entered_ = true;
  arm_rescue();
  restore_program_modes();
  pending_ = enter_bytes_;
}

void TerminalSession::leave() {
  if (!entered_) return;
  entered_ = false;
  disarm_rescue();
  if (gone_) return;
  write_all(leave_bytes_);
  tcsetattr(in_fd_, when_to_switch(shell_modes_), &shell_modes_);
}

void TerminalSession::restore_program_modes() {
  if (!open_ || gone_) return;
  const termios modes = program_modes(shell_modes_);
  tcsetattr(in_fd_, when_to_switch(shell_modes_), &modes);
  if (entered_) pending_ = resume_bytes_;
}

void TerminalSession::write_all(std::string_view bytes) {
  // The screen modes go out with the next frame, in the same write.
  if (!pending_.empty()) {
    std::string all = std::move(pending_);
    pending_.clear();
    all.append(bytes);
    write_bytes(all);
  } else {
    write_bytes(bytes);
  }
  // The first screen is out: the rest of the handlers now.
  install_held_back_handlers();
}

void TerminalSession::write_bytes(std::string_view bytes) {
  std::size_t done = 0;
  while (!gone_ && done < bytes.size()) {
    const ssize_t n = write(out_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      // Nothing is lost by a signal; a hang-up among them stops the writing.
      if (hang_up_signalled() && hung_up_now()) set_gone();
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
  disarm_rescue();
}

int TerminalSession::wake_fd() const { return console::wake_fd(); }

void TerminalSession::drain_wake() { console::drain_wake(); }

SignalEvents TerminalSession::take_events() {
  SignalEvents events;
  if (take_hang_up_signal()) {
    // A hang-up from a terminal that has gone away shows on its descriptors;
    // a SIGHUP sent by hand to a live terminal is an ordinary break.
    if (hung_up_now()) {
      set_gone();
      events.hang_up = true;
    }
  }
  events.stop = take_stop_signal();
  events.resume = take_continue_signal();
  events.resize = take_resize_signal();
  return events;
}

bool TerminalSession::break_requested() const { return break_signalled(); }

void TerminalSession::stop_here() {
  const bool was_entered = entered_;
  leave();
  // SIGSTOP stops the process even where SIGTSTP would be ignored (a
  // process group without a job-control shell).
  raise(SIGSTOP);
  take_continue_signal();
  if (was_entered) enter();
}

bool TerminalSession::hung_up_now() const {
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {out_fd_, POLLOUT, 0}};
  return poll(fds, 2, 0) > 0 &&
         ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace console
