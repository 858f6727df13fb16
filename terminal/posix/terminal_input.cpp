#include "terminal/posix/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace console {

std::int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void TerminalInput::pump(int timeout_ms) {
  queue_.expire(monotonic_ms());
  // The terminal is read even while keys wait and the queue is full (the
  // queue then drops the oldest), so that whoever writes to it is never held
  // up and a Ctrl-C behind a flood still comes through. Keys that wait do
  // not cut the wait short: a delay sleeps its whole time in the kernel.
  const bool want_input = !hung_up_;
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {in_fd_, POLLIN, 0}};
  const nfds_t nfds = want_input ? 2 : 1;
  int timeout = timeout_ms;
  if (const auto deadline = queue_.deadline()) {
    const auto wait =
        static_cast<int>(std::clamp<std::int64_t>(*deadline - monotonic_ms(), 0, 1000000));
    if (timeout < 0 || wait < timeout) timeout = wait;
  }
  if (poll(fds, nfds, timeout) > 0) {
    if (fds[0].revents != 0) {
      char drain[64];
      while (read(wake_fd_, drain, sizeof drain) > 0) {
      }
    }
    if (want_input && fds[1].revents != 0) read_bytes();
  }
  queue_.expire(monotonic_ms());
}

void TerminalInput::read_bytes() {
  std::uint8_t bytes[InputQueue::kChunkBytes];
  const ssize_t n = read(in_fd_, bytes, sizeof bytes);
  if (n > 0) {
    for (const KeySequence& key : pending_keys_) queue_.add_sequence(key.bytes, key.code);
    pending_keys_ = {};
    queue_.add_bytes(bytes, static_cast<std::size_t>(n), monotonic_ms());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input on a raw terminal, or EIO: it has hung up.
    hung_up_ = true;
  }
}

void TerminalInput::discard() {
  queue_.clear();
  if (!hung_up_) tcflush(in_fd_, TCIFLUSH);
}

}  // namespace console
