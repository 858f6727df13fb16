/*
 * Turns the console's input events into queued keys: each pump waits for a control event or
 * console input, queues a pending Ctrl-C, then drains the records, where a size change only sets a
 * flag. Once a wait or a read fails, gone_ is set and pump no longer reads the console.
 */
#include "terminal/windows/console_input.h"

#include "terminal/windows/control_handler.h"

namespace console {

std::int64_t monotonic_ms() { return static_cast<std::int64_t>(GetTickCount64()); }

ConsoleInput::ConsoleInput(HANDLE input) : input_(input), queue_(std::make_unique<InputQueue>()) {}

void ConsoleInput::pump(int timeout_ms) {
  HANDLE handles[2] = {control_event(), input_};
  const DWORD wait = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  if (gone_) {
    // Only the control events are left to wait for.
    WaitForSingleObject(handles[0], wait);
  } else if (WaitForMultipleObjects(2, handles, FALSE, wait) == WAIT_FAILED) {
    gone_ = true;
  }
  // Checked whatever ended the wait, and before the records, so a Ctrl-C goes in ahead of keys
  // still unread in the console.
  if (take_ctrl_c_event()) queue_->add_key(plain(InputQueue::kCtrlC));
  if (!gone_) read_events();
}

void ConsoleInput::read_events() {
  for (;;) {
    DWORD count = 0;
    INPUT_RECORD records[64];
    DWORD got = 0;
    // The count comes first because ReadConsoleInputW blocks on an empty buffer; 100 waiting
    // events take rounds of 64 and 36, then a count of 0 ends the loop.
    if (GetNumberOfConsoleInputEvents(input_, &count) == 0 ||
        (count > 0 && ReadConsoleInputW(input_, records, 64, &got) == 0)) {
      gone_ = true;
      return;
    }
    if (count == 0 || got == 0) return;
    for (DWORD i = 0; i < got; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        resized_ = true;
        continue;
      }
      if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      const ConsoleKeyEvent event{k.wVirtualKeyCode, k.wVirtualScanCode,
                                  static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState};
      Key key{};
      if (!keys_.key_of(event, key)) continue;
      // A held key may arrive as one record: a repeat count of 3 queues three keys, and 0 counts
      // as one.
      for (WORD n = 0; n < (k.wRepeatCount == 0 ? 1 : k.wRepeatCount); ++n) queue_->add_key(key);
    }
  }
}

void ConsoleInput::discard() {
  FlushConsoleInputBuffer(input_);
  queue_->clear();
}

// Reading clears the flag, so several size changes between two calls count as one.
bool ConsoleInput::take_resize() {
  const bool was = resized_;
  resized_ = false;
  return was;
}

}  // namespace console
