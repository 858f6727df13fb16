// Changing the terminal's pen (its current colours and video attributes)
// from one look to another in the fewest bytes the capabilities allow.
#pragma once

#include <string>

#include "frame/cell_look.h"
#include "frame/terminal_caps.h"

namespace console {

// The bytes that change the pen from `from` to `to`: nothing when they are
// the same; one combined "ESC [ ... m" on a terminal whose attribute and
// colour strings are the ECMA-48 ones, else the separate capabilities. An
// attribute or a colour that `to` lacks and `from` has is turned off by a
// reset (sgr0, or a leading 0) first.
std::string sgr_change(const TerminalCaps& caps, const Look& from, const Look& to);

}  // namespace console
