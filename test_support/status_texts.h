// Texts of the status line that the tests of several folders meet, for
// the program file /x/lisero or any other named lisero, in code page 437.
#pragma once

#include <string>

namespace test_support {

// The F1 prompt.
inline const std::string PROMPT =
    " lisero.TXT: F6:Dump Text, F9:Load Text (79 X 276),        F1:Switch, Esc:Exit ";
// The message of a load that finds no document text file.
inline const std::string NOT_FOUND =
    " \xAF\xAF\xCD\xCD\xAF File Not Found: lisero.TXT, Press \"ENTER\".";

}  // namespace test_support
