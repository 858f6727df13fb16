#include "terminal/windows/control_handler.h"

#include <atomic>
#include <cstdlib>
#include <exception>

namespace console {
namespace {

std::atomic<bool> break_flag{false};
std::atomic<bool> ctrl_c_flag{false};
HANDLE event = nullptr;
bool installed = false;

struct Rescue {
  std::atomic<bool> armed{false};
  HANDLE input = nullptr;
  DWORD input_mode = 0;
  HANDLE user_buffer = nullptr;
};
Rescue rescue;

void rescue_console() {
  if (!rescue.armed.exchange(false)) return;
  SetConsoleMode(rescue.input, rescue.input_mode);
  SetConsoleActiveScreenBuffer(rescue.user_buffer);
}

BOOL WINAPI on_control(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT: ctrl_c_flag = true; break;
    case CTRL_BREAK_EVENT: break_flag = true; break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break_flag = true;
      SetEvent(event);
      // The process ends as soon as this returns: the run ends it first,
      // within the few seconds the system allows.
      Sleep(INFINITE);
      return TRUE;
    default: return FALSE;
  }
  SetEvent(event);
  return TRUE;
}

std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
  rescue_console();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void rescue_at_exit() { rescue_console(); }

// A fault (an access violation, a stack overflow) ends the process without
// exit handlers: the console is given back first, and the system then
// ends the process as it would have.
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

LONG WINAPI on_fault(EXCEPTION_POINTERS* info) {
  rescue_console();
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

bool install_control_handler() {
  if (event == nullptr) event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) return false;
  break_flag = false;
  ctrl_c_flag = false;
  if (!installed && SetConsoleCtrlHandler(on_control, TRUE) == 0) return false;
  installed = true;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(rescue_at_exit);
    previous_terminate = std::set_terminate(on_terminate);
    previous_filter = SetUnhandledExceptionFilter(on_fault);
  }
  return true;
}

void remove_control_handler() {
  // A break that comes while the run ends stays a break: the handler goes
  // only once nothing is left to give back.
  if (installed && !break_flag) {
    SetConsoleCtrlHandler(on_control, FALSE);
    installed = false;
  }
}

HANDLE control_event() { return event; }

bool break_requested() { return break_flag; }

bool take_ctrl_c_event() { return ctrl_c_flag.exchange(false); }

void set_console_rescue(HANDLE input, DWORD input_mode, HANDLE user_buffer) {
  rescue.input = input;
  rescue.input_mode = input_mode;
  rescue.user_buffer = user_buffer;
}

void arm_console_rescue() { rescue.armed = true; }

void disarm_console_rescue() { rescue.armed = false; }

}  // namespace console
