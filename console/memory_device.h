// The in-memory device: plays a script of keys and records what the
// program asked of the outside world (frames shown, tones, delays, screen
// switches). The tests run the program on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "console/device.h"

namespace console {

class MemoryDevice : public Device {
 public:
  // The code with which the run ends when the program waits for a key that
  // the script does not hold.
  static constexpr int kScriptEnded = 1000;

  // One step of the script: a key, or a break request that arrives at that
  // point of the input. A key is taken at a key read; one typed ahead is
  // also seen by long work that asks for a Ctrl-C (ctrl_c_waiting).
  struct Step {
    Key key;
    bool is_break = false;
    bool typed_ahead = false;
  };

  MemoryDevice() = default;

  void push(Key k) { script_.push_back({k, false}); }
  void push_break() { script_.push_back({{}, true}); }
  // A key typed while the program works, before it reads the next key.
  void push_typed_ahead(Key k) { script_.push_back({k, false, true}); }
  std::size_t keys_left() const { return script_.size(); }

  void show(const VideoBuffer& screen, int cursor_col, int cursor_row) override;
  bool key_waiting() override;
  // The keys typed ahead at the head of the script: only they wait before
  // the program reads them.
  std::size_t keys_waiting() override;
  Key take_key() override;
  void wait_for_input() override;
  void discard_keys() override;
  bool ctrl_c_waiting() override;
  bool break_pending() override;
  void bell() override { ++bells; }
  void delay(int ms) override { delays.push_back(ms); }
  std::uint8_t video_mode() override { return mode; }
  void enter_program_screen() override { program_screen = true; }
  void leave_program_screen() override { program_screen = false; }

  // When not 0, a break arrives at this look for one (break_pending),
  // counted from 1, wherever the program is then.
  int break_at_look = 0;

  std::uint8_t mode = 3;
  int bells = 0;
  std::vector<int> delays;
  int shows = 0;
  VideoBuffer last_shown{};
  int shown_col = 0;
  int shown_row = 0;
  bool program_screen = false;

 private:
  // Moves a break at the head of the script into break_.
  void settle();

  std::deque<Step> script_;
  bool break_ = false;
  int looks_ = 0;
};

}  // namespace console
