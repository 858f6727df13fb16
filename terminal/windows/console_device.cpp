// The terminal layer's Windows form: the console device.
#include "terminal/terminal.h"
#include "terminal/windows/windows_api.h"

namespace console {

bool standard_output_is_terminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::unique_ptr<Terminal> Terminal::open(bool, std::string& why_not, Refusal& refusal) {
  refusal = Refusal::NoTerminal;
  why_not = "the console device is not built yet";
  return nullptr;
}

}  // namespace console
