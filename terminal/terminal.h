// The terminal presenter: shows the video buffer on the real terminal and
// reads its keys. The only part of the program that knows the terminal
// library; nothing of it shows through this header.
//
// The presenter owns the terminal from open() to close(): raw modes, the
// alternate screen, a hidden cursor and the signal handlers that turn
// interrupts into a break request. close() gives all of it back, and a last
// line of defence gives the terminal's modes back on a crash, an uncaught
// exception or an exit() that bypasses close().
#pragma once

#include <memory>
#include <string>

#include "console/device.h"
#include "frame/cell_look.h"
#include "terminal/terminfo.h"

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
  // already (isatty).
  static std::unique_ptr<Terminal> open(bool output_is_terminal, std::string& why_not,
                                        Refusal& refusal);

  // The same on the terminal that in_fd and out_fd lead to, as description
  // describes it, its glyphs shown in UTF-8 or as ASCII stand-ins: in_fd holds
  // the line modes and gives the keys, out_fd takes the bytes and tells the
  // size. Neither descriptor is closed. open() comes here with the program's
  // standard output; the tests come with a pseudo-terminal.
  static std::unique_ptr<Terminal> open_on(int in_fd, int out_fd, TerminalDescription description,
                                           Glyphs glyphs, std::string& why_not);

  // Gives the terminal back as it was: modes, cursor, keypad, main screen.
  // Safe to call more than once; the destructor calls it too. After a
  // hang-up it writes nothing, as nobody is there to read it.
  virtual void close() = 0;
};

}  // namespace console
