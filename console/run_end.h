// The one way the run ends: end_run(code) from any depth.
//
// The run ends by unwinding to the program's entry point, which gives the
// terminal back and then prints the lines meant for the user's shell (a
// run-time error, "File corrupted: ...", "^C"). Whether the user's screen is
// given back first is up to the caller, which calls POPSCREEN before
// end_run where the program says so. Tests run the program's entry point
// and read the code and the text without the test process ending.
#pragma once

#include <string>

namespace console {

struct RunEnded {
  int code;
  // Bytes for standard output, written after the terminal is restored.
  std::string shell_text;
};

[[noreturn]] inline void end_run(int code, std::string shell_text = {}) {
  throw RunEnded{code, std::move(shell_text)};
}

}  // namespace console
