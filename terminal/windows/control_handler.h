// The console's control events while the program holds the console, and
// the last-resort rescue of the console: the Windows form of what the
// signal handlers do on POSIX systems (terminal/posix/signals.h).
//
// Ctrl-C is the key it is on the PC: with the console's processed input
// off it arrives as a key event of code 3, but wine's console (and another
// process, by GenerateConsoleCtrlEvent) gives it as CTRL_C_EVENT alone, so
// the event counts as the key typed. Ctrl-Break, the window closed, logoff
// and shutdown are a break request, as SIGINT, SIGTERM and SIGHUP are: the
// run ends with "^C", exit code 255 and nothing stored. The system ends
// the process once the handler of a close returns, so that handler waits
// for the run to end instead.
//
// The handler runs in a thread of its own: it only sets flags and the
// event that the input waits on; the device acts on them when the program
// next looks.
#pragma once

#include "terminal/windows/windows_api.h"

namespace console {

// Installs the handler and makes the event; false, with GetLastError
// left, when neither can be had.
bool install_control_handler();
void remove_control_handler();

// Signalled by every control event: the input's waits include it.
HANDLE control_event();

bool break_requested();
// Takes a Ctrl-C that came as a control event, once.
bool take_ctrl_c_event();

// What the rescue gives back should the process end without close(): on
// an uncaught exception, a fault or an exit() that bypasses it. The console's input
// mode and the user's screen buffer, made active again.
void set_console_rescue(HANDLE input, DWORD input_mode, HANDLE user_buffer);
void arm_console_rescue();
void disarm_console_rescue();

}  // namespace console
