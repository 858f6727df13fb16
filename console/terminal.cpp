#include "console/terminal.h"

namespace console {

std::unique_ptr<Terminal> Terminal::open(std::string& why_not) {
  why_not = "no terminal support yet";
  return nullptr;
}

}  // namespace console
