// Texts of the status line that the tests of several folders meet, for
// the program file /x/lisero or any other named lisero, in code page 437.
#pragma once

#include <string>

namespace test_support {

// The status texts of the three positions, written out here rather than
// taken from the pager, so that a changed character shows.
inline const std::string TOP_TEXT =
    " Top Of File:       End,       PgDn,          DnArrow,     F1:Switch, Esc:Exit ";
inline const std::string MID_TEXT =
    " Mid Of File: Home, End, PgUp, PgDn, UpArrow, DnArrow,     F1:Switch, Esc:Exit ";
inline const std::string END_TEXT =
    " End Of File: Home,      PgUp,       UpArrow,              F1:Switch, Esc:Exit ";

// The F1 prompt.
inline const std::string PROMPT =
    " lisero.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit ";
// The message of a load that finds no document text file.
inline const std::string NOT_FOUND =
    " \xAF\xAF\xCD\xCD\xAF File Not Found: lisero.TXT, Press \"ENTER\".";

}  // namespace test_support
