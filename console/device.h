// What the console needs of the world outside the program: a place to show
// the video buffer, a keyboard, a bell and a clock.
//
// Two devices exist: the terminal presenter, which shows the buffer on a real
// terminal, and the in-memory device of the tests, which plays scripted keys.
// The rest of the program talks only to the console and cannot tell which
// device is behind it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "keys/key.h"
#include "video/video_buffer.h"

namespace console {

class Device {
 public:
  virtual ~Device() = default;

  // Brings what the user sees up to date with the buffer and the cursor
  // (1-based screen position). Called before every wait for a key, before
  // every delay and when the run ends; never with a half-drawn frame.
  virtual void show(const VideoBuffer& screen, int cursor_col, int cursor_row) = 0;

  // True when a key waits. Never blocks.
  virtual bool key_waiting() = 0;
  // How many keys wait now, to be taken without waiting: the keys of a
  // burst. 0 where the device cannot tell.
  virtual std::size_t keys_waiting() { return 0; }
  // The next waiting key. Called only after key_waiting() said true.
  virtual Key take_key() = 0;
  // Blocks until a key waits or a break is pending; uses no CPU meanwhile.
  virtual void wait_for_input() = 0;
  // Drops every waiting key.
  virtual void discard_keys() = 0;
  // True when the next waiting key is Ctrl-C. Never blocks; long work asks
  // between its steps, so that the user can stop it from the keyboard.
  virtual bool ctrl_c_waiting() = 0;

  // True once a break (Ctrl-Break, or a terminating signal) was requested.
  virtual bool break_pending() = 0;

  // A short tone.
  virtual void bell() = 0;
  // Waits ms milliseconds.
  virtual void delay(int ms) = 0;

  // The video mode: 7 for a monochrome display, 3 for colour.
  virtual std::uint8_t video_mode() = 0;

  // Switches to the program's own screen, keeping the user's; and back.
  virtual void enter_program_screen() = 0;
  virtual void leave_program_screen() = 0;
};

}  // namespace console
