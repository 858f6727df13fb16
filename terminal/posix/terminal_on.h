// The POSIX terminal device on any pair of descriptors: the program opens
// it on its standard output (Terminal::open), the tests on a
// pseudo-terminal.
#pragma once

#include <memory>
#include <string>

#include "frame/cell_look.h"
#include "terminal/posix/terminfo.h"
#include "terminal/terminal.h"

namespace console {

// The device on the terminal that in_fd and out_fd lead to, as description
// describes it, its glyphs shown in UTF-8 or as ASCII stand-ins: in_fd holds
// the line modes and gives the keys, out_fd takes the bytes and tells the
// size. Neither descriptor is closed.
std::unique_ptr<Terminal> open_terminal_on(int in_fd, int out_fd, TerminalDescription description,
                                           Glyphs glyphs, std::string& why_not);

}  // namespace console
