/*
 * Plays a queue of scripted keys and breaks; reads settle it first, so leading breaks become the
 * lasting break_ flag and the head is a key or nothing.
 */
#include "console/memory_device.h"

#include "console/run_end.h"

namespace console {

void MemoryDevice::settle() {
  while (!script_.empty() && script_.front().is_break) {
    break_ = true;
    script_.pop_front();
  }
}

void MemoryDevice::show(const VideoBuffer& screen, int cursor_col, int cursor_row) {
  ++shows;
  last_shown = screen;
  shown_col = cursor_col;
  shown_row = cursor_row;
}

bool MemoryDevice::key_waiting() {
  settle();
  return !script_.empty();
}

std::size_t MemoryDevice::keys_waiting() {
  settle();
  std::size_t n = 0;
  while (n < script_.size() && script_[n].typed_ahead && !script_[n].is_break) ++n;
  return n;
}

Key MemoryDevice::take_key() {
  settle();
  const Key k = script_.front().key;
  script_.pop_front();
  return k;
}

void MemoryDevice::wait_for_input() {
  settle();
  // A pending break also ends the wait, so it can return with no key to take.
  if (script_.empty() && !break_) end_run(kScriptEnded, "the key script ran out\n");
}

// Drops queued breaks too; one already in break_ stays.
void MemoryDevice::discard_keys() { script_.clear(); }

bool MemoryDevice::ctrl_c_waiting() {
  settle();
  return !script_.empty() && script_.front().typed_ahead && script_.front().key == plain(3);
}

bool MemoryDevice::break_pending() {
  settle();
  // With break_at_look at 2, the first call only counts and the second sets break_.
  if (break_at_look != 0 && ++looks_ == break_at_look) break_ = true;
  return break_;
}

}  // namespace console
