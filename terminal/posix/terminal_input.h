// The terminal's keyboard: waits in poll(2) on the terminal and on the
// signal handlers' self-pipe, reads the bytes and hands them to the input
// queue (keys/input_queue.h), which decodes them into keys.
//
// A wait sleeps in the kernel until a byte, a signal or the Esc deadline
// arrives; an idle program uses no CPU.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "keys/input_queue.h"
#include "keys/key.h"
#include "terminal/posix/terminfo.h"

namespace console {

class TerminalInput {
 public:
  TerminalInput(int in_fd, int wake_fd, int esc_delay_ms)
      : in_fd_(in_fd), wake_fd_(wake_fd), queue_(esc_delay_ms) {}

  // The description's key sequences, which must outlive this. They go into
  // the decoder's table before the first byte read: nothing is decoded
  // before that, and the first screen need not wait for the table.
  void add_sequences(std::span<const KeySequence> keys) { pending_keys_ = keys; }

  // One round of waiting: for a byte, a signal or the decoder's deadline,
  // at most timeout_ms (-1: no limit), whether keys wait or not. Reads what
  // the terminal holds.
  void pump(int timeout_ms);

  bool key_waiting() const { return queue_.key_waiting(); }
  std::size_t keys() const { return queue_.keys(); }
  bool ctrl_c_next() const { return queue_.ctrl_c_next(); }
  Key take_key() { return queue_.take_key(); }
  // Drops the waiting keys and what the terminal holds unread.
  void discard();

  // The terminal has ended its input (a hang-up); nothing more is read.
  bool hung_up() const { return hung_up_; }
  void stop_reading() { hung_up_ = true; }

 private:
  void read_bytes();

  int in_fd_;
  int wake_fd_;
  bool hung_up_ = false;
  std::span<const KeySequence> pending_keys_;
  InputQueue queue_;
};

// The monotonic clock in milliseconds.
std::int64_t monotonic_ms();

}  // namespace console
