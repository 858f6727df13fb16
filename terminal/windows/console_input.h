// The console's keyboard: waits for the console's input events and the
// control events together (WaitForMultipleObjects, so an idle program
// uses no CPU), reads the events, turns the key events into keys
// (keys/console_key.h) and keeps them in the input queue
// (keys/input_queue.h), which puts Ctrl-C ahead of everything. A change of
// the window's size is noted for the device; every other event (the mouse,
// the focus, menus) is read and dropped.
#pragma once

#include <cstdint>
#include <memory>

#include "keys/console_key.h"
#include "keys/input_queue.h"
#include "terminal/windows/windows_api.h"

namespace console {

class ConsoleInput {
 public:
  explicit ConsoleInput(HANDLE input);

  // One round of waiting for an event, a control event or at most
  // timeout_ms (-1: no limit); reads all that the console holds.
  void pump(int timeout_ms);

  bool key_waiting() const { return queue_->key_waiting(); }
  bool ctrl_c_next() const { return queue_->ctrl_c_next(); }
  Key take_key() { return queue_->take_key(); }
  // Drops the waiting keys and the console's unread events.
  void discard();
  // Whether the window's size changed since the last look.
  bool take_resize();
  // The console's input can no longer be waited on or read (the console
  // has gone): the run ends as it does when a terminal hangs up.
  bool gone() const { return gone_; }

 private:
  void read_events();

  HANDLE input_;
  bool resized_ = false;
  bool gone_ = false;
  ConsoleKeys keys_;
  // Large (a paste's worth of keys): on the heap.
  std::unique_ptr<InputQueue> queue_;
};

// The system's clock of milliseconds since it started.
std::int64_t monotonic_ms();

}  // namespace console
