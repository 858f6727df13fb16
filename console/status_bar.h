// The two bars of the screen: the title line on row 1 and the status line on
// row 25, drawn together in the bar attribute by DISPLAYSTATUS. Every key
// help, prompt, progress text and message of the program reaches the screen
// here, cut or filled to 79 columns; column 80 of both rows is never written,
// so the bottom row never scrolls.
#pragma once

#include <string_view>

#include "record/record.h"

namespace console {

// A text passed by value: up to 255 characters.
using Text = record::ShortString<255>;

// text cut or filled with blanks on the right to exactly width characters
// (none for a width of 0 or less). Widths above 80 are taken as 80.
Text PADRT(std::string_view text, int width);
// text centred in width characters; an odd margin puts the extra blank on
// the right.
Text CENTER(std::string_view text, int width);

// Title line on row 1 and text on row 25, in the bar attribute; leaves the
// body attribute in TEXTATTR and the cursor at column 80 of row 25.
void DISPLAYSTATUS(std::string_view text);
// DISPLAYSTATUS, then one key into KBKEY.
void DISPLAYERROR(std::string_view text);

}  // namespace console
