// The terminal presenter: shows the video buffer on the real terminal and
// reads its keys. The only part of the program that knows the terminal
// library; nothing of it shows through this header.
#pragma once

#include <memory>
#include <string>

#include "console/device.h"

namespace console {

class Terminal : public Device {
 public:
  // Opens the terminal on standard input and output. Gives nullptr and a
  // one-line reason when there is no usable terminal.
  static std::unique_ptr<Terminal> open(std::string& why_not);

  // Gives the terminal back as it was: modes, cursor, keypad, main screen.
  // Safe to call more than once; the destructor calls it too.
  virtual void close() = 0;
};

}  // namespace console
