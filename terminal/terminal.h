// The terminal presenter: shows the video buffer on the real terminal and
// reads its keys. The only part of the program that knows the terminal
// library or the console API; nothing of either shows through this header.
//
// Each platform has its form: terminal/posix/ a POSIX terminal through its
// terminfo description and the frame output, terminal/windows/ the Windows
// console through the console API.
//
// The presenter owns the terminal from open() to close(): raw modes, the
// program's own screen (the alternate screen, or a console screen buffer of
// its own), a hidden cursor and the handlers that turn interrupts into a
// break request. close() gives all of it back, and a last line of defence
// gives the terminal's modes back on a crash, an uncaught exception or an
// exit() that bypasses close().
#pragma once

#include <memory>
#include <string>

#include "console/device.h"

namespace console {

class Terminal : public Device {
 public:
  // What stands in the way where there is no usable terminal.
  enum class Refusal {
    NoTerminal,    // no terminal for the screen or the keys, or no way to set it up
    TerminalType,  // TERM is not set, or names a type that cannot place the cursor
  };

  // Opens the terminal on standard input and output. Gives nullptr, a
  // one-line reason and what kind of reason it is when there is no usable
  // terminal; the terminal is then left exactly as it was. output_is_terminal
  // is whether standard output is a terminal, as the caller has asked
  // already (standard_output_is_terminal).
  static std::unique_ptr<Terminal> open(bool output_is_terminal, std::string& why_not,
                                        Refusal& refusal);

  // Gives the terminal back as it was: modes, cursor, keypad, main screen.
  // Safe to call more than once; the destructor calls it too. After a
  // hang-up it writes nothing, as nobody is there to read it.
  virtual void close() = 0;
};

// Whether standard output is a terminal (or a console) that the viewer can
// show its screen on.
bool standard_output_is_terminal();

}  // namespace console
